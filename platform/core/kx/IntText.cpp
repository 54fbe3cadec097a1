/*
 * Parses a non-negative 32-bit integer from decimal or 0x-prefixed hex text. It accumulates in 64
 * bits and checks the range against 2147483647.
 */
#include "kx/IntText.h"

namespace kx {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<std::int32_t> ParseInt32Strict(std::string_view text) {
    constexpr std::int64_t kMax = 2147483647;
    std::int64_t value = 0;
    // The size test keeps "0x" alone, and an uppercase "0X", on the decimal path, where the x is
    // refused.
    if (text.size() > 2 && text[0] == '0' && text[1] == 'x') {
        const std::string_view digits = text.substr(2);
        // Eight hex digits reach at most 0xFFFFFFFF, which 64 bits hold. The final check then
        // refuses 0x80000000 (2147483648).
        if (digits.size() > 8)
            return std::nullopt;
        for (const char c : digits) {
            const int d = HexDigit(c);
            if (d < 0)
                return std::nullopt;
            value = value * 16 + d;
        }
    } else {
        if (text.empty())
            return std::nullopt;
        for (const char c : text) {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + (c - '0');
            if (value > kMax)
                return std::nullopt; // stop before the accumulator itself could overflow
        }
    }
    if (value > kMax)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

} // namespace kx
