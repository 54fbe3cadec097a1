// The library manager and its dialogs, offscreen with scripted dialogs, over real library files
// and a real database in a temporary root.
#include "LibraryRig.h"
#include "ScriptedDialogService.h"
#include "Shots.h"

#include "untImportTemp.h"
#include "untInputValue.h"
#include "untKxWnd.h"
#include "untManageMyTemp.h"
#include "untNewGroupOrTemp.h"
#include "untTempDesign.h"

#include "kx/KxDialogService.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace {

using kxtest::ScriptedDialogService;
using namespace libtest;

const QByteArray kCheque = "__C0000000000000000000000000000001__";
const QByteArray kParcel = "__C0000000000000000000000000000002__";

// Fixture that builds a small library on disk before each test, opens the manager window on
// demand, and sends every dialog the window raises to a scripted service that answers from a
// queue.
class LibraryWindows : public LibraryRoot {
protected:
    // 模板列表 / 银行票据 / 转账支票, and 快递单 with the alias 常用 on the root.
    void SetUp() override {
        // The base fixture is set up first, and the library below is then built with its paths
        // such as TemplatesFile() and MyTempFile().
        LibraryRoot::SetUp();
        TTemplateLibrary lib;
        // The ids are handed out in this order, so the first template created (转账支票) gets kCheque
        // and the second (快递单) gets kParcel. Tests then compare FileId, Tpl(...) paths and alias
        // file bytes against these constants.
        lib.SetIdSource(IdsInTurn({kCheque, kParcel}));
        TKxNode& group = lib.NewGroup(lib.Root(), Cp("银行票据"));
        // Each template starts with exactly one edit item, so a test can tell a design saved from
        // the designer (two items) from the untouched one (one item).
        lib.CreateTemplate(group, Cp("转账支票"), false, Stream({{ikEdit, "A"}}));
        TKxNode& parcel = lib.CreateTemplate(lib.Root(), Cp("快递单"), false, Stream({{ikEdit, "B"}}));
        // 快递单 is the only aliased node, so it is the one red tree item and the single row of
        // lboxMyTemp when the window opens.
        lib.SetAlias(parcel, Cp("常用"));
    }
    void TearDown() override {
        // Order matters: the window is destroyed first, then any queued answer that was never used
        // fails the test, and only then does the base fixture tear down its root.
        manager.reset();
        dialogs.VerifyAllUsed();
        LibraryRoot::TearDown();
    }
    // Any previous manager is replaced, so a test can call Open again after a window closed and
    // get a fresh one that reads the files again.
    TfrmManageMyTemp& Open() {
        manager = std::make_unique<TfrmManageMyTemp>();
        manager->show();
        // EXPECT rather than ASSERT, because the helper must still return the reference; a failure
        // is reported and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(manager.get()));
        return *manager;
    }
    // The search matches by prefix and goes down the whole tree, because aliased items read "name
    // 别名为: alias". So "快递单" still finds "快递单 别名为: 常用". It returns the first match, or null when
    // nothing matches.
    QTreeWidgetItem* Item(const char* caption) {
        const auto found = manager->tvSysTemp->findItems(QString::fromUtf8(caption),
                                                         Qt::MatchStartsWith | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }
    // ASSERT inside a void helper only leaves this helper, not the test. The caption is streamed
    // into the failure message.
    void Select(const char* caption) {
        QTreeWidgetItem* item = Item(caption);
        ASSERT_NE(item, nullptr) << caption;
        manager->tvSysTemp->setCurrentItem(item);
    }
    // Text of the most recent dialog call. It needs at least one recorded call, since back() on an
    // empty vector is undefined.
    QString LastText() const { return dialogs.Calls().back().text; }
    // Reads the saved tree file rather than the widget, so it checks what reached disk. Each line
    // is the depth, a space and the decoded name, e.g. "1 银行票据" for the group under the root.
    std::vector<std::string> Outline() const {
        std::vector<std::string> lines;
        const TTemplateTreeLoad load = ReadTemplateTree(TemplatesFile());
        for (const TKxNode* n : TreeNodes(*load.Root))
            lines.push_back(std::to_string(n->Depth()) + ' ' + kx::FromCp936(n->Name).toStdString());
        return lines;
    }

    // Members are destroyed in reverse order: manager, then scope, then dialogs. So dialogs exists
    // before scope is built from it and outlives it.
    ScriptedDialogService dialogs;
    kx::ScopedDialogService scope{dialogs};
    std::unique_ptr<TfrmManageMyTemp> manager;
};

TEST_F(LibraryWindows, ManagerShowsTheTreeWithImagesAndTheAliasInRed) {
    TfrmManageMyTemp& m = Open();
    EXPECT_EQ(m.windowTitle(), QStringLiteral("管理模板"));
    QTreeWidgetItem* root = m.tvSysTemp->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), QStringLiteral("模板列表"));
    // On open the root is expanded, current and focused.
    EXPECT_TRUE(root->isExpanded());
    EXPECT_EQ(m.tvSysTemp->currentItem(), root);
    EXPECT_EQ(QApplication::focusWidget(), m.tvSysTemp);
    QTreeWidgetItem* parcel = Item("快递单");
    ASSERT_NE(parcel, nullptr);
    EXPECT_EQ(parcel->text(0), QStringLiteral("快递单 别名为: 常用"));
    // A red foreground marks a template with an alias; the unaliased cheque below keeps another
    // colour.
    EXPECT_EQ(parcel->foreground(0).color(), QColor(Qt::red));
    QTreeWidgetItem* cheque = Item("转账支票");
    EXPECT_NE(cheque->foreground(0).color(), QColor(Qt::red));
    // Four different images: root, group, template, template with an alias.
    const QImage images[] = {root->icon(0).pixmap(16).toImage(),
                             Item("银行票据")->icon(0).pixmap(16).toImage(),
                             cheque->icon(0).pixmap(16).toImage(), parcel->icon(0).pixmap(16).toImage()};
    // Compares every pair with a < b, which is six comparisons for four images; each failure is
    // tagged with the two indices.
    for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b)
            EXPECT_NE(images[a], images[b]) << a << " " << b;
    ASSERT_EQ(m.lboxMyTemp->count(), 1);
    EXPECT_EQ(m.lboxMyTemp->item(0)->text(), QStringLiteral("常用"));
    // The expansion only shapes the screenshot; TreeChanged stays false, so expanding alone does
    // not count as a change.
    Item("银行票据")->setExpanded(true);
    kxtest::SaveShot(m, "manager");
    EXPECT_FALSE(m.TreeChanged());
    EXPECT_FALSE(m.MyTempChanged());
}

