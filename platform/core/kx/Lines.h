#pragma once
#include <string_view>
#include <vector>

namespace kx {

// Splits at CR, LF or CR LF. A final break adds no empty line; empty lines in the
// middle stay; no other byte is special.
std::vector<std::string_view> SplitLines(std::string_view text);

} // namespace kx
