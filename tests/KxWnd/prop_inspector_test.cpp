// The property inspector on an offscreen window beside a design canvas: rows, editors,
// folding, the splitter, the three commit paths, the drop-down list and its guard, and the
// hazards of rows whose item goes away.
#include "prop_rig.h"

#include "untInspFrame.h"
#include "untInspPopup.h"

#include "kx/Painter.h"

#include <QApplication>
#include <QListWidget>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

namespace {

using namespace proptest;

// A settable clock for the drop-down guard; the tests move it instead of waiting.
std::uint32_t g_now = 0;
std::uint32_t FakeTicks() {
    return g_now;
}

// Lays out the inspector, a design canvas and a focusable widget in one shown window, and routes
// canvas selection into the inspector.
class PropInspector : public testing::Test {
protected:
    void SetUp() override {
        window.resize(720, 640);
        insp.setGeometry(0, 0, 300, 600);
        canvas.setGeometry(310, 0, 300, 300);
        other.setGeometry(620, 10, 60, 24);
        other.setFocusPolicy(Qt::StrongFocus);
        window.show();
        // The window must be active for the focus assertions to hold.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // One selected item shows its rows; none or several empty the inspector.
        canvas.OnSelectedChanged = [this](TKxWnd&, const std::vector<TKxItem*>& list) {
            insp.ShowItem(list.size() == 1 ? list[0] : nullptr);
        };
        // Row height and paint box width are read once; the geometry asserted below is built from
        // them.
        R = insp.RowHeight;
        W = insp.PB->width();
        // The last popup close is global, so each test starts with none recorded.
        LastPopupClose.reset();
    }
    void TearDown() override {
        // Restores the real clock and checks that every scripted dialog answer was used.
        SetInspTickSource(nullptr);
        window.close();
        dialogs.VerifyAllUsed();
    }

    // The vertical middle of a row in paint-box coordinates.
    int RowY(int row) const { return row * R + R / 2; }
    // A click in the value column, or at x.
    void ClickRow(int row, int x = -1) {
        // Clicks go to the paint box; the default x, 20 past the splitter, lands in the value
        // column.
        QTest::mouseClick(insp.PB, Qt::LeftButton, {}, QPoint(x < 0 ? insp.SplitterX + 20 : x, RowY(row)));
    }
    void MoveTo(int x, int row = 0) { QTest::mouseMove(insp.PB, QPoint(x, RowY(row))); }
    void Type(const QString& text) { QTest::keyClicks(insp.Edit1, text); }
    // Runs pending deleteLater calls so a closed popup is destroyed and its QPointer turns null.
    void Flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // The error form's text as the service saw it.
    QString LastError() const {
        return dialogs.Calls().empty() ? QString() : dialogs.Calls().back().memoText;
    }

