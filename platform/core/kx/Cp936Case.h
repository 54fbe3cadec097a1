#pragma once
// Letter case of code page 936 text, ASCII letters only. A lead byte 0x81-0xFE and the byte
// after it are one character and are never changed: the trail byte of a double-byte
// character may fall in a-z or A-Z (95 78 is one character, not 0x95 and 'x').
#include <cstddef>
#include <string>
#include <string_view>

namespace kx {

void Cp936AsciiUpperInPlace(char* data, std::size_t size);
void Cp936AsciiLowerInPlace(char* data, std::size_t size);

std::string Cp936AsciiUpper(std::string_view text);
std::string Cp936AsciiLower(std::string_view text);

// Whether two texts are equal without regard to case, as Windows compares INI names and the
// designer compares data-source names: only whole single-byte characters fold.
bool Cp936EqualsNoCase(std::string_view a, std::string_view b);

} // namespace kx
