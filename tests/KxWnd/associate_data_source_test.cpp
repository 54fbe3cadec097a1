/*
 * Tests the dialog that binds a CP936 table and column name to one of the fixture's data sources,
 * driving it with real key and mouse events. The fixture builds four sources, whose order the
 * table list must keep. It also routes kx::Dialogs() to a scripted service, so warning boxes and
 * Exec can be checked without a user. Each test opens a dialog through Open with a preset binding
 * and acts on it. It then reads the list widgets, the result code or the names the dialog hands
 * back.
 */
#include "ScriptedDialogService.h"

#include "untAssociateDataSource.h"

#include "kx/KxDialogService.h"
#include "kx/QtBytes.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

using kxtest::ScriptedDialogService;

// Converts a UTF-8 literal to CP936 bytes, the encoding the dialog's names use; the conversion
// result is dereferenced unchecked, so only literals that CP936 can hold belong here.
QByteArray B(const char* utf8) {
    return *kx::ToCp936(QString::fromUtf8(utf8));
}

class AssociateDataSource : public testing::Test {
protected:
    AssociateDataSource() {
        // The warning box must carry this caption, as ResultsOfEveryWayOut checks.
        kx::SetAppCaption(QStringLiteral("票据打印测试"));
        TKxDataSource& customer = sources_.Add(B("客户"));
        customer.AddColumn(B("户名"));
        customer.AddColumn(B("账号"));
        sources_.Add(B("供应商")).AddColumn(B("名称"));
        TKxDataSource& ascii = sources_.Add("Customer");
        ascii.AddColumn("Name");
        ascii.AddColumn("Account");
        // Differs from the next one only in a trail byte 0x41 against 0x61.
        sources_.Add("\x81\x41").AddColumn("c");
    }

    // A shown dialog with this binding to preselect.
    void Open(TfrmAssociateDataSource& dlg, const QByteArray& table, const QByteArray& column) {
        // ASSERT_TRUE inside this void helper returns from the helper only; the calling test keeps
        // running after a failure.
        dlg.DataSources = &sources_;
        dlg.TableName = table;
        dlg.ColumnName = column;
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    }

    static QStringList Texts(const QListWidget* list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
    // Returns an empty string when nothing is selected, which the cases use to mean no
    // preselection.
    static QString Chosen(const QListWidget* list) {
        const auto items = list->selectedItems();
        return items.isEmpty() ? QString() : items.first()->text();
    }

    TKxDataSources sources_;
    // Declared before scope_, so it is built first and outlives the scope that hands it to
    // kx::Dialogs().
    ScriptedDialogService fake_;
    kx::ScopedDialogService scope_{fake_};
};

TEST_F(AssociateDataSource, FormLayout) {
    TfrmAssociateDataSource dlg;
    // The form keeps a fixed 268 by 347 size and these captions.
    EXPECT_EQ(dlg.size(), QSize(268, 347));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("关联数据源"));
    EXPECT_EQ(dlg.btnOk->text(), QStringLiteral("关联"));
    EXPECT_EQ(dlg.btnCancel->text(), QStringLiteral("取消关联"));
    EXPECT_EQ(dlg.btnClose->text(), QStringLiteral("关闭"));
}

TEST_F(AssociateDataSource, PreselectsTheBinding) {
    struct Case {
        QByteArray table, column;
        QString chosenTable;
        QStringList fields;
        QString chosenField;
    };
    // Cases cover an exact match and a vanished table, which selects nothing. Then an empty
    // binding, and ASCII names matched regardless of case but shown in their stored spelling. Then
    // a known table with a lost column, which selects only the table. Last, a CP936 pair that
    // would match the \x81\x41 source if trail bytes were case-folded.
    const Case cases[] = {
        {B("客户"),
         B("账号"),
         QStringLiteral("客户"),
         {QStringLiteral("户名"), QStringLiteral("账号")},
         QStringLiteral("账号")},
        {B("旧表"), B("账号"), {}, {}, {}},
        {{}, {}, {}, {}, {}},
        {"CUSTOMER",
         "account",
         QStringLiteral("Customer"),
         {QStringLiteral("Name"), QStringLiteral("Account")},
         QStringLiteral("Account")},
        {"Customer",
         "Gone",
         QStringLiteral("Customer"),
         {QStringLiteral("Name"), QStringLiteral("Account")},
         {}},
        {"\x81\x61", "c", {}, {}, {}}, // a trail byte never folds
    };
    for (const Case& c : cases) {
        TfrmAssociateDataSource dlg;
        Open(dlg, c.table, c.column);
        SCOPED_TRACE(kx::FromCp936(c.table).toStdString());
        // The table list shows all four sources in insertion order, whatever the binding.
        EXPECT_EQ(Texts(dlg.lboxTable), (QStringList{QStringLiteral("客户"), QStringLiteral("供应商"),
                                                     QStringLiteral("Customer"), kx::FromCp936("\x81\x41")}));
        EXPECT_EQ(Chosen(dlg.lboxTable), c.chosenTable);
        EXPECT_EQ(Texts(dlg.lboxField), c.fields);
        EXPECT_EQ(Chosen(dlg.lboxField), c.chosenField);
    }
}