    // Declared before the widgets, so the scripted service and its scope stay installed until the
    // widgets are destroyed.
    kxtest::ScriptedDialogService dialogs;
    kx::ScopedDialogService scope{dialogs};
    QWidget window;
    TframeInsp insp{&window};
    // Counts canvas repaints for the commit checks.
    CountingCanvas canvas{&window};
    QWidget other{&window}; // takes the focus away
    int R = 0;
    int W = 0;
};

TEST_F(PropInspector, ShowItemBuildsFreshRowsAndEmpties) {
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    // A row is a 12-pixel 宋体 line plus 4.
    EXPECT_EQ(R, QFontMetrics(f).height() + 4);
    // The splitter starts halfway across what is left after the 14-pixel margin: (300 − 14) / 2 +
    // 14 = 157.
    EXPECT_EQ(insp.SplitterX, (300 - 14) / 2 + 14);

    auto& edit = AddItem<TKxEdit>(canvas, ikEdit, "Edit1");
    auto& label = AddItem<TKxLabel>(canvas, ikLabel);
    insp.ShowItem(&edit);
    // An edit item shows 28 rows under five group headers at rows 0, 5, 16, 19 and 24; the panel
    // is exactly as tall as the rows.
    EXPECT_EQ(insp.RowCount(), 28);
    EXPECT_EQ(insp.InspPanel->height(), 28 * R);
    EXPECT_EQ(insp.PB->size(), insp.InspPanel->size());
    // Fresh rows have no current row and every editor hidden.
    EXPECT_EQ(insp.CurrentRow, -1);
    EXPECT_FALSE(insp.Edit1->isVisible());
    EXPECT_FALSE(insp.EditPanel->isVisible());
    EXPECT_FALSE(insp.ComboPanel->isVisible());
    EXPECT_EQ(insp.GroupAtRow(0)->Caption, QStringLiteral("位置"));
    EXPECT_EQ(insp.GroupAtRow(5)->Caption, QStringLiteral("显示"));
    EXPECT_EQ(insp.GroupAtRow(16)->Caption, QStringLiteral("输入"));
    EXPECT_EQ(insp.GroupAtRow(19)->Caption, QStringLiteral("数字处理方式"));
    EXPECT_EQ(insp.GroupAtRow(24)->Caption, QStringLiteral("杂项"));
    EXPECT_EQ(insp.PropAtRow(25)->Caption, QStringLiteral("名称"));
    // Header rows have no property and property rows no group; rows past the end and −1 have
    // neither.
    EXPECT_EQ(insp.PropAtRow(5), nullptr);
    EXPECT_EQ(insp.GroupAtRow(6), nullptr);
    EXPECT_EQ(insp.PropAtRow(28), nullptr);
    EXPECT_EQ(insp.GroupAtRow(28), nullptr);
    EXPECT_EQ(insp.PropAtRow(-1), nullptr);

    // Headers in button face, property rows white right of the margin, nothing below the rows.
    const QImage shot = insp.grab().toImage();
    const QColor face = kx::ButtonFaceColor();
    // Samples: a header near the right, a property row's margin, the same row's value area, and
    // below the rows.
    EXPECT_EQ(QColor(shot.pixel(W - 3, 2)), face);
    EXPECT_EQ(QColor(shot.pixel(5, R + 2)), face);
    EXPECT_EQ(QColor(shot.pixel(W - 3, R + 2)), QColor(Qt::white));
    EXPECT_EQ(QColor(shot.pixel(W / 2, 28 * R + 3)), face);
    EXPECT_EQ(QColor(shot.pixel(W / 2, 590)), face);

    // Clicking in the margin of the 显示 header folds its ten rows away, 28 → 18.
    ClickRow(5, 3); // fold
    EXPECT_EQ(insp.RowCount(), 18);
    insp.ShowItem(&label);
    EXPECT_EQ(insp.RowCount(), 23);
    // Showing another item and back rebuilds the rows, so the group opens again.
    insp.ShowItem(&edit); // folding is forgotten
    EXPECT_EQ(insp.RowCount(), 28);
    EXPECT_EQ(insp.CurrentRow, -1);

    ClickRow(25);
    // Emptying the inspector drops the current row and hides every editor along with the rows.
    insp.ShowItem(nullptr);
    EXPECT_EQ(insp.RowCount(), 0);
    EXPECT_EQ(insp.InspPanel->height(), 0);
    EXPECT_EQ(insp.CurrentRow, -1);
    EXPECT_FALSE(insp.Edit1->isVisible());
    EXPECT_FALSE(insp.EditPanel->isVisible());
    EXPECT_FALSE(insp.ComboPanel->isVisible());
}

TEST_F(PropInspector, TheEditorOfEachKindOfRow) {
    auto& edit = AddItem<TKxEdit>(canvas, ikEdit, "Edit1");
    insp.ShowItem(&edit);
    // A plain property row: the edit box covers the value column two pixels right of the splitter,
    // editable and focused.
    ClickRow(25);
    EXPECT_EQ(insp.CurrentRow, 25);
    EXPECT_EQ(insp.Edit1->geometry(), QRect(insp.SplitterX + 2, 25 * R, W - insp.SplitterX - 2, R - 1));
    EXPECT_TRUE(insp.Edit1->isVisible());
    EXPECT_EQ(insp.Edit1->text(), QStringLiteral("Edit1"));
    EXPECT_FALSE(insp.Edit1->isReadOnly());
    EXPECT_TRUE(insp.Edit1->hasFocus());
    EXPECT_FALSE(insp.EditPanel->isVisible());
    EXPECT_FALSE(insp.ComboPanel->isVisible());

    ClickRow(8); // 文本色: a dialog
    // A dialog row narrows the edit box by 15 for a 15 × 15 button panel at the right edge.
    EXPECT_EQ(insp.Edit1->geometry(), QRect(insp.SplitterX + 2, 8 * R, W - insp.SplitterX - 17, R - 1));
    EXPECT_EQ(insp.EditPanel->geometry(), QRect(W - 15, 8 * R, 15, 15));
    EXPECT_TRUE(insp.EditPanel->isVisible());
    EXPECT_FALSE(insp.ComboPanel->isVisible());
    EXPECT_TRUE(insp.Edit1->isReadOnly());
    Type(QStringLiteral("abc"));
    // On a dialog row the box is read-only: typed letters leave the shown colour and do not mark
    // it modified.
    EXPECT_EQ(insp.Edit1->text(), QStringLiteral("#000000"));
    EXPECT_FALSE(insp.Edit1->isModified());

    ClickRow(10); // 水平对齐: a list
    // A list row makes the box one pixel shorter than other rows and shows the combo panel
    // instead.
    EXPECT_EQ(insp.Edit1->geometry(), QRect(insp.SplitterX + 2, 10 * R, W - insp.SplitterX - 17, R - 2));
    EXPECT_EQ(insp.ComboPanel->geometry(), QRect(W - 15, 10 * R, 15, 15));
    EXPECT_TRUE(insp.ComboPanel->isVisible());
    EXPECT_FALSE(insp.EditPanel->isVisible());
    EXPECT_EQ(insp.Edit1->text(), QStringLiteral("居左"));

    // Nothing in the inspector but the edit box takes the focus.
    for (QWidget* w :
         std::initializer_list<QWidget*>{&insp, insp.Box, insp.Box->viewport(), insp.InspPanel, insp.PB,
                                         insp.EditPanel, insp.EditBtn, insp.ComboPanel, insp.ComboBtn})
        EXPECT_EQ(w->focusPolicy(), Qt::NoFocus) << w->objectName().toStdString();
}

TEST_F(PropInspector, HeadersFoldInTheMarginOnly) {
    auto& edit = AddItem<TKxEdit>(canvas, ikEdit, "Edit1");
    insp.ShowItem(&edit);
    ClickRow(25);
    // At x 14 the click is just past the margin: it selects the header row and hides the editor
    // but does not fold.
    ClickRow(5, 14);
    EXPECT_EQ(insp.CurrentRow, 5);
    EXPECT_TRUE(insp.GroupAtRow(5)->Expanded);
    EXPECT_FALSE(insp.Edit1->isVisible());
    // At x 13, inside the margin, the same header folds.
    ClickRow(5, 13);
    EXPECT_FALSE(insp.GroupAtRow(5)->Expanded);
    EXPECT_EQ(insp.RowCount(), 18);
    EXPECT_EQ(insp.InspPanel->height(), 18 * R);
    EXPECT_EQ(insp.GroupAtRow(6)->Caption, QStringLiteral("输入")); // the rows below moved up
    ClickRow(15, 4);                                                // a property row's margin
    EXPECT_EQ(insp.CurrentRow, 15);
    // 名称 was row 25 before the fold removed ten rows.
    EXPECT_EQ(insp.PropAtRow(15)->Caption, QStringLiteral("名称"));
    EXPECT_TRUE(insp.Edit1->isVisible());
    ClickRow(18); // past the last row
    // With 18 rows, row 18 is past the end, so the click changes nothing.
    EXPECT_EQ(insp.CurrentRow, 15);
}

TEST_F(PropInspector, Splitter) {
    auto& edit = AddItem<TKxEdit>(canvas, ikEdit, "Edit1");
    insp.ShowItem(&edit);
    ClickRow(25);
    const int s = insp.SplitterX;
    for (const auto& [x, split] :
         {std::pair(s - 4, false), std::pair(s - 3, true), std::pair(s + 1, true), std::pair(s + 2, false)}) {
        MoveTo(x, 3);
        EXPECT_EQ(insp.PB->cursor().shape() == Qt::SplitHCursor, split) << x - s;
    }
    MoveTo(s, 3);
    QTest::mousePress(insp.PB, Qt::LeftButton, {}, QPoint(s, RowY(3)));
    // Pressing on the splitter starts a drag without changing the current row.
    EXPECT_TRUE(insp.Splitting);
    EXPECT_EQ(insp.CurrentRow, 25);
    for (const auto& [x, at] :
         {std::pair(43, s), std::pair(44, 44), std::pair(W - 30, W - 30), std::pair(W - 29, W - 30)}) {
        MoveTo(x, 3);
        EXPECT_EQ(insp.SplitterX, at) << x;
        EXPECT_EQ(insp.Edit1->x(), at + 2) << x;
    }
    QTest::mouseRelease(insp.PB, Qt::LeftButton, {}, QPoint(W - 29, RowY(3)));
    EXPECT_FALSE(insp.Splitting);

    other.setFocus();
    // A resize recomputes the splitter from the width, (301 − 14) / 2 + 14 = 157 and (400 − 14) /
    // 2 + 14 = 207, keeps the current row and refits the box.
    for (const auto& [width, at] : {std::pair(301, 157), std::pair(400, 207)}) {
        insp.resize(width, 600);
        EXPECT_EQ(insp.SplitterX, at);
        EXPECT_EQ(insp.CurrentRow, 25);
        EXPECT_EQ(insp.Edit1->x(), at + 2);
        EXPECT_EQ(insp.Edit1->width(), insp.PB->width() - at - 2);
        // After each resize the edit box has the focus again, though it was moved away before.
        EXPECT_TRUE(insp.Edit1->hasFocus());
    }
}

TEST_F(PropInspector, TypedNamesCommitOnEnterOnRowClicksAndOnFocusLoss) {
    auto& edit = AddItem<TKxEdit>(canvas, ikEdit, "Edit1");
    AddItem(canvas, ikComboBox, "ComboBox1");
    insp.ShowItem(&edit);
    ClickRow(25);
    Type(QStringLiteral("A"));
    // Enter commits the name and leaves the box marked modified.
    QTest::keyClick(insp.Edit1, Qt::Key_Return);
    EXPECT_EQ(edit.Name, QByteArray("Edit1A"));
    EXPECT_TRUE(insp.Edit1->isModified());

    Type(QStringLiteral("B"));
    // Clicking another row commits first, then moves; the row keeps the committed value as its
    // text.
    ClickRow(26);
    EXPECT_EQ(edit.Name, QByteArray("Edit1AB"));
    EXPECT_EQ(insp.CurrentRow, 26);
    EXPECT_EQ(insp.PropAtRow(25)->Value, QStringLiteral("Edit1AB"));

    ClickRow(25);
    Type(QStringLiteral("C"));
    // Losing the focus commits as well; valid names raise no dialog.
    other.setFocus();
    EXPECT_EQ(edit.Name, QByteArray("Edit1ABC"));
    EXPECT_TRUE(dialogs.Calls().empty());

    // A refused name on a row click: the message, the row stays, the box keeps the focus with
    // its text selected.
    ClickRow(25);
    insp.Edit1->selectAll();
    QTest::keyClick(insp.Edit1, Qt::Key_Backspace);
    // Scripts the answer for the one message form the refusal shows.
    dialogs.ExpectExec(1);
    ClickRow(26);
    EXPECT_EQ(LastError(), QStringLiteral("名称不能为空！"));
    EXPECT_EQ(dialogs.Calls().back().objectName, QStringLiteral("frmMessage"));
    // The refused row stays current, and the box shows the stored name again, selected.
    EXPECT_EQ(insp.CurrentRow, 25);
    EXPECT_EQ(edit.Name, QByteArray("Edit1ABC"));
    EXPECT_EQ(insp.Edit1->text(), QStringLiteral("Edit1ABC"));
    EXPECT_EQ(insp.Edit1->selectedText(), QStringLiteral("Edit1ABC"));
    EXPECT_TRUE(insp.Edit1->hasFocus());

    // On Enter the refusal shows at once.
    insp.Edit1->setText(QString());
    // The name-in-use check ignores case: combobox1 clashes with ComboBox1.
    Type(QStringLiteral("combobox1"));
    dialogs.ExpectExec(1);
    QTest::keyClick(insp.Edit1, Qt::Key_Enter);
    EXPECT_EQ(LastError(), QStringLiteral("名称已被其他部件使用！"));
    EXPECT_EQ(edit.Name, QByteArray("Edit1ABC"));

    // After a focus loss it waits until the focus has moved.
    insp.Edit1->selectAll();
    QTest::keyClick(insp.Edit1, Qt::Key_Backspace);
    dialogs.ExpectExec(1);
    const std::size_t calls = dialogs.Calls().size();
    // On focus loss the message is deferred: nothing shows until the event loop runs, by which
    // time the other widget has the focus.
    other.setFocus();
    EXPECT_EQ(dialogs.Calls().size(), calls);
    EXPECT_TRUE(other.hasFocus());
    QCoreApplication::processEvents();
    ASSERT_EQ(dialogs.Calls().size(), calls + 1);
    EXPECT_EQ(LastError(), QStringLiteral("名称不能为空！"));
    EXPECT_EQ(edit.Name, QByteArray("Edit1ABC"));
    // Name changes commit without repainting the canvas.
    EXPECT_EQ(canvas.Repaints, 0); // names do not repaint
}

TEST_F(PropInspector, ADialogRowRunsItsDialogFromTheButton) {
    auto& edit = AddItem<TKxEdit>(canvas, ikEdit, "Edit1");
    insp.ShowItem(&edit);
    ClickRow(8);
    // The colour dialog returns pure red.
    dialogs.ExpectColor(QColor(0xFF, 0, 0));
    QTest::mouseClick(insp.EditBtn, Qt::LeftButton);
    // Red is stored as 0x0000FF, blue-green-red order, and the row shows that stored number.
    EXPECT_EQ(edit.TextColor, 0x0000FFu);
    EXPECT_EQ(insp.Edit1->text(), QStringLiteral("#0000FF"));
    EXPECT_EQ(insp.PropAtRow(8)->Value, QStringLiteral("#0000FF"));
    // A colour commit repaints the canvas once.
    EXPECT_EQ(canvas.Repaints, 1);
}

TEST_F(PropInspector, TheDropDownList) {
    // Each reopening below waits out the guard on the injected clock.
    SetInspTickSource(&FakeTicks);
    g_now = 0;
    auto& barcode = AddItem<TKxBarcode>(canvas, ikBarcode, "BarCode1");
    insp.ShowItem(&barcode);
    ClickRow(10);
    ASSERT_EQ(insp.PropAtRow(10)->Caption, QStringLiteral("类型"));
    QTest::mouseClick(insp.ComboBtn, Qt::LeftButton);
    QPointer<TfrmInspPopup> popup = insp.Popup();
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->isVisible());
    // The barcode type list has 23 entries, 12 pixels each.
    EXPECT_EQ(popup->LB->count(), 23);
    const QPoint at = insp.Edit1->mapToGlobal(QPoint(0, insp.Edit1->height()));
    // The popup opens under the edit box, three pixels left of it, as wide as the value column
    // less one and tall enough for 23 rows plus 2.
    EXPECT_EQ(popup->geometry(), QRect(at.x() - 3, at.y(), W - insp.SplitterX - 1, 23 * 12 + 2));
    EXPECT_EQ(popup->LB->visualItemRect(popup->LB->item(0)).height(), 12);
    // The current value is preselected.
    EXPECT_EQ(popup->LB->currentItem()->text(), QStringLiteral("CodeEAN13"));

