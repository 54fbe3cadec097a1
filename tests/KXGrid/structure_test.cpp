// Inserting and deleting rows and columns: cells, sizes, merges, selection, focus and events.
#include "GridTestUtil.h"
#include "KXInvalidArg.h"

#include <gtest/gtest.h>

#include <optional>

using gridtest::Merges;
using gridtest::ViewedSheet;

namespace {

using Event = RecordingView::Event;

// Each case runs one insert or delete on a fresh 10 x 10 sheet after loading the given merges and
// selection, then gives the merges expected afterwards, the selection expected afterwards, and the
// one selection event the view should record.
struct StructureCase {
    const char* name;
    std::vector<KXRANGE> merges;
    // The loaded range and focus cell; when empty, the sheet keeps whatever selection it starts
    // with.
    std::optional<std::pair<KXRANGE, KXCELLPOS>> selection;
    bool deleting; // else inserting
    bool cols;     // else rows
    // pos is the index of the first column or row inserted or removed, and count is how many.
    std::int32_t pos, count;
    std::vector<KXRANGE> mergesAfter;
    std::optional<std::pair<KXRANGE, KXCELLPOS>> selectionAfter; // none: unchanged
    // The single event expected, written as the new range followed by the focus column and row;
    // when empty, the view must record no event at all.
    std::optional<Event> event;
};

// The case name is pushed as a trace so a failing expectation shows which row of a table it came
// from.
void RunCase(const StructureCase& c) {
    SCOPED_TRACE(c.name);
    ViewedSheet v(10, 10);
    CKXGridSheet& s = v.sheet;
    // Merges and selection are loaded before the view is cleared, so only the structural change is
    // counted in events, relayouts and invalidations.
    for (const KXRANGE& m : c.merges)
        s.AddLoadedMerge(m);
    if (c.selection)
        s.LoadSelection(c.selection->first, c.selection->second);
    // The snapshot is taken after loading, so an empty selectionAfter compares against the case's
    // own starting state rather than the sheet default.
    const KXRANGE sel = s.GetSelection();
    const KXCELLPOS focus = s.GetFocusCell();
    v.view.Clear();
    if (c.deleting)
        c.cols ? s.DeleteCols(c.pos, c.count) : s.DeleteRows(c.pos, c.count);
    else
        c.cols ? s.InsertCols(c.pos, c.count) : s.InsertRows(c.pos, c.count);
    EXPECT_EQ(Merges(s), c.mergesAfter);
    // With no selectionAfter, both the range and the focus must come through the change untouched.
    EXPECT_EQ(s.GetSelection(), c.selectionAfter ? c.selectionAfter->first : sel);
    EXPECT_EQ(s.GetFocusCell(), c.selectionAfter ? c.selectionAfter->second : focus);
    if (c.event)
        EXPECT_EQ(v.view.events, std::vector<Event>{*c.event});
    else
        EXPECT_TRUE(v.view.events.empty());
    // Every change counts once here, including one that moves nothing or inserts zero lines: one
    // relayout and one invalidation that erases.
    EXPECT_EQ(v.view.relayouts, 1);
    EXPECT_EQ(v.view.erasedInvalidations, 1);
}

using Sel = std::pair<KXRANGE, KXCELLPOS>;

} // namespace

// Inserting 3 columns at 2 shifts everything from column 2 on right by 3: merge 1..3 spans pos and
// grows to 1..6, merge 2..4 starts at pos and moves to 5..7, merge 0..1 stays. A focus at 2 moves
// to 5.
TEST(GridStructure, InsertingMovesMergesAndSelection) {
    const StructureCase cases[] = {
        {"merge spans pos", {{1, 0, 3, 0}}, {}, false, true, 2, 3, {{1, 0, 6, 0}}, {}, {}},
        {"merge starts at pos", {{2, 0, 4, 0}}, {}, false, true, 2, 3, {{5, 0, 7, 0}}, {}, {}},
        {"merge left of pos", {{0, 0, 1, 0}}, {}, false, true, 2, 3, {{0, 0, 1, 0}}, {}, {}},
        {"selection spans pos",
         {},
         Sel{{1, 0, 3, 0}, {2, 0}},
         false,
         true,
         2,
         3,
         {},
         Sel{{1, 0, 6, 0}, {5, 0}},
         Event{1, 0, 6, 0, 5, 0}},
        {"selection starts at pos",
         {},
         Sel{{2, 1, 3, 1}, {2, 1}},
         false,
         true,
         2,
         3,
         {},
         Sel{{5, 1, 6, 1}, {5, 1}},
         Event{5, 1, 6, 1, 5, 1}},
        {"selection left of pos", {}, Sel{{0, 0, 1, 0}, {0, 0}}, false, true, 2, 3, {}, {}, {}},
        {"rows",
         {{0, 1, 0, 4}},
         Sel{{0, 3, 0, 3}, {0, 3}},
         false,
         false,
         3,
         2,
         {{0, 1, 0, 6}},
         Sel{{0, 5, 0, 5}, {0, 5}},
         Event{0, 5, 0, 5, 0, 5}},
        // Kept as the design has it: inserting nothing still reports the selection.
        {"nothing inserted",
         {},
         Sel{{2, 0, 2, 0}, {2, 0}},
         false,
         true,
         2,
         0,
         {},
         {},
         Event{2, 0, 2, 0, 2, 0}},
    };
    for (const auto& c : cases)
        RunCase(c);
}

