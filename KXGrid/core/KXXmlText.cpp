/*
 * Turns XML strings into model values. KXLeadingInt reads a leading signed integer and clamps it
 * to 32 bits. KXAppendXmlAsCp936 re-encodes UTF-8 into code page 936 bytes, writing '?' for any
 * character the code page lacks.
 */
#include "KXXmlText.h"

#include "kx/Cp936Table.h"

#include <algorithm>
#include <limits>

std::optional<std::int32_t> KXLeadingInt(std::string_view text) {
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    std::size_t i = 0;
    while (i < text.size() && blank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const std::size_t first = i;
    std::int64_t value = 0;
    // The cap is 2^31, one past INT32_MAX, so the 64-bit value never overflows. A negative -2^31
    // stays exact; a positive 2^31 is clamped to INT32_MAX. "-99999999999" caps at 2147483648 and
    // gives INT32_MIN. "  +12x" gives 12, and "-" gives no result.
    constexpr std::int64_t kCap = std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = std::min(value * 10 + (text[i] - '0'), kCap); // stays small: clamped below
        ++i;
    }
    if (i == first)
        return std::nullopt;
    if (negative)
        value = -value;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

void KXAppendXmlAsCp936(std::string_view utf8, std::string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const end = p + utf8.size();
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++p;
            continue;
        }
        // Well-formed UTF-8: the lead byte tells the length and the continuation bytes follow.
        char32_t c;
        std::size_t n;
        if (b < 0xE0) {
            c = b & 0x1F;
            n = 2;
        } else if (b < 0xF0) {
            c = b & 0x0F;
            n = 3;
        } else {
            c = b & 0x07;
            n = 4;
        }
        // A sequence cut off at the end of the input is decoded from the bytes that are there.
        n = std::min<std::size_t>(n, static_cast<std::size_t>(end - p));
        for (std::size_t k = 1; k < n; ++k)
            c = (c << 6) | (p[k] & 0x3F);
        p += n;
        // Beyond the Basic Multilingual Plane code page 936 holds nothing.
        const std::uint16_t code = c <= 0xFFFF ? kx::cp936::Encode(static_cast<char16_t>(c)) : 0;
        if (code == 0) {
            out.push_back('?');
            continue;
        }
        // Codes up to 0xFF are written as one byte. Larger codes are written high byte first, as a
        // two-byte pair.
        if (code > 0xFF)
            out.push_back(static_cast<char>(code >> 8));
        out.push_back(static_cast<char>(code & 0xFF));
    }
}
