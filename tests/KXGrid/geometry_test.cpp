// Pixel geometry: client rectangles, hit tests, visible and paint ranges, zoomed merge sizes.
#include "GridTestUtil.h"
#include "KXInvalidArg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Widths 80,60,0,100,80,80; 8 rows, row 2 of 30, others 19; one fixed column and row; one
// column scrolled away; client (0,0,400,150).
struct GeometrySheet {
    GeometrySheet()
        : view({0, 0, 400, 150})
        , sheet("S", 6, 8, 80, 19, 0) {
        sheet.SetOwnerWnd(&view);
        const std::int32_t widths[] = {80, 60, 0, 100, 80, 80};
        for (std::int32_t c = 0; c < 6; ++c)
            sheet.SetColWidth(c, widths[c]);
        sheet.SetRowHeight(2, 30);
        sheet.SetFixedColRow(1, 1);
        sheet.ScrollCol = 1;
        sheet.ScrollRow = 0;
    }
    RecordingView view;
    CKXGridSheet sheet;
};

constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
constexpr auto kMin = std::numeric_limits<std::int32_t>::min();

} // namespace

TEST(GridGeometry, RangeRectanglesAndHitTests) {
    GeometrySheet g;
    CKXGridSheet& s = g.sheet;
    EXPECT_EQ(s.GetRangeClientRect({3, 1, 4, 2}), (kx::LRect{120, 38, 300, 87}));
    // From the fixed column into the scrolled ones; the scrolled-away column adds nothing.
    EXPECT_EQ(s.GetRangeClientRect({0, 0, 3, 0}), (kx::LRect{40, 19, 220, 38}));
    EXPECT_EQ(s.GetRangeClientRect({1, 0, 1, 0}), (kx::LRect{120, 19, 120, 38}));
    // Adding stops once past the client's edge.
    EXPECT_EQ(s.GetRangeClientRect({0, 0, 0, 7}).bottom, 163);
    EXPECT_EQ(s.GetRangeClientRect({0, 0, 6, 0}), kx::LRect{});

    const struct {
        std::int32_t x, y, col, row;
    } hits[] = {{120, 50, 0, 1}, {121, 57, 3, 1}, {30, 50, -1, 1}, {30, 10, -1, -1}, {390, 50, -1, 1},
                {41, 19, 0, -1}, {41, 20, 0, 0},  {120, 58, 0, 2}, {300, 200, 4, -1}};
    for (const auto& h : hits)
        EXPECT_EQ(s.HitTest(h.x, h.y), std::pair(h.col, h.row)) << h.x << "," << h.y;

    s.MergeCells(3, 1, 4, 2);
    EXPECT_EQ(s.HitTest(250, 70), std::pair(3, 1));
    EXPECT_EQ(s.GetCellRect(3, 1, 3), (kx::LRect{120, 38, 300, 87}));
}