TEST(GridStructure, InsertingAddsEmptyLinesOfTheDefaultSize) {
    ViewedSheet v(10, 10);
    CKXGridSheet& s = v.sheet;
    s.SetColWidth(1, 33);
    s.SetCellText(2, 0, "two");
    s.SetBold(2, 0, 2, 0, true);
    s.InsertCols(2, 3);
    EXPECT_EQ(s.ColCount(), 13);
    EXPECT_EQ(s.ColWidthList(),
              (std::vector<std::int32_t>{80, 33, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80}));
    EXPECT_EQ(s.GetCellText(5, 0), "two");
    EXPECT_TRUE(s.GetCellGeneralStyle(5, 0).Bold);
    for (int c = 2; c < 5; ++c)
        EXPECT_EQ(s.GetCell(c, 0).GeneralShowStyle, 0u);
    s.InsertCols(20, 1); // past the end: appended
    EXPECT_EQ(s.ColCount(), 14);
    EXPECT_EQ(s.GetColWidth(13), 80);

    // Built with 2 columns and 3 rows. The 25 height and flag 4 given to the constructor apply to
    // the rows made there; rows inserted later come out at height 19 and flag 0.
    CKXGridSheet r("S", 2, 3, 80, 25, 4);
    r.SetCellText(1, 2, "x");
    r.InsertRows(1, 2);
    EXPECT_EQ(r.RowHeightList(), (std::vector<std::int32_t>{25, 19, 19, 25, 25}));
    EXPECT_EQ(r.RowFlagList(), (std::vector<std::int32_t>{4, 0, 0, 4, 4}));
    EXPECT_EQ(r.GetCellText(1, 4), "x");
    // Each column's cell vector grows along with the row count.
    EXPECT_EQ(r.GetCol(0).Cells.size(), 5u);
}

// Inserts that would pass the limit are refused whole rather than cut short: 250 + 6 = 256 is over
// 255 and leaves 250 columns, while 250 + 5 = 255 is taken. Rows work the same way with 65530 + 6
// over 65535.
TEST(GridStructure, InsertingStopsAt255ColumnsAnd65535Rows) {
    CKXGridSheet wide("S", 250, 1, 80, 19, 0);
    wide.InsertCols(0, 6);
    EXPECT_EQ(wide.ColCount(), 250);
    wide.InsertCols(0, 5);
    EXPECT_EQ(wide.ColCount(), 255);
    CKXGridSheet tall("S", 1, 65530, 80, 19, 0);
    tall.InsertRows(0, 6);
    EXPECT_EQ(tall.RowCount(), 65530);
    tall.InsertRows(0, 5);
    EXPECT_EQ(tall.RowCount(), 65535);
    // At the limit, a negative pos, a negative count and a count of INT32_MAX must each leave both
    // sheets unchanged.
    for (auto [pos, n] : {std::pair{-1, 1}, {0, -1}, {0, INT32_MAX}}) {
        wide.InsertCols(pos, n);
        tall.InsertRows(pos, n);
    }
    EXPECT_EQ(wide.ColCount(), 255);
    EXPECT_EQ(tall.RowCount(), 65535);
}

// Deleting columns 2..4 shifts later columns left by 3. Merge 1..6 crosses the gap and shrinks to
// 1..3. Merges 2..4 and 3..6 start inside the gap and are dropped. Merge 6..7 moves to 3..4, and
// merge 0..1 lies before the gap and stays.
TEST(GridStructure, DeletingColumnsMovesCutsAndDropsMerges) {
    const StructureCase c{
        "delete 2..4",
        {{1, 0, 6, 0}, {2, 1, 4, 1}, {1, 2, 2, 2}, {3, 3, 6, 3}, {6, 4, 7, 4}, {0, 5, 1, 6}},
        {},
        true,
        true,
        2,
        3,
        {{1, 0, 3, 0}, {3, 4, 4, 4}, {0, 5, 1, 6}},
        {},
        {}};
    RunCase(c);
    // Rows: a merge cut to one cell stays.
    RunCase({"rows",
             {{0, 1, 0, 2}, {1, 0, 1, 9}, {2, 2, 3, 3}},
             {},
             true,
             false,
             2,
             1,
             {{0, 1, 0, 1}, {1, 0, 1, 8}},
             {},
             {}});
}

