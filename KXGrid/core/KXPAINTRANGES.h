#pragma once
#include <cstdint>

// The first and last fixed and scrolled columns and rows that meet a client rectangle, -1
// where none; the view paints the four regions they make.
struct KXPAINTRANGES {
    std::int32_t FixedCol1 = -1;
    std::int32_t FixedCol2 = -1;
    std::int32_t FixedRow1 = -1;
    std::int32_t FixedRow2 = -1;
    std::int32_t ScrollCol1 = -1;
    std::int32_t ScrollCol2 = -1;
    std::int32_t ScrollRow1 = -1;
    std::int32_t ScrollRow2 = -1;
    friend bool operator==(const KXPAINTRANGES&, const KXPAINTRANGES&) = default;
};
