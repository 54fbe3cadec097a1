// Preset data: the new-table dialog, and the window in both modes over the real grid control
// (registered into a private registry), with predata.pd in a temporary data folder.
#include "FullFolder.h"
#include "GridRig.h"
#include "NewSheetFormUnit.h"
#include "Shots.h"
#include "untKXGridFile.h"
#include "untPreData.h"

#include "kx/AtomicSave.h"
#include "kx/KxDialogService.h"
#include "kx/QtBytes.h"
#include "kx/kxcomHost.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <set>

namespace {

using KXGridLib::KxGrid;
using KXGridLib::KxGridSheet;

QByteArray Gbk(const char* utf8) {
    return kx::ToCp936(QString::fromUtf8(utf8)).value();
}

struct Table {
    const char* name;
    std::vector<std::vector<const char*>> rows; // row 0: the titles
};

// 地址 first, so that select mode has to switch to 客户; a title with blanks around it.
const std::vector<Table> kTables = {
    {"地址", {{"地址"}, {"北京"}}},
    {"客户", {{" 户名 ", "账号"}, {"乙", "456"}, {"丙", "789"}, {"甲", "123"}, {"丁", ""}}},
};

class PresetData : public gridrig::GridTest {
protected:
    // predata.pd written through the control, as the edit mode saves it.
    void WritePresetFile(const std::vector<Table>& tables = kTables) {
        TfrmPreData frm;
        frm.Mode = 1;
        frm.Prepare();
        const KxGrid g = frm.Grid();
        for (const Table& t : tables) {
            const KxGridSheet sheet =
                g.AddSheet(QString::fromUtf8(t.name), static_cast<int>(t.rows[0].size()),
                           static_cast<int>(t.rows.size()));
            for (std::size_t r = 0; r < t.rows.size(); ++r)
                for (std::size_t c = 0; c < t.rows[r].size(); ++c)
                    sheet.GetCell(static_cast<int>(c), static_cast<int>(r))
                        .SetText(QString::fromUtf8(t.rows[r][c]));
        }
        ASSERT_TRUE(g.Save(PresetDataFile()));
    }
    // A prepared window in select mode for the table.
    std::unique_ptr<TfrmPreData> SelectWindow(const char* table) {
        auto frm = std::make_unique<TfrmPreData>();
        frm->Mode = 0;
        frm->Table = Gbk(table);
        frm->Prepare();
        return frm;
    }
    static QStringList SheetNames(const KxGrid& g) {
        QStringList names;
        for (int i = 0; i < g.GetSheetCount(); ++i)
            names << g.GetSheet(static_cast<std::int16_t>(i)).SheetName();
        return names;
    }
    static QString Text(const KxGrid& g, int col, int row) {
        return g.GetCurSheet().GetCell(col, row).Text();
    }
};

TEST_F(PresetData, NewTableRefusesWhatASheetCannotHold) {
    struct Case {
        const char* name;
        const char* rows;
        const char* cols;
        const char* message; // nullptr: accepted
    };
    const Case cases[] = {
        {"", "3", "2", "请输入预置数据名称！"},   {"  ", "3", "2", "请输入预置数据名称！"},
        {"客户", "0", "2", "行数输入错误！"},     {"客户", "-3", "2", "行数输入错误！"},
        {"客户", "65537", "2", "行数输入错误！"}, {"客户", "1e3", "2", "行数输入错误！"},
        {"客户", "", "2", "行数输入错误！"},      {"客户", "3", "257", "列数输入错误！"},
        {"客户", "3", "0", "列数输入错误！"},     {"客户", "3", "0x10", "列数输入错误！"},
        {" 客户 ", " +65536 ", "256", nullptr},   {"地址", "1", "1", nullptr},
    };
    for (const Case& c : cases) {
        TNewSheetForm dlg;
        dlg.edtSheetName->setText(QString::fromUtf8(c.name));
        dlg.edtRowCount->setText(QString::fromUtf8(c.rows));
        dlg.edtColCount->setText(QString::fromUtf8(c.cols));
        const std::size_t before = dialogs_.Calls().size();
        if (c.message)
            dialogs_.ExpectMessage(QMessageBox::Ok);
        dlg.btnOkClick();
        if (c.message) {
            EXPECT_EQ(dlg.result(), 0) << c.rows << " " << c.cols; // stays open
            ASSERT_EQ(dialogs_.Calls().size(), before + 1);
            EXPECT_EQ(dialogs_.Calls().back().text, QString::fromUtf8(c.message));
            EXPECT_EQ(dialogs_.Calls().back().icon, QMessageBox::NoIcon);
        } else {
            EXPECT_EQ(dlg.result(), 1);
            EXPECT_EQ(dialogs_.Calls().size(), before);
        }
    }
    TNewSheetForm dlg;
    dlg.edtSheetName->setText(QStringLiteral(" 客户 "));
    dlg.edtRowCount->setText(QStringLiteral("+007"));
    dlg.edtColCount->setText(QStringLiteral("256"));
    dlg.btnOkClick();
    EXPECT_EQ(dlg.SheetName(), QByteArray("\xBF\xCD\xBB\xA7")); // 客户, trimmed
    EXPECT_EQ(dlg.RowCount(), 7);
    EXPECT_EQ(dlg.ColCount(), 256);
    kxtest::SaveShot(dlg, "new-sheet");
}

TEST_F(PresetData, NewTableRefusesANameCodePage936CannotHold) {
    TNewSheetForm dlg;
    dlg.edtSheetName->setText(QString::fromUtf8("表\xF0\x9F\x98\x80"));
    dlg.edtRowCount->setText(QStringLiteral("3"));
    dlg.edtColCount->setText(QStringLiteral("3"));
    dialogs_.ExpectMessage(QMessageBox::Ok);
    dlg.btnOkClick();
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_TRUE(dialogs_.Calls().back().text.startsWith(QStringLiteral("输入的内容含有无法保存的字符")));
}

// The grid module has its own copy of the platform code, yet its messages carry the program's
// caption, and the program's dialog service answers them.
TEST_F(PresetData, GridMessagesCarryTheProgramsCaption) {
    const QString before = kx::AppCaption();
    kx::SetAppCaption(QStringLiteral("票据程序"));
    TfrmPreData frm;
    frm.Mode = 1;
    frm.Prepare();
    const KxGridSheet sheet = frm.Grid().AddSheet(QStringLiteral("表"), 120, 3);
    dialogs_.ExpectMessage(QMessageBox::Ok); // no merge wider than 100 columns
    sheet.SelectCellRange(0, 0, 110, 1).SetMergeCell(true);
    kx::SetAppCaption(before);
    ASSERT_FALSE(dialogs_.Calls().empty());
    EXPECT_EQ(dialogs_.Calls().back().caption, QStringLiteral("票据程序"));
}

TEST_F(PresetData, EditModeAndSelectMode) {
    WritePresetFile();
    {
        TfrmPreData frm;
        frm.Prepare();
        EXPECT_FALSE(frm.btbarEdit->isHidden());
        EXPECT_TRUE(frm.btbarNormal->isHidden());
        EXPECT_EQ(frm.Grid().SelectMode(), KXGridLib::smAny);
        EXPECT_FALSE(frm.Grid().ReadOnly());
        EXPECT_EQ(SheetNames(frm.Grid()), QStringList({"地址", "客户"}));
        frm.show();
        // The default size shows the whole edit toolbar.
        EXPECT_TRUE(frm.btbarEdit->widgetForAction(frm.biCancel)->isVisible());
        kxtest::SaveShot(frm, "preset-edit");
    }
    const auto frm = SelectWindow("客户");
    EXPECT_TRUE(frm->btbarEdit->isHidden());
    EXPECT_FALSE(frm->btbarNormal->isHidden());
    EXPECT_EQ(frm->Grid().SelectMode(), KXGridLib::smRow);
    EXPECT_TRUE(frm->Grid().ReadOnly());
    EXPECT_EQ(frm->Grid().GetCurSheetIndex(), 1);
    const auto range = frm->Grid().GetCurSheet().GetCurCellRange();
    EXPECT_EQ(std::tuple(range.Left(), range.Top(), range.Right(), range.Bottom()), std::tuple(0, 1, 1, 1));
    frm->show();
    kxtest::SaveShot(*frm, "preset-select");

    // Editing from select mode: the edit toolbar, "粘贴" off until the clipboard changes.
    frm->biEditClick();
    EXPECT_FALSE(frm->btbarEdit->isHidden());
    EXPECT_TRUE(frm->btbarNormal->isHidden());
    EXPECT_FALSE(frm->biPast->isEnabled());
    EXPECT_EQ(frm->Grid().SelectMode(), KXGridLib::smAny);
    EXPECT_FALSE(frm->Grid().ReadOnly());
}

TEST_F(PresetData, SelectPresetRowGivesTrimmedTitlesAndTheRowsTexts) {
    WritePresetFile();
    dialogs_.ExpectExec([](QDialog& dlg) {
        auto& frm = static_cast<TfrmPreData&>(dlg);
        frm.Grid().GetCurSheet().SetFocusCell(1, 3);
        frm.biSelectClick();
        return frm.result();
    });
    std::vector<std::pair<QByteArray, QByteArray>> pairs;
    ASSERT_TRUE(SelectPresetRow(nullptr, Gbk("客户"), pairs));
    EXPECT_EQ(pairs, (std::vector<std::pair<QByteArray, QByteArray>>{{Gbk("户名"), Gbk("甲")},
                                                                     {Gbk("账号"), "123"}}));

    // Closing gives no row and leaves the list alone.
    dialogs_.ExpectExec(2);
    EXPECT_FALSE(SelectPresetRow(nullptr, Gbk("客户"), pairs));
    EXPECT_EQ(pairs.size(), 2u);
}

TEST_F(PresetData, SelectRefusesAnotherTableAndTheTitleRow) {
    WritePresetFile();
    const auto frm = SelectWindow("供应商");
    // No sheet has that name: none is switched to.
    EXPECT_EQ(frm->Grid().GetCurSheetIndex(), 0);
    dialogs_.ExpectMessage(QMessageBox::Ok);
    frm->biSelectClick();
    EXPECT_EQ(LastShown(), QStringLiteral("请在[供应商]中选择！"));
    EXPECT_EQ(frm->result(), 0);

    const auto customers = SelectWindow("客户");
    customers->Grid().GetCurSheet().SetFocusCell(0, 0);
    dialogs_.ExpectMessage(QMessageBox::Ok);
    customers->biSelectClick();
    EXPECT_EQ(LastShown(), QStringLiteral("请不要选择标题行！"));
    EXPECT_EQ(customers->result(), 0);
}

TEST_F(PresetData, DoubleClickSelectsOnlyInSelectMode) {
    WritePresetFile();
    for (const int mode : {1, 0}) {
        TfrmPreData frm;
        frm.Mode = mode;
        frm.Table = Gbk("客户");
        frm.Prepare();
        frm.Grid().SetCurSheet(1);
        frm.resize(640, 360);
        frm.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frm));
        auto* view = frm.KXGrid1->controlWindow()->findChild<QAbstractScrollArea*>();
        ASSERT_NE(view, nullptr);
        // Row 3 of column 0: below the column header, right of the row header.
        const QPoint cell(40 + 20, 19 + 3 * 19 + 9);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell);
        EXPECT_EQ(frm.result(), mode == 0 ? 1 : 0) << mode;
        if (mode == 0) {
            EXPECT_EQ(frm.Grid().GetCurSheet().GetFocusCell().Row(), 3);
        }
    }
}

