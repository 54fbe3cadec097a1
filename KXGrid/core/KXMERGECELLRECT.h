#pragma once
#include "KXRANGE.h"

#include <cstdint>

// Where a cell lies in the merge that holds it, at a zoom: the merge's cells (the cell itself
// when it is in none), the cell's offset inside the merge and the merge's size, in zoomed pixels.
struct KXMERGECELLRECT {
    KXRANGE Cells;
    std::int32_t OffsetX = 0;
    std::int32_t OffsetY = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    friend bool operator==(const KXMERGECELLRECT&, const KXMERGECELLRECT&) = default;
};
