// Two programs on one root, as two clerks on a shared folder: each side is its own library,
// window or process reading the files itself. Both programs' commands land; a save over what the
// other program wrote since is asked about and the answer followed; nothing is removed unasked.
#include "LibraryRig.h"
#include "ScriptedDialogService.h"

#include "untKXItem.h"
#include "untKxWnd.h"
#include "untKxWnd_RT.h"
#include "untMain.h"
#include "untManageMyTemp.h"
#include "untNewGroupOrTemp.h"
#include "untPrint.h"
#include "untTempDesign.h"

#include "../PdfProbe.h"
#include "kx/Clock.h"
#include "kx/KxDialogService.h"
#include "kx/KxPrinterSystem.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {

using kxtest::ScriptedDialogService;
using namespace libtest;

// kSlip and kNote are drawn in SetUp for 转账支票 and 便笺; kSecond is what Program() hands out by
// default, so either side's first new template has a known id.
const QByteArray kSlip = "__E0000000000000000000000000000001__";
const QByteArray kNote = "__E0000000000000000000000000000002__";
const QByteArray kSecond = "__E0000000000000000000000000000003__";

// Each test starts from one library built in SetUp and then opens separate libraries, windows and
// processes over the same files.
class TwoPrograms : public LibraryRoot {
protected:
    // 模板列表 / 银行票据 / 转账支票 (A, B, alias 常用), and 便笺 (C) on the root.
    void SetUp() override {
        // The base's SetUp runs first so the data folder exists before the library and the spool
        // folder are set up.
        LibraryRoot::SetUp();
        printers.System().SetSpoolDir(spool_.path());
        // This library is only used to write the shared files and is gone when SetUp ends; each
        // test reads those files afresh.
        TTemplateLibrary lib;
        lib.SetIdSource(IdsInTurn({kSlip, kNote}));
        TKxNode& group = lib.NewGroup(lib.Root(), Cp("银行票据"));
        TKxNode& slip =
            lib.CreateTemplate(group, Cp("转账支票"), false, Stream({{ikEdit, "A"}, {ikEdit, "B"}}));
        lib.CreateTemplate(lib.Root(), Cp("便笺"), false, Stream({{ikEdit, "C"}}));
        lib.SetAlias(slip, Cp("常用"));
    }
    void TearDown() override {
        // The main window is destroyed before VerifyAllUsed checks that every scripted dialog
        // answer was used.
        form.reset();
        dialogs.VerifyAllUsed();
        LibraryRoot::TearDown();
    }

    // A program's library, read from the files now.
    static std::unique_ptr<TTemplateLibrary> Program(std::vector<QByteArray> ids = {kSecond}) {
        // Each call gives a separate library read from the files as they are at that moment, with
        // its own id source.
        auto lib = std::make_unique<TTemplateLibrary>();
        lib->SetIdSource(IdsInTurn(std::move(ids)));
        return lib;
    }
    // Finds the first node whose Name matches the CP936 form of name and throws if there is none,
    // so a missing node stops the test at once. TreeNodes yields const pointers, hence the
    // const_cast.
    static TKxNode& Node(TTemplateLibrary& lib, const char* name) {
        for (const TKxNode* n : TreeNodes(lib.Root()))
            if (n->Name == Cp(name))
                return const_cast<TKxNode&>(*n);
        throw std::runtime_error(std::string("no node ") + name);
    }
    // The tree as the file holds it, and as a library holds it in memory: "depth name" lines.
    static std::vector<std::string> Outline(const TKxNode& root) {
        std::vector<std::string> lines;
        for (const TKxNode* n : TreeNodes(root))
            lines.push_back(std::to_string(n->Depth()) + ' ' + kx::FromCp936(n->Name).toStdString());
        return lines;
    }
    // ReadTemplateTree with no argument reads the shared tree file.
    static std::vector<std::string> OnDisk() { return Outline(*ReadTemplateTree().Root); }
    // Returns "<not refused>" when the command goes through, so the mismatch shows in the test
    // output.
    static QString Refusal(const std::function<void()>& command) {
        try {
            command();
        } catch (const TLibraryRefusal& r) {
            return r.Message();
        }
        return QStringLiteral("<not refused>");
    }
    // The template file with item name taken out, as another program's designer saves it.
    QByteArray Without(const QByteArray& id, const char* name) const {
        // Only edit items with that name are dropped; the new bytes are returned and not written,
        // so the caller decides where they go.
        TKxTemplate tpl;
        EXPECT_TRUE(ReadTemplateStream(FileBytes(Tpl(id)), tpl).ok);
        std::erase_if(tpl.ItemList, [&](const auto& item) {
            const auto* edit = dynamic_cast<const TKxEdit*>(item.get());
            return edit && edit->Name == Cp(name);
        });
        return WriteTemplateStream(tpl);
    }
    // The text of the most recent dialog shown through the scripted service.
    QString LastText() const { return dialogs.Calls().back().text; }

