#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace kx {

// Lenient: every character outside A-Z a-z 0-9 + / is skipped ("=" too); a final group of
// 2 or 3 characters gives 1 or 2 bytes, a lone final character is dropped.
std::string Base64Decode(std::string_view text);
// Standard alphabet with padding, CR LF between lines of 76 characters, none at the end.
std::string Base64Encode(std::string_view bytes);

// Strict one-line form for data inside XML: standard alphabet with "=" padding, no line breaks.
std::string Base64EncodeLine(std::string_view bytes);
// Skips space, TAB, CR and LF and accepts a missing final padding. No result on any other
// character, on "=" before the end, on more padding than the last group needs, or on a final
// group of one character.
std::optional<std::string> Base64DecodeStrict(std::string_view text);

} // namespace kx
