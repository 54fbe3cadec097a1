// Merges: the size limit and its message, replacing what a new merge meets, owners and spans.
#include "GridTestUtil.h"
#include "KXGridMessage.h"

#include "ScriptedDialogService.h"

#include <gtest/gtest.h>

using gridtest::Merges;
using gridtest::ViewedSheet;

namespace {

// The refusal message must match this text exactly.
const QString kTooBig = QString::fromUtf8("组合单元格的行数和列数不能超过100!");

// Merges the range expecting the refusal, and checks the message.
void ExpectRefused(CKXGridSheet& s, KXRANGE r) {
    // The scripted service answers the one expected message with Ok. It is declared before the
    // scope that installs it, so it outlives that scope.
    kxtest::ScriptedDialogService dialogs;
    kx::ScopedDialogService scope(dialogs);
    dialogs.ExpectMessage(QMessageBox::Ok);
    s.MergeCells(r.Col1, r.Row1, r.Col2, r.Row2);
    // Exactly one message box must appear for each refused merge.
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    const auto& call = dialogs.Calls()[0];
    EXPECT_EQ(call.text, kTooBig);
    EXPECT_EQ(call.icon, QMessageBox::Warning);
    EXPECT_EQ(call.caption, KXGridMessageCaption());
    EXPECT_EQ(call.buttons, QMessageBox::Ok);
}

} // namespace

// The test runs once with an owner view and once without, so the refusal message must appear
// either way.
TEST(GridMerge, SpansUpTo100ColumnsAndRows) {
    for (const bool withView : {true, false}) {
        ViewedSheet v(200, 200);
        CKXGridSheet& s = v.sheet;
        if (!withView)
            s.SetOwnerWnd(nullptr);
        // Columns 0 to 99 make 100 columns, the largest merge allowed; rows 0 to 99 in column 150
        // make the tall case.
        s.MergeCells(0, 0, 99, 0);
        s.MergeCells(150, 0, 150, 99);
        EXPECT_EQ(Merges(s), (std::vector<KXRANGE>{{0, 0, 99, 0}, {150, 0, 150, 99}}));
        const KXRANGE selection = s.GetSelection();
        // Col2 of 100 spans 101 columns, one over the limit, and the second call does the same
        // with 101 rows.
        ExpectRefused(s, {0, 0, 100, 0});
        ExpectRefused(s, {0, 0, 0, 100});
        EXPECT_EQ(Merges(s).size(), 2u);
        // A refused merge leaves both the merge list and the selection as they were.
        EXPECT_EQ(s.GetSelection(), selection);
    }
}

TEST(GridMerge, ReplacesEveryMergeTheNewOneMeets) {
    const struct {
        std::vector<KXRANGE> before;
        KXRANGE merge;
        std::vector<KXRANGE> after;
    } cases[] = {
        {{{2, 2, 4, 4}}, {3, 3, 6, 6}, {{3, 3, 6, 6}}},
        {{{0, 0, 1, 1}, {5, 5, 6, 6}}, {1, 1, 5, 5}, {{1, 1, 5, 5}}},
        // Corners of several merges in a row.
        {{{0, 0, 2, 2}, {7, 0, 8, 2}, {0, 7, 2, 8}, {9, 9, 9, 9}},
         {2, 2, 7, 7},
         {{9, 9, 9, 9}, {2, 2, 7, 7}}},
        // Inside, around, and a plus shape that holds no corner of the other.
        {{{3, 3, 4, 4}}, {2, 2, 5, 5}, {{2, 2, 5, 5}}},
        {{{0, 0, 9, 9}}, {2, 2, 3, 3}, {{2, 2, 3, 3}}},
        {{{4, 0, 5, 9}}, {0, 4, 9, 5}, {{0, 4, 9, 5}}},
        // Touching is not meeting.
        {{{0, 0, 1, 1}}, {2, 0, 3, 1}, {{0, 0, 1, 1}, {2, 0, 3, 1}}},
    };
    for (const auto& c : cases) {
        ViewedSheet v(10, 10);
        for (const KXRANGE& m : c.before)
            v.sheet.MergeCells(m.Col1, m.Row1, m.Col2, m.Row2);
        // The view's records are cleared, so only the final merge is counted: it must send no
        // events and exactly one invalidation.
        v.view.Clear();
        v.sheet.MergeCells(c.merge.Col1, c.merge.Row1, c.merge.Col2, c.merge.Row2);
        EXPECT_EQ(Merges(v.sheet), c.after) << c.merge;
        // A merge that succeeds selects the merged range and moves the focus to its top-left cell.
        EXPECT_EQ(v.sheet.GetSelection(), c.merge);
        EXPECT_EQ(v.sheet.GetFocusCell(), (KXCELLPOS{c.merge.Col1, c.merge.Row1}));
        EXPECT_TRUE(v.view.events.empty());
        EXPECT_EQ(v.view.invalidations, 1);
    }
}

