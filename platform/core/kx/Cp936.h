#pragma once
// Code page 936 text. Model text stays as the file's bytes; these helpers convert
// only for display and entry, exactly as glibc iconv's "CP936" does (0x80 is the euro sign),
// through constant tables (Cp936Table.h): no call opens a converter, any thread may call.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// Bytes -> UTF-16. Every byte that does not decode becomes U+FFFD; decoding goes on.
std::u16string Cp936ToUtf16(std::string_view bytes);

// The same into a caller's buffer, for callers that decode many texts.
class Cp936Decoder {
public:
    // Replaces the contents of out with the decoded text.
    void decode(std::string_view bytes, std::u16string& out);
};
// Bytes -> UTF-8, with the same replacement rule.
std::string Cp936ToUtf8(std::string_view bytes);
// UTF-16 -> bytes; no result when a character has no code page 936 form (never "?").
std::optional<std::string> Utf16ToCp936(std::u16string_view text);
std::optional<std::string> Utf8ToCp936(std::string_view text);

// The character walk: a lead byte 0x81-0xFE and the byte after it are one character;
// a lead byte at the very end is one character on its own.
inline bool IsCp936LeadByte(std::uint8_t b) {
    return b >= 0x81 && b <= 0xFE;
}
// Length in bytes (1 or 2) of the character starting at pos (pos < text.size()).
std::size_t Cp936CharLength(std::string_view text, std::size_t pos);
std::size_t Cp936CharCount(std::string_view text);
std::vector<std::string_view> Cp936SplitChars(std::string_view text);

} // namespace kx
