// Preset data: the new-table dialog, and the window in both modes over the real grid control.
#include "NewSheetFormUnit.h"
#include "ScriptedDialogService.h"
#include "Shots.h"
#include "untPreData.h"

#include "kx/KxDialogService.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

using kxtest::ScriptedDialogService;

class PresetData : public testing::Test {
protected:
    void TearDown() override { dialogs_.VerifyAllUsed(); }

    ScriptedDialogService dialogs_;
    kx::ScopedDialogService scope_{dialogs_};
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

} // namespace