TEST_F(AssociateDataSource, ColumnsFollowTheChosenTable) {
    TfrmAssociateDataSource dlg;
    Open(dlg, B("客户"), B("账号"));
    dlg.lboxTable->setFocus();
    // Moving the table selection refills the column list for the new table and leaves no column
    // chosen.
    QTest::keyClick(dlg.lboxTable, Qt::Key_Down);
    EXPECT_EQ(Chosen(dlg.lboxTable), QStringLiteral("供应商"));
    EXPECT_EQ(Texts(dlg.lboxField), QStringList{QStringLiteral("名称")});
    EXPECT_EQ(Chosen(dlg.lboxField), QString());

    QListWidgetItem* ascii = dlg.lboxTable->item(2);
    // Clicks the centre of the third row's rectangle, selecting Customer the way a user would.
    QTest::mouseClick(dlg.lboxTable->viewport(), Qt::LeftButton, {},
                      dlg.lboxTable->visualItemRect(ascii).center());
    EXPECT_EQ(Chosen(dlg.lboxTable), QStringLiteral("Customer"));
    EXPECT_EQ(Texts(dlg.lboxField), (QStringList{QStringLiteral("Name"), QStringLiteral("Account")}));
}

TEST_F(AssociateDataSource, ChosenNamesComeBackByteExact) {
    TfrmAssociateDataSource dlg;
    // The binding is typed in another case; the dialog returns the stored spelling, so callers get
    // names that match the sources byte for byte.
    Open(dlg, "CUSTOMER", "ACCOUNT");
    QTest::mouseClick(dlg.btnOk, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), 1);
    EXPECT_EQ(dlg.SelectedTable(), QByteArray("Customer"));
    EXPECT_EQ(dlg.SelectedColumn(), QByteArray("Account"));

    TfrmAssociateDataSource dlg2;
    Open(dlg2, B("客户"), B("户名"));
    QTest::mouseClick(dlg2.btnOk, Qt::LeftButton);
    EXPECT_EQ(dlg2.SelectedTable(), B("客户"));
    EXPECT_EQ(dlg2.SelectedColumn(), B("户名"));
}

TEST_F(AssociateDataSource, ResultsOfEveryWayOut) {
    using Act = std::function<void(TfrmAssociateDataSource&)>;
    const Act ok = [](TfrmAssociateDataSource& d) { QTest::mouseClick(d.btnOk, Qt::LeftButton); };
    const Act close = [](TfrmAssociateDataSource& d) { QTest::mouseClick(d.btnClose, Qt::LeftButton); };
    const Act cancel = [](TfrmAssociateDataSource& d) { QTest::mouseClick(d.btnCancel, Qt::LeftButton); };
    const Act closeBox = [](TfrmAssociateDataSource& d) { d.close(); };
    const Act esc = [](TfrmAssociateDataSource& d) { QTest::keyClick(&d, Qt::Key_Escape); };
    struct Case {
        const char* name;
        QByteArray table, column;
        Act act;
        bool warning;
        int result; // -1: stays open
    };
    // With a full binding, 关联 and 关闭 both return 1. With the column missing, 关联 warns and stays
    // open, while 关闭 warns and returns 5. 取消关联 returns 2 without a warning, even when empty. The
    // close box and Esc return 5 without a warning.
    const Case cases[] = {
        {"both, 关联", B("客户"), B("账号"), ok, false, 1},
        {"both, 关闭", B("客户"), B("账号"), close, false, 1},
        {"table only, 关联", B("客户"), {}, ok, true, -1},
        {"none, 关联", {}, {}, ok, true, -1},
        {"none, 关闭", {}, {}, close, true, 5},
        {"table only, 关闭", B("客户"), {}, close, true, 5},
        {"both, 取消关联", B("客户"), B("账号"), cancel, false, 2},
        {"none, 取消关联", {}, {}, cancel, false, 2},
        {"both, close box", B("客户"), B("账号"), closeBox, false, 5},
        {"none, close box", {}, {}, closeBox, false, 5},
        {"both, Esc", B("客户"), B("账号"), esc, false, 5},
        {"none, Esc", {}, {}, esc, false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TfrmAssociateDataSource dlg;
        Open(dlg, c.table, c.column);
        // Sets result to -1 so a value left from setup cannot pass for the one the action sets.
        dlg.setResult(-1);
        // The service keeps its calls across cases, so only calls after this count belong to this
        // case.
        const std::size_t before = fake_.Calls().size();
        if (c.warning)
            fake_.ExpectMessage(QMessageBox::Ok);
        c.act(dlg);
        const auto& calls = fake_.Calls();
        ASSERT_EQ(calls.size(), before + (c.warning ? 1 : 0));
        if (c.warning) {
            EXPECT_EQ(calls.back().icon, QMessageBox::Warning);
            EXPECT_EQ(calls.back().caption, QStringLiteral("票据打印测试"));
            EXPECT_EQ(calls.back().text, QStringLiteral("请选择关联数据源表名及列名！"));
            EXPECT_EQ(calls.back().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        }
        if (c.result < 0) {
            EXPECT_TRUE(dlg.isVisible());
        } else {
            EXPECT_FALSE(dlg.isVisible());
            EXPECT_EQ(dlg.result(), c.result);
        }
    }
}

TEST_F(AssociateDataSource, RunsThroughTheServiceWithItsResult) {
    TfrmAssociateDataSource dlg;
    dlg.DataSources = &sources_;
    dlg.TableName = B("供应商");
    dlg.ColumnName = B("名称");
    // The scripted Exec shows the dialog, presses 关闭 and returns the dialog's result; with a full
    // binding that is 1, and the preset names come back.
    fake_.ExpectExec([](QDialog& d) {
        d.show();
        QTest::mouseClick(static_cast<TfrmAssociateDataSource&>(d).btnClose, Qt::LeftButton);
        return d.result();
    });
    EXPECT_EQ(kx::Dialogs().Exec(dlg), 1);
    EXPECT_EQ(dlg.SelectedTable(), B("供应商"));
    EXPECT_EQ(dlg.SelectedColumn(), B("名称"));
}

} // namespace