TEST_F(LibraryWindows, ManagerShowsReadErrorsAndWhatWasRead) {
    QByteArray tree = FileBytes(TemplatesFile());
    // Dropping the last three bytes leaves a damaged tree file. The reader still yields the nodes
    // read before the cut, so 转账支票 is found below.
    tree.chop(3);
    WriteBytes(TemplatesFile(), tree);
    QFile::remove(MyTempFile());
    // A directory where the alias file should be makes that file unreadable.
    QDir().mkpath(MyTempFile()); // an alias file that cannot be read
    // Two error memos are each answered with 1. The alias-file error comes first (Calls()[0]) and
    // the tree-file error second.
    dialogs.ExpectExec(1);
    dialogs.ExpectExec(1);
    TfrmManageMyTemp& m = Open();
    // Both errors are shown while the window is built, before Open returns.
    ASSERT_EQ(dialogs.Calls().size(), 2u);
    EXPECT_TRUE(
        dialogs.Calls()[0].memoText.startsWith(QStringLiteral("出现意外错误：\n无法读取我的模板文件：")))
        << dialogs.Calls()[0].memoText.toStdString();
    EXPECT_EQ(dialogs.Calls()[1].memoText,
              QStringLiteral("出现意外错误：\n模板列表文件已损坏：") + TemplatesFile());
    EXPECT_NE(Item("转账支票"), nullptr);
    // Nothing was read from the alias file, so the alias list stays empty while the tree still
    // loads.
    EXPECT_EQ(m.lboxMyTemp->count(), 0);
}

