// The designer's input-order and formula dialogs, run from the canvas through the scripted
// dialog service and driven as a user drives them.
#include "prop_rig.h"

#include "untExpManage.h"
#include "untInputOrder.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {

using namespace proptest;

// Texts returns every row's text in list order.
QStringList Texts(const QListWidget& list) {
    QStringList texts;
    for (int i = 0; i < list.count(); ++i)
        texts << list.item(i)->text();
    return texts;
}

// SelectedTexts returns the selected rows' texts in list order, not in the order they were
// selected.
QStringList SelectedTexts(const QListWidget& list) {
    QStringList texts;
    for (int i = 0; i < list.count(); ++i)
        if (list.item(i)->isSelected())
            texts << list.item(i)->text();
    return texts;
}

// The order pointer is dereferenced without a check, so OrderOf is only called on kinds that have
// an order field.
std::int32_t OrderOf(TKxItem& item) {
    return *InputOrderOf(item);
}

// TearDown fails the test if any scripted dialog expectation went unused. Members are destroyed in
// reverse, so the canvas goes first, then the scope, then the service the scope routes dialogs to.
class DesignerDialog : public testing::Test {
protected:
    void TearDown() override { dialogs.VerifyAllUsed(); }

    // Creates a named item of the given kind on the canvas. The order is stored only when the kind
    // has an order field, so a label or picture ignores it.
    template <class T = TKxItem> T& Add(TKxItemKind kind, const char* name, std::int32_t order) {
        T& item = AddItem<T>(canvas, kind, name);
        if (std::int32_t* at = InputOrderOf(item))
            *at = order;
        return item;
    }

    kxtest::ScriptedDialogService dialogs;
    kx::ScopedDialogService scope{dialogs};
    CountingCanvas canvas;
};

using InputOrderDialog = DesignerDialog;
using FormulaDialog = DesignerDialog;

// Only kinds with an order field are listed: the picture, the label and the upper-currency item
// are left out. The three -1 items come in the order they were added, ahead of Date1 at 0. Ok
// renumbers the list from 0 in row order, and the renumbering triggers no repaint.
TEST_F(InputOrderDialog, ListsTheInputItemsByOrderAndNumbersThemOnOk) {
    auto& edit1 = Add(ikEdit, "Edit1", -1);
    Add(ikLabel, nullptr, 0);
    auto& edit2 = Add(ikEdit, "Edit2", -1);
    Add(ikUpperCurrency, "U1", -5); // listed by the formula dialog only
    Add(ikPicture, "P1", 0);
    auto& date = Add(ikDate, "Date1", 0);
    auto& check = Add(ikCheck, "金额(小写)", -1);
    dialogs.ExpectExec([](QDialog& d) {
        auto& frm = dynamic_cast<TfrmInputOrder&>(d);
        EXPECT_EQ(frm.windowTitle(), QStringLiteral("输入顺序"));
        EXPECT_EQ(frm.lboxKxItems->selectionMode(), QAbstractItemView::ExtendedSelection);
        EXPECT_EQ(Texts(*frm.lboxKxItems), (QStringList{"Edit1(TKxEdit)", "Edit2(TKxEdit)",
                                                        "金额(小写)(TKxCheck)", "Date1(TKxDate)"}));
        // Clicking Ok sets the dialog's result, which the callback returns in place of a real
        // exec.
        frm.btnOk->click();
        return frm.result();
    });
    canvas.EditInputOrder();
    EXPECT_EQ(OrderOf(edit1), 0);
    EXPECT_EQ(OrderOf(edit2), 1);
    EXPECT_EQ(OrderOf(check), 2);
    EXPECT_EQ(OrderOf(date), 3);
    EXPECT_EQ(canvas.Repaints, 0);

    // Cancel changes nothing.
    dialogs.ExpectExec([](QDialog& d) {
        auto& frm = dynamic_cast<TfrmInputOrder&>(d);
        // Row 3 is Date1, and moving it up would put it above the check. Cancel discards that, so
        // the orders stay 2 and 3.
        frm.lboxKxItems->item(3)->setSelected(true);
        frm.btnUp->click();
        frm.btnCancel->click();
        return frm.result();
    });
    canvas.EditInputOrder();
    EXPECT_EQ(OrderOf(check), 2);
    EXPECT_EQ(OrderOf(date), 3);
}

