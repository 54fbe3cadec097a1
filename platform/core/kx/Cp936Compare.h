#pragma once
#include <string_view>

namespace kx {

// Whether two code page 936 texts are equal without regard to case, as Windows compares
// INI names and the designer compares data-source names. Only ASCII letters that are whole
// characters fold: a trail byte (0x40-0xFE) may be an ASCII letter's code, and folding it
// would make two different Chinese characters equal.
bool Cp936EqualsNoCase(std::string_view a, std::string_view b);

} // namespace kx
