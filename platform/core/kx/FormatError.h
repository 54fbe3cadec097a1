#pragma once
#include <stdexcept>
#include <string>

namespace kx {

// Outside data that does not have the shape its reader expects: a count or length
// beyond the bytes left, a bad signature, a value out of its range. what() is UTF-8.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace kx
