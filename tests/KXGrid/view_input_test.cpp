// The grid view: mouse and keys.
#include "ViewRig.h"

#include <QAction>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace {

using gridtest::Px;
using gridtest::ViewRig;

using Event = std::array<std::int32_t, 6>;

// The widget that has keyboard focus across the whole application.
QWidget* Focused() {
    return QApplication::focusWidget();
}

// Press, Move and Release send left-button events in viewport coordinates.
void Press(ViewRig& rig, QPoint at) {
    QTest::mousePress(rig.view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
}
void Move(ViewRig& rig, QPoint to) {
    QTest::mouseMove(rig.view.viewport(), to);
}
void Release(ViewRig& rig, QPoint at) {
    QTest::mouseRelease(rig.view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// Waits up to 20 s for a condition, with the event loop running (a slow machine ticks late).
bool WaitFor(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 20000)
        QTest::qWait(10);
    return done();
}

// The middle of a cell of a sheet of 80 x 19 cells, not scrolled, no fixed lines.
QPoint CellPoint(int col, int row) {
    return QPoint(40 + col * 80 + 40, 19 + row * 19 + 9);
}

TEST(GridViewMouse, HeadersAndCorner) {
    ViewRig rig(10, 10);
    rig.sheet->SetSelection(4, 4, 4, 4, 4, 4);
    rig.sink.Clear();
    // (20, 9) lies in both headers, the corner, and selects the whole sheet while leaving the
    // focus where it was.
    Press(rig, QPoint(20, 9));
    Release(rig, QPoint(20, 9));
    EXPECT_EQ(rig.Selection(), (KXRANGE{0, 0, 9, 9}));
    EXPECT_EQ(rig.Focus(), (KXCELLPOS{4, 4}));
    EXPECT_EQ(rig.sink.selections.size(), 1u);
    EXPECT_EQ(Focused(), &rig.view); // a press takes the focus

    // Column C's header in mode 0: the whole column, focus at its top.
    EXPECT_EQ(rig.view.CursorIdAt(QPoint(250, 9)), CKXGridEditor::kCursorSelectCol);
    Press(rig, QPoint(250, 9));
    Release(rig, QPoint(250, 9));
    EXPECT_EQ(rig.Selection(), (KXRANGE{2, 0, 2, 9}));
    EXPECT_EQ(rig.Focus(), (KXCELLPOS{2, 0}));
    EXPECT_FALSE(rig.view.IsDragTimerActive());

    // Whole rows: the column header selects nothing and shows no column cursor.
    ASSERT_TRUE(rig.view.SetSelectMode(CKXGridEditor::smRow));
    rig.sink.Clear();
    EXPECT_EQ(rig.view.CursorIdAt(QPoint(250, 9)), 0);
    // x = 198 is 2 pixels left of B's right edge at 200, inside the resize zone.
    EXPECT_EQ(rig.view.CursorIdAt(QPoint(198, 9)), CKXGridEditor::kCursorSizeCol); // resizing still works
    const KXRANGE rows = rig.Selection();
    Press(rig, QPoint(250, 9));
    Release(rig, QPoint(250, 9));
    EXPECT_EQ(rig.Selection(), rows);
    EXPECT_TRUE(rig.sink.selections.empty());
    // Row 3's header selects it, focus at its left.
    EXPECT_EQ(rig.view.CursorIdAt(QPoint(20, 19 + 3 * 19 + 9)), CKXGridEditor::kCursorSelectRow);
    Press(rig, QPoint(20, 19 + 3 * 19 + 9));
    Release(rig, QPoint(20, 19 + 3 * 19 + 9));
    EXPECT_EQ(rig.Selection(), (KXRANGE{0, 3, 9, 3}));
    EXPECT_EQ(rig.Focus(), (KXCELLPOS{0, 3}));

    // Whole columns: the row header selects nothing.
    ASSERT_TRUE(rig.view.SetSelectMode(CKXGridEditor::smCol));
    rig.sink.Clear();
    const KXRANGE cols = rig.Selection();
    EXPECT_EQ(rig.view.CursorIdAt(QPoint(20, 19 + 3 * 19 + 9)), 0);
    // y = 94 is 1 pixel above row 3's bottom edge at 95.
    EXPECT_EQ(rig.view.CursorIdAt(QPoint(20, 19 + 4 * 19 - 1)), CKXGridEditor::kCursorSizeRow);
    Press(rig, QPoint(20, 19 + 3 * 19 + 9));
    Release(rig, QPoint(20, 19 + 3 * 19 + 9));
    EXPECT_EQ(rig.Selection(), cols);
    EXPECT_TRUE(rig.sink.selections.empty());
    EXPECT_EQ(rig.view.CursorIdAt(CellPoint(3, 3)), 0);
}

// Cells 3..4 x 2..3 are merged. A drag from (1,1) into the merge grows the selection to cover all
// of it, {1,1,4,3}. Moving back to (2,1) shrinks it to {1,1,2,1}, and the focus stays at the
// anchor.
TEST(GridViewMouse, CellDragGrowsOverMerges) {
    ViewRig rig(10, 10);
    rig.sheet->MergeCells(3, 2, 4, 3);
    rig.sheet->SetSelection(0, 0, 0, 0, 0, 0);
    rig.sink.Clear();
    Press(rig, CellPoint(1, 1));
    // A press in a cell starts a cell-select drag and its timer.
    EXPECT_EQ(rig.view.GetDragMode(), CKXGridEditor::dmSelectCells);
    EXPECT_TRUE(rig.view.IsDragTimerActive());
    Move(rig, CellPoint(3, 2));
    EXPECT_EQ(rig.Selection(), (KXRANGE{1, 1, 4, 3}));
    Move(rig, CellPoint(2, 1));
    EXPECT_EQ(rig.Selection(), (KXRANGE{1, 1, 2, 1}));
    Release(rig, CellPoint(2, 1));
    EXPECT_EQ(rig.Focus(), (KXCELLPOS{1, 1}));
    EXPECT_FALSE(rig.view.IsDragTimerActive());
    EXPECT_EQ(rig.view.GetDragMode(), CKXGridEditor::dmNone);
    // A press inside a merge anchors at its top-left.
    Press(rig, CellPoint(4, 3));
    Release(rig, CellPoint(4, 3));
    EXPECT_EQ(rig.Selection(), (KXRANGE{3, 2, 4, 3}));
    EXPECT_EQ(rig.Focus(), (KXCELLPOS{3, 2}));
    // Whole rows in mode 2.
    rig.view.SetSelectMode(CKXGridEditor::smRow);
    Press(rig, CellPoint(1, 5));
    Move(rig, CellPoint(6, 7));
    Release(rig, CellPoint(6, 7));
    EXPECT_EQ(rig.Selection(), (KXRANGE{0, 5, 9, 7}));
    EXPECT_EQ(rig.Focus(), (KXCELLPOS{1, 5}));
    // Beyond the last column nothing is hit: the selection stays.
    rig.sink.Clear();
    // The point works out to (745, 247); its y lies below row 9, which ends at 19 + 10 * 19 = 209.
    Press(rig, QPoint(40 + 10 * 80 + 5 - 100, 19 + 12 * 19));
    EXPECT_TRUE(rig.sink.selections.empty());
    // The release only ends the press; it comes after the check.
    Release(rig, QPoint(0, 0));
}

TEST(GridViewMouse, ResizeColumnsAndRows) {
    ViewRig rig(10, 10);
    CKXGridSheet& s = *rig.sheet;
    // 1 pixel left of B's right edge (x 200), then 30 pixels right.
    Press(rig, QPoint(199, 9));
    // ResizeStart is B's left edge, 40 + 80 = 120.
    EXPECT_EQ(rig.view.GetDragMode(), CKXGridEditor::dmSizeCol);
    EXPECT_EQ(rig.view.ResizeStart(), 120);
    Move(rig, QPoint(229, 9));
    // The press was 1 pixel left of the edge at 200, so the line follows the edge: 200 + 30 = 230.
    EXPECT_EQ(rig.view.TrackingLine(), 230);
    ViewRig::Settle();
    QImage shown = rig.Shown();
    EXPECT_EQ(Px(shown, 230, 100), 0x0000FFu); // blue over a white cell
    EXPECT_EQ(Px(shown, 119, 100), 0xC03F3Fu); // red, not-XOR over the grey grid line
    EXPECT_TRUE(gridtest::SamePicture(shown, rig.Fresh()));
    rig.Shot("grid-resize.png");
    Move(rig, QPoint(240, 9));
    ViewRig::Settle();
    shown = rig.Shown();
    // When the line moves, the pixel at 230 gets its white back.
    EXPECT_EQ(Px(shown, 230, 100), 0xFFFFFFu);
    EXPECT_EQ(Px(shown, 241, 100), 0x0000FFu);
    Release(rig, QPoint(229, 9));
    // The release point decides the width, not the last move: 229 gives the edge 230, and 230 -
    // 120 = 110.
    EXPECT_EQ(s.GetColWidth(1), 110);
    ViewRig::Settle();
    EXPECT_EQ(Px(rig.Shown(), 119, 100), 0xC0C0C0u); // the lines are gone
    EXPECT_TRUE(gridtest::SamePicture(rig.Shown(), rig.Fresh()));

    // Dragged far left: width 0, never less.
    Press(rig, QPoint(230, 9));
    Move(rig, QPoint(5, 9));
    // The line is clamped at B's left edge of 120, so the width bottoms out at 0.
    EXPECT_EQ(rig.view.TrackingLine(), 120);
    Release(rig, QPoint(5, 9));
    EXPECT_EQ(s.GetColWidth(1), 0);

    // With C hidden, 1 pixel right of B's edge pulls C open.
    s.SetColWidth(1, 80);
    s.SetColWidth(2, 0);
    // With C at width 0, both of its edges sit at 200. A press 1 pixel to the right of that grabs
    // C, so dragging 30 pixels gives C a width of 30 and leaves B at 80.
    Press(rig, QPoint(201, 9));
    Move(rig, QPoint(231, 9));
    Release(rig, QPoint(231, 9));
    EXPECT_EQ(s.GetColWidth(2), 30);
    EXPECT_EQ(s.GetColWidth(1), 80);

    // Row 0's bottom edge (y 38) 20 pixels down.
    EXPECT_EQ(rig.view.CursorIdAt(QPoint(20, 37)), CKXGridEditor::kCursorSizeRow);
    Press(rig, QPoint(20, 38));
    EXPECT_EQ(rig.view.GetDragMode(), CKXGridEditor::dmSizeRow);
    Move(rig, QPoint(20, 58));
    Release(rig, QPoint(20, 58));
    EXPECT_EQ(s.GetRowHeight(0), 39);
}

// Losing focus in the middle of a resize cancels the drag: the release after it changes no width,
// and the tracking line is erased so the picture matches a fresh render.
TEST(GridViewMouse, FocusLossEndsDrags) {
    ViewRig rig(10, 10);
    rig.Activate();
    Press(rig, QPoint(199, 9));
    Move(rig, QPoint(229, 9));
    rig.view.clearFocus();
    EXPECT_EQ(rig.view.GetDragMode(), CKXGridEditor::dmNone);
    Release(rig, QPoint(229, 9));
    EXPECT_EQ(rig.sheet->GetColWidth(1), 80);
    ViewRig::Settle();
    const QImage shown = rig.Shown();
    EXPECT_EQ(Px(shown, 230, 100), 0xFFFFFFu);
    EXPECT_TRUE(gridtest::SamePicture(shown, rig.Fresh()));

    rig.view.setFocus();
    Press(rig, CellPoint(1, 1));
    EXPECT_TRUE(rig.view.IsDragTimerActive());
    // Opening an edit while a cell drag runs moves focus to the in-place editor, but the drag
    // keeps going.
    rig.view.BeginEdit(1, 1);
    // The edit took the focus without ending the drag; losing it ends both.
    EXPECT_TRUE(rig.view.IsDragTimerActive());
    ASSERT_EQ(Focused(), rig.view.InplaceEdit());
    Focused()->clearFocus();
    EXPECT_FALSE(rig.view.IsDragTimerActive());
    EXPECT_FALSE(rig.view.IsEditing());
    Release(rig, CellPoint(1, 1));
}

// A double click reports its point to the sink, raises no selection event and opens an edit on the
// cell.
TEST(GridViewMouse, DoubleClickFiresAndStartsAnEdit) {
    ViewRig rig(10, 10);
    Press(rig, CellPoint(2, 2));
    Release(rig, CellPoint(2, 2));
    rig.sink.Clear();
    QTest::mouseDClick(rig.view.viewport(), Qt::LeftButton, Qt::NoModifier, CellPoint(2, 2));
    ASSERT_EQ(rig.sink.dblClicks.size(), 1u);
    EXPECT_EQ(rig.sink.dblClicks[0], CellPoint(2, 2));
    EXPECT_TRUE(rig.sink.selections.empty());
    EXPECT_EQ(rig.Selection(), (KXRANGE{2, 2, 2, 2}));
    EXPECT_FALSE(rig.view.IsDragTimerActive());
    EXPECT_TRUE(rig.view.IsEditing());
    EXPECT_EQ(rig.view.EditCol(), 2);
    EXPECT_EQ(rig.view.EditRow(), 2);
    rig.view.EndEdit();
    // EndEdit resets the edit column to -1.
    EXPECT_EQ(rig.view.EditCol(), -1);

    // A read-only cell, or a read-only view: the event, no edit.
    rig.sheet->SetReadOnly(3, 3, 3, 3, true);
    rig.sink.Clear();
    QTest::mouseDClick(rig.view.viewport(), Qt::LeftButton, Qt::NoModifier, CellPoint(3, 3));
    EXPECT_EQ(rig.sink.dblClicks.size(), 1u);
    EXPECT_FALSE(rig.view.IsEditing());
    rig.view.SetReadOnly(true);
    QTest::mouseDClick(rig.view.viewport(), Qt::LeftButton, Qt::NoModifier, CellPoint(4, 4));
    EXPECT_EQ(rig.sink.dblClicks.size(), 2u);
    EXPECT_FALSE(rig.view.IsEditing());
}

// Held below the view, the drag scrolls a row every 50 ms to the last row.
TEST(GridViewMouse, AutoScroll) {
    ViewRig rig(10, 40, QSize(400, 200));
    // 40 rows in a 200-pixel-tall view give a top row that can reach 31 at most.
    ASSERT_EQ(rig.view.MaxRowOrigin(), 31);
    Press(rig, CellPoint(1, 1));
    rig.sink.Clear();
    // y = 205 lies below the 200-pixel view, which is what drives the timer.
    Move(rig, QPoint(150, 205));
    EXPECT_TRUE(WaitFor([&] { return rig.sheet->ScrollRow == 31; }));
    EXPECT_TRUE(WaitFor([&] { return rig.Selection() == KXRANGE{1, 1, 1, 39}; }));
    ASSERT_GE(rig.sink.selections.size(), 10u);
    // Each event in the sequence must end further down than the one before; index 3 is Row2.
    for (std::size_t i = 1; i < rig.sink.selections.size(); ++i)
        EXPECT_GT(rig.sink.selections[i][3], rig.sink.selections[i - 1][3]) << i;
    Release(rig, QPoint(150, 205));
    EXPECT_FALSE(rig.view.IsDragTimerActive());
    EXPECT_EQ(rig.Focus(), (KXCELLPOS{1, 1}));
    ViewRig::Settle();
    EXPECT_TRUE(gridtest::SamePicture(rig.Shown(), rig.Fresh()));
    rig.Shot("grid-autoscroll.png");

    // Above the first row shown it scrolls back, taking the first scrolled row.
    Press(rig, CellPoint(1, 3));
    Move(rig, QPoint(150, 10));
    EXPECT_TRUE(WaitFor([&] { return rig.sheet->ScrollRow == 0; }));
    Release(rig, QPoint(150, 10));
    EXPECT_EQ(rig.Selection(), (KXRANGE{1, 0, 1, 34}));
}

// Column mode widens 1..2 x 1..2 to whole columns {1,0,2,9} with the focus unchanged and raises
// one event. Modes 5 and -1 are refused with no event. Going back to smAny keeps the widened
// range.
TEST(GridViewMouse, SelectModes) {
    ViewRig rig(10, 10);
    rig.sheet->SetSelection(1, 1, 2, 2, 1, 1);
    rig.sink.Clear();
    EXPECT_TRUE(rig.view.SetSelectMode(CKXGridEditor::smCol));
    EXPECT_EQ(rig.Selection(), (KXRANGE{1, 0, 2, 9}));
    EXPECT_EQ(rig.sink.selections, (std::vector<Event>{{1, 0, 2, 9, 1, 1}}));
    EXPECT_FALSE(rig.view.SetSelectMode(5));
    EXPECT_FALSE(rig.view.SetSelectMode(-1));
    EXPECT_EQ(rig.view.GetSelectMode(), CKXGridEditor::smCol);
    EXPECT_EQ(rig.sink.selections.size(), 1u);
    EXPECT_TRUE(rig.view.SetSelectMode(CKXGridEditor::smAny));
    EXPECT_EQ(rig.Selection(), (KXRANGE{1, 0, 2, 9}));
}

// mode is the number passed to SetSelectMode, and events is how many selection events the keys
// should raise.
struct KeyCase {
    const char* name;
    int mode;
    std::function<void(CKXGridSheet&)> setup;
    std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;
    KXRANGE selection;
    KXCELLPOS focus;
    std::size_t events;
};

// Selects one cell and puts the focus on it.
void Focus(CKXGridSheet& s, int col, int row) {
    s.SetSelection(col, row, col, row, col, row);
}

// In these cases a move steps over a merge or lands on all of it with the focus at its top-left.
// Shift moves keep the anchor at the focus, and Shift+Right skips the width-0 column 3 and reaches
// 4. In whole-line modes, moves across the lines change nothing and raise no event.
TEST(GridViewKeys, MovesAndShiftSelections) {
    const Qt::KeyboardModifiers none = Qt::NoModifier, shift = Qt::ShiftModifier;
    const KeyCase cases[] = {
        {"left", 0, [](auto& s) { Focus(s, 2, 2); }, {{Qt::Key_Left, none}}, {1, 2, 1, 2}, {1, 2}, 1},
        {"left edge", 0, [](auto& s) { Focus(s, 0, 5); }, {{Qt::Key_Left, none}}, {0, 5, 0, 5}, {0, 5}, 0},
        {"right edge", 0, [](auto& s) { Focus(s, 9, 4); }, {{Qt::Key_Right, none}}, {9, 4, 9, 4}, {9, 4}, 0},
        {"bottom edge", 0, [](auto& s) { Focus(s, 4, 9); }, {{Qt::Key_Down, none}}, {4, 9, 4, 9}, {4, 9}, 0},
        {"up", 0, [](auto& s) { Focus(s, 4, 4); }, {{Qt::Key_Up, none}}, {4, 3, 4, 3}, {4, 3}, 1},
        {"right over a merge",
         0,
         [](auto& s) {
             s.MergeCells(1, 0, 3, 0);
             Focus(s, 1, 0);
         },
         {{Qt::Key_Right, none}},
         {4, 0, 4, 0},
         {4, 0},
         1},
        {"up into a merge",
         0,
         [](auto& s) {
             s.MergeCells(2, 1, 3, 2);
             Focus(s, 2, 3);
         },
         {{Qt::Key_Up, none}},
         {2, 1, 3, 2},
         {2, 1},
         1},
        {"down over a merge",
         0,
         [](auto& s) {
             s.MergeCells(2, 1, 3, 2);
             Focus(s, 2, 1);
         },
         {{Qt::Key_Down, none}},
         {2, 3, 2, 3},
         {2, 3},
         1},
        {"down, whole columns",
         1,
         [](auto& s) { Focus(s, 3, 5); },
         {{Qt::Key_Down, none}},
         {3, 0, 3, 9},
         {3, 6},
         1},
        {"home, whole columns",
         1,
         [](auto& s) { Focus(s, 5, 3); },
         {{Qt::Key_Home, none}},
         {5, 0, 5, 9},
         {5, 3},
         0},
        {"home, whole rows",
         2,
         [](auto& s) { Focus(s, 5, 3); },
         {{Qt::Key_Home, none}},
         {0, 3, 9, 3},
         {0, 3},
         1},
        {"shift+home", 0, [](auto& s) { Focus(s, 5, 3); }, {{Qt::Key_Home, shift}}, {0, 3, 0, 3}, {0, 3}, 1},
        {"end", 0, [](auto& s) { Focus(s, 5, 3); }, {{Qt::Key_End, none}}, {9, 3, 9, 3}, {9, 3}, 1},
        {"shift right, left, left",
         0,
         [](auto& s) { Focus(s, 2, 2); },
         {{Qt::Key_Right, shift}, {Qt::Key_Left, shift}, {Qt::Key_Left, shift}},
         {1, 2, 2, 2},
         {2, 2},
         3},
        {"shift down, up, up",
         0,
         [](auto& s) { Focus(s, 2, 2); },
         {{Qt::Key_Down, shift}, {Qt::Key_Up, shift}, {Qt::Key_Up, shift}},
         {2, 1, 2, 2},
         {2, 2},
         3},
        {"shift over a hidden column",
         0,
         [](auto& s) {
             s.SetColWidth(3, 0);
             Focus(s, 2, 2);
         },
         {{Qt::Key_Right, shift}},
         {2, 2, 4, 2},
         {2, 2},
         1},
        {"shift+left, whole rows",
         2,
         [](auto& s) { Focus(s, 2, 2); },
         {{Qt::Key_Left, shift}},
         {0, 2, 9, 2},
         {2, 2},
         0},
        {"shift+up, whole columns",
         1,
         [](auto& s) { Focus(s, 2, 2); },
         {{Qt::Key_Up, shift}},
         {2, 0, 2, 9},
         {2, 2},
         0},
        {"page down and F5",
         0,
         [](auto& s) { Focus(s, 2, 2); },
         {{Qt::Key_PageDown, none}, {Qt::Key_F5, none}, {Qt::Key_PageUp, none}},
         {2, 2, 2, 2},
         {2, 2},
         0},
    };
    for (const KeyCase& c : cases) {
        ViewRig rig(10, 10);
        // Activation gives the view focus so that key clicks sent to Focused() reach it.
        rig.Activate();
        c.setup(*rig.sheet);
        // The mode is set before the sink is cleared, so any widening this causes is not counted
        // among the case's events.
        rig.view.SetSelectMode(c.mode);
        rig.sink.Clear();
        for (const auto& [key, mods] : c.keys)
            QTest::keyClick(Focused(), Qt::Key(key), mods);
        EXPECT_EQ(rig.Selection(), c.selection) << c.name;
        EXPECT_EQ(rig.Focus(), c.focus) << c.name;
        EXPECT_EQ(rig.sink.selections.size(), c.events) << c.name;
        EXPECT_FALSE(rig.view.IsEditing()) << c.name;
    }
}

// With 20 columns in a 400-pixel width, Right from column 3 to 4 scrolls one column. End scrolls
// to 16 and Home back to 0. Twelve Shift+Down presses select rows 0..12 and scroll to row 4.
TEST(GridViewKeys, MovingScrollsTheFocusIntoView) {
    ViewRig rig(20, 40, QSize(400, 200));
    rig.Activate();
    Focus(*rig.sheet, 3, 0);
    rig.sink.Clear();
    QTest::keyClick(Focused(), Qt::Key_Right);
    EXPECT_EQ(rig.Focus(), (KXCELLPOS{4, 0}));
    EXPECT_EQ(rig.sheet->ScrollCol, 1);
    EXPECT_EQ(rig.sink.selections.size(), 1u);
    QTest::keyClick(Focused(), Qt::Key_End);
    EXPECT_EQ(rig.sheet->ScrollCol, 16);
    QTest::keyClick(Focused(), Qt::Key_Home);
    EXPECT_EQ(rig.sheet->ScrollCol, 0);
    for (int i = 0; i < 12; ++i)
        QTest::keyClick(Focused(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(rig.Selection(), (KXRANGE{0, 0, 0, 12}));
    EXPECT_EQ(rig.sheet->ScrollRow, 4);
    ViewRig::Settle();
    EXPECT_TRUE(gridtest::SamePicture(rig.Shown(), rig.Fresh()));
}

// Keys a host dialog takes stay unaccepted; the rest are the view's, shortcuts included.
TEST(GridViewKeys, KeysTheViewKeepsAndLeaves) {
    ViewRig rig(10, 10);
    rig.Activate();
    // Sends a raw key press straight to the view and reports whether the view accepted it.
    const auto accepted = [&](int key) {
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&rig.view, &e);
        return e.isAccepted();
    };
    for (const int key : {Qt::Key_PageDown, Qt::Key_F5, Qt::Key_Left, Qt::Key_A})
        EXPECT_TRUE(accepted(key)) << key;
    for (const int key : {Qt::Key_Escape, Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Return, Qt::Key_Enter})
        EXPECT_FALSE(accepted(key)) << key;

    // A host that holds shortcut actions for Down and Ctrl+Down, to see which presses the view
    // takes and which it leaves to the host.
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    CKXGridEditor* view = new CKXGridEditor;
    layout->addWidget(view);
    CKXGridSheet sheet("S", 10, 10, 80, 19, 0);
    sheet.SetOwnerWnd(view);
    view->AttachSheet(&sheet);
    gridtest::RecordingSink sink;
    view->SetEventSink(&sink);
    QAction down(&host), ctrlDown(&host);
    down.setShortcut(QKeySequence(Qt::Key_Down));
    ctrlDown.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
    int triggered = 0, ctrlTriggered = 0;
    QObject::connect(&down, &QAction::triggered, [&] { ++triggered; });
    QObject::connect(&ctrlDown, &QAction::triggered, [&] { ++ctrlTriggered; });
    host.addAction(&down);
    host.addAction(&ctrlDown);
    host.resize(500, 300);
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    view->setFocus();
    // The view takes Down: the focus moves to (0,1), one event is raised, and the host's Down
    // action never fires.
    QTest::keyClick(Focused(), Qt::Key_Down);
    EXPECT_EQ(sheet.GetFocusCell(), (KXCELLPOS{0, 1}));
    EXPECT_EQ(triggered, 0);
    EXPECT_EQ(sink.selections.size(), 1u);
    QTest::keyClick(Focused(), Qt::Key_Down, Qt::ControlModifier); // not the view's: the host's
    EXPECT_EQ(ctrlTriggered, 1);
    EXPECT_EQ(sheet.GetFocusCell(), (KXCELLPOS{0, 1}));
    // The sheet is a local destroyed before host and its view, so both links are cut first.
    view->AttachSheet(nullptr);
    sheet.SetOwnerWnd(nullptr);
}

// Each printable character, the space included, opens an edit on the focus cell (2,3).
TEST(GridViewKeys, TypedCharactersOpenAnEdit) {
    ViewRig rig(10, 10);
    rig.Activate();
    Focus(*rig.sheet, 2, 3);
    for (const char ch : {'5', ' ', 'a'}) {
        QTest::keyClick(Focused(), ch);
        EXPECT_TRUE(rig.view.IsEditing()) << ch;
        EXPECT_EQ(rig.view.EditCol(), 2);
        EXPECT_EQ(rig.view.EditRow(), 3);
        rig.view.EndEdit();
    }
    // No control characters, no shortcuts (mend: Enter, Backspace and Ctrl+letters opened edits).
    const std::pair<int, Qt::KeyboardModifiers> commands[] = {
        {Qt::Key_Return, Qt::NoModifier},    {Qt::Key_Enter, Qt::KeypadModifier},
        {Qt::Key_Backspace, Qt::NoModifier}, {Qt::Key_Escape, Qt::NoModifier},
        {Qt::Key_Tab, Qt::NoModifier},       {Qt::Key_A, Qt::ControlModifier},
        {Qt::Key_Delete, Qt::NoModifier},    {Qt::Key_A, Qt::AltModifier},
        {Qt::Key_F2, Qt::NoModifier}};
    for (const auto& [key, mods] : commands) {
        // These keys go to the view itself rather than to Focused().
        QTest::keyClick(&rig.view, Qt::Key(key), mods);
        EXPECT_FALSE(rig.view.IsEditing()) << key;
    }
    // Composed text opens it too; the focus cell's rectangle is where the composition shows.
    QInputMethodEvent compose;
    compose.setCommitString(QString::fromUtf8("中"));
    QApplication::sendEvent(&rig.view, &compose);
    EXPECT_TRUE(rig.view.IsEditing());
    rig.view.EndEdit();
    // The rectangle is x = 40 + 2 * 80 = 200, y = 19 + 3 * 19 = 76, 80 by 19: cell (2,3).
    EXPECT_EQ(rig.view.inputMethodQuery(Qt::ImCursorRectangle).toRect(), QRect(40 + 160, 19 + 57, 80, 19));

    // Not on a read-only cell or in a read-only view.
    rig.sheet->SetReadOnly(2, 3, 2, 3, true);
    QTest::keyClick(Focused(), '5');
    EXPECT_FALSE(rig.view.IsEditing());
    rig.sheet->SetReadOnly(2, 3, 2, 3, false);
    rig.view.SetReadOnly(true);
    QTest::keyClick(Focused(), '5');
    EXPECT_FALSE(rig.view.IsEditing());
    EXPECT_TRUE(rig.view.IsReadOnly());
}

// Without a sheet the view leaves every input to its parent.
TEST(GridViewKeys, WithoutASheet) {
    CKXGridEditor view;
    view.resize(300, 200);
    gridtest::RecordingSink sink;
    view.SetEventSink(&sink);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(&view, &key);
    EXPECT_FALSE(key.isAccepted());
    // With no sheet, the press starts no drag, and the double click still reaches the sink but
    // opens no edit.
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_EQ(sink.dblClicks.size(), 1u); // the event still fires
    EXPECT_EQ(view.GetDragMode(), CKXGridEditor::dmNone);
    EXPECT_FALSE(view.IsEditing());
    EXPECT_EQ(view.CursorIdAt(QPoint(20, 5)), 0);
    // These calls happen with no sheet attached; the only requirement is that they return.
    view.ScrollOneStep(1, 0);
    view.EnsureColVisible(3);
}

} // namespace
