#pragma once
#include <algorithm>
#include <cstdint>
#include <limits>

namespace kx {

// A rectangle in logical units as the design has it: right and bottom are excluded.
struct LRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    std::int64_t width() const { return std::int64_t(right) - left; }
    std::int64_t height() const { return std::int64_t(bottom) - top; }
    bool isEmpty() const { return right <= left || bottom <= top; }
    bool contains(std::int64_t x, std::int64_t y) const {
        return x >= left && x < right && y >= top && y < bottom;
    }
    // Grows by dx, dy on each side. Rectangles read from files may lie at the ends of the range:
    // the edges are summed in 64 bits and saturate instead of wrapping.
    LRect inflated(std::int32_t dx, std::int32_t dy) const {
        return {clamp32(std::int64_t(left) - dx), clamp32(std::int64_t(top) - dy),
                clamp32(std::int64_t(right) + dx), clamp32(std::int64_t(bottom) + dy)};
    }
    static std::int32_t clamp32(std::int64_t v) {
        return std::int32_t(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                     std::numeric_limits<std::int32_t>::max()));
    }
    friend bool operator==(const LRect&, const LRect&) = default;
};

} // namespace kx