TEST_F(LibraryWindows, ButtonsRefuseBySelectedNode) {
    Open();
    Select("模板列表");
    // Each ExpectMessage queues one answer just before the click that raises the message.
    dialogs.ExpectMessage(QMessageBox::Ok);
    manager->btnEditTemp->click();
    EXPECT_EQ(LastText(), QStringLiteral("请在[模板列表]中选择[模板]后再进行本操作！"));
    Select("银行票据");
    dialogs.ExpectMessage(QMessageBox::Ok); // a group with a template: refused before the question
    manager->btnDelGroup->click();
    EXPECT_EQ(LastText(), QStringLiteral("无法删除当前分组，请先删除该分组包含的内容！"));
    Select("转账支票");
    // No answer is queued here, and the final count of three calls shows that this click raised no
    // dialog.
    manager->btnRemoveMyTemp->click(); // no alias: nothing happens
    dialogs.ExpectMessage(QMessageBox::Ok);
    manager->btnNewGroup->click();
    EXPECT_EQ(LastText(), QStringLiteral("请在[模板列表]中选择新建模板组存放的位置后再进行本操作！"));
    // The three calls are the refusals for edit template, delete group and new group.
    EXPECT_EQ(dialogs.Calls().size(), 3u);
}

TEST_F(LibraryWindows, NewGroupNeedsANameAndLandsUnderTheSelection) {
    Open();
    // The selected group is where the new group will go.
    Select("银行票据");
    // The exec script drives the dialog itself. A name of blanks is refused and the dialog stays
    // open (result 0); a real name then accepts it.
    dialogs.ExpectExec([&](QDialog& dlg) {
        auto& d = static_cast<TfrmNewGroupOrTemp&>(dlg);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("新建模板组"));
        // isVisibleTo checks visibility relative to the dialog, which this script never shows.
        EXPECT_FALSE(d.gbTemp->isVisibleTo(&d));
        EXPECT_FALSE(d.gbTemp->isEnabled());
        d.edtGroupName->setText(QStringLiteral("  "));
        d.btnOk->click();
        EXPECT_EQ(LastText(), QStringLiteral("请输入组名称！"));
        EXPECT_EQ(d.result(), 0); // still open
        d.edtGroupName->setText(QStringLiteral("工商银行"));
        d.btnOk->click();
        return d.result();
    });
    // This Ok answers the "请输入组名称！" message raised inside the exec script above. It is queued
    // before the click so the queue order matches the order of the calls.
    dialogs.ExpectMessage(QMessageBox::Ok);
    manager->btnNewGroup->click();
    QTreeWidgetItem* added = Item("工商银行");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->parent(), Item("银行票据"));
    EXPECT_TRUE(Item("银行票据")->isExpanded());
    EXPECT_TRUE(manager->TreeChanged());
    // The new group follows the group's existing template, and the file on disk already holds it.
    EXPECT_EQ(Outline(),
              (std::vector<std::string>{"0 模板列表", "1 银行票据", "2 转账支票", "2 工商银行", "1 快递单"}));

    // Renamed, then deleted after the question.
    Select("工商银行");
    // Editing a group reuses the same dialog with the edit title and the current name filled in.
    dialogs.ExpectExec([](QDialog& dlg) {
        auto& d = static_cast<TfrmNewGroupOrTemp&>(dlg);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("修改模板组"));
        EXPECT_EQ(d.edtGroupName->text(), QStringLiteral("工商银行"));
        d.edtGroupName->setText(QStringLiteral("建设银行"));
        d.btnOk->click();
        return d.result();
    });
    manager->btnEditGroup->click();
    EXPECT_NE(Item("建设银行"), nullptr);
    // No to the question keeps the group; Yes below deletes it.
    dialogs.ExpectMessage(QMessageBox::No);
    manager->btnDelGroup->click();
    EXPECT_EQ(LastText(), QStringLiteral("确实要删除所选分组吗？"));
    EXPECT_NE(Item("建设银行"), nullptr);
    dialogs.ExpectMessage(QMessageBox::Yes);
    manager->btnDelGroup->click();
    EXPECT_EQ(Item("建设银行"), nullptr);
    // Four lines again, the outline from before the group was added.
    EXPECT_EQ(Outline().size(), 4u);
}