    // The window is shown and exposed before the template is opened, and the open must report
    // Opened.
    TfrmMain& OpenMainOn(const QByteArray& id) {
        form = std::make_unique<TfrmMain>(printers);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        EXPECT_EQ(form->OpenTemplateById(id), TOpenResult::Opened);
        return *form;
    }
    void Type(const char* item, const char* value) {
        // Sets the value on the bill in the main window, as a clerk typing into the item.
        form->kxWnd_RT->Doc().FindItemByName(Cp(item))->SetValueText(Cp(value));
    }
    QByteArray ValueOf(const char* item) const {
        const TKxItem* found = form->kxWnd_RT->Doc().FindItemByName(Cp(item));
        return found ? ValueText(*found) : QByteArray("<none>");
    }
    QString Records(const QByteArray& id) const {
        // The number of rows in the template's table.
        return Sql(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(QString::fromLatin1(id)));
    }
    QString PdfFile() const { return out_.filePath(QStringLiteral("bill.pdf")); }
    // A PDF printer named pdf0 that writes to bill.pdf in the output folder, so a print can be
    // detected by that file existing.
    kx::PdfPrinter PdfPrinter() const {
        kx::PdfPrinter p;
        p.name = QStringLiteral("pdf0");
        p.outputPath = PdfFile();
        return p;
    }

    QTemporaryDir spool_;
    QTemporaryDir out_;
    // A fixed clock, so every run stamps the same time.
    kx::FixedClock clock_{kx::EncodeDateTime(2026, 3, 4, 9, 30)};
    ScriptedDialogService dialogs;
    // Declared after dialogs so the scripted service exists before this scope installs it and is
    // removed before it is destroyed.
    kx::ScopedDialogService scope{dialogs};
    TKxPrinter printers{std::make_unique<kx::PdfPrinterSystem>(std::vector<kx::PdfPrinter>{PdfPrinter()})};
    std::unique_ptr<TfrmMain> form;
};

// ---- The library lists: both programs' commands land ----------------------------------------

