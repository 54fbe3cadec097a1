#pragma once
// Shared by the grid model's tests: sheets with a recording view, and checks of the pools.
#include "CKXGridSheet.h"
#include "RecordingView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace gridtest {

// A sheet of cols x rows with default sizes and a recording view attached.
struct ViewedSheet {
    ViewedSheet(std::int32_t cols, std::int32_t rows, kx::LRect client = {0, 0, 800, 600})
        : view(client)
        , sheet("S", cols, rows, 80, 19, 0) {
        sheet.SetOwnerWnd(&view);
    }
    RecordingView view;
    CKXGridSheet sheet;
};

inline std::vector<KXRANGE> Merges(const CKXGridSheet& s) {
    return s.MergeCellList();
}

// Cells pointing at each pool entry, in pool order.
template <class Pool>
std::vector<std::int32_t> CountUses(const CKXGridSheet& s, const Pool& pool,
                                    std::uint32_t KXGRIDCELL::*field) {
    std::vector<std::int32_t> uses(static_cast<std::size_t>(pool.Count()), 0);
    for (std::int32_t c = 0; c < s.ColCount(); ++c) {
        for (const KXGRIDCELL& cell : s.GetCol(c).Cells) {
            if (const std::int32_t pos = pool.PositionOf(cell.*field); pos >= 0)
                ++uses[static_cast<std::size_t>(pos)];
            else if (cell.*field != 0)
                ADD_FAILURE() << "a cell points at an id that names no pool entry";
        }
    }
    return uses;
}

template <class Pool> std::vector<std::int32_t> RefCounts(const Pool& pool) {
    std::vector<std::int32_t> counts;
    for (std::int32_t i = 0; i < pool.Count(); ++i)
        counts.push_back(pool.At(i).RefCount);
    return counts;
}

// Every entry's count equals the cells that use it, and no two entries are equal.
inline void ExpectPoolsExact(const CKXGridSheet& s) {
    EXPECT_EQ(RefCounts(s.StyleList()), CountUses(s, s.StyleList(), &KXGRIDCELL::GeneralShowStyle));
    EXPECT_EQ(RefCounts(s.NumberShowStyleList()),
              CountUses(s, s.NumberShowStyleList(), &KXGRIDCELL::NumberShowStyle));
    // Equal entries have equal hashes: sort by hash and compare within each run.
    const auto unique = [](const auto& pool) {
        std::vector<std::pair<std::size_t, std::int32_t>> byHash;
        byHash.reserve(static_cast<std::size_t>(pool.Count()));
        for (std::int32_t i = 0; i < pool.Count(); ++i)
            byHash.emplace_back(pool.At(i).Hash(), i);
        std::sort(byHash.begin(), byHash.end());
        for (std::size_t i = 0; i < byHash.size(); ++i)
            for (std::size_t j = i + 1; j < byHash.size() && byHash[j].first == byHash[i].first; ++j)
                if (pool.At(byHash[i].second).IsEqual(pool.At(byHash[j].second)))
                    return false;
        return true;
    };
    EXPECT_TRUE(unique(s.StyleList()));
    EXPECT_TRUE(unique(s.NumberShowStyleList()));
}

} // namespace gridtest

inline std::ostream& operator<<(std::ostream& os, const KXRANGE& r) {
    return os << "(" << r.Col1 << "," << r.Row1 << "," << r.Col2 << "," << r.Row2 << ")";
}
inline std::ostream& operator<<(std::ostream& os, const KXCELLPOS& p) {
    return os << "(" << p.Col << "," << p.Row << ")";
}
namespace kx {
inline std::ostream& operator<<(std::ostream& os, const LRect& r) {
    return os << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}
} // namespace kx