TEST(GridGeometry, CellRectanglesPerRegion) {
    GeometrySheet g;
    CKXGridSheet& s = g.sheet;
    const struct {
        std::int32_t col, row;
        int region;
        kx::LRect rect;
    } cases[] = {
        {0, 0, 0, {40, 19, 120, 38}},
        {0, 0, 3, {}},
        {0, 1, 1, {40, 38, 120, 57}},
        {3, 0, 2, {120, 19, 220, 38}},
        {3, 0, 3, {}},
        {1, 1, 3, {}}, // scrolled away
        {5, 6, 3, {300, 144, 380, 163}},
        {5, 7, 3, {}},
        {3, 3, 0, {}},
        {6, 0, 0, {}},
        {0, 0, 4, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(s.GetCellRect(c.col, c.row, c.region), c.rect)
            << c.col << "," << c.row << " in " << c.region;

    // A merge partly scrolled away starts at the first shown column; a fixed one is cut at the band.
    s.AddLoadedMerge({1, 3, 3, 3});
    EXPECT_EQ(s.GetCellRect(1, 3, 3), (kx::LRect{120, 87, 220, 106}));
    s.AddLoadedMerge({0, 5, 3, 5});
    EXPECT_EQ(s.GetCellRect(0, 5, 1), (kx::LRect{40, 125, 120, 144}));
    // A start past the client's edge is nothing.
    s.SetColWidth(3, 1000);
    EXPECT_EQ(s.GetCellRect(4, 1, 3), kx::LRect{});
}

TEST(GridGeometry, VisibleAndPaintRanges) {
    GeometrySheet g;
    CKXGridSheet& s = g.sheet;
    EXPECT_EQ(s.GetVisibleRange(3), (KXRANGE{2, 1, 5, 6}));
    EXPECT_EQ(s.GetVisibleRange(0), (KXRANGE{0, 0, 0, 0}));
    EXPECT_EQ(s.GetVisibleRange(1), (KXRANGE{0, 1, 0, 6}));
    EXPECT_EQ(s.GetVisibleRange(2), (KXRANGE{2, 0, 5, 0}));
    s.AddLoadedMerge({1, 3, 3, 3});
    EXPECT_EQ(s.GetVisibleRange(3), (KXRANGE{1, 1, 5, 6}));
    EXPECT_EQ(s.GetVisibleRange(2), (KXRANGE{2, 0, 5, 0})); // the merge is not in the fixed row

    EXPECT_EQ(s.GetPaintRanges({0, 0, 400, 150}), (KXPAINTRANGES{0, 0, 0, 0, 2, 5, 1, 6}));
    EXPECT_EQ(s.GetPaintRanges({130, 60, 230, 70}), (KXPAINTRANGES{-1, -1, -1, -1, 3, 4, 2, 2}));
    EXPECT_EQ(s.GetPaintRanges({500, 500, 600, 600}), (KXPAINTRANGES{}));
    s.SetFixedColRow(0, 0);
    EXPECT_EQ(s.GetPaintRanges({0, 0, 400, 150}), (KXPAINTRANGES{-1, -1, -1, -1, 1, 5, 0, 6}));
}

TEST(GridGeometry, ZoomedMergeRectangles) {
    GeometrySheet g;
    CKXGridSheet& s = g.sheet;
    s.MergeCells(3, 1, 4, 2);
    const struct {
        double zoom;
        KXMERGECELLRECT r;
    } cases[] = {{1.0, {{3, 1, 4, 2}, 100, 19, 180, 49}},
                 {0.5, {{3, 1, 4, 2}, 50, 10, 90, 25}},
                 {1.5, {{3, 1, 4, 2}, 150, 29, 270, 74}}};
    for (const auto& c : cases)
        EXPECT_EQ(s.GetMergeCellRect(4, 2, c.zoom), c.r) << c.zoom;
    EXPECT_EQ(s.GetMergeCellRect(0, 0, 2.0), (KXMERGECELLRECT{{0, 0, 0, 0}, 0, 0, 160, 38}));
    EXPECT_THROW(s.GetMergeCellRect(6, 0, 1.0), KXInvalidArg);
}

// Sizes may be anything: sums never wrap and conversions never overflow.
TEST(GridGeometry, ExtremeSizesClampInsteadOfWrapping) {
    RecordingView view({kMin, kMin, kMax, kMax});
    CKXGridSheet s("S", 4, 4, kMax, kMax, 0);
    s.SetOwnerWnd(&view);
    s.SetColWidth(0, kMin);
    s.SetFixedColRow(1, 1);
    s.ScrollCol = kMax;
    s.ScrollRow = -5;
    EXPECT_EQ(s.GetRangeClientRect({0, 0, 3, 3}).bottom, kMax);
    (void)s.HitTest(kMax, kMin);
    (void)s.GetPaintRanges({kMin, kMin, kMax, kMax});
    (void)s.GetVisibleRange(3);
    (void)s.GetCellRect(3, 3, 3);
    s.SetSelection(0, 0, 3, 3, 0, 0);
    EXPECT_GE(view.rects.size(), 2u); // inflated at the limits without overflow
    for (const double zoom : {1e300, -1e300, std::nan(""), 2.0, -2.0}) {
        const KXMERGECELLRECT r = s.GetMergeCellRect(1, 1, zoom);
        EXPECT_TRUE(r.Width == kMax || r.Width == kMin || r.Width == 0) << zoom;
    }
    s.AddLoadedMerge({0, 0, 3, 3});
    EXPECT_EQ(s.GetMergeCellRect(2, 2, 1.0).Width, kMax); // one minimum and three maximum widths
}