TEST(GridStructure, DeletingMovesTheSelectionAndFocus) {
    // In "after the gap", deleting columns 2..4 moves 5..6 to 2..3 and the focus from 5 to 2. In
    // "wholly in the gap at the end", the sheet keeps columns 0..6, so the selection collapses
    // onto column 6.
    const StructureCase cases[] = {
        {"after the gap",
         {},
         Sel{{5, 0, 6, 0}, {5, 0}},
         true,
         true,
         2,
         3,
         {},
         Sel{{2, 0, 3, 0}, {2, 0}},
         Event{2, 0, 3, 0, 2, 0}},
        {"after the gap, grown to a merge",
         {{1, 1, 2, 1}, {5, 1, 6, 1}},
         Sel{{6, 1, 6, 1}, {6, 1}},
         true,
         true,
         3,
         2,
         {{1, 1, 2, 1}, {3, 1, 4, 1}},
         Sel{{3, 1, 4, 1}, {4, 1}},
         Event{3, 1, 4, 1, 4, 1}},
        {"across the gap",
         {},
         Sel{{0, 0, 9, 0}, {8, 0}},
         true,
         true,
         2,
         3,
         {},
         Sel{{0, 0, 6, 0}, {6, 0}},
         Event{0, 0, 6, 0, 6, 0}},
        {"ends in the gap",
         {},
         Sel{{1, 0, 3, 0}, {3, 0}},
         true,
         true,
         2,
         3,
         {},
         Sel{{1, 0, 1, 0}, {1, 0}},
         Event{1, 0, 1, 0, 1, 0}},
        {"ends in the gap, focus snapped",
         {{0, 3, 1, 4}},
         Sel{{0, 3, 3, 4}, {3, 4}},
         true,
         true,
         2,
         3,
         {{0, 3, 1, 4}},
         Sel{{0, 3, 1, 4}, {0, 3}},
         Event{0, 3, 1, 4, 0, 3}},
        {"wholly in the gap",
         {},
         Sel{{2, 1, 4, 5}, {3, 2}},
         true,
         true,
         2,
         3,
         {},
         Sel{{3, 2, 3, 2}, {3, 2}},
         Event{3, 2, 3, 2, 3, 2}},
        {"wholly in the gap at the end",
         {},
         Sel{{7, 0, 9, 3}, {9, 3}},
         true,
         true,
         7,
         3,
         {},
         Sel{{6, 3, 6, 3}, {6, 3}},
         Event{6, 3, 6, 3, 6, 3}},
        {"wholly in the gap, grown to a merge",
         {{2, 6, 3, 7}},
         Sel{{2, 0, 4, 0}, {3, 0}},
         true,
         false,
         0,
         6,
         {{2, 0, 3, 1}},
         Sel{{2, 0, 3, 1}, {2, 0}},
         Event{2, 0, 3, 1, 2, 0}},
        // Starts in the gap and ends after it: what survives of it, left edge at pos.
        {"starts in the gap",
         {},
         Sel{{3, 0, 8, 0}, {3, 0}},
         true,
         true,
         2,
         3,
         {},
         Sel{{2, 0, 5, 0}, {3, 0}},
         Event{2, 0, 5, 0, 3, 0}},
        {"starts in the gap, focus after it",
         {},
         Sel{{4, 0, 9, 0}, {9, 0}},
         true,
         true,
         2,
         3,
         {},
         Sel{{2, 0, 6, 0}, {6, 0}},
         Event{2, 0, 6, 0, 6, 0}},
        {"before the gap", {}, Sel{{0, 0, 1, 0}, {0, 0}}, true, true, 2, 3, {}, {}, {}},
        // A focus outside the selection never leaves the sheet.
        {"focus after the gap, selection before",
         {},
         Sel{{0, 0, 0, 0}, {9, 9}},
         true,
         true,
         2,
         3,
         {},
         Sel{{0, 0, 0, 0}, {6, 9}},
         Event{0, 0, 0, 0, 6, 9}},
        {"rows across the gap",
         {},
         Sel{{0, 1, 0, 8}, {0, 5}},
         true,
         false,
         2,
         3,
         {},
         Sel{{0, 1, 0, 5}, {0, 5}},
         Event{0, 1, 0, 5, 0, 5}},
    };
    for (const auto& c : cases)
        RunCase(c);
}