// The orders for I0 to I7 are 3, 1, 2, 1, 0, 9, -4 and 1. Sorting ascending gives I6 (-4), then I4
// (0), then the three 1s as I1, I3, I7 in the order they were added, then I2 (2), I0 (3) and I5
// (9). The callback returns without pressing any button.
TEST_F(InputOrderDialog, EveryInputKindAndEqualOrdersInPaintOrder) {
    const TKxItemKind kinds[] = {ikPostalCode, ikCheck, ikPassword, ikBarcode,
                                 ikCurrency,   ikDate,  ikComboBox, ikEdit};
    const char* classes[] = {"TKxPostalCode", "TKxCheck", "TKxPassword", "TKxBarcode",
                             "TKxCurrency",   "TKxDate",  "TKxComboBox", "TKxEdit"};
    const std::int32_t orders[] = {3, 1, 2, 1, 0, 9, -4, 1};
    for (int i = 0; i < 8; ++i)
        Add(kinds[i], QStringLiteral("I%1").arg(i).toUtf8().constData(), orders[i]);
    dialogs.ExpectExec([&](QDialog& d) {
        auto& frm = dynamic_cast<TfrmInputOrder&>(d);
        QStringList expected;
        for (int i : {6, 4, 1, 3, 7, 2, 0, 5})
            expected << QStringLiteral("I%1(%2)").arg(i).arg(QLatin1String(classes[i]));
        EXPECT_EQ(Texts(*frm.lboxKxItems), expected);
        return 2;
    });
    canvas.EditInputOrder();
}

// Each case builds a fresh dialog with rows A to E, selects some rows and presses up or down once.
// For example, rows 1 and 3 moved up each pass their neighbour, giving BADCE, and rows 1 and 2
// move as one block, giving BCADE. When a selected row is already at the edge, as with rows 0 and
// 2 moved up, nothing moves. The order in which rows were selected does not matter.
TEST_F(InputOrderDialog, BlockMoves) {
    struct Case {
        std::vector<int> selected;
        bool up;
        QString after;
    };
    const Case cases[] = {
        {{1, 3}, true, "BADCE"}, {{1, 2}, true, "BCADE"},  {{0}, true, "ABCDE"},
        {{0, 2}, true, "ABCDE"}, {{1, 3}, false, "ACBED"}, {{1, 2}, false, "ADBCE"},
        {{4}, false, "ABCDE"},   {{2, 4}, false, "ABCDE"}, {{}, true, "ABCDE"},
        {{}, false, "ABCDE"},    {{3, 1}, true, "BADCE"},  {{0, 1, 2, 3}, false, "EABCD"},
    };
    // The entries hold raw item pointers, so the owning vector lives outside the loop and outlasts
    // every dialog, growing by five per case.
    std::vector<std::unique_ptr<TKxItem>> items;
    for (const Case& c : cases) {
        TfrmInputOrder frm;
        for (char name : QByteArray("ABCDE")) {
            items.push_back(CreateItem(ikEdit));
            frm.AddEntry({items.back().get(), -1, QByteArray(1, name)});
        }
        for (int row : c.selected)
            frm.lboxKxItems->item(row)->setSelected(true);
        // The selection is captured before the click, so the later check proves the same texts are
        // still selected after they moved.
        const QStringList chosen = SelectedTexts(*frm.lboxKxItems);
        (c.up ? frm.btnUp : frm.btnDown)->click();
        QString after;
        for (const TInputOrder& e : frm.Entries())
            after += QString::fromLatin1(e.Name);
        EXPECT_EQ(after, c.after);
        // The moved entries stay selected, with their texts and records.
        EXPECT_EQ(SelectedTexts(*frm.lboxKxItems), chosen) << after.toStdString();
        for (int i = 0; i < frm.lboxKxItems->count(); ++i)
            EXPECT_EQ(frm.lboxKxItems->item(i)->text(), QString(after[i]) + QStringLiteral("(TKxEdit)"));
    }
}