TEST_F(LibraryWindows, NewTemplateIsDesignedThenCreated) {
    Open();
    Select("模板列表");
    dialogs.ExpectExec([&](QDialog& dlg) {
        auto& d = static_cast<TfrmNewGroupOrTemp&>(dlg);
        // The dialog is shown so focus and exposure can be checked; exec scripts otherwise run
        // against a dialog that is not shown.
        d.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
        EXPECT_EQ(d.windowTitle(), QStringLiteral("新建模板"));
        EXPECT_FALSE(d.gbGroup->isVisible());
        // The preview in this dialog cannot be edited and is zoomed to 0.4.
        EXPECT_FALSE(d.kxWndPreview->CanEdit);
        EXPECT_DOUBLE_EQ(d.kxWndPreview->Zoom(), 0.4);
        d.edtTempName->setText(QStringLiteral("进账单"));
        d.btnOk->click();
        // Ok with a name but no print items is refused, and focus moves to the design button.
        EXPECT_EQ(LastText(), QStringLiteral("模板里边未发现任何打印部件，请先设计模板！"));
        EXPECT_TRUE(d.btnDesign->hasFocus());
        // Opens the designer, which uses the second ExpectExec queued below; afterwards the
        // preview holds the one item the designer added.
        d.btnDesign->click();
        EXPECT_EQ(d.kxWndPreview->ItemCount(), 1);
        kxtest::SaveShot(d, "new-template");
        d.btnOk->click();
        return d.result();
    });
    // Answers the empty-design message, which is raised between the two execs, so it is queued
    // between them.
    dialogs.ExpectMessage(QMessageBox::Ok);
    dialogs.ExpectExec([](QDialog& dlg) {
        auto& designer = static_cast<TfrmTempDesign&>(dlg);
        auto item = CreateItem(ikEdit);
        item->SetBounds(QPoint(20, 20), 120, 24);
        // The new item's Owner is set to the canvas before TBXItem2 confirms the design.
        designer.kxWnd1->AddItem(std::move(item)).Owner = designer.kxWnd1;
        designer.TBXItem2->trigger();
        return designer.result();
    });
    manager->btnNewTemp->click();
    QTreeWidgetItem* added = Item("进账单");
    ASSERT_NE(added, nullptr);
    const TKxNode* node = manager->NodeOf(added);
    EXPECT_TRUE(node->IsTemplate());
    TKxTemplate tpl;
    // The template file written under the new id reads back with exactly the one designed item,
    // and its column list is written too.
    EXPECT_TRUE(ReadTemplateStream(FileBytes(Tpl(node->FileId)), tpl).ok);
    EXPECT_EQ(tpl.ItemList.size(), 1u);
    EXPECT_TRUE(Columns(node->FileId).startsWith(QStringLiteral("__fld0__")));
}

TEST_F(LibraryWindows, EditingATemplateRewritesItAndNamesItsId) {
    Open();
    Select("转账支票");
    dialogs.ExpectExec([](QDialog& dlg) {
        auto& d = static_cast<TfrmNewGroupOrTemp&>(dlg);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("修改模板"));
        // The edit dialog is given the node's file id, kCheque.
        EXPECT_EQ(d.FileId, kCheque);
        EXPECT_EQ(d.edtTempName->text(), QStringLiteral("转账支票"));
        EXPECT_EQ(d.kxWndPreview->ItemCount(), 1);
        d.edtTempName->setText(QStringLiteral("现金支票"));
        d.btnOk->click();
        return d.result();
    });
    manager->btnEditTemp->click();
    EXPECT_NE(Item("现金支票"), nullptr);
    // The rename records the edited id once.
    EXPECT_EQ(manager->EditedIds(), QList<QByteArray>{kCheque});
    EXPECT_TRUE(manager->TreeChanged());
}