TEST_F(TwoPrograms, BothProgramsCommandsLand) {
    // P2 opens first with its own id, so its new template does not clash with P1's kSecond.
    auto p2 = Program({"__E00000000000000000000000000000F2__"}); // 管理模板 open in P2 first
    auto p1 = Program();
    TKxNode& p2Group = Node(*p2, "银行票据");
    p1->CreateTemplate(p1->Root(), Cp("第二票据"), false, Stream({{ikEdit, "X"}}));
    p1->NewGroup(p1->Root(), Cp("甲组"));
    // P2's save takes in what P1 wrote since P2 was opened: the file holds both sides' groups, and
    // P2's memory now matches the file.
    p2->NewGroup(p2->Root(), Cp("乙组"));
    const std::vector<std::string> both = {"0 模板列表", "1 银行票据", "2 转账支票", "1 便笺",
                                           "1 第二票据", "1 甲组",     "1 乙组"};
    EXPECT_EQ(OnDisk(), both);
    EXPECT_EQ(Outline(p2->Root()), both) << "P2 shows the library as it now is";
    EXPECT_EQ(Node(*p2, "银行票据").Children().size(), 1u);
    // Reloading keeps the node objects that still exist, so references a window holds stay valid.
    EXPECT_EQ(&Node(*p2, "银行票据"), &p2Group) << "nodes still there keep their objects";
    EXPECT_TRUE(QFileInfo::exists(Tpl(kSecond)));

    // Each side's template into a group the other made; each side's alias.
    p2->CreateTemplate(Node(*p2, "甲组"), Cp("乙的票据"), false, Stream({{ikEdit, "Y"}}));
    // Alias rows from both sides are appended after the existing row in the order saved.
    p1->SetAlias(*FindTemplateNode(p1->Root(), kNote), Cp("便笺"));
    p2->SetAlias(*FindTemplateNode(p2->Root(), kSecond), Cp("第二"));
    EXPECT_EQ(FileBytes(MyTempFile()),
              Cp("常用=") + kSlip + "\r\n" + Cp("便笺=") + kNote + "\r\n" + Cp("第二=") + kSecond + "\r\n");
    // Child 3 of the root is 甲组, made by P1, which now holds P2's template.
    EXPECT_EQ(ReadTemplateTree().Root->Children().at(3)->Children().size(), 1u);
    EXPECT_EQ(p2->Aliases().size(), 3u);
}

TEST_F(TwoPrograms, ACommandOnWhatTheOtherRemovedIsRefusedNamingIt) {
    // Each command comes from a manager P2 opened before P1 removed its subject.
    const QString slipGone = QStringLiteral("模板“转账支票”已被其他程序删除！");
    const QString groupGone = QStringLiteral("分组“银行票据”已被其他程序删除或修改！");
    const QByteArray design = Stream({{ikEdit, "A"}, {ikEdit, "Z"}});
    using Lib = TTemplateLibrary;
    const struct {
        const char* what;
        std::function<void(Lib&)> command;
        QString refusal;
    } cases[] = {
        {"edit", [&](Lib& l) { l.EditTemplate(Node(l, "转账支票"), Cp("转账支票"), false, design); },
         slipGone},
        {"delete", [&](Lib& l) { l.DeleteTemplate(Node(l, "转账支票")); }, slipGone},
        {"set alias", [&](Lib& l) { l.SetAlias(Node(l, "转账支票"), Cp("又一个")); }, slipGone},
        {"remove alias", [&](Lib& l) { l.RemoveAlias(Node(l, "转账支票")); },
         QStringLiteral("别名“常用”已被其他程序移除！")},
        {"remove alias row", [&](Lib& l) { l.RemoveAliasRow(0); },
         QStringLiteral("别名“常用”已被其他程序移除！")},
        {"rename group", [&](Lib& l) { l.RenameGroup(Node(l, "银行票据"), Cp("改名")); }, groupGone},
        {"delete group", [&](Lib& l) { l.DeleteGroup(Node(l, "银行票据")); }, groupGone},
        {"group into it", [&](Lib& l) { l.NewGroup(Node(l, "银行票据"), Cp("子组")); }, groupGone},
        {"template into it", [&](Lib& l) { l.CreateTemplate(Node(l, "银行票据"), Cp("新"), false, design); },
         groupGone},
        {"move into it", [&](Lib& l) { l.MoveNode(Node(l, "便笺"), Node(l, "银行票据")); }, groupGone},
    };
    // One library per case, all opened before P1's deletes, so each refused command starts from
    // the view in which its subject still existed.
    std::vector<std::unique_ptr<Lib>> p2;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        p2.push_back(Program());
    auto p1 = Program();
    p1->DeleteTemplate(Node(*p1, "转账支票")); // its alias goes with it
    p1->DeleteGroup(Node(*p1, "银行票据"));
    const QByteArray tree = FileBytes(TemplatesFile());
    const QByteArray aliases = FileBytes(MyTempFile());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(Refusal([&] { cases[i].command(*p2[i]); }), cases[i].refusal);
        EXPECT_EQ(FileBytes(TemplatesFile()), tree);
        EXPECT_EQ(FileBytes(MyTempFile()), aliases);
        // After the refusal each P2 library has reloaded the files: the group and its template are
        // gone, and so are all the aliases.
        EXPECT_EQ(Outline(p2[i]->Root()), (std::vector<std::string>{"0 模板列表", "1 便笺"}))
            << "the library as it now is";
        EXPECT_TRUE(p2[i]->Aliases().empty());
    }
    // The refused edit and the refused new template wrote no .tpl file and created no table.
    EXPECT_FALSE(QFileInfo::exists(Tpl(kSlip))) << "the refused edit wrote no file";
    EXPECT_FALSE(PrintRecordTableExists(QString::fromLatin1(kSlip))) << "nor a table";
    EXPECT_FALSE(QFileInfo::exists(Tpl(kSecond))) << "the refused new template left nothing";
    EXPECT_FALSE(PrintRecordTableExists(QString::fromLatin1(kSecond)));
}

