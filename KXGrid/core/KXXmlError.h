#pragma once
#include <stdexcept>

// An XML document that could not be saved (the only wrapper failure that raises); what() is UTF-8.
// The workbook entry points turn it into a false result.
class KXXmlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