// A name or design not yet written is never lost to Esc or the close box; 取消 and a dialog
// holding nothing new close at once.
TEST_F(LibraryWindows, TemplateDialogsAskBeforeANameOrDesignIsLost) {
    Open();
    // Presses Esc and returns whether the dialog is still visible, so true means Esc was ignored.
    const auto close = [](QDialog& d) {
        QTest::keyClick(&d, Qt::Key_Escape);
        return d.isVisible();
    };
    // Each run adds one edit item and confirms, so a template read with one item shows two after
    // it.
    const auto designed = [](QDialog& dlg) {
        auto& designer = static_cast<TfrmTempDesign&>(dlg);
        auto item = CreateItem(ikEdit);
        item->SetBounds(QPoint(60, 60), 120, 24);
        designer.kxWnd1->AddItem(std::move(item)).Owner = designer.kxWnd1;
        designer.TBXItem2->trigger();
        return designer.result();
    };
    Select("模板列表");
    // Nothing typed: Esc closes. A name typed: Esc stays; the close box asks, 取消 stays, 否 closes.
    dialogs.ExpectExec([&](QDialog& dlg) {
        dlg.show();
        EXPECT_FALSE(close(dlg));
        return dlg.result();
    });
    manager->btnNewTemp->click();
    dialogs.ExpectExec([&](QDialog& dlg) {
        auto& d = static_cast<TfrmNewGroupOrTemp&>(dlg);
        d.show();
        d.edtTempName->setText(QStringLiteral("进账单"));
        // Once a name is typed, Esc is ignored.
        EXPECT_TRUE(close(d)) << "Esc does nothing";
        // The close box asks whether to save. Cancel keeps the dialog open, No closes it without
        // saving, so no 进账单 node is made.
        dialogs.ExpectMessage(QMessageBox::Cancel);
        d.close();
        EXPECT_EQ(LastText(), QStringLiteral("是否保存所做的修改？"));
        EXPECT_TRUE(d.isVisible());
        dialogs.ExpectMessage(QMessageBox::No);
        d.close();
        EXPECT_FALSE(d.isVisible());
        return d.result();
    });
    manager->btnNewTemp->click();
    EXPECT_EQ(Item("进账单"), nullptr);

    // 设计模板 → 确认 back in 新建模板, then the close box: 是 is 确定, the template is made.
    dialogs.ExpectExec([&](QDialog& dlg) {
        auto& d = static_cast<TfrmNewGroupOrTemp&>(dlg);
        d.show();
        // The nested designer answer is queued inside the outer script, right before the click
        // that raises it, so it is used by that call and not by an earlier one.
        dialogs.ExpectExec(designed);
        d.btnDesign->click();
        // After a design, Esc is ignored as well.
        EXPECT_TRUE(close(d));
        d.edtTempName->setText(QStringLiteral("进账单"));
        // Yes to the save question acts like 确定, so the template is created.
        dialogs.ExpectMessage(QMessageBox::Yes);
        d.close();
        return d.result();
    });
    manager->btnNewTemp->click();
    ASSERT_NE(Item("进账单"), nullptr);

    // 修改模板 → 设计模板 → 确认: Esc and the close box keep the design; 是 saves it. 取消 discards.
    Select("转账支票");
    dialogs.ExpectExec([&](QDialog& dlg) {
        auto& d = static_cast<TfrmNewGroupOrTemp&>(dlg);
        d.show();
        // A dialog just loaded from the file reports no unsaved changes.
        EXPECT_FALSE(d.HasUnsavedChanges()) << "as read from the file";
        dialogs.ExpectExec(designed);
        d.btnDesign->click();
        // Two items: the one read from the file plus the one the designer added.
        EXPECT_EQ(d.kxWndPreview->ItemCount(), 2);
        EXPECT_TRUE(close(d));
        dialogs.ExpectMessage(QMessageBox::Cancel);
        d.close();
        EXPECT_TRUE(d.isVisible());
        // 取消 closes without a question (nothing is queued for one), and the file below still holds
        // one item.
        d.btnCancel->click();
        return d.result();
    });
    manager->btnEditTemp->click();
    TKxTemplate tpl;
    ASSERT_TRUE(ReadTemplateStream(FileBytes(Tpl(kCheque)), tpl).ok);
    EXPECT_EQ(tpl.ItemList.size(), 1u);
    dialogs.ExpectExec([&](QDialog& dlg) {
        auto& d = static_cast<TfrmNewGroupOrTemp&>(dlg);
        d.show();
        dialogs.ExpectExec(designed);
        d.btnDesign->click();
        // Yes to the save question writes the design, so the file then holds two items.
        dialogs.ExpectMessage(QMessageBox::Yes);
        d.close();
        return d.result();
    });
    manager->btnEditTemp->click();
    ASSERT_TRUE(ReadTemplateStream(FileBytes(Tpl(kCheque)), tpl).ok);
    EXPECT_EQ(tpl.ItemList.size(), 2u);
}

