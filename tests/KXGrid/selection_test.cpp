// Selection and focus, their repaints and events, and keyboard selection.
#include "GridTestUtil.h"

#include <gtest/gtest.h>

using gridtest::ViewedSheet;
using Event = RecordingView::Event;

// The arguments are two corner cells and then a focus cell, each given as column then row. Corners
// are clamped into the sheet and put in order, but a focus is taken only when both of its parts
// lie inside.
TEST(GridSelection, ClampsOrdersAndReportsOnlyChanges) {
    ViewedSheet v(10, 10);
    CKXGridSheet& s = v.sheet;
    // Column -2 clamps to 0 and column 20 to 9, giving columns 0 to 9 over rows 0 to 3.
    s.SetSelection(-2, 0, 20, 3, 1, 1);
    EXPECT_EQ(s.GetSelection(), (KXRANGE{0, 0, 9, 3}));
    EXPECT_EQ(s.GetFocusCell(), (KXCELLPOS{1, 1}));
    s.SetSelection(3, 3, 1, 1, -1, 5); // a focus half outside the sheet is not set
    EXPECT_EQ(s.GetSelection(), (KXRANGE{1, 1, 3, 3}));
    EXPECT_EQ(s.GetFocusCell(), (KXCELLPOS{1, 1}));
    // Column 10 is one past the last column of a 10-column sheet. The range is the same and the
    // focus is refused, so nothing changes and no event is recorded.
    s.SetSelection(1, 1, 3, 3, 10, 2); // nor one past the end
    s.SetSelection(1, 1, 3, 3, 2, 2);
    EXPECT_EQ(s.GetFocusCell(), (KXCELLPOS{2, 2}));
    // Four calls give three events, because the call with the refused past-the-end focus changed
    // neither range nor focus.
    EXPECT_EQ(v.view.events,
              (std::vector<Event>{{0, 0, 9, 3, 1, 1}, {1, 1, 3, 3, 1, 1}, {1, 1, 3, 3, 2, 2}}));
    EXPECT_EQ(v.view.updates, 3);

    // The same range with (-1, -1), or with the same focus, does nothing at all.
    v.view.Clear();
    s.SetSelection(1, 1, 3, 3, -1, -1);
    // The reversed corners put in order give the same range, and the focus is already (2, 2), so
    // this is no change either.
    s.SetSelection(3, 3, 1, 1, 2, 2);
    s.SetSelection(1, -5, 3, 3, 2, 2); // clamped first: row -5 is row 0, a change
    EXPECT_EQ(v.view.events, (std::vector<Event>{{1, 0, 3, 3, 2, 2}}));
    EXPECT_EQ(v.view.updates, 1);

    // No cells: nothing to select.
    CKXGridSheet empty("S", 0, 5, 80, 19, 0);
    // With no columns there is no cell to clamp into, so the selection keeps its initial value.
    empty.SetSelection(0, 0, 1, 1, 0, 0);
    EXPECT_EQ(empty.GetSelection(), (KXRANGE{0, 0, 0, 0}));
}

TEST(GridSelection, RepaintsWhatChanged) {
    // Columns and rows of 10 pixels after headers of 40 and 19; client large enough.
    RecordingView view({0, 0, 1000, 1000});
    // Column 1 spans x 50 to 60 and row 1 spans y 29 to 39; the rectangles below follow from this.
    CKXGridSheet s("S", 10, 10, 10, 10, 0);
    s.SetOwnerWnd(&view);
    s.SetSelection(1, 1, 2, 2, 1, 1);
    // A keyed change: the old and the new range, each widened by 2.
    EXPECT_EQ(view.rects, (std::vector<kx::LRect>{{38, 17, 52, 31}, {48, 27, 72, 51}}));
    view.Clear();
    // A drag that keeps the top-left corner: the strips between the old and the new edges.
    s.SetSelection(1, 1, 4, 2, -1, -1);
    // Each strip runs from the nearer to the farther of the old and new edge column, both
    // included, across the rows of both ranges. Columns 2 to 4 give x 60..90, widened to 58..92,
    // over rows 1-2.
    EXPECT_EQ(view.rects, (std::vector<kx::LRect>{{58, 27, 92, 51}}));
    view.Clear();
    s.SetSelection(1, 1, 3, 5, -1, -1);
    // Moving the right edge from 4 to 3 repaints columns 3-4 over rows 1-5. Moving the bottom from
    // 2 to 5 repaints rows 2-5 over columns 1-4, the union of both ranges' columns.
    EXPECT_EQ(view.rects, (std::vector<kx::LRect>{{68, 27, 92, 81}, {48, 37, 92, 81}}));
    view.Clear();
    // A drag that moves both corners repaints both ranges.
    s.SetSelection(5, 5, 6, 6, -1, -1);
    // Both ranges are repainted, but the view is asked to update only once.
    EXPECT_EQ(view.rects.size(), 2u);
    EXPECT_EQ(view.updates, 1);
}

