#pragma once
// Real to integer. Halves go to even (the current rounding mode is never changed);
// a value that does not fit, or is not finite, gives no result instead of undefined behaviour.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace kx {

inline double RoundHalfEven(double v) {
    return std::nearbyint(v);
}

// v already integral-valued or not: range-checked conversion with truncation towards zero.
template <class Int> std::optional<Int> TruncToInt(double v) {
    if (!std::isfinite(v))
        return std::nullopt;
    const double t = std::trunc(v);
    // Compare against the power of two just above the range, which is exact in a double.
    constexpr double hi = -2.0 * static_cast<double>(std::numeric_limits<Int>::min() / 2);
    constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
    if (std::numeric_limits<Int>::is_signed) {
        if (t < lo || t >= hi)
            return std::nullopt;
    } else if (t < 0 || t >= 2.0 * (static_cast<double>(std::numeric_limits<Int>::max() / 2 + 1))) {
        return std::nullopt;
    }
    return static_cast<Int>(t);
}

template <class Int> std::optional<Int> RoundToInt(double v) {
    return TruncToInt<Int>(RoundHalfEven(v));
}

// a x b / c with a 64-bit product, rounded half away from zero and clamped to 32 bits, as the
// Windows helper of that name scales font sizes. A divisor of 0 gives -1, as there.
inline std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c) {
    if (c == 0)
        return -1;
    const std::int64_t p = std::int64_t(a) * b;
    std::int64_t q = p / c;
    const std::int64_t r = p % c;
    // |r| < |c| <= 2^31, so doubling it cannot overflow.
    if (2 * (r < 0 ? -r : r) >= (c < 0 ? -std::int64_t(c) : std::int64_t(c)))
        q += (p < 0) == (c < 0) ? 1 : -1;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(q, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

} // namespace kx