    const QRect code39 = popup->LB->visualItemRect(popup->LB->item(3));
    QTest::mouseClick(popup->LB->viewport(), Qt::LeftButton, {}, code39.center());
    // A click picks the entry: its index, 3, becomes Typ and the row text, and the canvas repaints
    // once.
    EXPECT_EQ(barcode.Typ, 3);
    EXPECT_EQ(insp.Edit1->text(), QStringLiteral("Code39"));
    EXPECT_EQ(insp.PropAtRow(10)->Value, QStringLiteral("Code39"));
    EXPECT_EQ(canvas.Repaints, 1);
    EXPECT_FALSE(popup && popup->isVisible());
    Flush();
    // A closed popup is destroyed on the next deferred-delete pass.
    EXPECT_FALSE(popup);

    // Keys: the value preselected without regard to case, Return picks, Esc closes.
    insp.PropAtRow(10)->Value = QStringLiteral("code39");
    // 200 ms later, well past the guard.
    g_now += 200;
    QTest::mouseClick(insp.ComboBtn, Qt::LeftButton);
    popup = insp.Popup();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->LB->currentRow(), 3);
    QTest::keyClick(popup->LB, Qt::Key_Down);
    // Return picks the current entry, one below Code39.
    QTest::keyClick(popup->LB, Qt::Key_Return);
    EXPECT_EQ(barcode.Typ, 4);
    Flush();
    g_now += 200;
    QTest::mouseClick(insp.ComboBtn, Qt::LeftButton);
    popup = insp.Popup();
    ASSERT_TRUE(popup);
    // Esc closes without writing.
    QTest::keyClick(popup->LB, Qt::Key_Escape);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(barcode.Typ, 4);
    Flush();

    // The guard: a press within 100 ms of a close opens nothing.
    g_now = 1000;
    QTest::mouseClick(insp.ComboBtn, Qt::LeftButton);
    popup = insp.Popup();
    ASSERT_TRUE(popup);
    popup->close();
    // Closing records the time on the fake clock.
    EXPECT_EQ(LastPopupClose, 1000u);
    Flush();
    g_now = 1050;
    QTest::mouseClick(insp.ComboBtn, Qt::LeftButton);
    // 50 ms after the close the press opens nothing; at 150 ms it opens.
    EXPECT_FALSE(insp.Popup());
    g_now = 1150;
    QTest::mouseClick(insp.ComboBtn, Qt::LeftButton);
    EXPECT_TRUE(insp.Popup());
    insp.Popup()->close();
    Flush();
    // The tick wraps at 32 bits; before any close nothing is swallowed.
    g_now = 30;
    LastPopupClose = 0xFFFFFFF0u;
    QTest::mouseClick(insp.ComboBtn, Qt::LeftButton);
    // Elapsed time is taken modulo 2^32: from 0xFFFFFFF0 to 30 is 46 ms, inside the guard.
    EXPECT_FALSE(insp.Popup());
    LastPopupClose.reset();
    // With no close recorded, the same press at 30 opens the list.
    QTest::mouseClick(insp.ComboBtn, Qt::LeftButton);
    EXPECT_TRUE(insp.Popup());
}