TEST_F(LibraryWindows, ImportNeedsANameAndAFileAndSaysItIsDone) {
    // A copy of the fixture under the root, the file the open chooser will return.
    const QString file = root_.filePath(QStringLiteral("print-slip.tpl"));
    const QByteArray slip = FileBytes(QStringLiteral(KX_FIXTURE_DIR "/print-slip.tpl"));
    WriteBytes(file, slip);
    TKxTemplate slipTpl;
    ASSERT_TRUE(ReadTemplateStream(slip, slipTpl).ok);
    Open();
    Select("银行票据");
    // Ok with no name gives "请输入模板名称！". With a name but no file, a notice appears and then the
    // open chooser, which returns file and fills the preview. The last Ok imports.
    dialogs.ExpectExec([&](QDialog& dlg) {
        auto& d = static_cast<TfrmImportTemp&>(dlg);
        d.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&d));
        EXPECT_EQ(d.windowTitle(), QStringLiteral("导入模板"));
        EXPECT_TRUE(d.edtTempName->hasFocus());
        d.btnOk->click();
        EXPECT_EQ(LastText(), QStringLiteral("请输入模板名称！"));
        d.edtTempName->setText(QStringLiteral("转账支票二"));
        d.btnOk->click(); // no file: the notice, then the chooser again
        EXPECT_EQ(d.FileName(), file);
        EXPECT_TRUE(d.edtTempName->hasFocus());
        // The preview shows as many items as the fixture holds when read directly.
        EXPECT_EQ(d.ywPreviewTemp->ItemCount(), static_cast<int>(slipTpl.ItemList.size()));
        kxtest::SaveShot(d, "import");
        d.btnOk->click();
        return d.result();
    });
    // Queue order follows the calls: the name message, the no-file notice, the chooser, then
    // "导入成功！".
    dialogs.ExpectMessage(QMessageBox::Ok);
    dialogs.ExpectMessage(QMessageBox::Ok);
    dialogs.ExpectOpenFile(file);
    dialogs.ExpectMessage(QMessageBox::Ok);
    manager->btnImportTemp->click();
    EXPECT_EQ(LastText(), QStringLiteral("导入成功！"));
    QTreeWidgetItem* added = Item("转账支票二");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->parent(), Item("银行票据"));
    const TKxNode* node = manager->NodeOf(added);
    // Written anew by the canvas, with its table.
    EXPECT_EQ(FileBytes(Tpl(node->FileId)), slip);
    EXPECT_FALSE(Structure(node->FileId).isEmpty());
}

TEST_F(LibraryWindows, AliasesFromTheTreeAndTheAliasPage) {
    Open();
    Select("转账支票");
    dialogs.ExpectExec([&](QDialog& dlg) {
        auto& d = static_cast<TfrmInputValue&>(dlg);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("请输入别名"));
        EXPECT_EQ(d.edtValue->text(), QStringLiteral("转账支票"));
        // "=" is refused, since the alias file stores each alias as "alias=id".
        d.edtValue->setText(QStringLiteral("a=b"));
        d.btnOk->click();
        EXPECT_EQ(LastText(), QStringLiteral("别名不能为空，也不能包含“=”！"));
        EXPECT_EQ(d.result(), 0);
        d.edtValue->setText(QStringLiteral("日常"));
        d.btnOk->click();
        return d.result();
    });
    dialogs.ExpectMessage(QMessageBox::Ok);
    manager->btnSetMyTemp->click();
    EXPECT_EQ(Item("转账支票")->text(0), QStringLiteral("转账支票 别名为: 日常"));
    EXPECT_EQ(Item("转账支票")->foreground(0).color(), QColor(Qt::red));
    EXPECT_EQ(manager->lboxMyTemp->count(), 2);
    // One CRLF-terminated "alias=id" line per alias, the new alias after 常用.
    EXPECT_EQ(FileBytes(MyTempFile()), Cp("常用=") + kParcel + "\r\n" + Cp("日常=") + kCheque + "\r\n");
    EXPECT_TRUE(manager->MyTempChanged());
    kxtest::SaveShot(*manager, "manager-aliases");

    // With 转账支票 still selected this removes its alias, and the file keeps only the parcel's line.
    manager->btnRemoveMyTemp->click();
    EXPECT_EQ(Item("转账支票")->text(0), QStringLiteral("转账支票"));
    EXPECT_EQ(FileBytes(MyTempFile()), Cp("常用=") + kParcel + "\r\n");

    // The alias page: a row of a deleted template cannot be opened and can be removed.
    manager->pcMain->setCurrentWidget(manager->tsMyTemp);
    dialogs.ExpectMessage(QMessageBox::Ok);
    manager->btnOpen->click();
    EXPECT_EQ(LastText(), QStringLiteral("请在我的模板列表中选择模板！"));
    // The window is closed so the alias file can be rewritten and read again by the next Open.
    manager.reset();
    WriteBytes(MyTempFile(),
               Cp("常用=") + kParcel + "\r\n" + Cp("旧的=__DEADDEADDEADDEADDEADDEADDEADDEAD__\r\n"));
    Open();
    manager->pcMain->setCurrentWidget(manager->tsMyTemp);
    // Row 1 is the alias that points to no template.
    manager->lboxMyTemp->setCurrentRow(1);
    dialogs.ExpectMessage(QMessageBox::Ok);
    manager->btnOpen->click();
    EXPECT_EQ(LastText(), QStringLiteral("打开失败。可能是您指定的模板已经被删除！"));
    // A failed open leaves the manager showing.
    EXPECT_TRUE(manager->isVisible());
    // Removes the selected dead row from both the list and the file.
    manager->btnRemoveMyTemp2->click();
    EXPECT_EQ(FileBytes(MyTempFile()), Cp("常用=") + kParcel + "\r\n");
    ASSERT_EQ(manager->lboxMyTemp->count(), 1);
    // A row of a template in the tree opens it.
    manager->lboxMyTemp->setCurrentRow(0);
    manager->btnOpen->click();
    // Result 1 is an accepted open, and SelectedNode is the aliased template.
    EXPECT_EQ(manager->result(), 1);
    EXPECT_EQ(manager->SelectedNode()->FileId, kParcel);
}