TEST(GridMerge, IgnoresRangesOutsideTheSheet) {
    ViewedSheet v(10, 10);
    // The ranges tried have a negative corner, a column or row equal to the count, or reversed
    // corners; each is dropped without a merge or a repaint.
    for (const KXRANGE r : {KXRANGE{-1, 0, 1, 1}, {0, 0, 10, 1}, {0, 0, 1, 10}, {3, 0, 2, 1}, {0, 3, 1, 2}})
        v.sheet.MergeCells(r.Col1, r.Row1, r.Col2, r.Row2);
    EXPECT_TRUE(Merges(v.sheet).empty());
    EXPECT_EQ(v.view.Repaints(), 0);
}

TEST(GridMerge, UnmergesOnlyAnEqualRangeAndAlwaysInvalidates) {
    ViewedSheet v(10, 10);
    v.sheet.MergeCells(2, 2, 4, 5);
    v.view.Clear();
    // The range differs from the merge only in Row2, so nothing is removed, yet the view is still
    // invalidated once.
    v.sheet.UnMergeCells(2, 2, 4, 4);
    EXPECT_EQ(Merges(v.sheet).size(), 1u);
    EXPECT_EQ(v.view.invalidations, 1);
    v.sheet.UnMergeCells(2, 2, 4, 5);
    EXPECT_TRUE(Merges(v.sheet).empty());
    EXPECT_EQ(v.view.invalidations, 2);
}

TEST(GridMerge, OwnersSpansAndExpansion) {
    CKXGridSheet s("S", 10, 10, 80, 19, 0);
    s.MergeCells(2, 3, 4, 5);
    KXCELLPOS owner{-9, -9};
    // The top-left cell of a merge is not reported as having an owner; only the cells it covers
    // are. Cell (5,5) lies outside the merge.
    EXPECT_FALSE(s.FindMergeOwner(2, 3, owner));
    EXPECT_TRUE(s.FindMergeOwner(4, 5, owner));
    EXPECT_EQ(owner, (KXCELLPOS{2, 3}));
    EXPECT_TRUE(s.FindMergeOwner(3, 3, owner));
    EXPECT_FALSE(s.FindMergeOwner(5, 5, owner));
    std::int32_t cols = 0, rows = 0;
    // The span is read at the owner: columns 2 to 4 and rows 3 to 5 give 3 and 3. A covered cell
    // has no span.
    EXPECT_TRUE(s.GetMergeSpan(2, 3, cols, rows));
    EXPECT_EQ(std::pair(cols, rows), std::pair(3, 3));
    EXPECT_FALSE(s.GetMergeSpan(3, 3, cols, rows));

    CKXGridSheet e("S", 10, 10, 80, 19, 0);
    // Loaded merges skip the replacement a new merge performs, so overlaps stay in the list.
    for (const KXRANGE m : {KXRANGE{0, 0, 1, 1}, {1, 1, 3, 1}, {3, 0, 3, 4}})
        e.AddLoadedMerge(m); // as a file may hold them: (0,0,1,1) and (1,1,3,1) overlap
    const struct {
        KXRANGE in, out;
    } cases[] = {{{0, 0, 0, 0}, {0, 0, 3, 4}},
                 {{5, 5, 6, 6}, {5, 5, 6, 6}},
                 {{3, 4, 3, 4}, {0, 0, 3, 4}},
                 {{0, 0, 9, 9}, {0, 0, 9, 9}}};
    // Expansion repeats until nothing new is met. Starting from (0,0), it meets (0,0,1,1), then
    // (1,1,3,1) widens it to (0,0,3,1), then (3,0,3,4) gives (0,0,3,4).
    for (const auto& c : cases) {
        KXRANGE r = c.in;
        e.ExpandRangeToMerges(r);
        EXPECT_EQ(r, c.out) << c.in;
    }
    // Overlapping merges from files answer by list order and never crash.
    EXPECT_TRUE(e.FindMergeOwner(1, 1, owner));
    // Cell (1,1) lies in the first two loaded merges, and the first one listed gives the owner.
    EXPECT_EQ(owner, (KXCELLPOS{0, 0}));
    // Col2 of 10 is outside a 10-column sheet, so the loaded merge is refused.
    EXPECT_FALSE(e.AddLoadedMerge({0, 0, 10, 0}));
}
