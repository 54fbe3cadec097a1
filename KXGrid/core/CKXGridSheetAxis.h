#pragma once
// Internal to the sheet's sources: one direction of a sheet, columns or rows, with what the
// selection, merge and geometry rules need of it.
#include "CKXGridSheet.h"

#include "kx/Rounding.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

// A size at a zoom: size x zoom + 0.5, its integer part; what has none is clamped.
inline std::int32_t KXZoomedSize(std::int32_t size, double zoom) {
    const double v = size * zoom + 0.5;
    if (const std::optional<std::int32_t> t = kx::TruncToInt<std::int32_t>(v))
        return *t;
    if (std::isnan(v))
        return 0;
    return v > 0 ? std::numeric_limits<std::int32_t>::max() : std::numeric_limits<std::int32_t>::min();
}

struct KXGridAxis {
    const std::vector<std::int32_t>* sizes; // widths or heights
    std::int32_t count;
    std::int32_t fixed;  // fixed lines, at most count
    std::int32_t first;  // first scrolled line shown, fixed..count
    std::int64_t header; // the header strip
    std::int32_t KXRANGE::*lo;
    std::int32_t KXRANGE::*hi;
    std::int32_t KXRANGE::*otherLo;
    std::int32_t KXRANGE::*otherHi;
    std::int32_t KXCELLPOS::*pos;

    std::int64_t Size(std::int32_t i) const { return (*sizes)[static_cast<std::size_t>(i)]; }
    bool Shown(std::int32_t i) const { return i < fixed || i >= first; }
    // The leading edge of a line; a line scrolled out of view starts where the scrolled ones do.
    std::int64_t Edge(std::int32_t i) const {
        std::int64_t x = header;
        for (std::int32_t k = 0; k < std::min(i, fixed); ++k)
            x += Size(k);
        for (std::int32_t k = first; k < i; ++k)
            x += Size(k);
        return x;
    }
};