TEST_F(TwoPrograms, NothingTheOtherAddedIsRemovedUnasked) {
    auto p2 = Program();
    p2->NewGroup(p2->Root(), Cp("空组"));
    // P1 puts a template into the group P2 sees empty, and an alias into the file.
    auto p1 = Program({"__E00000000000000000000000000000F1__"});
    // P1 fills the group P2 still sees as empty, and adds an alias.
    p1->CreateTemplate(Node(*p1, "空组"), Cp("P1的票据"), false, Stream({{ikEdit, "Q"}}));
    p1->SetAlias(*FindTemplateNode(p1->Root(), kNote), Cp("便笺"));
    // P2's delete is judged on the file as it is now, so the group, no longer empty, is refused
    // and P1's template stays.
    EXPECT_EQ(Refusal([&] { p2->DeleteGroup(Node(*p2, "空组")); }),
              QStringLiteral("无法删除当前分组，请先删除该分组包含的内容！"));
    EXPECT_NE(FindTemplateNode(*ReadTemplateTree().Root, "__E00000000000000000000000000000F1__"), nullptr);
    p2->SetAlias(Node(*p2, "转账支票"), Cp("又常用"));
    // Row 0 is still 常用, so P2 removes only that row, while P1's alias and P2's new one remain.
    p2->RemoveAliasRow(0);
    EXPECT_EQ(FileBytes(MyTempFile()), Cp("便笺=") + kNote + "\r\n" + Cp("又常用=") + kSlip + "\r\n");
}

// Two processes adding groups at once through the library's lock: every group lands.
TEST_F(TwoPrograms, TwoProcessesAddingAtOnceKeepEveryGroup) {
    constexpr int kGroups = 40;
    QProcess adders[2];
    const char* prefixes[2] = {"A", "B"};
    // Each process runs the KXLIBRARY helper with "addgroups", the two shared files, a prefix and
    // a count, so the two add groups at the same time.
    for (int w = 0; w < 2; ++w)
        adders[w].start(QStringLiteral(KXLIBRARY),
                        {QStringLiteral("addgroups"), TemplatesFile(), MyTempFile(),
                         QString::fromLatin1(prefixes[w]), QString::number(kGroups)});
    for (QProcess& adder : adders) {
        // Each process is given up to 300000 ms; a nonzero exit code reports its error output.
        ASSERT_TRUE(adder.waitForFinished(300000));
        EXPECT_EQ(adder.exitCode(), 0) << adder.readAllStandardError().toStdString();
    }
    const std::vector<std::string> lines = OnDisk();
    for (const char* prefix : prefixes)
        for (int i = 1; i <= kGroups; ++i)
            EXPECT_NE(std::find(lines.begin(), lines.end(), "1 " + std::string(prefix) + std::to_string(i)),
                      lines.end())
                << prefix << i;
    // Four lines come from SetUp (root, group, two templates) plus 40 groups from each process:
    // nothing was lost or doubled.
    EXPECT_EQ(lines.size(), 4u + 2 * kGroups);
    // The lock file next to the tree file is gone once both processes are done.
    EXPECT_FALSE(QFileInfo::exists(TemplatesFile() + QStringLiteral(".lock")));
}

// ---- Template saves: asked, and the answer followed ------------------------------------------

