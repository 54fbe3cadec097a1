/*
 * Cell rectangles with both corners inclusive, with tests for holding a cell, holding a whole
 * range, or sharing any cell with another range.
 */
#pragma once
#include <cstdint>

// A rectangle of cells, both corners included.
struct KXRANGE {
    std::int32_t Col1 = 0;
    std::int32_t Row1 = 0;
    std::int32_t Col2 = 0;
    std::int32_t Row2 = 0;

    bool Contains(std::int32_t col, std::int32_t row) const {
        return col >= Col1 && col <= Col2 && row >= Row1 && row <= Row2;
    }
    bool Contains(const KXRANGE& r) const {
        return r.Col1 >= Col1 && r.Col2 <= Col2 && r.Row1 >= Row1 && r.Row2 <= Row2;
    }
    // Ranges that only touch share cells, since corners are inclusive: columns 0-2 and 2-5
    // intersect in column 2.
    bool Intersects(const KXRANGE& r) const {
        return r.Col1 <= Col2 && r.Col2 >= Col1 && r.Row1 <= Row2 && r.Row2 >= Row1;
    }
    friend bool operator==(const KXRANGE&, const KXRANGE&) = default;
};
