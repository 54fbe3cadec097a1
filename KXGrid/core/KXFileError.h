#pragma once
// A workbook file that could not be read or written. what() is the reason for the user, in
// Chinese (UTF-8); the workbook entry points give it as the reason of their false result.
#include <stdexcept>

class KXFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