// P2's designer (编辑模板) is open when P1 adds Edit5 and prints 5555 with it; P2 draws and confirms.
TEST_F(TwoPrograms, TheDesignerAsksBeforeOverwritingTheOtherProgramsTemplate) {
    TfrmMain& m = OpenMainOn(kSlip);
    const QString question = TemplateChangedQuestion();
    QByteArray p1Design;
    // The callback runs while the designer dialog is open, so P1's edit and print record land
    // during the design.
    dialogs.ExpectExec([&](QDialog& dlg) {
        auto& designer = dynamic_cast<TfrmTempDesign&>(dlg);
        designer.show();
        auto p1 = Program();
        p1Design = Stream({{ikEdit, "A"}, {ikEdit, "B"}, {ikEdit, "Edit5"}});
        p1->EditTemplate(*FindTemplateNode(p1->Root(), kSlip), Cp("转账支票"), false, p1Design);
        AppendPrintRecords(QString::fromLatin1(kSlip), {{prtrec::Value(ikEdit, "Edit5", "5555")}});
        auto rect = CreateItem(ikRect);
        rect->SetBounds(QPoint(40, 40), 100, 50);
        // The rectangle changes this design, so saving it would overwrite P1's template.
        designer.kxWnd1->AddItem(std::move(rect)).Owner = designer.kxWnd1;

        // The answer 否 leaves the designer open and P1's file and record untouched; 否 is also the
        // default button.
        dialogs.ExpectMessage(QMessageBox::No);
        designer.TBXItem2->trigger();
        EXPECT_EQ(LastText(), question);
        EXPECT_EQ(dialogs.Calls().back().defaultButton, QMessageBox::No);
        EXPECT_TRUE(designer.isVisible()) << "否 keeps this design in the window";
        EXPECT_EQ(FileBytes(Tpl(kSlip)), p1Design) << "and the other program's template on disk";
        EXPECT_EQ(Sql(QStringLiteral("SELECT \"Edit5\" FROM \"%1\"").arg(QString::fromLatin1(kSlip))),
                  QStringLiteral("5555"));

        dialogs.ExpectMessage(QMessageBox::Yes);
        designer.TBXItem2->trigger();
        return designer.result();
    });
    m.biEditTemp->trigger();
    // 是: this design over the other, as the user said.
    TKxTemplate saved;
    ASSERT_TRUE(ReadTemplateStream(FileBytes(Tpl(kSlip)), saved).ok);
    EXPECT_EQ(saved.ItemList.size(), 3u); // A, B and the rectangle
    // After 是 the table follows this design, so P1's Edit5 column is gone and the main window
    // shows the three items.
    EXPECT_FALSE(Columns(kSlip).contains(QStringLiteral("Edit5")));
    EXPECT_EQ(m.kxWnd_RT->ItemCount(), 3);

    // A template the other program deleted while the designer was open: said, nothing written.
    dialogs.ExpectExec([&](QDialog& dlg) {
        auto& designer = dynamic_cast<TfrmTempDesign&>(dlg);
        designer.show();
        auto p1 = Program();
        // P1 deletes the template while this designer is open: saving only reports the deletion,
        // the designer stays open, and TBXItem1 ends the dialog with nothing written.
        p1->DeleteTemplate(*FindTemplateNode(p1->Root(), kSlip));
        dialogs.ExpectMessage(QMessageBox::Ok);
        designer.TBXItem2->trigger();
        EXPECT_EQ(LastText(), QStringLiteral("模板“转账支票”已被其他程序删除！"));
        EXPECT_TRUE(designer.isVisible());
        designer.TBXItem1->trigger();
        return designer.result();
    });
    m.biEditTemp->trigger();
    EXPECT_FALSE(QFileInfo::exists(Tpl(kSlip)));
    EXPECT_FALSE(PrintRecordTableExists(QString::fromLatin1(kSlip)));
}

