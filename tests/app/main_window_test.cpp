// The main window, its start-up and its commands, offscreen: scripted dialogs, the recording shell
// launcher, PDF printers, a fixed clock and a temporary root with real library files and database.
#include "DamagedDb.h"
#include "GridRig.h"
#include "HalfwayWriter.h"
#include "LibraryRig.h"
#include "ReadOnlyPath.h"
#include "RecordingShellLauncher.h"
#include "ScopedEnv.h"
#include "ScriptedDialogService.h"
#include "Shots.h"

#include "untAbout.h"
#include "untBathPrt.h"
#include "untConfig.h"
#include "untExpCalc.h"
#include "untKXItem.h"
#include "untKxWnd.h"
#include "untKxWnd_RT.h"
#include "untMain.h"
#include "untManageMyTemp.h"
#include "untPreData.h"
#include "untPrint.h"
#include "untPrtRec.h"
#include "untSelCurrencyLimit.h"
#include "untSelItemFromList.h"
#include "untSelectDate.h"
#include "untTempDesign.h"

#include "../PdfProbe.h"
#include "kx/Clock.h"
#include "kx/KxDialogService.h"
#include "kx/KxPrinterSystem.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSqlDatabase>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidgetAction>

#include <string_view>

namespace {

using kxtest::ScriptedDialogService;
using namespace libtest;

const QByteArray kSlip = "__D0000000000000000000000000000001__";
const QByteArray kForm = "__D0000000000000000000000000000002__";
const QString kTitle = QStringLiteral("墨岚羽笺大师Ver1.1");

// Builds a T at x 10 and the given top with the given size, names it, marks it for the print
// record (SaveToPrtRec = 1), and moves it into tpl.ItemList. It returns a reference to the item
// now owned by the list, so callers can keep setting its fields.
template <class T> T& Place(TKxTemplate& tpl, const char* name, int top, int width = 200, int height = 30) {
    auto item = std::make_unique<T>();
    item->SetBounds(QPoint(10, top), width, height);
    item->Name = Cp(name);
    item->SaveToPrtRec = 1;
    // The reference is taken before the move, because afterwards item is empty. The reference
    // stays valid as long as tpl keeps the item.
    auto& placed = *item;
    tpl.ItemList.push_back(std::move(item));
    return placed;
}

// 进账单: a date, a choice box with entries, two boxes of group G on the preset table 客户 and one
// of group H, and an amount with its limitation column.
QByteArray FormStream() {
    // Tops step by 40 (10, 50, 90, 130, 170, 210), so the boxes do not overlap at the default
    // height of 30.
    TKxTemplate tpl;
    Place<TKxDate>(tpl, "日期", 10);
    // Fixed entries make this box's ellipsis open the list picker instead of the preset data
    // window. ChoiceBoxWithEntriesUsesTheListPicker picks row 1, 工资.
    Place<TKxComboBox>(tpl, "用途", 50).Items = {Cp("货款"), Cp("工资")};
    // All three boxes read table 客户, each from the column of its own name. 户名 and 账号 share group G
    // and 开户行 is in H, so a preset row chosen on 户名 fills 账号 but not 开户行.
    for (const auto& [name, group, top] :
         {std::tuple{"户名", "G", 90}, {"账号", "G", 130}, {"开户行", "H", 170}}) {
        auto& box = Place<TKxComboBox>(tpl, name, top);
        box.DataSourceTable = Cp("客户");
        box.DataSourceColumn = Cp(name);
        box.Group = group;
    }
    // ShowLimitation = 1 gives the amount its limitation column, which
    // AmountLimitationColumnPicksALimit clicks through OnCurrencyLimitFlagClick.
    auto& amount = Place<TKxCurrency>(tpl, "金额", 210, 300, 40);
    amount.ShowLimitation = 1;
    // The serialised stream becomes the file of 进账单 when SetUp creates it in the library.
    return WriteTemplateStream(tpl);
}

// A PDF printer that prints by writing the given file. Tests check that file to see whether a
// print went out.
kx::PdfPrinter PdfPrinterNamed(const QString& name, const QString& output) {
    kx::PdfPrinter p;
    p.name = name;
    p.outputPath = output;
    return p;
}

// Answers the print dialog: the first printer, centred, A4, portrait, 打印.
int PrintCentredOnA4(TfrmPrint& frm) {
    // The form is shown before clicking, so the click reaches a visible button. The value returned
    // is frm.result(), whatever 打印 set, and it is passed back to the scripted dialog service as
    // the dialog's answer.
    frm.show();
    // Index 0 is the first printer; with this file's fixture printers that is the only one, pdf0.
    frm.cboxPrinter->setCurrentIndex(0);
    frm.cboxPaperEntryMode->setCurrentIndex(pemCentre);
    frm.cboxPrintExtent->setCurrentIndex(peA4);
    frm.rbPortrait->setChecked(true);
    QTest::mouseClick(frm.btnPrt, Qt::LeftButton);
    return frm.result();
}

// Each test gets a LibraryRoot plus the following: a folder for outside programs and the help
// file, a spool folder, an output folder for the PDF, and a fixed clock. It also gets scripted
// dialogs installed for the fixture's lifetime, a recording shell launcher and one PDF printer.
// Member order matters. out_ is declared before printers, whose initialiser calls out_.filePath.
// scope follows dialogs, so it is destroyed first.
class MainWindowChecklist : public LibraryRoot {
protected:
    // 模板列表 / 银行票据 / 转账支票 (the print slip, alias 常用), and 进账单 on the root.
    void SetUp() override {
        // The root must exist before the executable folder, the spool folder and the library are
        // set up on it.
        LibraryRoot::SetUp();
        ASSERT_TRUE(exe_.isValid());
        // The help file and the backup and restore programs are looked up in this folder (see
        // ExeFile).
        SetExeDir(exe_.path());
        printers.System().SetSpoolDir(spool_.path());
        TTemplateLibrary lib;
        // Ids are handed out in creation order. The slip, created first, gets kSlip and 进账单 gets
        // kForm; TreeOpensTemplatesOnly checks both.
        lib.SetIdSource(IdsInTurn({kSlip, kForm}));
        TKxNode& group = lib.NewGroup(lib.Root(), Cp("银行票据"));
        // The slip comes from a fixture file with four items, one of them named A, which several
        // tests type into.
        TKxNode& slip = lib.CreateTemplate(group, Cp("转账支票"), false,
                                           FileBytes(QStringLiteral(KX_FIXTURE_DIR "/print-slip.tpl")));
        lib.CreateTemplate(lib.Root(), Cp("进账单"), false, FormStream());
        // The alias puts the slip in 我的模板 from the start. It is the first of the two entries
        // ManagerResultsAreTakenInOrder expects after adding 日常.
        lib.SetAlias(slip, Cp("常用"));
    }
    void TearDown() override {
        // The window is destroyed first, while the scripted dialogs, the executable folder and the
        // root still exist. Only then is every scripted answer required to have been used.
        form.reset();
        dialogs.VerifyAllUsed();
        SetExeDir({});
        LibraryRoot::TearDown();
    }