TEST_F(PresetData, ClipboardChangesEnablePasteOnlyWhileEditing) {
    WritePresetFile();
    const auto frm = SelectWindow("客户");
    frm->show();
    frm->biPast->setEnabled(false);
    QGuiApplication::clipboard()->setText(QStringLiteral("甲\t1"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(frm->biPast->isEnabled());
    frm->biEditClick();
    EXPECT_FALSE(frm->biPast->isEnabled());
    QGuiApplication::clipboard()->setText(QStringLiteral("乙\t2"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(frm->biPast->isEnabled());
}

TEST_F(PresetData, TablesRowsAndColumns) {
    TfrmPreData frm;
    frm.Prepare();
    // A new table through the dialog.
    dialogs_.ExpectExec([](QDialog& dlg) {
        auto& form = static_cast<TNewSheetForm&>(dlg);
        form.edtSheetName->setText(QStringLiteral(" 客户 "));
        form.edtRowCount->setText(QStringLiteral("4"));
        form.edtColCount->setText(QStringLiteral("3"));
        form.btnOkClick();
        return form.result();
    });
    frm.biAddClick();
    const KxGrid g = frm.Grid();
    ASSERT_EQ(SheetNames(g), QStringList({"客户"}));
    EXPECT_EQ(std::pair(g.GetCurSheet().GetColCnt(), g.GetCurSheet().GetRowCnt()), std::pair(3, 4));
    g.GetCurSheet().GetCell(0, 2).SetText(QStringLiteral("二"));

    // "插入行" never goes above the title row; the others work at the focus cell.
    g.GetCurSheet().SetFocusCell(0, 0);
    frm.biInsertRowClick();
    EXPECT_EQ(g.GetCurSheet().GetRowCnt(), 4);
    g.GetCurSheet().SetFocusCell(1, 2);
    frm.biInsertRowClick();
    EXPECT_EQ(g.GetCurSheet().GetRowCnt(), 5);
    EXPECT_EQ(Text(g, 0, 3), QStringLiteral("二"));
    frm.biAppendRowClick();
    EXPECT_EQ(g.GetCurSheet().GetRowCnt(), 6);
    g.GetCurSheet().SetFocusCell(0, 3);
    frm.biDeleteRowClick();
    EXPECT_EQ(g.GetCurSheet().GetRowCnt(), 5);
    EXPECT_EQ(Text(g, 0, 3), QString());
    frm.biInsertColClick();
    EXPECT_EQ(g.GetCurSheet().GetColCnt(), 4);
    frm.biAppendColClick();
    EXPECT_EQ(g.GetCurSheet().GetColCnt(), 5);
    frm.biDeleteColClick();
    EXPECT_EQ(g.GetCurSheet().GetColCnt(), 4);

    // Deleting asks first.
    dialogs_.ExpectMessage(QMessageBox::No);
    frm.biDeleteClick();
    EXPECT_EQ(g.GetSheetCount(), 1);
    EXPECT_EQ(dialogs_.Calls().back().text, QStringLiteral("确实要删除当前预置数据？"));
    EXPECT_EQ(dialogs_.Calls().back().caption, QStringLiteral("提示"));
    dialogs_.ExpectMessage(QMessageBox::Yes);
    frm.biDeleteClick();
    EXPECT_EQ(g.GetSheetCount(), 0);
    // Without a sheet nothing asks and nothing happens.
    frm.biDeleteClick();
    frm.biInsertRowClick();
    frm.biAppendColClick();
}

TEST_F(PresetData, SaveAndCancel) {
    // A save that fails says so and the window stays in its mode.
    ASSERT_TRUE(QDir().mkpath(PresetDataFile()));
    {
        TfrmPreData frm;
        dialogs_.ExpectExec(1);
        frm.Prepare();
        EXPECT_EQ(LastShown(), QStringLiteral("读取预置数据失败！\n") + PresetDataFile() +
                                   QStringLiteral("\n") + kx::ErrnoReasonString(EISDIR));
        frm.Grid().AddSheet(QStringLiteral("客户"), 2, 2);
        dialogs_.ExpectExec(1);
        frm.biSaveClick();
        EXPECT_EQ(LastShown(), QStringLiteral("保存预置数据失败！\n") + PresetDataFile() +
                                   QStringLiteral("\n") + kx::ErrnoReasonString(EISDIR));
        EXPECT_EQ(frm.result(), 0);
        EXPECT_FALSE(frm.btbarEdit->isHidden());
    }
    ASSERT_TRUE(QDir().rmdir(PresetDataFile()));

    // Select mode without predata.pd: a table added while editing goes with "取消".
    {
        const auto frm = SelectWindow("客户");
        frm->biEditClick();
        frm->Grid().AddSheet(QStringLiteral("客户"), 2, 2);
        frm->biCancelClick();
        EXPECT_EQ(frm->Grid().GetSheetCount(), 0);
        EXPECT_FALSE(frm->btbarNormal->isHidden());
        EXPECT_EQ(frm->Grid().SelectMode(), KXGridLib::smRow);
    }

    // With it: the edits go, the table's row 1 is selected again; "保存" keeps them.
    WritePresetFile();
    const auto frm = SelectWindow("客户");
    frm->biEditClick();
    frm->Grid().GetCurSheet().GetCell(0, 1).SetText(QStringLiteral("改"));
    frm->Grid().SetCurSheet(0);
    frm->biCancelClick();
    EXPECT_EQ(frm->Grid().GetCurSheetIndex(), 1);
    EXPECT_EQ(Text(frm->Grid(), 0, 1), QStringLiteral("乙"));
    EXPECT_EQ(frm->Grid().GetCurSheet().GetCurCellRange().Top(), 1);
    EXPECT_TRUE(frm->Grid().ReadOnly());
    frm->biEditClick();
    frm->Grid().GetCurSheet().GetCell(0, 1).SetText(QStringLiteral("改"));
    frm->biSaveClick();
    EXPECT_EQ(frm->result(), 0); // select mode goes back to selecting
    EXPECT_FALSE(frm->btbarNormal->isHidden());
    const auto again = SelectWindow("客户");
    EXPECT_EQ(Text(again->Grid(), 0, 1), QStringLiteral("改"));

    // In edit mode "保存" closes with 1, "取消" with 2.
    TfrmPreData edit;
    edit.Prepare();
    edit.biSaveClick();
    EXPECT_EQ(edit.result(), 1);
    TfrmPreData cancel;
    cancel.Prepare();
    cancel.biCancelClick();
    EXPECT_EQ(cancel.result(), 2);
}

// ---- Esc and the close box: nothing unsaved is lost

QAbstractScrollArea* ViewOf(TfrmPreData& frm) {
    return frm.KXGrid1->controlWindow()->findChild<QAbstractScrollArea*>();
}

// Row 3 of column 0: below the column header, right of the row header.
const QPoint kRow3(40 + 20, 19 + 3 * 19 + 9);

void ShowWindow(TfrmPreData& frm) {
    frm.resize(640, 360);
    frm.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frm));
}

QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// On a full disk "保存" and both exports fail with the grid's reason and leave the files as they were.
TEST_F(PresetData, AFullDiskSaysWhyAndKeepsTheFiles) {
    kxtest::FullFolder full;
    const auto onFull = [&](const char* name) { return QString::fromStdString(full.File(name)); };
    WritePresetFile();
    ASSERT_TRUE(QFile::rename(PresetDataFile(), onFull("predata.pd")));
    ASSERT_TRUE(QFile::link(onFull("predata.pd"), PresetDataFile()));
    for (const char* name : {"out.pd", "out.xls"}) {
        QFile old(onFull(name));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old export");
    }
    const auto bytes = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = bytes(onFull("predata.pd"));
    const std::set<std::string> entries = full.Entries();
    const QString reason = kx::ErrnoReasonString(full.Errno());

    TfrmPreData frm;
    frm.Prepare();
    frm.biEditClick();
    frm.Grid().AddSheet(QStringLiteral("新表"), 2, 2);
    {
        const kxtest::FullFolder::Full filled(full);
        dialogs_.ExpectExec(1);
        frm.biSaveClick();
        EXPECT_EQ(LastShown(),
                  QStringLiteral("保存预置数据失败！\n") + PresetDataFile() + QStringLiteral("\n") + reason);
        EXPECT_FALSE(frm.btbarEdit->isHidden()) << "still editing";
        for (const char* name : {"out.pd", "out.xls"}) {
            SCOPED_TRACE(name);
            dialogs_.ExpectSaveFile(onFull(name));
            dialogs_.ExpectExec(1);
            frm.biExportClick();
            EXPECT_EQ(LastShown(),
                      QStringLiteral("导出预置数据失败！\n") + onFull(name) + QStringLiteral("\n") + reason);
        }
    }
    EXPECT_EQ(bytes(onFull("predata.pd")), before);
    EXPECT_EQ(bytes(onFull("out.pd")), QByteArray("old export"));
    EXPECT_EQ(bytes(onFull("out.xls")), QByteArray("old export"));
    EXPECT_EQ(full.Entries(), entries);
    // With room again the save lands, through the link.
    frm.biSaveClick();
    EXPECT_NE(bytes(onFull("predata.pd")), before);
}

TEST_F(PresetData, EscKeepsUnsavedEditsAndTheCloseBoxAsks) {
    WritePresetFile();
    const QByteArray saved = FileBytes(PresetDataFile());
    // Looked at, another table shown, a cell clicked: nothing to save, Esc closes with 2.
    {
        TfrmPreData frm;
        frm.Prepare();
        ShowWindow(frm);
        frm.Grid().SetCurSheet(1);
        QTest::mouseClick(ViewOf(frm)->viewport(), Qt::LeftButton, {}, kRow3);
        EXPECT_FALSE(frm.HasUnsavedChanges());
        QTest::keyClick(ViewOf(frm), Qt::Key_Escape);
        EXPECT_FALSE(frm.isVisible());
        EXPECT_EQ(frm.result(), 2);
    }
    // Text typed into a cell: Esc in the cell's edit and then in the grid closes nothing; the
    // close box asks, 取消 stays; then 否 closes without saving, 是 saves as 保存 does.
    for (const auto& [answer, result] : {std::pair{QMessageBox::No, 2}, std::pair{QMessageBox::Yes, 1}}) {
        SCOPED_TRACE(result);
        TfrmPreData frm;
        frm.Prepare();
        ShowWindow(frm);
        frm.Grid().SetCurSheet(1);
        QAbstractScrollArea* view = ViewOf(frm);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, kRow3);
        QTest::keyClicks(view, QStringLiteral("X")); // opens the cell's edit, caret before 甲
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); // the cell's edit takes it
        EXPECT_TRUE(frm.isVisible());
        dialogs_.ExpectMessage(QMessageBox::Cancel);
        frm.close(); // the close box; the typed text is taken into the cell first
        const auto& asked = dialogs_.Calls().back();
        EXPECT_EQ(asked.caption, QStringLiteral("提示"));
        EXPECT_EQ(asked.text, QStringLiteral("是否保存所做的修改？"));
        EXPECT_EQ(asked.icon, QMessageBox::Question);
        EXPECT_EQ(asked.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        EXPECT_TRUE(frm.isVisible());
        EXPECT_EQ(Text(frm.Grid(), 0, 3), QStringLiteral("X甲"));
        QTest::keyClick(view, Qt::Key_Escape);
        EXPECT_TRUE(frm.isVisible());
        dialogs_.ExpectMessage(answer);
        frm.close();
        EXPECT_FALSE(frm.isVisible());
        EXPECT_EQ(frm.result(), result);
        const auto reread = SelectWindow("客户");
        EXPECT_EQ(Text(reread->Grid(), 0, 3), result == 1 ? QStringLiteral("X甲") : QStringLiteral("甲"));
        if (result == 2) {
            EXPECT_EQ(FileBytes(PresetDataFile()), saved);
        }
    }
}

TEST_F(PresetData, WhatCountsAsUnsavedAndAFailedSaveKeepsTheWindow) {
    WritePresetFile();
    // Select mode saves nothing until 编辑; then a change counts and 是 saves and closes with 2.
    {
        const auto frm = SelectWindow("客户");
        ShowWindow(*frm);
        frm->Grid().GetCurSheet().SetColWidth(0, 150);
        EXPECT_FALSE(frm->HasUnsavedChanges());
        frm->biEditClick();
        EXPECT_FALSE(frm->HasUnsavedChanges());
        frm->Grid().GetCurSheet().SetColWidth(0, 160); // a widened column is kept by a save too
        EXPECT_TRUE(frm->HasUnsavedChanges());
        QTest::keyClick(ViewOf(*frm), Qt::Key_Escape);
        EXPECT_TRUE(frm->isVisible());
        dialogs_.ExpectMessage(QMessageBox::Yes);
        frm->close();
        EXPECT_FALSE(frm->isVisible());
        EXPECT_EQ(frm->result(), 2);
        EXPECT_EQ(SelectWindow("客户")->Grid().GetCurSheet().GetColWidth(0), 160);
    }
    // A change undone is no change; a failed save says so and keeps the window and its edits.
    TfrmPreData frm;
    frm.Prepare();
    ShowWindow(frm);
    const KxGridSheet sheet = frm.Grid().GetSheet(0);
    sheet.InsertRow(1, 1);
    EXPECT_TRUE(frm.HasUnsavedChanges());
    sheet.DeleteRow(1, 1);
    EXPECT_FALSE(frm.HasUnsavedChanges());
    frm.Grid().AddSheet(QStringLiteral("新表"), 1, 1);
    ASSERT_TRUE(QFile::remove(PresetDataFile()));
    ASSERT_TRUE(QDir().mkpath(PresetDataFile()));
    dialogs_.ExpectMessage(QMessageBox::Yes);
    dialogs_.ExpectExec(1);
    frm.close();
    EXPECT_EQ(LastShown(), QStringLiteral("保存预置数据失败！\n") + PresetDataFile() + QStringLiteral("\n") +
                               kx::ErrnoReasonString(EISDIR));
    EXPECT_TRUE(frm.isVisible());
    EXPECT_EQ(frm.Grid().GetSheetCount(), 3);
    dialogs_.ExpectMessage(QMessageBox::No);
    frm.close();
    EXPECT_EQ(frm.result(), 2);
}

// Two programs with 编辑预置数据 open: a save over what the other saved since is asked about; 否
// keeps the other's file and this window's work, 是 overwrites as the user said.
TEST_F(PresetData, ASaveOverAnotherProgramsAsksAndKeepsBothOnNo) {
    WritePresetFile();
    TfrmPreData p1, p2;
    for (TfrmPreData* p : {&p1, &p2}) {
        p->Mode = 1;
        p->Prepare();
        p->Grid().SetCurSheet(1); // 客户
    }
    const auto cellOnDisk = [&](int col, int row) {
        const auto frm = SelectWindow("客户");
        return Text(frm->Grid(), col, row);
    };
    p1.Grid().GetCurSheet().GetCell(0, 4).SetText(QStringLiteral("P1的"));
    p1.biSaveClick(); // nothing changed since P1 read it: no question
    EXPECT_EQ(p1.result(), 1);
    ASSERT_EQ(cellOnDisk(0, 4), QStringLiteral("P1的"));

    p2.Grid().GetCurSheet().GetCell(1, 4).SetText(QStringLiteral("P2的"));
    dialogs_.ExpectMessage(QMessageBox::No);
    p2.biSaveClick();
    EXPECT_TRUE(
        dialogs_.Calls().back().text.startsWith(QStringLiteral("预置数据已被其他程序修改。是否覆盖？")));
    EXPECT_EQ(dialogs_.Calls().back().defaultButton, QMessageBox::No);
    EXPECT_EQ(p2.result(), 0);
    EXPECT_TRUE(p2.Editing());
    EXPECT_TRUE(p2.HasUnsavedChanges()) << "P2's work is still in its window";
    EXPECT_EQ(cellOnDisk(0, 4), QStringLiteral("P1的"));
    EXPECT_EQ(cellOnDisk(1, 4), QString());

    // The close box saves the same way: asked again, 是 overwrites.
    dialogs_.ExpectMessage(QMessageBox::Yes); // 是否保存所做的修改？
    dialogs_.ExpectMessage(QMessageBox::Yes); // 已被其他程序修改，是否覆盖？
    p2.reject();                              // the close box
    EXPECT_EQ(p2.result(), 1);
    EXPECT_EQ(cellOnDisk(1, 4), QStringLiteral("P2的"));
    EXPECT_EQ(cellOnDisk(0, 4), QStringLiteral("丁"));
}

TEST_F(PresetData, ImportByExtensionInAnyCase) {
    WritePresetFile({{"旧表", {{"a"}}}});
    TfrmPreData frm;
    frm.Prepare();
    const KxGrid g = frm.Grid();

    // An xlwt workbook, named in capitals.
    const QString xls = Root(QStringLiteral("P.XLS"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KX_FIXTURE_DIR "/predata.xls"), xls));
    dialogs_.ExpectOpenFile(xls);
    frm.TBXItem2Click();
    EXPECT_EQ(dialogs_.Calls().back().filter,
              QStringLiteral("羽笺通预置数据|*.pd|羽笺通预置数据5.0版|*.grd|Excel文件|*.xls"));
    EXPECT_EQ(dialogs_.Calls().back().defaultExt, QStringLiteral("*.pd"));
    ASSERT_EQ(SheetNames(g), QStringList({"客户", "地址"}));
    g.SetCurSheet(0);
    EXPECT_EQ(Text(g, 0, 3), QStringLiteral("丙"));
    EXPECT_EQ(Text(g, 1, 1), QStringLiteral("123"));

    // The grid's own file.
    dialogs_.ExpectOpenFile(PresetDataFile());
    frm.TBXItem2Click();
    EXPECT_EQ(SheetNames(g), QStringList({"旧表"}));

    // Another extension does nothing; a file that does not load says so and keeps the workbook.
    dialogs_.ExpectOpenFile(Root(QStringLiteral("a.txt")));
    frm.TBXItem2Click();
    dialogs_.ExpectOpenFile(Root(QStringLiteral("missing.pd")));
    dialogs_.ExpectExec(1);
    frm.TBXItem2Click();
    EXPECT_EQ(LastShown(), QStringLiteral("导入预置数据失败！\n") + Root(QStringLiteral("missing.pd")) +
                               QStringLiteral("\n") + kx::ErrnoReasonString(ENOENT));
    EXPECT_EQ(SheetNames(g), QStringList({"旧表"}));
    // Nothing is saved before "保存".
    const auto reread = std::make_unique<TfrmPreData>();
    reread->Prepare();
    EXPECT_EQ(SheetNames(reread->Grid()), QStringList({"旧表"}));
}