// 管理模板 → 修改模板 in P2 while P1 saves the same template.
TEST_F(TwoPrograms, TheTemplateDialogAsksBeforeOverwritingAndKeepsItsWorkOnNo) {
    TfrmManageMyTemp manager;
    manager.tvSysTemp->setCurrentItem(manager.tvSysTemp->findItems(
        QStringLiteral("转账支票"), Qt::MatchStartsWith | Qt::MatchRecursive)[0]);
    // The bytes P2 read before P1's edit; after 是 the file holds them again.
    const QByteArray p2Read = FileBytes(Tpl(kSlip));
    const QByteArray p1Design = Stream({{ikEdit, "A"}, {ikEdit, "B"}, {ikEdit, "Edit5"}});
    dialogs.ExpectExec([&](QDialog& dlg) {
        auto& edit = dynamic_cast<TfrmNewGroupOrTemp&>(dlg);
        edit.show();
        auto p1 = Program();
        p1->EditTemplate(*FindTemplateNode(p1->Root(), kSlip), Cp("转账支票"), false, p1Design);
        edit.edtTempName->setText(QStringLiteral("转账支票2"));
        dialogs.ExpectMessage(QMessageBox::No);
        edit.btnOk->click();
        EXPECT_EQ(LastText(), TemplateChangedQuestion());
        // On 否 the dialog stays open with result 0, the file keeps P1's design, and the tree keeps
        // the old name.
        EXPECT_EQ(edit.result(), 0);
        EXPECT_TRUE(edit.isVisible());
        EXPECT_EQ(FileBytes(Tpl(kSlip)), p1Design);
        EXPECT_EQ(ReadTemplateTree().Root->Children()[0]->Children()[0]->Name, Cp("转账支票"));
        dialogs.ExpectMessage(QMessageBox::Yes);
        edit.btnOk->click();
        return edit.result();
    });
    manager.btnEditTemp->click();
    // After 是 the dialog's save writes the template it read and the new name, and the manager's
    // tree shows that name.
    EXPECT_EQ(FileBytes(Tpl(kSlip)), p2Read);
    EXPECT_EQ(ReadTemplateTree().Root->Children()[0]->Children()[0]->Name, Cp("转账支票2"));
    EXPECT_NE(
        manager.tvSysTemp->findItems(QStringLiteral("转账支票2"), Qt::MatchStartsWith | Qt::MatchRecursive)
            .size(),
        0);
}

// ---- Printing: never on a template other than the one the bill was filled in on ----------------

TEST_F(TwoPrograms, PrintTellsOfAChangedTemplateBeforeAnythingIsPrintedOrRecorded) {
    TfrmMain& m = OpenMainOn(kSlip);
    Type("A", "甲方");
    Type("B", "乙方");
    // Stands as P1's save of the template without B while the bill still holds both values.
    WriteTemplateAndTable(kSlip, Without(kSlip, "B"), false); // P1 takes B out
    const QString question =
        QStringLiteral("模板已被其他程序修改，票面上的模板已不是模板文件中的模板，本次没有打印。\r\n"
                       "是否重新打开模板？（已输入的内容将保留）");
    dialogs.ExpectMessage(QMessageBox::No);
    m.biPrint->trigger();
    EXPECT_EQ(LastText(), question);
    // On 否 no PDF is written, no record is stored, and B keeps what was typed.
    EXPECT_FALSE(QFileInfo::exists(PdfFile()));
    EXPECT_EQ(Records(kSlip), QStringLiteral("0"));
    EXPECT_EQ(ValueOf("B"), Cp("乙方")) << "the bill as the clerk sees it";

    // 是: the template as it now is, with what was typed on its items.
    dialogs.ExpectMessage(QMessageBox::Yes);
    m.biPrint->trigger();
    // 是 reopens the template: only A is left, and it keeps the typed value.
    EXPECT_EQ(m.kxWnd_RT->ItemCount(), 1);
    EXPECT_EQ(ValueOf("A"), Cp("甲方"));
    dialogs.ExpectExec([](QDialog& dlg) {
        auto& frm = dynamic_cast<TfrmPrint&>(dlg);
        frm.show();
        frm.cboxPrinter->setCurrentIndex(0);
        frm.cboxPaperEntryMode->setCurrentIndex(pemCentre);
        frm.cboxPrintExtent->setCurrentIndex(peA4);
        frm.rbPortrait->setChecked(true);
        QTest::mouseClick(frm.btnPrt, Qt::LeftButton);
        return frm.result();
    });
    m.biPrint->trigger();
    // The print goes through the print dialog and the record stores A's value in the table.
    EXPECT_EQ(Sql(QStringLiteral("SELECT \"A\" FROM \"%1\"").arg(QString::fromLatin1(kSlip))),
              QStringLiteral("甲方"));

    // Removed by the other program: said, nothing printed.
    auto p1 = Program();
    // After the template is deleted by P1, printing only reports it.
    p1->DeleteTemplate(*FindTemplateNode(p1->Root(), kSlip));
    dialogs.ExpectMessage(QMessageBox::Ok);
    m.biPrint->trigger();
    EXPECT_EQ(LastText(), QStringLiteral("模板已被其他程序删除，本次没有打印！"));
}

