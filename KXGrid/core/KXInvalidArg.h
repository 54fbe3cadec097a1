#pragma once
#include <stdexcept>

// A cell, row or column index outside the sheet (or a size the sheet cannot have). The control
// turns it into a false result or an automation error; what() is UTF-8.
class KXInvalidArg : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};