TEST_F(PresetData, ImportOfALegacyGridFile) {
    const QString grd = QStringLiteral(KX_FIXTURE_DIR "/grd/full.grd");
    TKXGridFile legacy;
    ASSERT_TRUE(legacy.LoadFromFile(grd));
    TfrmPreData frm;
    frm.Prepare();
    const KxGrid g = frm.Grid();
    g.AddSheet(QStringLiteral("旧表"), 1, 1);
    dialogs_.ExpectOpenFile(grd);
    frm.TBXItem2Click();
    ASSERT_EQ(g.GetSheetCount(), legacy.SheetCount());
    for (int i = 0; i < legacy.SheetCount(); ++i) {
        const TKXGridSheet& want = *legacy.Sheet(i);
        const KxGridSheet got = g.GetSheet(static_cast<std::int16_t>(i));
        EXPECT_EQ(got.SheetName(), kx::FromCp936(want.Name()));
        ASSERT_EQ(std::pair(got.GetColCnt(), got.GetRowCnt()), std::pair(want.ColCount(), want.RowCount()));
        for (int c = 0; c < want.ColCount(); ++c)
            EXPECT_EQ(got.GetColWidth(c), want.ColumnWidth(c)) << i << " col " << c;
        for (int r = 0; r < want.RowCount(); ++r) {
            EXPECT_EQ(got.GetRowHeight(r), want.RowHeight(r)) << i << " row " << r;
            for (int c = 0; c < want.ColCount(); ++c)
                EXPECT_EQ(got.GetCell(c, r).Text(), kx::FromCp936(want.CellText(r, c)))
                    << i << " " << c << "," << r;
        }
    }

    // A damaged file is refused whole: the workbook stays as it was.
    QFile in(grd);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QString damaged = Root(QStringLiteral("damaged.GRD"));
    QFile out(damaged);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(in.readAll().left(static_cast<int>(in.size() / 2)));
    out.close();
    const QStringList before = SheetNames(g);
    dialogs_.ExpectOpenFile(damaged);
    dialogs_.ExpectExec(1);
    frm.TBXItem2Click();
    EXPECT_TRUE(LastShown().startsWith(QStringLiteral("导入预置数据失败！\n"))) << LastShown().toStdString();
    EXPECT_EQ(SheetNames(g), before);
}