// Items with an order of 0 or more come first by order (C1, then D1). The -1 items follow in
// reverse order of adding (U1, E2, E1). The picture has no order field and is not listed, and
// neither is the label.
TEST_F(FormulaDialog, PrintItemsOrderedFirstThenTheOthersInReversePaintOrder) {
    Add(ikEdit, "E1", -1);
    Add(ikEdit, "E2", -1);
    Add(ikDate, "D1", 1);
    Add(ikComboBox, "C1", 0);
    Add(ikUpperCurrency, "U1", -1);
    Add(ikPicture, "P1", 0);
    Add(ikLabel, nullptr, 0);
    dialogs.ExpectExec([](QDialog& d) {
        auto& frm = dynamic_cast<TfrmExpManage&>(d);
        frm.show();
        EXPECT_EQ(frm.windowTitle(), QStringLiteral("公式管理"));
        EXPECT_EQ(Texts(*frm.lboxPrintItem),
                  (QStringList{"C1(TKxComboBox)", "D1(TKxDate)", "U1(TKxUpperCurrency)", "E2(TKxEdit)",
                               "E1(TKxEdit)"}));
        frm.btnCancel->click();
        return frm.result();
    });
    canvas.EditFormulas();

    // With DesignWnd unset, the print-item list stays empty.
    TfrmExpManage alone; // no canvas: no items
    alone.show();
    EXPECT_EQ(alone.lboxPrintItem->count(), 0);
}

TEST_F(FormulaDialog, KeypadAndNamesGoIntoTheMemo) {
    Add(ikCurrency, "金额(小写)", 0);
    TfrmExpManage frm;
    frm.DesignWnd = &canvas;
    frm.show();
    // The double click and the keypad both hand focus back to the memo, so the window must be
    // active before focus can be checked.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frm));
    ASSERT_EQ(frm.lboxPrintItem->count(), 1);
    EXPECT_EQ(frm.lboxPrintItem->item(0)->text(), QStringLiteral("金额(小写)(TKxCurrency)"));

    frm.mmExp->setText(QStringLiteral("合计=X*2"));
    frm.mmExp->setFocus();
    // With the selection over "X", the click and double click on the entry replace it with the
    // whole name, parentheses included, giving 合计=金额(小写)*2.
    frm.mmExp->setSelection(3, 1); // "X"
    const QRect entry = frm.lboxPrintItem->visualItemRect(frm.lboxPrintItem->item(0));
    QTest::mouseClick(frm.lboxPrintItem->viewport(), Qt::LeftButton, {}, entry.center());
    QTest::mouseDClick(frm.lboxPrintItem->viewport(), Qt::LeftButton, {}, entry.center());
    EXPECT_EQ(frm.mmExp->text(), QStringLiteral("合计=金额(小写)*2")); // the whole name
    EXPECT_TRUE(frm.mmExp->hasFocus());

    frm.mmExp->setText(QStringLiteral("a+b"));
    frm.mmExp->setSelection(1, 1);
    QTest::mouseClick(frm.Keypad[14], Qt::LeftButton); // "*"
    EXPECT_EQ(frm.mmExp->text(), QStringLiteral("a*b"));
    EXPECT_TRUE(frm.mmExp->hasFocus());
    frm.mmExp->clear();
    for (QPushButton* key : frm.Keypad)
        QTest::mouseClick(key, Qt::LeftButton);
    EXPECT_EQ(frm.mmExp->text(), QStringLiteral("1234567890.=+-*/()"));
    EXPECT_EQ(frm.Keypad[16]->objectName(), QStringLiteral("btnLeftParenthesis"));
    EXPECT_EQ(frm.Keypad[16]->property("Tag").toInt(), 16);
}