// The print dialog checks the file it loads too (the template may change between the check and
// the dialog, and batch printing hands it the template the wizard read).
TEST_F(TwoPrograms, ThePrintDialogRefusesATemplateOtherThanTheOneRead) {
    TfrmPrint frm(nullptr, printers);
    frm.TemplateFile = Tpl(kSlip);
    // The stamp is of bytes other than the file's, so the dialog refuses as soon as it is shown
    // and disables its print button.
    frm.TemplateRead = kx::FileStamp::OfBytes(Without(kSlip, "B"));
    dialogs.ExpectMessage(QMessageBox::Ok);
    frm.show();
    EXPECT_EQ(LastText(), QStringLiteral("模板已被其他程序修改，与填写票据时的模板不同，不能打印！\r\n"
                                         "请重新打开模板，核对票面后再打印。"));
    EXPECT_FALSE(frm.btnPrt->isEnabled());
}

// ---- The main window's lists -------------------------------------------------------------------

TEST_F(TwoPrograms, AMyTemplateEntryOfARemovedTemplateLeavesTheOtherProgramsAliases) {
    // The second row names an id no template has.
    WriteBytes(MyTempFile(),
               Cp("常用=") + kSlip + "\r\n" + Cp("旧的=") + "__E0000000000000000000000000000009__\r\n");
    OpenMainOn(kNote);
    ASSERT_EQ(form->MyTempItems.size(), 2u);
    auto p1 = Program();
    // P1 adds an alias to the file after this window read it.
    p1->SetAlias(*FindTemplateNode(p1->Root(), kNote), Cp("新的"));
    dialogs.ExpectMessage(QMessageBox::Ok);
    // Opening the dead entry fails and removes only its row; P1's new alias stays, and the menu is
    // rebuilt from the file.
    form->siMyTemp->actions()[1]->trigger();
    EXPECT_EQ(LastText(), QStringLiteral("打开失败。可能是您指定的模板已经被删除！"));
    EXPECT_EQ(FileBytes(MyTempFile()), Cp("常用=") + kSlip + "\r\n" + Cp("新的=") + kNote + "\r\n");
    QStringList menu;
    for (QAction* a : form->siMyTemp->actions())
        menu << a->text();
    EXPECT_EQ(menu, QStringList({QStringLiteral("常用"), QStringLiteral("新的")}));

    // A tree entry of a template the other program removed: the tree as it is now.
    p1->DeleteTemplate(*FindTemplateNode(p1->Root(), kSlip));
    const auto found =
        form->tvTempTree->findItems(QStringLiteral("转账支票"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1);
    dialogs.ExpectExec(1); // "模板文件丢失！"
    emit form->tvTempTree->itemActivated(found[0], 0);
    EXPECT_TRUE(form->tvTempTree->findItems(QStringLiteral("转账支票"), Qt::MatchExactly | Qt::MatchRecursive)
                    .isEmpty());
    // The menus follow the file when they open (the menu bar's as 模板 opens).
    emit form->mnuTemplate->aboutToShow();
    EXPECT_EQ(form->MyTempItems.size(), 1u);
}

} // namespace
