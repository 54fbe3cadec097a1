#pragma once
// Real to integer. Halves go to even (the current rounding mode is never changed);
// a value that does not fit, or is not finite, gives no result instead of undefined behaviour.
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

} // namespace kx