TEST_F(LibraryWindows, OpenByButtonEnterAndDoubleClick) {
    Open();
    Select("银行票据");
    dialogs.ExpectMessage(QMessageBox::Ok);
    manager->btnOpen->click();
    EXPECT_EQ(LastText(), QStringLiteral("请在系统模板列表中选择模板！"));
    // Enter on a group is no open: the default button "关闭" takes it.
    QTest::keyClick(manager->tvSysTemp, Qt::Key_Return);
    EXPECT_EQ(manager->SelectedNode(), nullptr);
    EXPECT_EQ(manager->result(), 2);

    // Each Open replaces the closed manager with a fresh one.
    Open();
    Select("转账支票");
    QTest::keyClick(manager->tvSysTemp, Qt::Key_Return);
    EXPECT_EQ(manager->result(), 1);
    EXPECT_EQ(manager->SelectedNode()->FileId, kCheque);

    Open();
    QTreeWidgetItem* parcel = Item("快递单");
    const QRect r = manager->tvSysTemp->visualItemRect(parcel);
    // The single click selects the item before the double click opens it.
    QTest::mouseClick(manager->tvSysTemp->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(manager->tvSysTemp->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(manager->result(), 1);
    EXPECT_EQ(manager->SelectedNode()->FileId, kParcel);
}

TEST_F(LibraryWindows, DeleteAndExportATemplate) {
    Open();
    Select("转账支票");
    const QString target = root_.filePath(QStringLiteral("out.tpl"));
    // The save chooser returns target, then the success message is answered.
    dialogs.ExpectSaveFile(target);
    dialogs.ExpectMessage(QMessageBox::Ok);
    manager->btnExportTemp->click();
    // front() is the save-file call, the first call of this test.
    EXPECT_EQ(dialogs.Calls().front().caption, QStringLiteral("确定导出模板存放位置及名称"));
    EXPECT_EQ(LastText(), QStringLiteral("导出成功！"));
    EXPECT_EQ(FileBytes(target), FileBytes(Tpl(kCheque)));
    // Choosing the template's own file is refused with a message.
    dialogs.ExpectSaveFile(Tpl(kCheque));
    dialogs.ExpectMessage(QMessageBox::Ok);
    manager->btnExportTemp->click();
    EXPECT_EQ(LastText(), QStringLiteral("不能导出到模板自身的文件！"));
    // A directory at the chosen path makes the write fail. The failure arrives as a memo dialog
    // (exec answered 1) whose text starts with "导出失败！".
    QDir().mkpath(root_.filePath(QStringLiteral("dir.tpl")));
    dialogs.ExpectSaveFile(root_.filePath(QStringLiteral("dir.tpl")));
    dialogs.ExpectExec(1);
    manager->btnExportTemp->click();
    EXPECT_TRUE(dialogs.Calls().back().memoText.startsWith(QStringLiteral("导出失败！\n")));

    Select("快递单");
    dialogs.ExpectMessage(QMessageBox::Yes);
    manager->btnDelTemp->click();
    EXPECT_EQ(LastText(), QStringLiteral("确实要删除所选模板吗？"));
    EXPECT_EQ(Item("快递单"), nullptr);
    // After deletion the current item moves to the deleted node's parent.
    EXPECT_EQ(manager->tvSysTemp->currentItem(), Item("模板列表")) << "the parent, not a neighbour";
    EXPECT_EQ(manager->lboxMyTemp->count(), 0);
    // Deleting an aliased template also drops its alias, leaving the alias file empty.
    EXPECT_EQ(FileBytes(MyTempFile()), QByteArray());
    EXPECT_FALSE(QFileInfo::exists(Tpl(kParcel)));
}

TEST_F(LibraryWindows, DragAndDropAndTheContextMenu) {
    Open();
    TManagerTree& tree = *manager->tvSysTemp;
    QTreeWidgetItem* root = Item("模板列表");
    QTreeWidgetItem* group = Item("银行票据");
    QTreeWidgetItem* cheque = Item("转账支票");
    QTreeWidgetItem* parcel = Item("快递单");
    // Drops come from this tree only; a drop onto a template or into itself is refused.
    QMimeData mime;
    // Mime data with only this tree's own format and an empty payload.
    mime.setData(QString::fromLatin1(TManagerTree::DragFormat()), {});
    // A null source means the drag came from outside this tree, so it is refused even with the
    // right format.
    EXPECT_FALSE(tree.AcceptsDrag(nullptr, &mime, group));
    // The arguments are the dragged node, then the target: a group onto a template or onto itself
    // is refused, and a template onto a group is allowed.
    EXPECT_FALSE(tree.CanDropOn(group, cheque));
    EXPECT_FALSE(tree.CanDropOn(group, group));
    EXPECT_TRUE(tree.CanDropOn(parcel, group));

    // DropNode asks first; No leaves the template under the root.
    dialogs.ExpectMessage(QMessageBox::No);
    manager->DropNode(parcel, group);
    EXPECT_EQ(LastText(), QStringLiteral("确实将模板<快递单>及其包含的模板移动到分组<银行票据>吗？"));
    EXPECT_EQ(Item("快递单")->parent(), root);
    dialogs.ExpectMessage(QMessageBox::Yes);
    manager->DropNode(parcel, group);
    EXPECT_EQ(Item("快递单")->parent(), group);
    // The moved template keeps its alias text.
    EXPECT_EQ(Item("快递单")->text(0), QStringLiteral("快递单 别名为: 常用"));
    EXPECT_TRUE(group->isExpanded());
    // The move is saved: 快递单 is now at depth 2, after 转账支票.
    EXPECT_EQ(Outline(), (std::vector<std::string>{"0 模板列表", "1 银行票据", "2 转账支票", "2 快递单"}));

    // The menu of a template with an alias, opened from the keyboard on the current node.
    tree.setCurrentItem(Item("快递单"));
    // A keyboard event with null positions opens the menu for the current item.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(), QPoint());
    QApplication::sendEvent(&tree, &key);
    ASSERT_TRUE(manager->pmTree->isVisible());
    // Collects the names of the enabled actions in menu order.
    std::vector<std::string> enabled;
    for (QAction* a : manager->pmTree->actions())
        if (a->isEnabled())
            enabled.push_back(a->objectName().toStdString());
    EXPECT_EQ(enabled,
              (std::vector<std::string>{"miEditTemp", "miDelTemp", "miExportTemp", "miRemoveMyTemp"}));
    manager->pmTree->close();
    // The root still gets a menu, but with EditGroup disabled. A null item gets no menu, and
    // nullptr is returned.
    EXPECT_NE(manager->ShowContextMenu(root, QPoint()), nullptr);
    EXPECT_FALSE(manager->pmActions[static_cast<std::size_t>(TLibCommand::EditGroup)]->isEnabled());
    manager->pmTree->close();
    EXPECT_EQ(manager->ShowContextMenu(nullptr, QPoint()), nullptr);

    // An entry runs its command on the node.
    tree.setCurrentItem(Item("快递单"));
    ASSERT_NE(manager->ShowContextMenu(Item("快递单"), QPoint()), nullptr);
    manager->pmTree->close();
    // Triggering the action after the menu is closed still runs RemoveAlias on the node the menu
    // was opened for.
    manager->pmActions[static_cast<std::size_t>(TLibCommand::RemoveAlias)]->trigger();
    EXPECT_EQ(Item("快递单")->text(0), QStringLiteral("快递单"));
}

} // namespace