// Deleting every column or row, a zero or negative count, a negative pos, and pos 10 just past the
// end are all ignored without a repaint.
TEST(GridStructure, DeletingKeepsOneLineAndRefusesPastTheEnd) {
    ViewedSheet v(10, 10);
    CKXGridSheet& s = v.sheet;
    s.SetCellText(9, 9, "last");
    for (auto [pos, n] : {std::pair{0, 10}, {0, 0}, {-1, 1}, {10, 1}, {0, -1}}) {
        s.DeleteCols(pos, n);
        s.DeleteRows(pos, n);
    }
    EXPECT_EQ(s.ColCount(), 10);
    EXPECT_EQ(s.RowCount(), 10);
    EXPECT_EQ(v.view.Repaints(), 1); // the text only
    // A range that starts inside the sheet but runs past its end throws instead of being ignored,
    // and leaves cells, counts and repaints as they were.
    EXPECT_THROW(s.DeleteCols(9, 2), KXInvalidArg);
    EXPECT_THROW(s.DeleteRows(9, 2), KXInvalidArg);
    EXPECT_EQ(s.ColCount(), 10);
    EXPECT_EQ(s.GetCellText(9, 9), "last");
    EXPECT_EQ(v.view.Repaints(), 1);

    // Widths, heights and flags move with their lines. Column 1's width 11 becomes column 0's, row
    // 8's height 12 and flag 3 become row 7's, and the flag list shrinks to 9 entries.
    s.SetColWidth(1, 11);
    s.SetRowHeight(8, 12);
    s.SetRowFlag(8, 3);
    s.DeleteCols(0, 1);
    s.DeleteRows(0, 1);
    EXPECT_EQ(s.GetColWidth(0), 11);
    EXPECT_EQ(s.GetRowHeight(7), 12);
    EXPECT_EQ(s.GetRowFlag(7), 3);
    EXPECT_EQ(s.GetCellText(8, 8), "last");
    EXPECT_EQ(s.RowFlagList().size(), 9u);
}

// On a 4 x 4 sheet, bold covers 16 cells. Italic on column 1 splits off a bold+italic entry used
// by 4 cells, leaving 12 on plain bold. Deleting column 1 takes that entry to 0 and drops the
// percent format from 4 cells to 2.
TEST(GridStructure, DeletingGivesBackStylesAndKeepsEmptyEntries) {
    CKXGridSheet s("S", 4, 4, 80, 19, 0);
    s.SetBold(0, 0, 3, 3, true);
    s.SetItalic(1, 0, 1, 3, true);
    s.SetNumberFmtPercent(1, 1, 2, 2, true, 1);
    s.SetCellText(1, 1, QByteArray(40, 'x'));
    s.DeleteCols(1, 1);
    EXPECT_EQ(gridtest::RefCounts(s.StyleList()), (std::vector<std::int32_t>{12, 0}));
    EXPECT_EQ(gridtest::RefCounts(s.NumberShowStyleList()), (std::vector<std::int32_t>{2}));
    // Rows 1 and 2 of the three columns left hold 6 bold cells, so bold drops from 12 to 6. Both
    // remaining percent cells were in those rows, so percent drops to 0.
    s.DeleteRows(1, 2);
    EXPECT_EQ(gridtest::RefCounts(s.StyleList()), (std::vector<std::int32_t>{6, 0}));
    EXPECT_EQ(gridtest::RefCounts(s.NumberShowStyleList()), (std::vector<std::int32_t>{0}));
    gridtest::ExpectPoolsExact(s);
    // An entry at count 0 is found again by interning.
    s.SetItalic(0, 0, 0, 0, true);
    EXPECT_EQ(gridtest::RefCounts(s.StyleList()), (std::vector<std::int32_t>{5, 1}));
}

// The view's event callback reselects and deletes a column from inside the sheet's own delete.
// Afterwards the sheet must still have columns, and the selection and focus must lie within its
// bounds.
TEST(GridStructure, ASelectionHandlerMayCallBackIntoTheSheet) {
    ViewedSheet v(10, 10);
    CKXGridSheet& s = v.sheet;
    s.LoadSelection({5, 0, 6, 0}, {5, 0});
    int calls = 0;
    v.view.onEvent = [&] {
        // The cap of 4 calls ends the recursion, since each nested DeleteCols raises another
        // event.
        if (++calls > 4)
            return;
        s.SetSelection(0, 0, 9, 9, 8, 8);
        s.DeleteCols(0, 1);
    };
    s.DeleteCols(2, 3);
    EXPECT_GT(calls, 4);
    EXPECT_GE(s.ColCount(), 1);
    const KXRANGE sel = s.GetSelection();
    const KXCELLPOS focus = s.GetFocusCell();
    EXPECT_TRUE(sel.Col1 >= 0 && sel.Col1 <= sel.Col2 && sel.Col2 < s.ColCount() && sel.Row2 < s.RowCount());
    EXPECT_TRUE(focus.Col >= 0 && focus.Col < s.ColCount() && focus.Row < s.RowCount());
}
