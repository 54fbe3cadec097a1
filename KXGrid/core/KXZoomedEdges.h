#pragma once
#include <cstdint>
#include <vector>

// The edges of a sheet's zoomed columns and rows: entry i is the sum of the zoomed sizes of the
// lines before line i (count + 1 entries). With them a cell of a merge finds its place in the merge
// without summing the merge's sizes, which for a merge of a whole sheet is most of a page's cost.
struct KXZoomedEdges {
    std::vector<std::int64_t> cols, rows;
};