TEST(GridSelection, KeyboardExtendsAndShrinksOverHiddenLinesAndMerges) {
    // A width of 0 marks a hidden column in the cases below.
    const std::vector<std::int32_t> all80(6, 80);
    const struct {
        const char* name;
        std::vector<std::int32_t> widths;
        std::vector<KXRANGE> merges;
        KXRANGE range;
        KXCELLPOS focus;
        // The struct type is unnamed, so the cases name these enumerators through an object:
        // cases-> in the table and c. in the switch.
        enum { ExtendLeft, ExtendRight, ShrinkLeft, ShrinkRight } call;
        bool result;
        KXRANGE after;
    } cases[] = {
        {"left past a hidden column",
         {80, 0, 80, 80, 80, 80},
         {},
         {2, 0, 2, 0},
         {2, 0},
         cases->ExtendLeft,
         true,
         {0, 0, 2, 0}},
        {"left at the edge", all80, {}, {0, 0, 0, 0}, {0, 0}, cases->ExtendLeft, true, {0, 0, 0, 0}},
        {"right at the edge", all80, {}, {5, 0, 5, 0}, {5, 0}, cases->ExtendRight, true, {5, 0, 5, 0}},
        {"right into a merge",
         all80,
         {{2, 0, 3, 0}},
         {0, 0, 1, 0},
         {0, 0},
         cases->ExtendRight,
         true,
         {0, 0, 3, 0}},
        {"right past hidden columns only",
         {80, 80, 0, 0, 0, 0},
         {},
         {1, 0, 1, 0},
         {1, 0},
         cases->ExtendRight,
         true,
         {1, 0, 1, 0}},
        {"shrink right past a hidden column",
         {80, 80, 80, 0, 80, 80},
         {},
         {0, 0, 3, 0},
         {0, 0},
         cases->ShrinkRight,
         true,
         {0, 0, 1, 0}},
        {"shrink right at the focus",
         all80,
         {},
         {0, 0, 0, 0},
         {0, 0},
         cases->ShrinkRight,
         false,
         {0, 0, 0, 0}},
        {"shrink left at the focus", all80, {}, {0, 0, 0, 0}, {0, 0}, cases->ShrinkLeft, false, {0, 0, 0, 0}},
        {"shrink left out of a merge",
         all80,
         {{0, 0, 1, 0}},
         {0, 0, 3, 0},
         {3, 0},
         cases->ShrinkLeft,
         true,
         {2, 0, 3, 0}},
        {"shrink right to the focus merge",
         all80,
         {{1, 0, 2, 0}},
         {1, 0, 5, 0},
         {1, 0},
         cases->ShrinkRight,
         true,
         {1, 0, 4, 0}},
        {"shrink right, focus merge reached",
         all80,
         {{1, 0, 2, 0}},
         {1, 0, 2, 0},
         {1, 0},
         cases->ShrinkRight,
         false,
         {1, 0, 2, 0}},
        {"shrink left, no candidate",
         all80,
         {{0, 0, 3, 0}},
         {0, 0, 3, 0},
         {3, 0},
         cases->ShrinkLeft,
         false,
         {0, 0, 3, 0}},
    };
    // Each case gets a fresh one-row sheet with six columns.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CKXGridSheet s("S", 6, 1, 80, 19, 0);
        for (std::int32_t i = 0; i < 6; ++i)
            s.SetColWidth(i, c.widths[static_cast<std::size_t>(i)]);
        for (const KXRANGE& m : c.merges)
            s.AddLoadedMerge(m);
        // The focus is set first because the shrink calls measure against the sheet's focus cell,
        // not the range passed in. Shrinking returns false once only the focus, or the merge
        // holding it, is left.
        s.SetSelection(c.focus.Col, c.focus.Row, c.focus.Col, c.focus.Row, c.focus.Col, c.focus.Row);
        KXRANGE r = c.range;
        // Extend calls are not checked for a result, so their cases keep true here and are judged
        // on the range alone.
        bool result = true;
        switch (c.call) {
        case c.ExtendLeft:
            s.ExtendSelLeft(r);
            break;
        case c.ExtendRight:
            s.ExtendSelRight(r);
            break;
        case c.ShrinkLeft:
            result = s.ShrinkSelLeft(r);
            break;
        case c.ShrinkRight:
            result = s.ShrinkSelRight(r);
            break;
        }
        // In "shrink right past a hidden column" both the hidden column 3 and the visible column 2
        // leave, giving 0 to 1. In "shrink left out of a merge" the merged columns 0 and 1 leave
        // together.
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(r, c.after);
    }
}

TEST(GridSelection, KeyboardWorksOnRowsAlike) {
    // One column and six rows, with row 1 hidden and rows 3-4 merged: the row form of the column
    // cases.
    CKXGridSheet s("S", 1, 6, 80, 19, 0);
    s.SetRowHeight(1, 0);
    s.AddLoadedMerge({0, 3, 0, 4});
    KXRANGE r{0, 2, 0, 2};
    // Up from row 2 skips the hidden row 1 and reaches row 0. Down from row 2 enters the merge at
    // row 3 and takes row 4 with it.
    s.ExtendSelUp(r);
    EXPECT_EQ(r, (KXRANGE{0, 0, 0, 2}));
    r = {0, 2, 0, 2};
    s.ExtendSelDown(r);
    EXPECT_EQ(r, (KXRANGE{0, 2, 0, 4}));
    s.SetSelection(0, 5, 0, 5, 0, 5);
    r = {0, 0, 0, 5};
    EXPECT_TRUE(s.ShrinkSelUp(r));
    EXPECT_EQ(r, (KXRANGE{0, 1, 0, 5})); // only a hidden first line is skipped
    s.SetSelection(0, 0, 0, 0, 0, 0);
    r = {0, 0, 0, 5};
    // The focus is at row 0, so shrinking down drops row 5 and leaves rows 0 to 4.
    EXPECT_TRUE(s.ShrinkSelDown(r));
    EXPECT_EQ(r, (KXRANGE{0, 0, 0, 4}));
    // Ranges outside the sheet are left alone.
    r = {0, 0, 0, 9};
    // Rows 0 to 9 reach past the six rows. Extending leaves such a range as it is, and shrinking
    // returns false.
    s.ExtendSelDown(r);
    EXPECT_FALSE(s.ShrinkSelDown(r));
    EXPECT_EQ(r, (KXRANGE{0, 0, 0, 9}));
}
