#pragma once
// The character tables of code page 936, exactly as glibc iconv's "CP936" converts: single bytes
// 0x00-0x7F are ASCII, 0x80 is the euro sign, 0xFF is nothing, a lead byte 0x81-0xFE with a trail
// byte 0x40-0xFE is a character where the table has one. Plain constant data: no descriptor to
// open, safe from any thread.
#include <cstdint>

namespace kx::cp936 {

extern const char16_t kPairs[126 * 191];

// The UTF-16 unit of the pair, or 0 when the two bytes are not one character.
inline char16_t DecodePair(std::uint8_t lead, std::uint8_t trail) {
    if (lead < 0x81 || lead > 0xFE || trail < 0x40 || trail > 0xFE)
        return 0;
    return kPairs[(lead - 0x81) * 191 + (trail - 0x40)];
}

// The character at p (p < end): its UTF-16 unit and length in bytes, or length 0 when the bytes
// there are not one (iconv's EILSEQ, or EINVAL for a lead byte at the very end).
struct Decoded {
    char16_t unit;
    unsigned length;
};
inline Decoded DecodeAt(const unsigned char* p, const unsigned char* end) {
    const unsigned b = *p;
    if (b < 0x80)
        return {static_cast<char16_t>(b), 1};
    if (b - 0x81 < 0x7E && end - p >= 2) {
        const unsigned t = p[1] - 0x40u;
        if (t < 0xBF)
            if (const char16_t c = kPairs[(b - 0x81) * 191 + t])
                return {c, 2};
        return {0, 0};
    }
    if (b == 0x80)
        return {u'\u20AC', 1};
    return {0, 0};
}

// Code page 936 code of every UTF-16 unit: below 0x100 one byte, else lead * 256 + trail;
// 0 where the code page has no such character (and for U+0000, which is the byte 0).
// Built from kPairs on first use.
const std::uint16_t* EncodeTable();

inline std::uint16_t Encode(char16_t c) {
    return c < 0x80 ? c : EncodeTable()[c];
}

} // namespace kx::cp936
