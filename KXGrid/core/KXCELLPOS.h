#pragma once
#include <cstdint>

// One cell's address: column and row, both from 0.
struct KXCELLPOS {
    std::int32_t Col = 0;
    std::int32_t Row = 0;
    friend bool operator==(const KXCELLPOS&, const KXCELLPOS&) = default;
};
