#pragma once
#include <string>
#include <string_view>

namespace kx {

// Lenient: every character outside A-Z a-z 0-9 + / is skipped ("=" too); a final group of
// 2 or 3 characters gives 1 or 2 bytes, a lone final character is dropped.
std::string Base64Decode(std::string_view text);
// Standard alphabet with padding, CR LF between lines of 76 characters, none at the end.
std::string Base64Encode(std::string_view bytes);

} // namespace kx