TEST_F(PresetData, ExportReadBackByXlrdAndByTheGrid) {
    WritePresetFile();
    TfrmPreData frm;
    frm.Prepare();
    const QString xls = Root(QStringLiteral("out.xls"));
    dialogs_.ExpectSaveFile(xls);
    frm.biExportClick();
    EXPECT_EQ(dialogs_.Calls().back().filter, QStringLiteral("羽笺通预置数据|*.pd|Excel文件|*.xls"));
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(KX_APP_TEST_DIR "/read_xls_table.py"), xls});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QJsonArray sheets =
        QJsonDocument::fromJson(p.readAllStandardOutput()).object()[QStringLiteral("sheets")].toArray();
    ASSERT_EQ(sheets.size(), 2);
    EXPECT_EQ(sheets[1].toObject()[QStringLiteral("name")].toString(), QStringLiteral("客户"));
    EXPECT_EQ(sheets[1].toObject()[QStringLiteral("rows")].toArray()[3].toArray(), QJsonArray({"甲", "123"}));

    frm.Grid().DeleteAllSheet();
    ASSERT_TRUE(frm.Grid().LoadFromXlsFile(xls));
    EXPECT_EQ(SheetNames(frm.Grid()), QStringList({"地址", "客户"}));
    frm.Grid().SetCurSheet(1);
    EXPECT_EQ(Text(frm.Grid(), 0, 0), QStringLiteral(" 户名 "));

    // The grid's own file, any case; a folder that does not exist fails with the path.
    const QString pd = Root(QStringLiteral("copy.PD"));
    dialogs_.ExpectSaveFile(pd);
    frm.biExportClick();
    EXPECT_TRUE(QFile::exists(pd));
    const QString missing = Root(QStringLiteral("missing/out.xls"));
    dialogs_.ExpectSaveFile(missing);
    dialogs_.ExpectExec(1);
    frm.biExportClick();
    EXPECT_EQ(LastShown(), QStringLiteral("导出预置数据失败！\n") + missing + QStringLiteral("\n") +
                               kx::ErrnoReasonString(ENOENT));
    dialogs_.ExpectSaveFile(QString());
    frm.biExportClick();
}

} // namespace
