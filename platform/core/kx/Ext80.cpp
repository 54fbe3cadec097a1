#include "kx/Ext80.h"

#include <cmath>

namespace kx {
namespace {

constexpr int kBias = 16383;
constexpr std::uint64_t kIntegerBit = 0x8000000000000000ULL;

Ext80::Raw Pack(bool negative, std::uint16_t exponent, std::uint64_t mantissa) {
    Ext80::Raw raw{};
    for (int i = 0; i < 8; ++i)
        raw[i] = static_cast<std::uint8_t>(mantissa >> (8 * i));
    const std::uint16_t se = static_cast<std::uint16_t>(exponent | (negative ? 0x8000 : 0));
    raw[8] = static_cast<std::uint8_t>(se & 0xFF);
    raw[9] = static_cast<std::uint8_t>(se >> 8);
    return raw;
}

} // namespace

Ext80 Ext80::fromDouble(double value) {
    const bool negative = std::signbit(value);
    if (std::isnan(value))
        return Ext80(Pack(negative, 0x7FFF, 0xC000000000000000ULL));
    if (std::isinf(value))
        return Ext80(Pack(negative, 0x7FFF, kIntegerBit));
    if (value == 0)
        return Ext80(Pack(negative, 0, 0));
    int e = 0;
    const double m = std::frexp(std::fabs(value), &e); // value = m * 2^e, m in [0.5, 1)
    // m has at most 53 significant bits, so m * 2^64 is an exact integer below 2^64.
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(m, 64));
    // The value is (mantissa / 2^63) * 2^(e-1), hence e - 1 + kBias. For example, 1.0 gives m 0.5
    // and e 1, so the mantissa is kIntegerBit and the exponent is 16383.
    return Ext80(Pack(negative, static_cast<std::uint16_t>(e - 1 + kBias), mantissa));
}

double Ext80::toDouble() const {
    std::uint64_t mantissa = 0;
    for (int i = 7; i >= 0; --i)
        mantissa = (mantissa << 8) | raw_[i];
    const std::uint16_t se = static_cast<std::uint16_t>(raw_[8] | (raw_[9] << 8));
    const bool negative = (se & 0x8000) != 0;
    const int exponent = se & 0x7FFF;
    double magnitude;
    if (exponent == 0x7FFF) {
        // Only the bare integer bit means infinity; any other mantissa under the top exponent
        // reads as NaN.
        magnitude = mantissa == kIntegerBit ? HUGE_VAL : std::nan("");
    } else if (exponent == 0) {
        // Denormal: far below the double range, but computed rather than assumed.
        magnitude = std::ldexp(static_cast<double>(mantissa), 1 - kBias - 63);
    } else if ((mantissa & kIntegerBit) == 0) {
        magnitude = std::nan(""); // unnormal: the x87 refuses these too
    } else {
        magnitude = std::ldexp(static_cast<double>(mantissa), exponent - kBias - 63);
    }
    // The sign is applied last, so -0.0 and negative infinity keep their sign.
    return negative ? -magnitude : magnitude;
}

} // namespace kx