    // The window is built on the fixture printers unless `with` is given. form holds it, so
    // TearDown ends it, and a second Open replaces the earlier window. Waiting for exposure lets
    // start-up work such as reopening the recent template finish before the test looks.
    TfrmMain& Open(TKxPrinter* with = nullptr) {
        form = std::make_unique<TfrmMain>(with ? *with : printers);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        return *form;
    }
    TfrmMain& OpenOn(const QByteArray& id) {
        Open();
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value. A failed open is reported and the test goes on.
        EXPECT_EQ(form->OpenTemplateById(id), TOpenResult::Opened);
        return *form;
    }
    // Searches the whole tree for an exact caption and returns the first match, or null when there
    // is none. Tests use null to show that a deleted template left the tree.
    QTreeWidgetItem* TreeItem(const char* caption) const {
        const auto found =
            form->tvTempTree->findItems(QString::fromUtf8(caption), Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.front();
    }
    // The pointer is dereferenced unchecked, so the name must belong to an item of the open
    // template.
    TKxItem& Item(const char* name) const { return *form->kxWnd_RT->Doc().FindItemByName(Cp(name)); }
    // Types text into the item's editor and leaves it there, uncommitted.
    void TypeUncommitted(const char* name, const QString& text) {
        TKxWnd_RT& canvas = *form->kxWnd_RT;
        TKxItem& item = Item(name);
        // The editor opens over the item's rectangle in device coordinates, the way a click on the
        // canvas would place it.
        canvas.OpenEditor(item, canvas.LogicalToDevice(item.GetRect()));
        ASSERT_TRUE(canvas.EditorOpen);
        // Selecting all first makes the insert replace whatever the editor held; an empty text
        // leaves it empty.
        canvas.Editor->EditBox->selectAll();
        canvas.Editor->EditBox->insertPlainText(text);
    }
    QByteArray ValueOf(const char* name) const { return ValueText(Item(name)); }

    // What the last message said: a box's text or the error form's (whose memo shows CR LF as LF).
    QString Shown() const {
        // The call list must not be empty. Exec calls are the error form and Message calls are
        // message boxes. Converting the memo back to CR LF lets expectations use the same CR LF
        // strings for both.
        const auto& c = dialogs.Calls().back();
        if (c.kind != ScriptedDialogService::Kind::Exec)
            return c.text;
        return QString(c.memoText).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    }
    QString Caption() const { return form->windowTitle(); }
    // The templates' tables in the database, by name.
    QString Tables() const {
        // The underscores are escaped because an unescaped _ in LIKE matches any character. Rows
        // are sorted by name, so kSlip comes before kForm, and the newlines between rows become
        // commas, giving "kSlip,kForm".
        return Sql(QStringLiteral(
                       "SELECT name FROM sqlite_master WHERE type = 'table' AND name LIKE '\\_\\_%' "
                       "ESCAPE '\\' ORDER BY name"))
            .replace(QLatin1Char('\n'), QLatin1Char(','));
    }
    QString ColumnValue(const QByteArray& id, const char* column) const {
        // Sorting by __fld0__ puts the rows in a stable order, so with one row the result is just
        // that row's value.
        return Sql(QStringLiteral("SELECT \"%1\" FROM \"%2\" ORDER BY \"__fld0__\"")
                       .arg(QString::fromUtf8(column), QString::fromLatin1(id)));
    }
    void WriteConfig(const QByteArray& bytes) const { WriteBytes(GetConfigFile(), bytes); }
    QString ExeFile(const char* name) const { return exe_.filePath(QString::fromLatin1(name)); }
    void MakeProgram(const char* name) const {
        const QString path = ExeFile(name);
        // A shell script that exits 0. Owner execute permission lets the program be found and
        // started, and start failures are scripted separately with FailNextStart.
        WriteBytes(path, "#!/bin/sh\nexit 0\n");
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QTemporaryDir exe_;
    QTemporaryDir spool_;
    QTemporaryDir out_;
    // The clock's fixed time gives the stamp in the names of set-aside damaged databases
    // (".damaged-..." below).
    kx::FixedClock clock_{kx::EncodeDateTime(2026, 3, 4, 9, 30)};
    ScriptedDialogService dialogs;
    // While scope lives, the code under test shows its dialogs through dialogs, which answers with
    // the scripted results in order and records every call.
    kx::ScopedDialogService scope{dialogs};
    kxtest::RecordingShellLauncher shell;
    // One printer, pdf0, writing bill.pdf in out_. Tests read that file's words, or check that it
    // is absent, to tell whether a print went out.
    TKxPrinter printers{std::make_unique<kx::PdfPrinterSystem>(std::vector<kx::PdfPrinter>{
        PdfPrinterNamed(QStringLiteral("pdf0"), out_.filePath(QStringLiteral("bill.pdf")))})};
    std::unique_ptr<TfrmMain> form;
};

// ---- Menus, toolbar, status bar, panel

TEST_F(MainWindowChecklist, MenusToolbarAndTheirNames) {
    TfrmMain& m = Open();
    const QStringList menus = {"系统(&S)", "模板(&T)", "打印(&P)", "视图(&V)", "帮助(&H)"};
    QStringList shown;
    for (QAction* a : m.menuBar()->actions())
        shown << a->text();
    EXPECT_EQ(shown, menus);
    // One row per command. It gives the object name, the menu text with its mnemonic, the shortcut
    // (empty for most) and the status bar hint.
    const struct {
        QAction* action;
        const char* name;
        const char* text;
        QKeySequence key;
        const char* hint;
    } rows[] = {
        {m.biPreData, "biPreData", "编辑预置数据(&P)", {}, "保存经常使用的票据,打印时可以选择"},
        {m.biBackup, "biBackup", "备份数据(&B)", {}, "备份票据模板及打印记录"},
        {m.biRestore, "biRestore", "恢复数据(&R)", {}, "从备份中恢复票据模板和打印记录"},
        {m.biQuit, "biQuit", "退出(&Q)", QKeySequence(QStringLiteral("Ctrl+Q")), "关闭本软件"},
        {m.biManageTemp, "biManageTemp", "管理模板(&T)", {}, ""},
        {m.biOpenTemp, "biOpenTemp", "打开模板(&O)", QKeySequence(QStringLiteral("Ctrl+O")),
         "打开模板进行票据打印"},
        {m.biEditTemp, "biEditTemp", "编辑模板(&E)", {}, "调整当前模板布局以及各打印项"},
        {m.biCloseTemp, "biCloseTemp", "关闭模板(&C)", {}, "关闭当前打开的模板"},
        {m.biClearTemp, "biClearTemp", "清空模板(&L)", {}, "清空票面上输入的内容"},
        {m.siMyTemp->menuAction(), "siMyTempItem", "我的模板(&M)", {}, "我经常使用的模板"},
        {m.biPrint, "biPrint", "打印(&P)", QKeySequence(QStringLiteral("Ctrl+P")), "打印当前票据"},
        {m.biBathPrint, "biBathPrint", "批量打印(&B)", {}, "使用当前模板进行批量打印"},
        {m.biPrtRec, "biPrtRec", "打印记录(&R)", {}, "查看当前模板已经打印过的票据"},
        {m.biToolbar, "biToolbar", "工具栏(&T)", {}, "显示或隐藏工具栏"},
        {m.biStatusbar, "biStatusbar", "状态栏(&S)", {}, "显示或隐藏状态栏"},
        {m.biTempTree, "biTempTree", "模板列表(&L)", {}, ""},
        {m.biViewScale[0], "biViewScale_100", "实际大小(&F)", {}, "以实际大小显示票据(显示比例和打印无关)"},
        {m.biHelp, "biHelp", "帮助(&H)", QKeySequence(Qt::Key_F1), "打开帮助文档"},
        {m.biHomePage, "biHomePage", "官方网站(&W)", {}, "浏览软件主页"},
        {m.biContactUs, "biContactUs", "联系我们(&E)", {}, "给软件开发者写信"},
        {m.biAbout, "biAbout", "关于(&A)", {}, "显示软件版权信息"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(r.action->objectName(), QLatin1String(r.name));
        EXPECT_EQ(r.action->text(), QString::fromUtf8(r.text)) << r.name;
        EXPECT_EQ(r.action->shortcut(), r.key) << r.name;
        EXPECT_EQ(r.action->statusTip(), QString::fromUtf8(r.hint)) << r.name;
        // findChild returns the first child with the name, so equality shows that no earlier
        // action shares it.
        EXPECT_EQ(m.findChild<QAction*>(QLatin1String(r.name)), r.action) << r.name;
    }
    EXPECT_EQ(m.findChild<QTreeWidget*>(QStringLiteral("tvTempTree")), m.tvTempTree);
    EXPECT_EQ(m.findChild<TKxWnd_RT*>(QStringLiteral("kxWnd_RT")), m.kxWnd_RT);
    EXPECT_EQ(m.dkpnlTempTree->windowTitle(), QStringLiteral("模板列表"));
    EXPECT_EQ(m.dockWidgetArea(m.dkpnlTempTree), Qt::LeftDockWidgetArea);

    // The toolbar: eight buttons, text under the picture, twins without shortcuts.
    QStringList buttons;
    for (QAction* a : m.tbarMain->actions())
        if (!a->isSeparator())
            buttons << (qobject_cast<QWidgetAction*>(a) ? m.biMyTemp_T->text() : a->text());
    EXPECT_EQ(buttons, QStringList({"编辑预置数据", "打印", "打印记录", "打开模板", "清空模板", "我的模板",
                                    "帮助", "退出"}));
    EXPECT_EQ(m.tbarMain->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_EQ(m.biMyTemp_T->popupMode(), QToolButton::InstantPopup);
    // Only the menu actions carry the shortcuts, so Ctrl+P, Ctrl+O, Ctrl+Q and F1 have one action
    // each in the window and stay unambiguous.
    for (QAction* twin :
         {m.biPredata_T, m.biPrint_T, m.biPrtRec_T, m.biOpenTemp_T, m.biClear_T, m.biHelp_T, m.biExit_T})
        EXPECT_TRUE(twin->shortcut().isEmpty()) << twin->objectName().toStdString();
    EXPECT_EQ(m.biPredata_T->statusTip(), QStringLiteral("保存一些常用的数据,打印票据时可以选择"));
    EXPECT_EQ(m.biOpenTemp_T->statusTip(), QStringLiteral("打开票据模板"));
    EXPECT_EQ(m.biExit_T->statusTip(), QStringLiteral("关闭本程序"));

    // The zoom items are one radio group.
    EXPECT_TRUE(m.agViewScale->isExclusive());
    QStringList scales;
    // The six scale actions in order, from 实际大小 (biViewScale_100) down to 50%.
    for (QAction* a : m.biViewScale)
        scales << a->objectName() + QLatin1Char('=') + a->text();
    EXPECT_EQ(scales, QStringList({"biViewScale_100=实际大小(&F)", "biViewScale_90=90%", "biViewScale_80=80%",
                                   "biViewScale_70=70%", "biViewScale_60=60%", "biViewScale_50=50%"}));
    kxtest::SaveShot(m, "main-window");
}

TEST_F(MainWindowChecklist, ToolbarButtonsRunTheirTwinsHandlers) {
    TfrmMain& m = Open();
    // Commands that need a template say so, whether from the menu or the toolbar.
    for (QAction* a : {m.biEditTemp, m.biClearTemp, m.biPrint, m.biBathPrint, m.biPrtRec, m.biClear_T,
                       m.biPrint_T, m.biPrtRec_T}) {
        dialogs.ExpectMessage(QMessageBox::Ok);
        a->trigger();
        EXPECT_EQ(Shown(), QStringLiteral("请首先打开模板！")) << a->objectName().toStdString();
        EXPECT_EQ(dialogs.Calls().back().caption, QStringLiteral("提示"));
    }
    // Help without help_z.chm in the executable folder shows the error form rather than a message
    // box.
    dialogs.ExpectExec(1);
    m.biHelp_T->trigger();
    EXPECT_EQ(Shown(), QStringLiteral("无法打开：") + ExeFile("help_z.chm"));
    dialogs.VerifyAllUsed();
}

TEST_F(MainWindowChecklist, StatusBarShowsHints) {
    TfrmMain& m = Open();
    EXPECT_EQ(m.pnlStatus->text(), QStringLiteral("欢迎使用本软件！"));
    EXPECT_EQ(m.sbarMain->objectName(), QStringLiteral("sbarMain"));
    // A status tip sent to the menu bar travels up to the main window, which writes it into
    // pnlStatus instead of the status bar's own message line.
    QStatusTipEvent hint(m.biPrint->statusTip());
    QApplication::sendEvent(m.menuBar(), &hint);
    EXPECT_EQ(m.pnlStatus->text(), QStringLiteral("打印当前票据"));
    EXPECT_TRUE(m.pnlStatus->isVisible()) << "the panel is not hidden by a temporary message";
    // An empty tip, as sent when the pointer leaves a menu item, gives 就绪！ rather than a blank
    // panel.
    QStatusTipEvent empty{QString()};
    QApplication::sendEvent(m.menuBar(), &empty);
    EXPECT_EQ(m.pnlStatus->text(), QStringLiteral("就绪！"));
}

TEST_F(MainWindowChecklist, ViewItemsToggleTheirElements) {
    TfrmMain& m = Open();
    // Each view item starts checked. Triggering it twice must hide and show its element and keep
    // the check in step.
    for (const auto& [item, element] : {std::pair<QAction*, QWidget*>{m.biToolbar, m.tbarMain},
                                        {m.biStatusbar, m.sbarMain},
                                        {m.biTempTree, m.dkpnlTempTree}}) {
        ASSERT_TRUE(item->isChecked());
        item->trigger();
        EXPECT_FALSE(item->isChecked());
        EXPECT_FALSE(element->isVisible()) << item->objectName().toStdString();
        item->trigger();
        EXPECT_TRUE(item->isChecked());
        EXPECT_TRUE(element->isVisible());
    }
    // The panel's own close box unchecks its item; a hide the user did not ask for does not.
    m.dkpnlTempTree->hide();
    EXPECT_TRUE(m.biTempTree->isChecked());
    m.dkpnlTempTree->show();
    m.dkpnlTempTree->close();
    EXPECT_FALSE(m.biTempTree->isChecked());
    EXPECT_FALSE(m.dkpnlTempTree->isVisible());
}

TEST_F(MainWindowChecklist, ZoomItemsAreRadioAndLeavePrintingAlone) {
    TfrmMain& m = OpenOn(kSlip);
    const QString pdf = out_.filePath(QStringLiteral("bill.pdf"));
    // Scripts one print dialog answered by PrintCentredOnA4, prints, and reads the words of the
    // PDF, which each print rewrites.
    const auto printPdf = [&] {
        dialogs.ExpectExec([](QDialog& dlg) { return PrintCentredOnA4(dynamic_cast<TfrmPrint&>(dlg)); });
        m.biPrint->trigger();
        return kxtest::PdfWords(pdf);
    };
    // Left uncommitted, so the print itself must take the editor's text; the final check shows ABC
    // made it into the PDF.
    TypeUncommitted("A", QStringLiteral("ABC"));
    const auto atFull = printPdf();
    const double zooms[] = {1.0, 0.9, 0.8, 0.7, 0.6, 0.5};
    // Goes from index 5 (50%) up to 0 (实际大小). zooms[i] is the factor expected, for example
    // biViewScale[2] gives 0.8. After each step exactly one action, the one triggered, is checked.
    for (int i = 5; i >= 0; --i) {
        m.biViewScale[static_cast<std::size_t>(i)]->trigger();
        EXPECT_DOUBLE_EQ(m.kxWnd_RT->Zoom(), zooms[i]);
        for (int j = 0; j < 6; ++j)
            EXPECT_EQ(m.biViewScale[static_cast<std::size_t>(j)]->isChecked(), i == j);
    }
    // The second print is made at 50%, so equal PDF words show that the view scale does not reach
    // the printout.
    m.biViewScale[5]->trigger();
    EXPECT_EQ(printPdf(), atFull);
    EXPECT_TRUE(atFull.contains(QStringLiteral("ABC")));
}

// ---- Opening templates

TEST_F(MainWindowChecklist, TreeOpensTemplatesOnly) {
    TfrmMain& m = Open();
    EXPECT_EQ(m.tvTempTree->topLevelItem(0)->text(0), QStringLiteral("模板列表"));
    EXPECT_TRUE(m.tvTempTree->topLevelItem(0)->isExpanded());
    EXPECT_EQ(m.tvTempTree->currentItem(), m.tvTempTree->topLevelItem(0));
    // The root and a group are not templates: activating them opens nothing.
    for (const char* caption : {"模板列表", "银行票据"}) {
        emit m.tvTempTree->itemActivated(TreeItem(caption), 0);
        EXPECT_EQ(m.CurrentTemplate, nullptr) << caption;
    }
    // Enter on the current item activates it, as a double-click does.
    m.tvTempTree->setCurrentItem(TreeItem("转账支票"));
    QTest::keyClick(m.tvTempTree, Qt::Key_Return);
    ASSERT_NE(m.CurrentTemplate, nullptr);
    EXPECT_EQ(m.CurrentTemplate->FileId, kSlip);
    EXPECT_EQ(Caption(), kTitle + QStringLiteral(" - [转账支票]"));
    // The four items of the slip's fixture file.
    EXPECT_EQ(m.kxWnd_RT->ItemCount(), 4);
    // Opening another template replaces the open one.
    emit m.tvTempTree->itemActivated(TreeItem("进账单"), 0);
    EXPECT_EQ(m.CurrentTemplate->FileId, kForm);
}

TEST_F(MainWindowChecklist, OpeningFailuresLeaveNoTemplateOpen) {
    TfrmMain& m = OpenOn(kSlip);
    // A missing file: its message, and the bill open before is closed.
    QFile::remove(Tpl(kForm));
    // A missing file is reported on the error form (an Exec call), not in a message box.
    dialogs.ExpectExec(1);
    EXPECT_EQ(m.OpenTemplateById(kForm), TOpenResult::Failed);
    EXPECT_EQ(Shown(), QStringLiteral("模板文件丢失！"));
    EXPECT_EQ(m.CurrentTemplate, nullptr);
    EXPECT_EQ(m.kxWnd_RT->ItemCount(), 0);
    EXPECT_EQ(Caption(), kTitle);
    // A file the canvas cannot read: the canvas's message, then which template and file it is.
    WriteBytes(Tpl(kSlip), "not a template");
    dialogs.ExpectMessage(QMessageBox::Ok);
    EXPECT_EQ(m.OpenTemplateById(kSlip), TOpenResult::Failed);
    EXPECT_EQ(Shown(),
              QStringLiteral("文件格式不正确!\r\n转账支票：") + QDir::toNativeSeparators(Tpl(kSlip)));
    EXPECT_EQ(m.CurrentTemplate, nullptr);
    // An id in no node; a node whose id cannot name a file.
    EXPECT_EQ(m.OpenTemplateById("__E0000000000000000000000000000009__"), TOpenResult::NotFound);
    // A node made by hand, outside the library, whose FileId holds a relative path. The open
    // refuses it by the id alone and names the id.
    TKxNode bad;
    bad.Kind = nkTemplate;
    bad.FileId = "../config";
    dialogs.ExpectExec(1);
    EXPECT_EQ(m.OpenTemplate(bad), TOpenResult::Failed);
    EXPECT_EQ(Shown(), QStringLiteral("模板标识不正确：../config"));
}

TEST_F(MainWindowChecklist, MyTemplatesOpenByIdAndLoseDeletedOnes) {
    // 常用 → the slip, 旧的 → a template gone since, 坏的 → the form, whose file is damaged.
    WriteBytes(MyTempFile(), Cp("常用=") + kSlip + "\r\n" + Cp("旧的=") +
                                 "__E0000000000000000000000000000009__\r\n" + Cp("坏&的=") + kForm + "\r\n");
    TfrmMain& m = Open();
    ASSERT_EQ(m.MyTempItems.size(), 3u);
    QStringList menu, toolbar;
    for (QAction* a : m.siMyTemp->actions())
        menu << a->text();
    for (QAction* a : m.pmMyTemp_T->actions())
        toolbar << a->text();
    // The menus show the ampersand doubled so that Qt draws it literally instead of taking it as a
    // mnemonic.
    EXPECT_EQ(menu, QStringList({"常用", "旧的", "坏&&的"}));
    EXPECT_EQ(toolbar, menu);

    m.siMyTemp->actions()[0]->trigger();
    EXPECT_EQ(Caption(), kTitle + QStringLiteral(" - [转账支票]"));

    dialogs.ExpectMessage(QMessageBox::Ok);
    // The second entry's id is in no node. The entry is dropped from both menus and from
    // MyTemp.dat, and the open slip stays open.
    m.pmMyTemp_T->actions()[1]->trigger();
    EXPECT_EQ(Shown(), QStringLiteral("打开失败。可能是您指定的模板已经被删除！"));
    EXPECT_EQ(m.siMyTemp->actions().size(), 2);
    EXPECT_EQ(m.pmMyTemp_T->actions().size(), 2);
    EXPECT_EQ(FileBytes(MyTempFile()), Cp("常用=") + kSlip + "\r\n" + Cp("坏&的=") + kForm + "\r\n");
    EXPECT_EQ(Caption(), kTitle + QStringLiteral(" - [转账支票]")) << "NotFound leaves the open bill";

    WriteBytes(Tpl(kForm), "damaged");
    dialogs.ExpectMessage(QMessageBox::Ok);
    // After the removal, index 1 is the entry for kForm.
    m.siMyTemp->actions()[1]->trigger();
    EXPECT_EQ(Shown(), QStringLiteral("文件格式不正确!\r\n进账单：") + QDir::toNativeSeparators(Tpl(kForm)));
    EXPECT_EQ(m.MyTempItems.size(), 2u) << "a failure keeps the entry";
    EXPECT_EQ(m.CurrentTemplate, nullptr);
}

// Both 我的模板 menus open only while they have entries (a menu shown once while empty would not
// open again): the last one lost closes them, an alias set in the manager opens them again.
TEST_F(MainWindowChecklist, MyTemplateMenusOpenOnlyWithEntries) {
    // A single entry whose template is gone, so triggering it empties 我的模板.
    WriteBytes(MyTempFile(), Cp("旧的=") + "__E0000000000000000000000000000009__\r\n");
    TfrmMain& m = Open();
    const auto enabled = [&] {
        // The menu's action and the toolbar button must always agree. The lambda checks that and
        // returns the shared state.
        EXPECT_EQ(m.siMyTemp->menuAction()->isEnabled(), m.biMyTemp_T->isEnabled());
        return m.siMyTemp->menuAction()->isEnabled();
    };
    EXPECT_TRUE(enabled());
    dialogs.ExpectMessage(QMessageBox::Ok);
    m.siMyTemp->actions()[0]->trigger();
    EXPECT_TRUE(m.MyTempItems.empty());
    EXPECT_FALSE(enabled());
    // Result 2 closes the manager. The window then rereads 我的模板 from the library, where the alias
    // 日常 was just set.
    dialogs.ExpectExec([&](QDialog& dlg) {
        TTemplateLibrary& lib = dynamic_cast<TfrmManageMyTemp&>(dlg).Library();
        lib.SetAlias(*FindTemplateNode(lib.Root(), kForm), Cp("日常"));
        return 2;
    });
    m.biManageTemp->trigger();
    ASSERT_EQ(m.MyTempItems.size(), 1u);
    EXPECT_TRUE(enabled());
}

// The recent template at start, a tree entry and 打开模板 name the damaged template and its file too.
TEST_F(MainWindowChecklist, DamagedTemplateIsNamedWhereverItOpens) {
    WriteBytes(Tpl(kForm), "damaged");
    const QString said = QStringLiteral("文件格式不正确!\r\n进账单：") + QDir::toNativeSeparators(Tpl(kForm));
    // The recent template is opened during Open, so its message comes before the window is
    // checked.
    WriteConfig("[RecentTemp]\r\nName=" + kForm + "\r\n");
    dialogs.ExpectMessage(QMessageBox::Ok);
    TfrmMain& m = Open();
    EXPECT_EQ(Shown(), said);
    dialogs.ExpectMessage(QMessageBox::Ok);
    emit m.tvTempTree->itemActivated(TreeItem("进账单"), 0);
    EXPECT_EQ(Shown(), said);
    dialogs.ExpectExec([&](QDialog& dlg) {
        auto& mgr = dynamic_cast<TfrmManageMyTemp&>(dlg);
        // Selects the first item whose caption starts with 进账单. btnOpen then sets the result
        // handed back, which means open the chosen template.
        mgr.tvSysTemp->setCurrentItem(
            mgr.tvSysTemp->findItems(QStringLiteral("进账单"), Qt::MatchStartsWith | Qt::MatchRecursive)[0]);
        mgr.btnOpen->click();
        return mgr.result();
    });
    dialogs.ExpectMessage(QMessageBox::Ok);
    m.biOpenTemp->trigger();
    EXPECT_EQ(Shown(), said);
    EXPECT_EQ(m.CurrentTemplate, nullptr);
}

TEST_F(MainWindowChecklist, ManagerResultsAreTakenInOrder) {
    TfrmMain& m = OpenOn(kSlip);
    // Typed but uncommitted, to show that the reload after the manager keeps the editor's value.
    TypeUncommitted("A", QStringLiteral("未提交"));
    // In the manager: an alias for 进账单, a new group, the open template edited; then closed.
    dialogs.ExpectExec([&](QDialog& dlg) {
        auto& mgr = dynamic_cast<TfrmManageMyTemp&>(dlg);
        TTemplateLibrary& lib = mgr.Library();
        lib.SetAlias(*FindTemplateNode(lib.Root(), kForm), Cp("日常"));
        lib.NewGroup(lib.Root(), Cp("快递"));
        TKxNode& slip = *FindTemplateNode(lib.Root(), kSlip);
        QByteArray stream = FileBytes(Tpl(kSlip));
        TKxTemplate tpl;
        EXPECT_TRUE(ReadTemplateStream(stream, tpl).ok);
        Place<TKxEdit>(tpl, "D", 330, 150, 30);
        lib.EditTemplate(slip, Cp("转账支票"), false, WriteTemplateStream(tpl));
        return 2;
    });
    m.biManageTemp->trigger();
    // The slip's alias 常用 comes first and 日常 second.
    ASSERT_EQ(m.MyTempItems.size(), 2u);
    EXPECT_EQ(m.siMyTemp->actions()[1]->text(), QStringLiteral("日常"));
    EXPECT_NE(TreeItem("快递"), nullptr);
    ASSERT_NE(m.CurrentTemplate, nullptr);
    // The slip's four fixture items plus D.
    EXPECT_EQ(m.kxWnd_RT->ItemCount(), 5) << "the edited template reloaded";
    EXPECT_EQ(ValueOf("A"), Cp("未提交")) << "the typed value survived the reload";

    // Result 1 opens the chosen template (Ctrl+O runs the manager too).
    dialogs.ExpectExec([&](QDialog& dlg) {
        auto& mgr = dynamic_cast<TfrmManageMyTemp&>(dlg);
        mgr.tvSysTemp->setCurrentItem(
            mgr.tvSysTemp->findItems(QStringLiteral("进账单"), Qt::MatchStartsWith | Qt::MatchRecursive)[0]);
        mgr.btnOpen->click();
        return mgr.result();
    });
    // Ctrl+O reaches biOpenTemp, which runs the manager.
    QTest::keyClick(&m, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(Caption(), kTitle + QStringLiteral(" - [进账单]"));

    // The open template deleted in the manager: closed afterwards.
    dialogs.ExpectExec([&](QDialog& dlg) {
        auto& mgr = dynamic_cast<TfrmManageMyTemp&>(dlg);
        mgr.Library().DeleteTemplate(*FindTemplateNode(mgr.Library().Root(), kForm));
        return 2;
    });
    m.biOpenTemp->trigger();
    // The template deleted in the manager is closed. It also leaves the tree, and its alias leaves
    // 我的模板, leaving only 常用.
    EXPECT_EQ(m.CurrentTemplate, nullptr);
    EXPECT_EQ(Caption(), kTitle);
    EXPECT_EQ(TreeItem("进账单"), nullptr);
    EXPECT_EQ(m.MyTempItems.size(), 1u);
}

// ---- Editing, closing, clearing

TEST_F(MainWindowChecklist, EditTemplateSavesAndKeepsTheTypedValues) {
    TfrmMain& m = OpenOn(kSlip);
    TypeUncommitted("B", QStringLiteral("中文票据"));
    // The designer gets the open template with its four items. The script adds an edit item D
    // saved to records, then TBXItem2 saves and closes, setting the returned result.
    dialogs.ExpectExec([&](QDialog& dlg) {
        auto& designer = dynamic_cast<TfrmTempDesign&>(dlg);
        EXPECT_EQ(designer.kxWnd1->ItemCount(), 4);
        auto item = CreateItem(ikEdit);
        item->SetBounds(QPoint(300, 300), 120, 24);
        static_cast<TKxEdit&>(*item).Name = "D";
        static_cast<TKxEdit&>(*item).SaveToPrtRec = 1;
        // The added item's Owner must be the designer canvas it now lives on.
        designer.kxWnd1->AddItem(std::move(item)).Owner = designer.kxWnd1;
        designer.TBXItem2->trigger();
        return designer.result();
    });
    m.biEditTemp->trigger();
    EXPECT_EQ(m.kxWnd_RT->ItemCount(), 5);
    EXPECT_EQ(ValueOf("B"), Cp("中文票据"));
    TKxTemplate tpl;
    EXPECT_TRUE(ReadTemplateStream(FileBytes(Tpl(kSlip)), tpl).ok);
    EXPECT_EQ(tpl.ItemList.size(), 5u);
    // Saving the design adds D's column to the end of the slip's record table.
    EXPECT_TRUE(Columns(kSlip).endsWith(QStringLiteral(",D"))) << Columns(kSlip).toStdString();

    // 放弃 changes nothing; a failing table change leaves file and canvas as they were, and the
    // designer open with the design, which 放弃 then drops.
    const QByteArray before = FileBytes(Tpl(kSlip));
    dialogs.ExpectExec(2);
    m.biEditTemp->trigger();
    dialogs.ExpectExec([&](QDialog& dlg) {
        auto& designer = dynamic_cast<TfrmTempDesign&>(dlg);
        designer.show();
        // Index 4 is D, the item added above, so deleting it is a table change that drops a
        // column.
        designer.kxWnd1->SelectItems({designer.kxWnd1->Items(4)});
        designer.kxWnd1->DeleteSelection();
        // Every SQL statement now throws, so the save fails during the table change. The hook is
        // cleared before the checks, so later reads work.
        SetStatementHook([](int, const QString&) { throw TDbError("disk I/O error"); });
        dialogs.ExpectExec(1);
        designer.TBXItem2->trigger();
        SetStatementHook(nullptr);
        EXPECT_EQ(Shown(), QStringLiteral("发生错误：\r\ndisk I/O error"));
        EXPECT_TRUE(designer.isVisible());
        // The design still shows four items, so the failure did not undo the deletion in the
        // designer.
        EXPECT_EQ(designer.kxWnd1->ItemCount(), 4);
        designer.TBXItem1->trigger();
        return designer.result();
    });
    m.biEditTemp->trigger();
    EXPECT_EQ(FileBytes(Tpl(kSlip)), before);
    // The main canvas keeps the five items it had, because the failed save reached neither file
    // nor canvas.
    EXPECT_EQ(m.kxWnd_RT->ItemCount(), 5);
}

TEST_F(MainWindowChecklist, EditTemplateRefusesMoreSavedItemsThanTheTableHolds) {
    TfrmMain& m = OpenOn(kSlip);
    const QByteArray file = FileBytes(Tpl(kSlip));
    const QString columns = Columns(kSlip);
    dialogs.ExpectExec([&](QDialog& dlg) {
        auto& designer = dynamic_cast<TfrmTempDesign&>(dlg);
        designer.show();
        // From 0 to MaxRecordFields inclusive, that is one more saved item than the limit allows,
        // on top of the four already there.
        for (int i = 0; i <= MaxRecordFields(); ++i) {
            auto item = CreateItem(ikEdit);
            item->SetBounds(QPoint(10, 10), 20, 20);
            static_cast<TKxEdit&>(*item).Name = "N" + QByteArray::number(i);
            static_cast<TKxEdit&>(*item).SaveToPrtRec = 1;
            designer.kxWnd1->AddItem(std::move(item)).Owner = designer.kxWnd1;
        }
        dialogs.ExpectMessage(QMessageBox::Ok);
        designer.TBXItem2->trigger();
        EXPECT_EQ(Shown(), QStringLiteral("模板中需要保存的打印项太多（最多 1996 个）！"));
        EXPECT_TRUE(designer.isVisible()); // the design is still there to be trimmed
        designer.TBXItem1->trigger();
        return designer.result();
    });
    m.biEditTemp->trigger();
    // The refusal wrote nothing: the file, the table columns and the canvas are as before.
    EXPECT_EQ(FileBytes(Tpl(kSlip)), file);
    EXPECT_EQ(Columns(kSlip), columns);
    EXPECT_EQ(m.kxWnd_RT->ItemCount(), 4);
}

TEST_F(MainWindowChecklist, CloseAndClearTemplate) {
    TfrmMain& m = OpenOn(kSlip);
    TypeUncommitted("A", QStringLiteral("X1"));
    // Clearing empties the values, closes the editor and drops the uncommitted text.
    m.biClearTemp->trigger();
    EXPECT_EQ(ValueOf("A"), QByteArray());
    EXPECT_FALSE(m.kxWnd_RT->EditorOpen);
    m.biCloseTemp->trigger();
    EXPECT_EQ(m.CurrentTemplate, nullptr);
    EXPECT_EQ(m.kxWnd_RT->ItemCount(), 0);
    EXPECT_EQ(Caption(), kTitle);
}

// ---- Printing

TEST_F(MainWindowChecklist, PrintStoresOneRecordPerPrint) {
    TfrmMain& m = OpenOn(kSlip);
    TypeUncommitted("A", QStringLiteral("ABC123"));
    // The print dialog is given the template id as its job name, and it shows the 套打不理想 button.
    dialogs.ExpectExec([&](QDialog& dlg) {
        auto& frm = dynamic_cast<TfrmPrint&>(dlg);
        EXPECT_EQ(frm.JobName, QString::fromLatin1(kSlip));
        frm.show();
        EXPECT_TRUE(frm.btnTip->isVisible());
        EXPECT_EQ(frm.btnTip->text(), QStringLiteral("套打不理想"));
        return PrintCentredOnA4(frm);
    });
    QTest::keyClick(&m, Qt::Key_P, Qt::ControlModifier);
    // Sql joins a row's columns with '|'. One row holding ABC123 shows the uncommitted text was
    // committed before the print and stored once.
    EXPECT_EQ(Sql(QStringLiteral("SELECT count(*), max(\"A\") FROM \"%1\"").arg(QString::fromLatin1(kSlip))),
              QStringLiteral("1|ABC123"));
    EXPECT_TRUE(
        kxtest::PdfWords(out_.filePath(QStringLiteral("bill.pdf"))).contains(QStringLiteral("ABC123")));

    // A store that fails after the print says so; the print itself went out. (The check before
    // the print wrote its row after a savepoint and took it back.)
    SetStatementHook([trial = false](int, const QString& sql) mutable {
        if (sql.startsWith(QLatin1String("BEGIN")))
            trial = false;
        if (sql.startsWith(QLatin1String("SAVEPOINT")))
            trial = true;
        if (sql.startsWith(QLatin1String("INSERT")) && !trial)
            throw TDbError("database is locked");
    });
    // The second dialog prints with whatever settings it opened with.
    dialogs.ExpectExec([](QDialog& dlg) {
        auto& frm = dynamic_cast<TfrmPrint&>(dlg);
        frm.show();
        QTest::mouseClick(frm.btnPrt, Qt::LeftButton);
        return frm.result();
    });
    // The error form comes after the print, so the window was already printed and only the record
    // is missing.
    dialogs.ExpectExec(1);
    m.biPrint->trigger();
    SetStatementHook(nullptr);
    EXPECT_EQ(Shown(), QStringLiteral("保存打印记录失败！\r\ndatabase is locked"));
    EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(QString::fromLatin1(kSlip))),
              QStringLiteral("1"));

    // 4: the designer opens once the print dialog is gone.
    dialogs.ExpectExec(4);
    dialogs.ExpectExec([](QDialog& dlg) {
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_EQ(qobject_cast<TfrmPrint*>(w), nullptr);
        EXPECT_NE(dynamic_cast<TfrmTempDesign*>(&dlg), nullptr);
        return 2;
    });
    m.biPrint_T->trigger();
}

// Damage met at any time is handled as at start: the print that met it does not go out, the
// file is named, and the set-aside is offered once the command is over (否 keeps the file).
TEST_F(MainWindowChecklist, DamageMetByAPrintStopsItAndOffersTheSetAside) {
    TfrmMain& m = OpenOn(kSlip);
    const QString db = Data(QStringLiteral("Data.db"));
    // One record is needed so that the slip's table has a page to damage.
    AppendPrintRecords(QString::fromLatin1(kSlip), {{}});
    dbtest::DamageTablePage(db, QString::fromLatin1(kSlip));
    const QByteArray damaged = FileBytes(db);
    const QString damage = QStringLiteral("打印记录数据库已损坏：") + db +
                           QStringLiteral("\r\ndatabase disk image is malformed");
    // The first pass answers 否 and the second 是. Both times the print stops before the print
    // dialog and bill.pdf is never written.
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        dialogs.ExpectExec(1); // the refusal, and no print dialog
        dialogs.ExpectMessage(answer);
        QTest::keyClick(&m, Qt::Key_P, Qt::ControlModifier);
        const auto& calls = dialogs.Calls();
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(
            QString(calls[calls.size() - 2].memoText).replace(QLatin1Char('\n'), QStringLiteral("\r\n")),
            QStringLiteral("无法保存打印记录，票据没有打印：\r\n") + damage);
        EXPECT_EQ(calls.back().text, damage + QStringLiteral("\r\n是否将其改名保存，并新建一个空的数据库？"));
        EXPECT_FALSE(QFile::exists(out_.filePath(QStringLiteral("bill.pdf"))));
    }
    // 是: set aside whole, and the new database has the library's tables: the print goes out with
    // its record.
    EXPECT_EQ(FileBytes(db + QStringLiteral(".damaged-20260304-093000")), damaged);
    EXPECT_EQ(Tables(), QString::fromLatin1(kSlip + "," + kForm));
    // The new database is usable at once: the next print goes out and its record lands in the new
    // slip table.
    TypeUncommitted("A", QStringLiteral("XYZ"));
    dialogs.ExpectExec([](QDialog& dlg) { return PrintCentredOnA4(dynamic_cast<TfrmPrint&>(dlg)); });
    m.biPrint->trigger();
    EXPECT_EQ(ColumnValue(kSlip, "A"), QStringLiteral("XYZ"));
}

TEST_F(MainWindowChecklist, PrintWithoutPrinters) {
    // A printer system with no printers at all.
    TKxPrinter none(std::make_unique<kx::PdfPrinterSystem>(std::vector<kx::PdfPrinter>{}));
    Open(&none);
    ASSERT_EQ(form->OpenTemplateById(kSlip), TOpenResult::Opened);
    dialogs.ExpectMessage(QMessageBox::Ok);
    form->biPrint->trigger();
    EXPECT_EQ(Shown(), QStringLiteral("系统中尚未安装打印机！"));
    // The window is ended here, while none still exists, since it was built on it.
    form.reset();
}

TEST_F(MainWindowChecklist, PrintRecordsNeedATable) {
    TfrmMain& m = OpenOn(kSlip);
    // Result 2 closes the records form. The script only checks that the form was given the open
    // template's id.
    dialogs.ExpectExec([](QDialog& dlg) {
        auto& frm = dynamic_cast<TfrmPrtRec&>(dlg);
        EXPECT_EQ(frm.FileId(), QString::fromLatin1(kSlip));
        return 2;
    });
    m.biPrtRec->trigger();
    // Without its table, the template has no print records to show, and the toolbar twin says so.
    DropPrintRecordTable(QString::fromLatin1(kSlip));
    dialogs.ExpectMessage(QMessageBox::Ok);
    m.biPrtRec_T->trigger();
    EXPECT_EQ(Shown(), QStringLiteral("当前模板没有打印记录！"));
}

// ---- Help, about, backup and restore

TEST_F(MainWindowChecklist, HelpHomePageMailAndAbout) {
    TfrmMain& m = Open();
    dialogs.ExpectExec(1);
    // F1 is biHelp's shortcut. With no help file yet, the error form names the file it looked for.
    QTest::keyClick(&m, Qt::Key_F1);
    EXPECT_EQ(Shown(), QStringLiteral("无法打开：") + ExeFile("help_z.chm"));
    // Once the help file exists, the three commands go to the shell launcher. It records them in
    // order: the file as a local URL, then the web page, then mail.
    WriteBytes(ExeFile("help_z.chm"), "help");
    m.biHelp->trigger();
    m.biHomePage->trigger();
    m.biContactUs->trigger();
    ASSERT_EQ(shell.Opened().size(), 3u);
    EXPECT_EQ(shell.Opened()[0], QUrl::fromLocalFile(ExeFile("help_z.chm")));
    EXPECT_EQ(shell.Opened()[1], QUrl(QStringLiteral("https://www.example.com/")));
    EXPECT_EQ(shell.Opened()[2], QUrl(QStringLiteral("mailto:support@example.com")));
    // Only the next open fails, and its reason is appended to the message.
    shell.FailNextOpen(QStringLiteral("系统中没有可以打开它的程序"));
    dialogs.ExpectExec(1);
    m.biHomePage->trigger();
    EXPECT_EQ(Shown(), QStringLiteral("无法打开：https://www.example.com/\r\n系统中没有可以打开它的程序"));
    dialogs.ExpectExec([](QDialog& dlg) {
        auto& about = dynamic_cast<TfrmAbout&>(dlg);
        EXPECT_EQ(about.lblBuildDate->text(), QStringLiteral("编译日期: 2007年12月22日"));
        return 1;
    });
    m.biAbout->trigger();
}

TEST_F(MainWindowChecklist, BackupAndRestoreStartTheOutsideProgramsWithTheDatabaseClosed) {
    const struct {
        const char* program;
        const char* question;
    } runs[] = {{"prjHoardkeep", "备份数据操作需要退出本程序，继续吗？"},
                {"prtHoardback", "恢复数据操作需要退出本程序，继续吗？"}};
    // Backup and restore are checked the same way, each pass on a window of its own opened by
    // OpenOn.
    for (const auto& run : runs) {
        TfrmMain& m = OpenOn(kSlip);
        QAction* command = std::string_view(run.program) == "prjHoardkeep" ? m.biBackup : m.biRestore;
        // No: nothing. Without the program: its message, the window stays.
        dialogs.ExpectMessage(QMessageBox::No);
        command->trigger();
        EXPECT_EQ(Shown(), QString::fromUtf8(run.question));
        EXPECT_EQ(dialogs.Calls().back().icon, QMessageBox::Question);
        dialogs.ExpectMessage(QMessageBox::Yes);
        dialogs.ExpectExec(1);
        command->trigger();
        EXPECT_EQ(Shown(), QStringLiteral("找不到程序：") + ExeFile(run.program));
        EXPECT_TRUE(m.isVisible());
        // The program cannot start: the database is open again and the window stays.
        MakeProgram(run.program);
        shell.FailNextStart(QStringLiteral("Permission denied"));
        dialogs.ExpectMessage(QMessageBox::Yes);
        dialogs.ExpectExec(1);
        command->trigger();
        EXPECT_EQ(Shown(), QStringLiteral("无法启动程序：") + ExeFile(run.program) +
                               QStringLiteral("\r\nPermission denied"));
        EXPECT_TRUE(m.isVisible());
        // Passing false does not open the connection, so isOpen shows the state the command left.
        EXPECT_TRUE(QSqlDatabase::database(QStringLiteral("KxData"), false).isOpen());
        // Started: settings written, database closed, the window closed without the exit question.
        QFile::remove(GetConfigFile());
        dialogs.ExpectMessage(QMessageBox::Yes);
        command->trigger();
        ASSERT_FALSE(shell.Started().empty());
        const auto& started = shell.Started().back();
        EXPECT_EQ(started.Program, ExeFile(run.program));
        // The program is given "MORLAN" and this executable's path. The environment carries the
        // application root in KX_ROOT.
        EXPECT_EQ(started.Args, QStringList({"MORLAN", QCoreApplication::applicationFilePath()}));
        EXPECT_EQ(started.Environment.value(QStringLiteral("KX_ROOT")), GetAppRoot());
        EXPECT_FALSE(m.isVisible());
        EXPECT_FALSE(QSqlDatabase::database(QStringLiteral("KxData"), false).isOpen());
        EXPECT_EQ(ReadRecentTemplate(), QString::fromLatin1(kSlip));
        const QByteArray written = FileBytes(GetConfigFile());
        EXPECT_TRUE(written.contains("[Interface]")) << written.toStdString();
        // Destroying the window after the command must not write the settings a second time.
        form.reset();
        EXPECT_EQ(FileBytes(GetConfigFile()), written) << "not written again on destruction";
        // The command closed the database, and the next pass and TearDown need it open again.
        DataConnection();
    }
}

TEST_F(MainWindowChecklist, QuitAsksAndWritesTheSettings) {
    TfrmMain& m = OpenOn(kSlip);
    dialogs.ExpectMessage(QMessageBox::No);
    // Ctrl+Q asks with 是 and 否, and 否 keeps the window.
    QTest::keyClick(&m, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(Shown(), QStringLiteral("确实要退出本系统吗？"));
    EXPECT_EQ(dialogs.Calls().back().buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_TRUE(m.isVisible());
    // The status bar is hidden before quitting, so the written settings can be told apart from the
    // defaults.
    m.biStatusbar->trigger();
    dialogs.ExpectMessage(QMessageBox::Yes);
    m.biExit_T->trigger();
    EXPECT_FALSE(m.isVisible());
    form.reset();
    const TInterfaceSettings s = ReadInterfaceSettings();
    EXPECT_TRUE(s.ViewTempTree);
    EXPECT_TRUE(s.ViewToolbar);
    EXPECT_FALSE(s.ViewStatusbar);
    EXPECT_EQ(ReadRecentTemplate(), QString::fromLatin1(kSlip));
}

TEST_F(MainWindowChecklist, StartAndExitFollowTheSettings) {
    {
        // No config.ini: everything shown, width 200, nothing opened.
        TfrmMain& m = Open();
        // With no settings the window fills the screen's available area.
        EXPECT_EQ(m.size(), m.screen()->availableGeometry().size());
        EXPECT_TRUE(m.dkpnlTempTree->isVisible());
        EXPECT_TRUE(m.tbarMain->isVisible());
        EXPECT_TRUE(m.sbarMain->isVisible());
        // Lets queued events run, so the dock has its laid-out width before it is read.
        QTest::qWait(0);
        EXPECT_EQ(m.dkpnlTempTree->width(), 200);
        EXPECT_EQ(m.CurrentTemplate, nullptr);
        EXPECT_EQ(Caption(), kTitle);
        // Destroying the window writes the settings: the tree's width, and an empty recent
        // template since none was open.
        form.reset();
        EXPECT_EQ(ReadInterfaceSettings().TempTreeWidth, 200);
        EXPECT_EQ(ReadRecentTemplate(), QString());
    }
    {
        // The settings as written, and the last template reopens.
        WriteConfig(
            "[Interface]\r\nViewTempTree=0\r\nTempTreeWidth=260\r\nViewToolbar=0\r\nViewStatusbar=1\r\n"
            "[RecentTemp]\r\nName=" +
            kForm + "\r\n");
        TfrmMain& m = Open();
        EXPECT_FALSE(m.biTempTree->isChecked());
        EXPECT_FALSE(m.dkpnlTempTree->isVisible());
        EXPECT_FALSE(m.biToolbar->isChecked());
        EXPECT_FALSE(m.tbarMain->isVisible());
        EXPECT_TRUE(m.sbarMain->isVisible());
        EXPECT_EQ(Caption(), kTitle + QStringLiteral(" - [进账单]"));
        // The tree was hidden at start. Shown again, it takes the width from the settings.
        m.biTempTree->trigger();
        QTest::qWait(0);
        EXPECT_EQ(m.dkpnlTempTree->width(), 260);
        form.reset();
        EXPECT_EQ(ReadInterfaceSettings().TempTreeWidth, 260);
    }
    {
        // A template gone since: nothing opens, no word.
        WriteConfig("[RecentTemp]\r\nName=__E0000000000000000000000000000009__\r\n");
        Open();
        EXPECT_EQ(form->CurrentTemplate, nullptr);
        // No dialog was shown in the whole test, including this last silent start.
        EXPECT_TRUE(dialogs.Calls().empty());
    }
}

// ---- The canvas's events

TEST_F(MainWindowChecklist, DateButtonPicksADate) {
    TfrmMain& m = OpenOn(kForm);
    TKxItem& date = Item("日期");
    // Each case gives the typed text and the date the picker must start on. It also gives the
    // button pressed and the editor text afterwards. Text that is no date, such as "abc", starts
    // the picker on the fixed clock's day.
    const struct {
        QString typed;
        QDate start;
        int button; // 1 OK, 0 clear, 2 cancel, 5 close box
        QString after;
    } cases[] = {
        {"2025-7-9", QDate(2025, 7, 9), 1, "2025-07-09"},
        {"abc", QDate(2026, 3, 4), 1, "2026-03-04"},
        {"2025-07-09", QDate(2025, 7, 9), 0, ""},
        {"2025-07-09", QDate(2025, 7, 9), 2, "2025-07-09"},
        {"2025-07-09", QDate(2025, 7, 9), 5, "2025-07-09"},
    };
    for (const auto& c : cases) {
        TypeUncommitted("日期", c.typed);
        dialogs.ExpectExec([&](QDialog& dlg) {
            auto& picker = dynamic_cast<TfrmSelectDate&>(dlg);
            EXPECT_EQ(picker.Date(), c.start) << c.typed.toStdString();
            picker.show();
            switch (c.button) {
            case 1:
                picker.Button1->click();
                break;
            case 0:
                picker.Button3->click();
                break;
            case 2:
                picker.Button2->click();
                break;
            default:
                picker.close();
            }
            return picker.result();
        });
        // F2 in the editor is the date button.
        QTest::keyClick(m.kxWnd_RT->Editor->EditBox, Qt::Key_F2);
        EXPECT_EQ(m.kxWnd_RT->Editor->EditBox->toPlainText(), c.after) << c.typed.toStdString();
        // Each case is committed, so the last case that keeps the text leaves the value checked
        // below.
        m.kxWnd_RT->CommitEdit();
    }
    EXPECT_EQ(ValueText(date), QByteArray("2025-07-09"));

    // The mouse on the button, and a double click in the box, each time stored at once.
    TKxWnd_RT& canvas = *m.kxWnd_RT;
    // One editor stays open for all three picks. Each pick must leave it open and store the date
    // at once, without a commit.
    canvas.OpenEditor(date, canvas.LogicalToDevice(date.GetRect()));
    for (const int day : {1, 2, 3}) {
        dialogs.ExpectExec([day](QDialog& dlg) {
            auto& picker = dynamic_cast<TfrmSelectDate&>(dlg);
            picker.show();
            picker.mcSelectDate->setSelectedDate(QDate(2025, 8, day));
            picker.Button1->click();
            return picker.result();
        });
        if (day < 3)
            QTest::mouseClick(canvas.Editor->EllipsisButton, Qt::LeftButton);
        else
            QTest::mouseDClick(canvas.Editor->EditBox->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
        // Runs pending deferred deletions, so the check sees the editor as it is after any
        // deleteLater.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(canvas.EditorOpen) << day;
        EXPECT_EQ(ValueText(date), QStringLiteral("2025-08-0%1").arg(day).toLatin1());
    }
}

TEST_F(MainWindowChecklist, ChoiceBoxWithEntriesUsesTheListPicker) {
    TfrmMain& m = OpenOn(kForm);
    // An empty editor, so the text after the pick can only come from the picker.
    TypeUncommitted("用途", QString());
    dialogs.ExpectExec([](QDialog& dlg) {
        auto& picker = dynamic_cast<TfrmSelItemFromList&>(dlg);
        EXPECT_EQ(picker.lboxItems->count(), 2);
        picker.lboxItems->setCurrentRow(1);
        return 1;
    });
    m.kxWnd_RT->Editor->EllipsisButton->click();
    EXPECT_EQ(m.kxWnd_RT->Editor->EditBox->toPlainText(), QStringLiteral("工资"));
    // Result 2 cancels the picker and leaves the text as it was.
    dialogs.ExpectExec(2);
    m.kxWnd_RT->Editor->EllipsisButton->click();
    EXPECT_EQ(m.kxWnd_RT->Editor->EditBox->toPlainText(), QStringLiteral("工资"));
}

TEST_F(MainWindowChecklist, PresetRowFillsTheGroupOnTheSameTable) {
    TfrmMain& m = OpenOn(kForm);
    auto& name = static_cast<TKxComboBox&>(Item("户名"));
    QString text = QStringLiteral("typed");
    // The row maps column names to values. text is the clicked box's editor text and is replaced
    // by the value of that box's own column.
    m.FillGroupFromPreset({{Cp("户名"), Cp("甲公司")}, {Cp("账号"), "6222"}, {Cp("开户行"), Cp("某行")}},
                          name, text);
    EXPECT_EQ(text, QStringLiteral("甲公司"));
    EXPECT_EQ(ValueOf("户名"), Cp("甲公司"));
    EXPECT_EQ(ValueOf("账号"), QByteArray("6222"));
    // 开户行 has a column in the row, but its group H differs from the clicked box's G, so it is left
    // empty.
    EXPECT_EQ(ValueOf("开户行"), QByteArray()) << "group H is not the clicked box's group";
}

TEST_F(MainWindowChecklist, AmountLimitationColumnPicksALimit) {
    TfrmMain& m = OpenOn(kForm);
    auto& amount = static_cast<TKxCurrency&>(Item("金额"));
    // Cancelling the picker leaves Limitation empty.
    dialogs.ExpectExec(2);
    m.kxWnd_RT->OnCurrencyLimitFlagClick(amount, QPoint());
    EXPECT_EQ(amount.Limitation, QByteArray());
    dialogs.ExpectExec([](QDialog& dlg) {
        auto& picker = dynamic_cast<TfrmSelCurrencyLimit&>(dlg);
        picker.show();
        // OK with no row chosen keeps the picker open with result 0, and is answered by the
        // scripted message. Row 2, which the check below shows is 万, then closes it with OK.
        picker.btnOk->click();
        EXPECT_EQ(picker.result(), 0);
        picker.lblCurrencyLimit->setCurrentRow(2);
        picker.btnOk->click();
        return picker.result();
    });
    dialogs.ExpectMessage(QMessageBox::Ok);
    m.kxWnd_RT->OnCurrencyLimitFlagClick(amount, QPoint());
    EXPECT_EQ(amount.Limitation, Cp("万"));
}

// ---- Preset data and batch printing

TEST_F(MainWindowChecklist, PresetDataOpensInEditModeOrSaysWhyNot) {
    // Registers the grid module. Without it the preset data window's grid cannot be made, as the
    // block below shows.
    ASSERT_TRUE(gridrig::RegisterGridModule());
    TfrmMain& m = Open();
    for (QAction* command : {m.biPreData, m.biPredata_T}) {
        // Both the menu item and its toolbar twin open preset data in mode 1, with a grid.
        dialogs.ExpectExec([](QDialog& dlg) {
            auto& frm = dynamic_cast<TfrmPreData&>(dlg);
            EXPECT_EQ(frm.Mode, 1);
            EXPECT_TRUE(frm.Grid());
            return 2;
        });
        command->trigger();
    }
    // The control cannot be made (no module registered): the fatal form, the window goes on.
    {
        // While noModule lives, KXCOM_REGISTRY points at a path in the root where no registry was
        // written. The grid cannot be made, and the window reports it on the error form and
        // carries on.
        const kxtest::ScopedEnv noModule("KXCOM_REGISTRY",
                                         QFile::encodeName(root_.filePath(QStringLiteral("empty-registry"))));
        dialogs.ExpectExec(1);
        m.biPreData->trigger();
    }
    EXPECT_TRUE(Shown().startsWith(QStringLiteral("致命错误：\r\n"))) << Shown().toStdString();
}

TEST_F(MainWindowChecklist, BatchPrintingGetsTheOpenTemplate) {
    TfrmMain& m = OpenOn(kSlip);
    dialogs.ExpectExec([&](QDialog& dlg) {
        auto& frm = dynamic_cast<TfrmBathPrt&>(dlg);
        // Batch printing is given the open template's name, its id and its file.
        EXPECT_EQ(frm.TempName, QStringLiteral("转账支票"));
        EXPECT_EQ(frm.FileId, QString::fromLatin1(kSlip));
        EXPECT_EQ(frm.TempFile, Tpl(kSlip));
        return 2;
    });
    m.biBathPrint->trigger();
}

TEST_F(MainWindowChecklist, DataSourceBoxFillsItsGroupFromTheChosenPresetRow) {
    ASSERT_TRUE(gridrig::RegisterGridModule());
    {
        // 客户: titles with blanks, one row.
        TfrmPreData frm;
        frm.Mode = 1;
        // Mode 1, prepared, gives an editable grid. Its saved sheets become the preset data file
        // that the canvas reads later.
        frm.Prepare();
        // A sheet named 客户 with three columns and two rows. The first row holds the titles, and "
        // 户名 " has blanks around it, which the lookup must still match to the box's column.
        const KXGridLib::KxGridSheet sheet = frm.Grid().AddSheet(QStringLiteral("客户"), 3, 2);
        const char* cells[2][3] = {{" 户名 ", "账号", "开户行"}, {"甲公司", "6222", "某行"}};
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 3; ++c)
                sheet.GetCell(c, r).SetText(QString::fromUtf8(cells[r][c]));
        ASSERT_TRUE(frm.Grid().Save(PresetDataFile()));
    }
    TfrmMain& m = OpenOn(kForm);
    TKxWnd_RT& canvas = *m.kxWnd_RT;
    TKxItem& name = Item("户名");
    canvas.OpenEditor(name, canvas.LogicalToDevice(name.GetRect()));
    ASSERT_TRUE(canvas.EditorOpen);
    dialogs.ExpectExec([](QDialog& dlg) {
        auto& frm = dynamic_cast<TfrmPreData&>(dlg);
        // Opened from a box, the preset window is in mode 0 on the box's table. The focus cell
        // (column 0, row 1) is in the 甲公司 row, and biSelectClick chooses it.
        EXPECT_EQ(frm.Mode, 0);
        EXPECT_EQ(frm.Table, Cp("客户"));
        frm.Grid().GetCurSheet().SetFocusCell(0, 1);
        frm.biSelectClick();
        return frm.result();
    });
    canvas.Editor->EllipsisButton->click();
    // The box's own column goes to its editor. 账号, in the same group, is filled from the row, and
    // 开户行, in group H, is not.
    EXPECT_EQ(canvas.Editor->EditBox->toPlainText(), QStringLiteral("甲公司"));
    EXPECT_EQ(ValueOf("账号"), QByteArray("6222"));
    EXPECT_EQ(ValueOf("开户行"), QByteArray()) << "another group";

    // The window cannot be made: the canvas handler's own text.
    {
        const kxtest::ScopedEnv noModule("KXCOM_REGISTRY",
                                         QFile::encodeName(root_.filePath(QStringLiteral("empty-registry"))));
        dialogs.ExpectExec(1);
        canvas.Editor->EllipsisButton->click();
    }
    // The canvas's message starts with 出现错误, unlike the 致命错误 of the preset data command.
    EXPECT_TRUE(Shown().startsWith(QStringLiteral("出现错误：\r\n"))) << Shown().toStdString();
}

// ---- Start-up

class ProgramStartUp : public MainWindowChecklist {
protected:
    // StartUp sets the application font (宋体, 12 px), so the font saved when the fixture was built
    // is put back for the tests after this one.
    void TearDown() override {
        MainWindowChecklist::TearDown();
        QApplication::setFont(font_);
    }
    QFont font_ = QApplication::font();
};

TEST_F(ProgramStartUp, MakesTheDataFolderAndShowsTheWindow) {
    QTemporaryDir other;
    // The root and the data connection are cleared, so StartUp must set both itself from --root.
    SetAppRoot({});
    CloseDataConnection();
    const QString root = other.filePath(QStringLiteral("root"));
    std::unique_ptr<TfrmMain> window;
    // StartUp returns nullopt and fills window when it shows the window. It returns an exit code
    // when it stops: 2 for bad arguments, 1 for a fatal error.
    EXPECT_EQ(StartUp({"prjQuillet", "--root", root}, window), std::nullopt);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(kx::AppCaption(), kTitle);
    EXPECT_EQ(GetExpCalc().Functions.Count(), 32);
    EXPECT_EQ(GetAppRoot(), root);
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/Data/Data.db")).isFile());
    EXPECT_EQ(QApplication::font().family(), QStringLiteral("宋体"));
    EXPECT_EQ(QApplication::font().pixelSize(), 12);
    window.reset();
    // The settings file appears only after the window is destroyed.
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/config.ini")).isFile());
    CloseDataConnection();

    // The --root=path form is accepted too.
    EXPECT_EQ(StartUp({"prjQuillet", "--root=" + root}, window), std::nullopt);
    window.reset();
    CloseDataConnection();
    // Each of these lists is refused with code 2 and no window: --root with nothing after it,
    // --root= empty, an unknown option, and an extra argument.
    for (const QStringList& bad : {QStringList{"prjQuillet", "--root"},
                                   {"prjQuillet", "--root="},
                                   {"prjQuillet", "-x"},
                                   {"prjQuillet", "--root", root, "extra"}})
        EXPECT_EQ(StartUp(bad, window), 2) << bad.join(' ').toStdString();
    EXPECT_EQ(window, nullptr);

    // A file where the data folder belongs: the fatal message and code 1.
    const QString blocked = other.filePath(QStringLiteral("blocked"));
    QDir().mkpath(blocked);
    // A file named Data where the data folder belongs, so the folder cannot be made.
    WriteBytes(blocked + QStringLiteral("/Data"), "x");
    dialogs.ExpectExec(1);
    EXPECT_EQ(StartUp({"prjQuillet", "--root", blocked}, window), 1);
    EXPECT_TRUE(Shown().startsWith(QStringLiteral("出现致命错误，无法继续运行！\r\n")))
        << Shown().toStdString();
    EXPECT_EQ(window, nullptr);
    // The fixture's root, data folder and connection are restored for TearDown.
    SetAppRoot(root_.path());
    SetDataDir();
    DataConnection();
}

TEST_F(ProgramStartUp, ADamagedDatabaseIsSetAsideOnYesAndEndsTheProgramOnNo) {
    const QString root = root_.path();
    const QString db = Data(QStringLiteral("Data.db"));
    const QString slipColumns = Columns(kSlip);
    CloseDataConnection();
    // 2048 bytes that are no SQLite file, which SQLite reports as "file is not a database".
    const QByteArray damaged(2048, 'z');
    WriteBytes(db, damaged);
    WriteConfig("[Interface]\r\nViewToolbar=0\r\n");
    // The library, 我的模板 and the settings must survive both answers unchanged.
    const QStringList kept = {Data(QStringLiteral("Templates.dat")), Data(QStringLiteral("MyTemp.dat")),
                              GetConfigFile()};
    std::vector<QByteArray> before;
    for (const QString& file : kept)
        before.push_back(FileBytes(file));
    const auto expectKept = [&] {
        for (qsizetype i = 0; i < kept.size(); ++i)
            EXPECT_EQ(FileBytes(kept[i]), before[static_cast<std::size_t>(i)]) << kept[i].toStdString();
    };
    std::unique_ptr<TfrmMain> window;

    // 否: the program ends as before, with the file as it was.
    dialogs.ExpectMessage(QMessageBox::No);
    // 否 ends the start with code 1 and no window. The damaged file stays where it was and no
    // renamed copy exists.
    EXPECT_EQ(StartUp({"prjQuillet", "--root", root}, window), 1);
    EXPECT_EQ(window, nullptr);
    const auto& asked = dialogs.Calls().back();
    EXPECT_EQ(asked.caption, QStringLiteral("提示"));
    EXPECT_EQ(asked.icon, QMessageBox::Question);
    EXPECT_EQ(asked.buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(asked.text,
              QStringLiteral("打印记录数据库已损坏：") + db +
                  QStringLiteral("\r\nfile is not a database\r\n是否将其改名保存，并新建一个空的数据库？"));
    EXPECT_EQ(FileBytes(db), damaged);
    EXPECT_TRUE(QDir(GetDataDir()).entryList({QStringLiteral("Data.db.*")}).isEmpty());
    expectKept();

    // 是: the damaged file set aside whole, an empty database, and the window.
    dialogs.ExpectMessage(QMessageBox::Yes);
    // After 是 the window opens on a fresh database.
    EXPECT_EQ(StartUp({"prjQuillet", "--root", root}, window), std::nullopt);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(FileBytes(db + QStringLiteral(".damaged-20260304-093000")), damaged);
    // The new database has a table for every template of the library, ready to print.
    EXPECT_EQ(Tables(), QString::fromLatin1(kSlip + "," + kForm));
    EXPECT_EQ(Columns(kSlip), slipColumns);
    expectKept();
    window.reset();
    CloseDataConnection();
    SetAppRoot(root_.path());
    SetDataDir();
    DataConnection();
}

// A table page damaged since the last run is found at start; after 是 the new database has a table
// for every template whose file reads, and the others are named in one message. Halfway saves of
// programs that are gone are removed then; a running program's is not.
TEST_F(ProgramStartUp, ADamagedTableIsFoundAtStartAndTheNewDatabaseIsUsableAtOnce) {
    const QString db = Data(QStringLiteral("Data.db"));
    const QString slipColumns = Columns(kSlip);
    // One record gives the slip's table a page to damage. 进账单's file is then damaged too, so the
    // new database can make no table for it.
    AppendPrintRecords(QString::fromLatin1(kSlip), {{}});
    CloseDataConnection();
    dbtest::DamageTablePage(db, QString::fromLatin1(kSlip));
    const QByteArray damaged = FileBytes(db);
    WriteBytes(Tpl(kForm), "damaged");
    // Two writers each leave a half-written temporary of predata.pd, whose name holds the writer's
    // pid. Killing one leaves a temporary whose program is gone.
    kxtest::HalfwayWriter running(Data(QStringLiteral("predata.pd")).toStdString());
    kxtest::HalfwayWriter killed(Data(QStringLiteral("predata.pd")).toStdString());
    ASSERT_TRUE(running.Ready() && killed.Ready());
    killed.Kill();
    const auto temporaries = [this] {
        return QDir(GetDataDir()).entryList({QStringLiteral(".predata.pd.*")}, QDir::Files | QDir::Hidden);
    };
    ASSERT_EQ(temporaries().size(), 2);
    // The running writer's temporary is told apart by ".<pid>." in its name.
    const QString runningTemp = temporaries().filter(QStringLiteral(".%1.").arg(running.Pid())).value(0);
    ASSERT_FALSE(runningTemp.isEmpty());

    std::unique_ptr<TfrmMain> window;
    dialogs.ExpectMessage(QMessageBox::Yes);
    // After 是, the templates that got no table are listed on one error form.
    dialogs.ExpectExec(1); // the templates that got no table
    EXPECT_EQ(StartUp({"prjQuillet", "--root", root_.path()}, window), std::nullopt);
    ASSERT_NE(window, nullptr);
    const QString asked = dialogs.Calls()[0].text;
    EXPECT_TRUE(asked.startsWith(QStringLiteral("打印记录数据库已损坏：") + db + QStringLiteral("\r\n")))
        << asked.toStdString();
    EXPECT_TRUE(asked.endsWith(QStringLiteral("\r\n是否将其改名保存，并新建一个空的数据库？")));
    EXPECT_EQ(Shown(), QStringLiteral("新的打印记录数据库中，以下模板没有建立打印记录表：\r\n进账单（") +
                           Tpl(kForm) + QStringLiteral("）：文件格式不正确!"));
    EXPECT_EQ(FileBytes(db + QStringLiteral(".damaged-20260304-093000")), damaged);
    EXPECT_EQ(Tables(), QString::fromLatin1(kSlip));
    EXPECT_EQ(Columns(kSlip), slipColumns);
    // Only the killed writer's temporary was removed. The running one's remains.
    EXPECT_EQ(temporaries(), QStringList{runningTemp});
    window.reset();
    CloseDataConnection();
    SetAppRoot(root_.path());
    SetDataDir();
    DataConnection();
}

// A database that cannot be written is said at start with its path; 打印 then refuses before the
// print dialog, until it can be written again.
TEST_F(ProgramStartUp, AReadOnlyDatabaseIsSaidAtStartAndNothingPrintsWithoutItsRecord) {
    const QString db = Data(QStringLiteral("Data.db"));
    // First the Data folder is made read-only, then only Data.db. Each pass starts the program,
    // refuses a print, then prints once the path is writable.
    for (const bool folder : {true, false}) {
        SCOPED_TRACE(folder ? "read-only Data folder" : "read-only Data.db");
        CloseDataConnection();
        kxtest::ReadOnlyPath readOnly(QFile::encodeName(folder ? GetDataDir() : db).toStdString());
        // Skips when the read-only state cannot be set up here, giving ReadOnlyPath's reason.
        if (!readOnly.Works())
            GTEST_SKIP() << readOnly.Why();
        const QString cannotWrite =
            QStringLiteral("打印记录数据库无法写入：") + db +
            QStringLiteral("\r\n打印记录数据库是只读的，无法写入（attempt to write a readonly database）");
        std::unique_ptr<TfrmMain> window;
        dialogs.ExpectExec(1);
        EXPECT_EQ(StartUp({"prjQuillet", "--root", root_.path()}, window), std::nullopt);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        // The start goes on, with the window shown, and the error form says that bills cannot be
        // printed until the database can be written.
        EXPECT_EQ(Shown(), QStringLiteral("在此问题解决之前不能打印票据：\r\n") + cannotWrite);
        window.reset();

        // The window on the test's printers, the database as the start left it.
        TfrmMain& m = OpenOn(kSlip);
        dialogs.ExpectExec(1); // the refusal, and no print dialog
        m.biPrint->trigger();
        EXPECT_EQ(Shown(), QStringLiteral("无法保存打印记录，票据没有打印：\r\n") + cannotWrite);
        EXPECT_FALSE(QFile::exists(out_.filePath(QStringLiteral("bill.pdf"))));

        // Writable again: the bill prints with its record.
        readOnly.Release();
        dialogs.ExpectExec([](QDialog& dlg) { return PrintCentredOnA4(dynamic_cast<TfrmPrint&>(dlg)); });
        m.biPrint->trigger();
        EXPECT_TRUE(QFile::remove(out_.filePath(QStringLiteral("bill.pdf"))));
        form.reset();
    }
    // One record per pass, both written after the release.
    EXPECT_EQ(Sql(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(QString::fromLatin1(kSlip))),
              QStringLiteral("2"));
}

} // namespace