TEST_F(FormulaDialog, NewDeleteAndMoveLines) {
    TfrmExpManage frm;
    frm.SetLines({"A=1", "B=2"});
    frm.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frm));
    // Blank memo texts are not added: spaces only, empty, and whitespace with CR LF.
    for (const char* typed : {"   ", "", "\t \r\n"}) {
        frm.mmExp->setText(QString::fromUtf8(typed));
        frm.btnNew->click();
    }
    EXPECT_EQ(frm.Lines(), (QList<QByteArray>{"A=1", "B=2"}));
    // The outer whitespace is trimmed and each of CR and LF becomes a space, so "  C=\r\nA+B\t "
    // is stored as "C=  A+B". The memo is cleared after a line is added.
    frm.mmExp->setText(QStringLiteral("  C=\r\nA+B\t "));
    frm.btnNew->click();
    EXPECT_EQ(frm.Lines(), (QList<QByteArray>{"A=1", "B=2", "C=  A+B"})); // a pasted break is one line
    EXPECT_TRUE(frm.mmExp->text().isEmpty());

    // Text the code page cannot hold is refused and stays in the memo.
    dialogs.ExpectMessage(QMessageBox::Ok);
    // The refused character is named in the message, and the line count stays at 3.
    frm.mmExp->setText(QStringLiteral("D=\u20A9"));
    frm.btnNew->click();
    EXPECT_EQ(dialogs.Calls().back().text, QStringLiteral("输入的内容含有无法保存的字符：\u20A9"));
    EXPECT_EQ(frm.mmExp->text(), QStringLiteral("D=\u20A9"));
    EXPECT_EQ(frm.Lines().size(), 3);

    // Up on the first row and down on the last row change nothing. Otherwise the line swaps with
    // its neighbour and the current row follows it. After a delete, focus returns to the list and
    // a line stays current, so the second delete removes the last line and the third finds
    // nothing.
    frm.lboxExpList->setCurrentRow(0);
    frm.btnUp->click(); // the first line stays
    EXPECT_EQ(frm.Lines(), (QList<QByteArray>{"A=1", "B=2", "C=  A+B"}));
    frm.btnDown->click();
    EXPECT_EQ(frm.Lines(), (QList<QByteArray>{"B=2", "A=1", "C=  A+B"}));
    EXPECT_EQ(frm.lboxExpList->currentRow(), 1);
    frm.lboxExpList->setCurrentRow(2);
    frm.btnDown->click(); // the last line stays
    frm.btnUp->click();
    EXPECT_EQ(frm.Lines(), (QList<QByteArray>{"B=2", "C=  A+B", "A=1"}));
    EXPECT_EQ(frm.lboxExpList->currentRow(), 1);
    frm.lboxExpList->setCurrentRow(0);
    frm.btnDel->click();
    EXPECT_EQ(frm.Lines(), (QList<QByteArray>{"C=  A+B", "A=1"}));
    EXPECT_TRUE(frm.lboxExpList->hasFocus());
    frm.lboxExpList->setCurrentRow(1);
    frm.btnDel->click();
    frm.btnDel->click();
    frm.btnDel->click(); // nothing left: nothing happens
    EXPECT_TRUE(frm.Lines().isEmpty());
}

TEST_F(FormulaDialog, LinesAreWrittenBackAsReadOnOkOnly) {
    // A euro sign and a byte that does not decode survive unchanged.
    const QList<QByteArray> lines = {"\x80=1", "X=\xFF", Gbk("合计=单价*数量")};
    // The lines are kept as bytes. The list shows 0x80 as € and the undecodable 0xFF as U+FFFD,
    // yet Ok writes back the bytes as read with the new line appended. Cancel leaves the list
    // untouched, and neither run repaints.
    canvas.ReplaceExpList(lines);
    dialogs.ExpectExec([](QDialog& d) {
        auto& frm = dynamic_cast<TfrmExpManage&>(d);
        EXPECT_EQ(Texts(*frm.lboxExpList), (QStringList{"€=1", "X=\uFFFD", "合计=单价*数量"}));
        frm.mmExp->setText(QStringLiteral("Y=1"));
        frm.btnNew->click();
        frm.btnCancel->click();
        return frm.result();
    });
    canvas.EditFormulas();
    EXPECT_EQ(canvas.ExpList(), lines);

    dialogs.ExpectExec([](QDialog& d) {
        auto& frm = dynamic_cast<TfrmExpManage&>(d);
        frm.mmExp->setText(QStringLiteral("Y=1"));
        frm.btnNew->click();
        frm.btnOk->click();
        return frm.result();
    });
    canvas.EditFormulas();
    EXPECT_EQ(canvas.ExpList(), lines + QList<QByteArray>{"Y=1"});
    EXPECT_EQ(canvas.Repaints, 0);
}

} // namespace