TEST_F(PropInspector, RowsWhoseItemGoesAway) {
    auto& edit = AddItem<TKxEdit>(canvas, ikEdit, "Edit1");
    auto& barcode = AddItem<TKxBarcode>(canvas, ikBarcode, "BarCode1");

    // Pending typing is dropped with the rows.
    insp.ShowItem(&edit);
    ClickRow(25);
    Type(QStringLiteral("X"));
    // Clearing the rows discards the typed X without committing it.
    insp.ShowItem(nullptr);
    EXPECT_EQ(edit.Name, QByteArray("Edit1"));

    // A pick that arrives after the rows were rebuilt writes nowhere.
    insp.ShowItem(&barcode);
    ClickRow(10);
    QTest::mouseClick(insp.ComboBtn, Qt::LeftButton);
    QPointer<TfrmInspPopup> popup = insp.Popup();
    ASSERT_TRUE(popup);
    // The popup's callback is kept so it can run after its rows are gone.
    const auto pick = popup->OnSelect;
    // Rebuilding the rows for another item closes the popup, and the flush destroys it.
    insp.ShowItem(&edit);
    Flush();
    EXPECT_FALSE(popup);
    // Neither the saved callback nor a direct pick writes to the barcode or to the edit now shown.
    pick(QStringLiteral("Code39"));
    insp.PickValue(QStringLiteral("Code39"));
    EXPECT_EQ(barcode.Typ, 14);
    EXPECT_EQ(edit.Name, QByteArray("Edit1"));

    // The canvas frees the selected item and the host empties the inspector.
    canvas.SelectOnly(&edit);
    EXPECT_EQ(insp.RowCount(), 28);
    ClickRow(25);
    Type(QStringLiteral("Q"));
    // Deleting the selection empties the inspector through the same handler; only the barcode
    // remains.
    canvas.DeleteSelection();
    EXPECT_EQ(insp.RowCount(), 0);
    EXPECT_EQ(canvas.ItemCount(), 1);
    QCoreApplication::processEvents();
    // No deferred refusal reaches the dialog service after the item is gone.
    EXPECT_TRUE(dialogs.Calls().empty());
}

} // namespace
