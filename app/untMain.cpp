/*
 * Starts the application and runs its main window. StartUp sets fonts, style and translations,
 * reads --root, prepares the data folder and the print-record database, and then shows TfrmMain.
 * The window holds the template tree panel, the menus and toolbar, and the canvas kxWnd_RT that
 * shows the open template. Actions made by AddMenuAction and AddToolAction run their handler
 * inside RunGuarded and then offer to set aside any database damage found. CurrentTemplate holds a
 * copy of the open node's fields, not a pointer into TemplateRoot, and the file stamps taken at
 * each read (treeRead_, myTempRead_, templateRead_) let the window notice what other programs
 * changed.
 */
#include "untMain.h"

#include "untAbout.h"
#include "untBathPrt.h"
#include "untConfig.h"
#include "untExpCalc.h"
#include "untExpFunctions.h"
#include "untKXItem.h"
#include "untKxWnd_RT.h"
#include "untManageMyTemp.h"
#include "untMessage.h"
#include "untPreData.h"
#include "untPrint.h"
#include "untPrtRec.h"
#include "untSelCurrencyLimit.h"
#include "untSelItemFromList.h"
#include "untSelectDate.h"
#include "untTempDesign.h"
#include "untTemplateLibrary.h"
#include "untUtility.h"
#include "untUtilityDb.h"
#include "untUtilityDbRepair.h"

#include "kx/AtomicFile.h"
#include "kx/AtomicSave.h"
#include "kx/FontSubstitutes.h"
#include "kx/KxDialogService.h"
#include "kx/KxShellLauncher.h"
#include "kx/KxTranslations.h"
#include "kx/QtBytes.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcessEnvironment>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace {

// The item data role under which each tree item keeps its node's address.
constexpr int kNodeRole = Qt::UserRole;
const char kNeedTemplate[] = "请首先打开模板！";

// Exception texts are read as UTF-8.
QString Utf8(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

// A question with Yes and No, Yes as the default button.
QMessageBox::StandardButton Ask(QWidget* parent, const QString& question) {
    return kx::Dialogs().Message(parent, QMessageBox::Question, QStringLiteral("提示"), question,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
}

// A caption for a menu: "&" is a mnemonic there, so an alias shows it doubled.
QString MenuText(const QByteArray& cp936) {
    return kx::FromCp936(cp936).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Opens the print-record database at start. A damaged Data.db may be set aside, renamed with
// nothing deleted, for a new one with the library's tables; false when the user keeps it and the
// program ends. A database that cannot be written is said now: no bill prints until it can.
bool OpenDatabaseAtStart() {
    try {
        DataConnection();
    } catch (const TDbDamaged& e) {
        // Only a damaged database is offered for setting aside here; other exceptions from
        // DataConnection reach StartUp's catch and end the program.
        if (!OfferToSetAsideDamagedDatabase(nullptr, e))
            return false;
    }
    TakeDatabaseDamage(); // said and dealt with
    try {
        // Writability is a separate check: its failure only warns, and start-up goes on.
        CheckDatabaseWritable();
    } catch (const TDbError& e) {
        ShowError(QStringLiteral("在此问题解决之前不能打印票据：\r\n") + Utf8(e));
    }
    return true;
}

// Damage a command met (its own message said so and named the file) is offered for the set-aside
// once the command is over: no window holds a query on the database then.
void OfferSetAsideOfFoundDamage(QWidget* parent) {
    // TakeDatabaseDamage hands over the recorded damage and clears it, so each damage is offered
    // once.
    if (const std::optional<TDbDamaged> damage = TakeDatabaseDamage())
        RunGuarded([&] { OfferToSetAsideDamagedDatabase(parent, *damage); });
}

// Whether the root in effect came from --root or KX_ROOT rather than the executable's folder.
bool RootOverridden() {
    // KX_ROOT counts whenever it is set. Otherwise the root in effect is compared with the
    // executable's folder as QFileInfo compares paths.
    return !qEnvironmentVariableIsEmpty("KX_ROOT") ||
           QFileInfo(GetAppRoot()) != QFileInfo(QCoreApplication::applicationDirPath());
}

} // namespace

// ---- The application -----------------------------------------------------------------------

KxApplication::KxApplication(int& argc, char** argv)
    : QApplication(argc, argv) {}

bool KxApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    // Every event dispatch runs inside RunGuarded, so an exception out of a handler is dealt with
    // there and does not leave Qt's event loop. handled stays false when the dispatch threw.
    RunGuarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

QString UsageText() {
    return QStringLiteral("用法：prjQuillet [--root 目录]");
}

// Answers nullopt when the window is up and the event loop should run. Otherwise it answers an
// exit code: 2 for bad arguments, and 1 when the user keeps a damaged database or a fatal error
// occurs.
std::optional<int> StartUp(const QStringList& arguments, std::unique_ptr<TfrmMain>& window) {
    // Before any widget or text measure.
    kx::InstallFontSubstitutes();
    kx::LoadQtChineseTranslation();
    QApplication::setStyle(QStringLiteral("Fusion"));
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    QApplication::setFont(font);
    kx::SetAppCaption(GetAppTitle());

    QString root;
    bool rootGiven = false;
    bool usage = false;
    // Each accepted --root sets rootGiven, and a later one replaces an earlier one. "--root=/data"
    // gives "/data" (mid(7) skips "--root="). An empty value, "--root" as the last argument, or
    // any other argument ends parsing as usage.
    for (qsizetype i = 1; i < arguments.size() && !usage; ++i) {
        const QString& arg = arguments[i];
        if (arg == QLatin1String("--root") && i + 1 < arguments.size()) {
            root = arguments[++i];
        } else if (arg.startsWith(QLatin1String("--root="))) {
            root = arg.mid(7);
        } else {
            usage = true;
            break;
        }
        rootGiven = true;
        usage = root.isEmpty();
    }
    if (usage) {
        std::fprintf(stderr, "%s\n", UsageText().toLocal8Bit().constData());
        return 2;
    }
    // The root is set before SetDataDir and the database are touched, so both follow it.
    if (rootGiven)
        SetAppRoot(root);

    RegisterFunctionLibrary(GetExpCalc().Functions);

    try {
        // Everything from here to the window's first show is in one try: any exception ends the
        // program with code 1.
        SetDataDir();
        // Halfway saves of programs that are gone (killed, or before the machine restarted).
        for (const QString& folder : {GetAppRoot(), GetDataDir()})
            kx::RemoveStaleTemporaryFiles(QFile::encodeName(folder).toStdString());
        if (!OpenDatabaseAtStart())
            return 1;
        window = std::make_unique<TfrmMain>();
        window->showMaximized();
    } catch (const std::exception& e) {
        // Drops a half-built window so nothing stays on screen behind the fatal message.
        window.reset();
        ShowError(QStringLiteral("出现致命错误，无法继续运行！\r\n") + Utf8(e));
        return 1;
    }
    return std::nullopt;
}

// ---- The tree panel ------------------------------------------------------------------------

TTempTreePanel::TTempTreePanel(const QString& title, QWidget* parent)
    : QDockWidget(title, parent) {}

void TTempTreePanel::closeEvent(QCloseEvent* event) {
    // Lets the window uncheck its 模板列表 item when the dock's own close button is used.
    if (OnClose)
        OnClose();
    QDockWidget::closeEvent(event);
}

void TTempTreePanel::resizeEvent(QResizeEvent* event) {
    QDockWidget::resizeEvent(event);
    // The width is recorded only while the panel is shown and docked, so hiding or floating it
    // does not replace the docked width that WriteSettings stores.
    if (isVisible() && !isFloating())
        LastWidth = width();
}

// ---- The main window -----------------------------------------------------------------------

TfrmMain::TfrmMain(TKxPrinter& printers, QWidget* parent)
    : QMainWindow(parent)
    , printers_(printers) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(GetAppTitle());
    SetFormFont(*this);

    kxWnd_RT = new TKxWnd_RT(this);
    kxWnd_RT->setObjectName(QStringLiteral("kxWnd_RT"));
    setCentralWidget(kxWnd_RT);
    // The canvas guards its events with a bare message: the window's texts come first.
    kxWnd_RT->OnItemButtonClick = [this](TKxItem& item, QString& text) {
        kxWnd_RTItemButtonClick(item, text);
    };
    // A date's box is read-only: a double click in it is one more way to its date button.
    kxWnd_RT->OnItemEditDbClick = [this](TKxItem& item, QString& text) {
        if (item.Kind() == ikDate)
            kxWnd_RTItemButtonClick(item, text);
    };
    kxWnd_RT->OnCurrencyLimitFlagClick = [this](TKxCurrency& amount, QPoint) {
        // The amount-limit click runs inside RunGuarded, as the canvas's own guard would show only
        // a bare message.
        RunGuarded([&] { kxWnd_RTCurrencyLimitFlagClick(amount); });
    };
    // The canvas's tip text is filled from the window's callback.
    kxWnd_RT->OnGetTipInfo = [this](QString& tip) { kxWnd_RTGetTipInfo(tip); };

    dkpnlTempTree = new TTempTreePanel(QStringLiteral("模板列表"), this);
    dkpnlTempTree->setObjectName(QStringLiteral("dkpnlTempTree"));
    // Closable and movable but not floatable by the user.
    dkpnlTempTree->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    dkpnlTempTree->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    dkpnlTempTree->OnClose = [this] { dkpnlTempTreeClose(); };
    tvTempTree = new QTreeWidget(dkpnlTempTree);
    tvTempTree->setObjectName(QStringLiteral("tvTempTree"));
    tvTempTree->setHeaderHidden(true);
    tvTempTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dkpnlTempTree->setWidget(tvTempTree);
    addDockWidget(Qt::LeftDockWidgetArea, dkpnlTempTree);
    // itemActivated fires on a double click or on Enter, as the platform decides.
    connect(tvTempTree, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { RunGuarded([&] { tvTempTreeDblClick(item); }); });

    // BuildMenus must come first: the toolbar copies status tips from biPrint, biPrtRec,
    // biClearTemp, biHelp and siMyTemp.
    BuildMenus();
    BuildToolbar();

    sbarMain = statusBar();
    sbarMain->setObjectName(QStringLiteral("sbarMain"));
    pnlStatus = new QLabel(QStringLiteral("欢迎使用本软件！"), sbarMain);
    pnlStatus->setObjectName(QStringLiteral("pnlStatus"));
    sbarMain->addWidget(pnlStatus, 1);

    // Fills the screen's available area until showMaximized takes over.
    if (const QScreen* s = screen())
        setGeometry(s->availableGeometry());

    // The my-template menus are disabled before the load, so a load that throws leaves them closed
    // rather than empty and open.
    LoadTemplateTree();
    EnableMyTempMenus();
    RunGuarded([this] { LoadMyTemplates(); });
    // Another program on the same root may have changed the aliases since. The menu bar's list is
    // brought up to date as 模板 opens, before its submenu can show (an empty or disabled one
    // would never show to run a hook of its own).
    for (QMenu* menu : {mnuTemplate, pmMyTemp_T})
        connect(menu, &QMenu::aboutToShow, this, [this] { ShowLibraryAsItIs(); });
}

TfrmMain::~TfrmMain() {
    // RunOutsideProgram writes the settings before starting its program, and this skips a second
    // write in that case.
    if (!settingsWritten_)
        WriteSettings();
}

// handler is a member pointer. The damage offer runs after the handler returns or fails, when none
// of the command's dialogs holds a query.
QAction* TfrmMain::AddMenuAction(QMenu* menu, const char* name, const QString& caption, const QString& hint,
                                 void (TfrmMain::*handler)()) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    action->setStatusTip(hint);
    connect(action, &QAction::triggered, this, [this, handler] {
        RunGuarded([&] { (this->*handler)(); });
        OfferSetAsideOfFoundDamage(this);
    });
    return action;
}

QAction* TfrmMain::AddToolAction(const char* name, const QString& caption, const QString& hint, int icon,
                                 void (TfrmMain::*handler)()) {
    // icon is a QStyle::StandardPixmap passed as an int. The tool tip falls back to the caption
    // when there is no hint.
    auto* action =
        new QAction(style()->standardIcon(static_cast<QStyle::StandardPixmap>(icon)), caption, this);
    action->setObjectName(QLatin1String(name));
    action->setStatusTip(hint);
    action->setToolTip(hint.isEmpty() ? caption : hint);
    tbarMain->addAction(action);
    connect(action, &QAction::triggered, this, [this, handler] {
        RunGuarded([&] { (this->*handler)(); });
        OfferSetAsideOfFoundDamage(this);
    });
    return action;
}

void TfrmMain::BuildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("mbarMain"));

    mnuSystem = bar->addMenu(QStringLiteral("系统(&S)"));
    mnuSystem->setObjectName(QStringLiteral("mnuSystem"));
    biPreData = AddMenuAction(mnuSystem, "biPreData", QStringLiteral("编辑预置数据(&P)"),
                              QStringLiteral("保存经常使用的票据,打印时可以选择"), &TfrmMain::biPreDataClick);
    mnuSystem->addSeparator();
    biBackup = AddMenuAction(mnuSystem, "biBackup", QStringLiteral("备份数据(&B)"),
                             QStringLiteral("备份票据模板及打印记录"), &TfrmMain::biBackupClick);
    biRestore = AddMenuAction(mnuSystem, "biRestore", QStringLiteral("恢复数据(&R)"),
                              QStringLiteral("从备份中恢复票据模板和打印记录"), &TfrmMain::biRestoreClick);
    mnuSystem->addSeparator();
    biQuit = AddMenuAction(mnuSystem, "biQuit", QStringLiteral("退出(&Q)"), QStringLiteral("关闭本软件"),
                           &TfrmMain::biQuitClick);
    biQuit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    mnuTemplate = bar->addMenu(QStringLiteral("模板(&T)"));
    mnuTemplate->setObjectName(QStringLiteral("mnuTemplate"));
    biManageTemp = AddMenuAction(mnuTemplate, "biManageTemp", QStringLiteral("管理模板(&T)"), QString(),
                                 &TfrmMain::biManageTempClick);
    biOpenTemp = AddMenuAction(mnuTemplate, "biOpenTemp", QStringLiteral("打开模板(&O)"),
                               QStringLiteral("打开模板进行票据打印"), &TfrmMain::biOpenTempClick);
    biOpenTemp->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    biEditTemp = AddMenuAction(mnuTemplate, "biEditTemp", QStringLiteral("编辑模板(&E)"),
                               QStringLiteral("调整当前模板布局以及各打印项"), &TfrmMain::biEditTempClick);
    biCloseTemp = AddMenuAction(mnuTemplate, "biCloseTemp", QStringLiteral("关闭模板(&C)"),
                                QStringLiteral("关闭当前打开的模板"), &TfrmMain::biCloseTempClick);
    mnuTemplate->addSeparator();
    biClearTemp = AddMenuAction(mnuTemplate, "biClearTemp", QStringLiteral("清空模板(&L)"),
                                QStringLiteral("清空票面上输入的内容"), &TfrmMain::biClearTempClick);
    mnuTemplate->addSeparator();
    siMyTemp = mnuTemplate->addMenu(QStringLiteral("我的模板(&M)"));
    siMyTemp->setObjectName(QStringLiteral("siMyTemp"));
    siMyTemp->menuAction()->setObjectName(QStringLiteral("siMyTempItem"));
    siMyTemp->menuAction()->setStatusTip(QStringLiteral("我经常使用的模板"));

    mnuPrint = bar->addMenu(QStringLiteral("打印(&P)"));
    mnuPrint->setObjectName(QStringLiteral("mnuPrint"));
    biPrint = AddMenuAction(mnuPrint, "biPrint", QStringLiteral("打印(&P)"), QStringLiteral("打印当前票据"),
                            &TfrmMain::biPrintClick);
    biPrint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    biBathPrint = AddMenuAction(mnuPrint, "biBathPrint", QStringLiteral("批量打印(&B)"),
                                QStringLiteral("使用当前模板进行批量打印"), &TfrmMain::biBathPrintClick);
    mnuPrint->addSeparator();
    biPrtRec = AddMenuAction(mnuPrint, "biPrtRec", QStringLiteral("打印记录(&R)"),
                             QStringLiteral("查看当前模板已经打印过的票据"), &TfrmMain::biPrtRecClick);

    mnuView = bar->addMenu(QStringLiteral("视图(&V)"));
    mnuView->setObjectName(QStringLiteral("mnuView"));
    biToolbar = AddMenuAction(mnuView, "biToolbar", QStringLiteral("工具栏(&T)"),
                              QStringLiteral("显示或隐藏工具栏"), &TfrmMain::biToolbarClick);
    biStatusbar = AddMenuAction(mnuView, "biStatusbar", QStringLiteral("状态栏(&S)"),
                                QStringLiteral("显示或隐藏状态栏"), &TfrmMain::biStatusbarClick);
    biTempTree = AddMenuAction(mnuView, "biTempTree", QStringLiteral("模板列表(&L)"), QString(),
                               &TfrmMain::biTempTreeClick);
    // The three view items start checked; FormShow later sets them and their elements from the
    // saved settings.
    for (QAction* item : {biToolbar, biStatusbar, biTempTree}) {
        item->setCheckable(true);
        item->setChecked(true);
    }
    mnuView->addSeparator();
    siViewScale = mnuView->addMenu(QStringLiteral("显示比例(&V)"));
    siViewScale->setObjectName(QStringLiteral("siViewScale"));
    agViewScale = new QActionGroup(this);
    agViewScale->setExclusive(true);
    const struct {
        const char* name;
        const char* caption;
        int tag;
    } scales[] = {{"biViewScale_100", "实际大小(&F)", 100},
                  {"biViewScale_90", "90%", 90},
                  {"biViewScale_80", "80%", 80},
                  {"biViewScale_70", "70%", 70},
                  {"biViewScale_60", "60%", 60},
                  {"biViewScale_50", "50%", 50}};
    // scales is indexed up to biViewScale's size, so the two must keep the same length.
    for (std::size_t i = 0; i < biViewScale.size(); ++i) {
        QAction* item = siViewScale->addAction(QString::fromUtf8(scales[i].caption));
        item->setObjectName(QLatin1String(scales[i].name));
        // The percentage is kept as the action's data; biViewScale_50Click divides it by 100, so
        // 70 gives a zoom of 0.7.
        item->setData(scales[i].tag);
        item->setCheckable(true);
        agViewScale->addAction(item);
        biViewScale[i] = item;
    }
    biViewScale[0]->setChecked(true);
    biViewScale[0]->setStatusTip(QStringLiteral("以实际大小显示票据(显示比例和打印无关)"));
    // One handler serves the whole exclusive group, whichever scale was picked.
    connect(agViewScale, &QActionGroup::triggered, this,
            [this](QAction* item) { RunGuarded([&] { biViewScale_50Click(item); }); });

    mnuHelp = bar->addMenu(QStringLiteral("帮助(&H)"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    biHelp = AddMenuAction(mnuHelp, "biHelp", QStringLiteral("帮助(&H)"), QStringLiteral("打开帮助文档"),
                           &TfrmMain::biHelpClick);
    biHelp->setShortcut(QKeySequence(Qt::Key_F1));
    mnuHelp->addSeparator();
    biHomePage = AddMenuAction(mnuHelp, "biHomePage", QStringLiteral("官方网站(&W)"),
                               QStringLiteral("浏览软件主页"), &TfrmMain::biHomePageClick);
    biContactUs = AddMenuAction(mnuHelp, "biContactUs", QStringLiteral("联系我们(&E)"),
                                QStringLiteral("给软件开发者写信"), &TfrmMain::biContactUsClick);
    mnuHelp->addSeparator();
    biAbout = AddMenuAction(mnuHelp, "biAbout", QStringLiteral("关于(&A)"),
                            QStringLiteral("显示软件版权信息"), &TfrmMain::biAboutClick);
}

void TfrmMain::BuildToolbar() {
    tbarMain = addToolBar(QStringLiteral("工具栏"));
    tbarMain->setObjectName(QStringLiteral("tbarMain"));
    tbarMain->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tbarMain->setFloatable(false);
    // Where a toolbar twin has no hint of its own it shows its menu item's.
    biPredata_T = AddToolAction("biPredata_T", QStringLiteral("编辑预置数据"),
                                QStringLiteral("保存一些常用的数据,打印票据时可以选择"),
                                QStyle::SP_FileDialogListView, &TfrmMain::biPreDataClick);
    tbarMain->addSeparator();
    biPrint_T = AddToolAction("biPrint_T", QStringLiteral("打印"), biPrint->statusTip(),
                              QStyle::SP_DialogSaveButton, &TfrmMain::biPrintClick);
    biPrtRec_T = AddToolAction("biPrtRec_T", QStringLiteral("打印记录"), biPrtRec->statusTip(),
                               QStyle::SP_FileDialogDetailedView, &TfrmMain::biPrtRecClick);
    tbarMain->addSeparator();
    biOpenTemp_T = AddToolAction("biOpenTemp_T", QStringLiteral("打开模板"), QStringLiteral("打开票据模板"),
                                 QStyle::SP_DialogOpenButton, &TfrmMain::biOpenTempClick);
    biClear_T = AddToolAction("biClear_T", QStringLiteral("清空模板"), biClearTemp->statusTip(),
                              QStyle::SP_DialogResetButton, &TfrmMain::biClearTempClick);

    pmMyTemp_T = new QMenu(this);
    pmMyTemp_T->setObjectName(QStringLiteral("pmMyTemp_T"));
    biMyTemp_T = new QToolButton(tbarMain);
    biMyTemp_T->setObjectName(QStringLiteral("biMyTemp_T"));
    biMyTemp_T->setText(QStringLiteral("我的模板"));
    biMyTemp_T->setIcon(style()->standardIcon(QStyle::SP_DirLinkIcon));
    biMyTemp_T->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // A click opens the menu directly; the button has no action of its own.
    biMyTemp_T->setPopupMode(QToolButton::InstantPopup);
    biMyTemp_T->setMenu(pmMyTemp_T);
    biMyTemp_T->setStatusTip(siMyTemp->menuAction()->statusTip());
    biMyTemp_T->setToolTip(siMyTemp->menuAction()->statusTip());
    tbarMain->addWidget(biMyTemp_T);
    tbarMain->addSeparator();
    biHelp_T = AddToolAction("biHelp_T", QStringLiteral("帮助"), biHelp->statusTip(),
                             QStyle::SP_DialogHelpButton, &TfrmMain::biHelpClick);
    biExit_T = AddToolAction("biExit_T", QStringLiteral("退出"), QStringLiteral("关闭本程序"),
                             QStyle::SP_DialogCloseButton, &TfrmMain::biQuitClick);
}

// ---- Events --------------------------------------------------------------------------------

bool TfrmMain::event(QEvent* event) {
    // The status bar keeps its one panel: a hint replaces its text instead of hiding it.
    if (event->type() == QEvent::StatusTip) {
        // The hint goes into pnlStatus, and the event is consumed so QMainWindow does not show it
        // as a temporary status message.
        DisplayHint(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // FormShow runs on the first show only; later shows, after a minimize for example, change
    // nothing.
    if (shown_)
        return;
    shown_ = true;
    RunGuarded([this] { FormShow(); });
}

void TfrmMain::FormShow() {
    const TInterfaceSettings settings = ReadInterfaceSettings();
    ApplySetting(biTempTree, dkpnlTempTree, settings.ViewTempTree);
    // LastWidth takes the saved width directly, so it is kept even when the panel starts hidden
    // and resizeEvent records nothing.
    dkpnlTempTree->LastWidth = settings.TempTreeWidth;
    resizeDocks({dkpnlTempTree}, {settings.TempTreeWidth}, Qt::Horizontal);
    ApplySetting(biToolbar, tbarMain, settings.ViewToolbar);
    ApplySetting(biStatusbar, sbarMain, settings.ViewStatusbar);

    // A template that is gone since (or an id nobody could have written) opens nothing, silently.
    const QString recent = ReadRecentTemplate();
    if (IsValidFileId(recent))
        OpenTemplateById(recent.toLatin1());
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // askOnClose_ is false only after RunOutsideProgram has started its program, so that close
    // goes through without asking.
    if (askOnClose_ && Ask(this, QStringLiteral("确实要退出本系统吗？")) != QMessageBox::Yes) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TfrmMain::DisplayHint(const QString& hint) {
    pnlStatus->setText(hint.isEmpty() ? QStringLiteral("就绪！") : hint);
}

void TfrmMain::WriteSettings() {
    // One guard covers both writes: when WriteInterfaceSettings throws, the recent template is not
    // written either. With no template open an empty id is written.
    RunGuarded([this] {
        TInterfaceSettings settings;
        settings.ViewTempTree = biTempTree->isChecked();
        settings.TempTreeWidth = dkpnlTempTree->LastWidth;
        settings.ViewToolbar = biToolbar->isChecked();
        settings.ViewStatusbar = biStatusbar->isChecked();
        WriteInterfaceSettings(settings);
        WriteRecentTemplate(CurrentTemplate ? QString::fromLatin1(CurrentTemplate->FileId) : QString());
    });
}

bool TfrmMain::TemplateOpen() {
    // Shows the need-a-template notice and answers false, so commands can return at once.
    if (CurrentTemplate)
        return true;
    ShowInfo(QString::fromUtf8(kNeedTemplate));
    return false;
}

// ---- The template tree ---------------------------------------------------------------------

void TfrmMain::LoadTemplateTree() {
    tvTempTree->clear();
    // Stamped before reading: a save in between reads the file again next time, never less.
    treeRead_ = kx::FileStamp::Of(TemplatesFile());
    // A damaged file shows what was read before the damage, without a word.
    TemplateRoot = ReadTemplateTree().Root;
    // Items keep raw addresses into TemplateRoot, so replacing TemplateRoot must be followed by
    // this rebuild, as ShowLibraryAsItIs does.
    AddTreeNodes(nullptr, *TemplateRoot);
    if (QTreeWidgetItem* first = tvTempTree->topLevelItem(0)) {
        first->setExpanded(true);
        tvTempTree->setCurrentItem(first);
    }
}

void TfrmMain::AddTreeNodes(QTreeWidgetItem* parentItem, const TKxNode& node) {
    static constexpr QStyle::StandardPixmap kImages[] = {QStyle::SP_DriveHDIcon, QStyle::SP_DirIcon,
                                                         QStyle::SP_FileIcon};
    auto* item = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(tvTempTree);
    item->setText(0, kx::FromCp936(node.Name));
    // The image index is clamped to 0..2, so a node of an unknown kind still gets one of the three
    // icons.
    item->setIcon(0, style()->standardIcon(kImages[std::clamp(NodeImage(node), 0, 2)]));
    item->setData(0, kNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(&node)));
    for (const auto& child : node.Children())
        AddTreeNodes(item, *child);
}

const TKxNode* TfrmMain::NodeOf(const QTreeWidgetItem* item) const {
    // Null for a null item. Otherwise the address stored by AddTreeNodes, valid only until the
    // tree is re-read.
    return item ? reinterpret_cast<const TKxNode*>(item->data(0, kNodeRole).value<quintptr>()) : nullptr;
}

void TfrmMain::tvTempTreeDblClick(QTreeWidgetItem* item) {
    const TKxNode* node = NodeOf(item);
    // A template another program removed or moved: the tree shows the library as it is now.
    if (node && node->IsTemplate() && OpenTemplate(*node) != TOpenResult::Opened)
        ShowLibraryAsItIs();
}

// ---- Opening and closing -------------------------------------------------------------------

TOpenResult TfrmMain::OpenTemplate(const TKxNode& node) {
    // node may be CurrentTemplate itself, which a failure frees.
    TKxNode copy;
    copy.AssignFields(node);
    bool loaded = false;
    // A throw from TemplateFilePath or from the canvas also counts as not loaded.
    try {
        const QString file = TemplateFilePath(copy.FileId);
        if (!QFileInfo(file).isFile()) {
            ShowError(QStringLiteral("模板文件丢失！"));
        } else {
            // Stamped before the canvas reads it: a save in between makes printing ask, never
            // print on a template other than the one filled in.
            templateRead_ = kx::FileStamp::Of(file);
            QString failure;
            loaded = kxWnd_RT->LoadFromFile(file, &failure);
            // The reader's word alone would not say which of the clerk's templates is damaged.
            if (!loaded)
                ShowPlainMessage(this, failure + QStringLiteral("\r\n") + kx::FromCp936(copy.Name) +
                                           QStringLiteral("：") + QDir::toNativeSeparators(file));
        }
    } catch (const std::exception& e) {
        ShowError(Utf8(e));
    }
    // Any failure also closes whatever template was open, so the window is left with no template,
    // an empty canvas and the plain caption.
    if (!loaded) {
        CloseTemplate();
        return TOpenResult::Failed;
    }
    // Only the copied fields are assigned, so an existing CurrentTemplate object is kept and
    // filled again.
    if (!CurrentTemplate)
        CurrentTemplate = std::make_unique<TKxNode>();
    CurrentTemplate->AssignFields(copy);
    UpdateCaption();
    return TOpenResult::Opened;
}

void TfrmMain::CloseTemplate() {
    CurrentTemplate.reset();
    kxWnd_RT->Clear();
    UpdateCaption();
}

TOpenResult TfrmMain::OpenTemplateById(const QByteArray& fileId) {
    // Found opens the template, and NotFound returns quietly so that each caller chooses its own
    // words. Failed shows the lookup's error and closes the open template.
    const TTemplateLookup found = LookUpTemplate(fileId);
    switch (found.Outcome) {
    case TTemplateLookup::Found:
        return OpenTemplate(*found.Node);
    case TTemplateLookup::NotFound:
        return TOpenResult::NotFound;
    case TTemplateLookup::Failed:
        break;
    }
    ShowError(found.Error);
    CloseTemplate();
    return TOpenResult::Failed;
}

void TfrmMain::UpdateCaption() {
    setWindowTitle(CurrentTemplate ? GetAppTitle() + QStringLiteral(" - [") +
                                         kx::FromCp936(CurrentTemplate->Name) + QStringLiteral("]")
                                   : GetAppTitle());
}

void TfrmMain::KeepValuesOver(const std::function<void()>& work) {
    // Commits the edit in progress so the value being typed is among those kept. They are put back
    // only when a template is still open after work, which may close it.
    kxWnd_RT->CommitEdit();
    TKxPrintRecord values;
    kxWnd_RT->GetItemValues(values);
    work();
    if (CurrentTemplate)
        kxWnd_RT->SetItemValues(values);
}

// ---- My templates --------------------------------------------------------------------------

void TfrmMain::LoadMyTemplates() {
    // Stamped before reading, as the tree is, so a change made during the read shows as a change
    // next time.
    myTempRead_ = kx::FileStamp::Of(MyTempFile());
    for (const TMyTempLine& line : ReadMyTemp()) {
        TMyTempItem entry{line.Alias, line.FileId, siMyTemp->addAction(MenuText(line.Alias)),
                          pmMyTemp_T->addAction(MenuText(line.Alias))};
        entry.MenuItem->setObjectName(QStringLiteral("MyTempItem"));
        entry.ToolbarItem->setObjectName(QStringLiteral("MyTempItem_T"));
        for (QAction* action : {entry.MenuItem, entry.ToolbarItem})
            connect(action, &QAction::triggered, this, [this, action] {
                RunGuarded([&] {
                    const auto it =
                        std::find_if(MyTempItems.begin(), MyTempItems.end(), [&](const TMyTempItem& e) {
                            return e.MenuItem == action || e.ToolbarItem == action;
                        });
                    if (it != MyTempItems.end())
                        MyTempItemClick(static_cast<int>(it - MyTempItems.begin()));
                });
            });
        MyTempItems.push_back(std::move(entry));
    }
    EnableMyTempMenus();
}

void TfrmMain::ClearMyTemplates() {
    for (TMyTempItem& entry : MyTempItems) {
        // Deleting a QAction also removes it from the menu that shows it.
        delete entry.MenuItem;
        delete entry.ToolbarItem;
    }
    MyTempItems.clear();
    EnableMyTempMenus();
}

void TfrmMain::EnableMyTempMenus() {
    // A Qt menu shown once while empty gets no size and keeps its window unmapped from then on,
    // so an entry added later would never open it: an empty one cannot be opened at all.
    const bool entries = !MyTempItems.empty();
    siMyTemp->menuAction()->setEnabled(entries);
    biMyTemp_T->setEnabled(entries);
}

void TfrmMain::ShowLibraryAsItIs(bool treeChanged, bool myTempChanged) {
    // Each list is re-read when the caller says it changed or when its file's stamp differs from
    // the one taken at the last read. The aliases are re-read inside RunGuarded, so a failed read
    // leaves their menus empty and disabled.
    if (myTempChanged || kx::FileStamp::Of(MyTempFile()) != myTempRead_) {
        ClearMyTemplates();
        RunGuarded([this] { LoadMyTemplates(); });
    }
    if (treeChanged || kx::FileStamp::Of(TemplatesFile()) != treeRead_) {
        // The old tree is freed before the new one is read; LoadTemplateTree clears the items that
        // pointed into it.
        TemplateRoot.reset();
        LoadTemplateTree();
    }
}

void TfrmMain::MyTempItemClick(int index) {
    const TMyTempItem& entry = MyTempItems.at(static_cast<std::size_t>(index));
    // A copy, because ShowLibraryAsItIs below frees MyTempItems and with them the entry.
    const TMyTempLine line{entry.Alias, entry.FileId};
    // Only NotFound removes the alias. Opened is done, and Failed has already shown its error.
    if (OpenTemplateById(line.FileId) != TOpenResult::NotFound)
        return;
    ShowInfo(QStringLiteral("打开失败。可能是您指定的模板已经被删除！"));
    // Only this line leaves the file as it is on disk: aliases another program added since stay.
    RemoveMyTempLine(line);
    ShowLibraryAsItIs(false, true);
}

// ---- Commands ------------------------------------------------------------------------------

void TfrmMain::biManageTempClick() {
    TfrmManageMyTemp frm(this);
    // Result 1 with a selected node opens that node. Otherwise an open template is closed when its
    // file is gone, or reopened with the typed values when the manager edited it.
    const int result = kx::Dialogs().Exec(frm);
    // The manager showed other programs' changes too: both lists as they are now.
    ShowLibraryAsItIs(frm.TreeChanged(), frm.MyTempChanged());
    if (result == 1 && frm.SelectedNode()) {
        OpenTemplate(*frm.SelectedNode());
        return;
    }
    if (!CurrentTemplate)
        return;
    if (!QFileInfo(TemplateFilePath(CurrentTemplate->FileId)).isFile()) {
        CloseTemplate();
    } else if (frm.EditedIds().contains(CurrentTemplate->FileId)) {
        // Here OpenTemplate is given CurrentTemplate itself, the case its copy of the fields
        // guards against.
        KeepValuesOver([this] { OpenTemplate(*CurrentTemplate); });
    }
}

void TfrmMain::biOpenTempClick() {
    biManageTempClick();
}

void TfrmMain::biEditTempClick() {
    EditCurrentTemplate();
}

void TfrmMain::EditCurrentTemplate() {
    // The bytes are read once and stamped, and the designer calls write at each 确认.
    // SaveAskingOverOtherChanges asks before writing over a file changed since the stamp and
    // updates the stamp after a write, so a second 确认 compares with this window's own save. onFile
    // keeps the last design saved.
    if (!TemplateOpen())
        return;
    try {
        const QByteArray id = CurrentTemplate->FileId;
        QFile file(TemplateFilePath(id));
        if (!file.exists()) {
            ShowError(QStringLiteral("模板文件丢失！"));
            return;
        }
        // errno still holds the reason for the failed open when FileErrorReason reads it.
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(
                ("无法读取模板文件：" + file.fileName() + "：" + kx::FileErrorReason(file, errno))
                    .toStdString());
        QByteArray stream = file.readAll();
        file.close();
        const QByteArray name = CurrentTemplate->Name;
        // The design is saved only over the file it was read from, unless the user says so.
        kx::FileStamp read = kx::FileStamp::OfBytes(stream);
        kxWnd_RT->CommitEdit();
        // 确认 writes while the designer is still open, so a failed save keeps the design.
        std::optional<QByteArray> onFile; // the template the file holds now, when it changed
        const auto write = [&](const QByteArray& designed) {
            try {
                const bool saved = SaveAskingOverOtherChanges(
                    QApplication::activeModalWidget(), TemplateChangedQuestion(), read,
                    [&](kx::FileStamp& r) { WriteTemplateAndTable(id, designed, false, &r); },
                    TemplateRemovedText(name));
                // false keeps the designer open with the design unsaved.
                if (!saved)
                    return false;
            } catch (const TLibraryRefusal& r) {
                ShowInfo(r.Message());
                return false;
            } catch (const std::exception& e) {
                // A failed save leaves file and table as they were, and the bill as it is.
                ShowError(QStringLiteral("发生错误：\r\n") + Utf8(e));
                return false;
            }
            onFile = designed;
            return true;
        };
        DesignTemplate(this, stream, write);
        // After the designer closes, the canvas shows the last saved design with the values typed
        // so far. templateRead_ takes the stamp of that save, and a design that does not load
        // closes the template.
        if (onFile)
            KeepValuesOver([&] {
                if (kxWnd_RT->LoadFromStream(*onFile))
                    templateRead_ = read;
                else
                    CloseTemplate();
            });
    } catch (const std::exception& e) {
        ShowError(QStringLiteral("发生错误：\r\n") + Utf8(e));
    }
}

void TfrmMain::biCloseTempClick() {
    CloseTemplate();
}

void TfrmMain::biClearTempClick() {
    if (TemplateOpen())
        kxWnd_RT->ClearValues();
}

void TfrmMain::biPrintClick() {
    const QString id = CurrentTemplate ? QString::fromLatin1(CurrentTemplate->FileId) : QString();
    // templateRead_ is passed only when a template is open. The result says whether the template
    // must be adjusted or reopened first.
    switch (PrintCurrentBill(this, *kxWnd_RT, id, &AppendPrintRecords, printers_,
                             &CheckPrintRecordsCanBeStored, CurrentTemplate ? &templateRead_ : nullptr)) {
    case prAdjustTemplate:
        EditCurrentTemplate();
        break;
    case prReopenTemplate:
        // The template as another program saved it, with the values typed so far.
        KeepValuesOver([this] { OpenTemplate(*CurrentTemplate); });
        break;
    default:
        break;
    }
}

void TfrmMain::biPrtRecClick() {
    if (!TemplateOpen())
        return;
    try {
        TfrmPrtRec frm(this);
        // False means the open template has no print records, which is only a notice.
        if (!frm.OpenPrintRecords(QString::fromLatin1(CurrentTemplate->FileId))) {
            ShowInfo(QStringLiteral("当前模板没有打印记录！"));
            return;
        }
        kx::Dialogs().Exec(frm);
    } catch (const std::exception& e) {
        ShowError(QStringLiteral("读取打印记录失败！\r\n") + Utf8(e));
    }
}

void TfrmMain::biPreDataClick() {
    try {
        EditPresetData(this);
    } catch (const std::exception& e) {
        ShowError(QStringLiteral("致命错误：\r\n") + Utf8(e));
    }
}

void TfrmMain::biBathPrintClick() {
    if (!TemplateOpen())
        return;
    TfrmBathPrt frm(this, printers_);
    // The batch dialog gets the open template's name, id and file path as they are now.
    frm.TempName = kx::FromCp936(CurrentTemplate->Name);
    frm.FileId = QString::fromLatin1(CurrentTemplate->FileId);
    frm.TempFile = TemplateFilePath(CurrentTemplate->FileId);
    kx::Dialogs().Exec(frm);
}

void TfrmMain::biToolbarClick() {
    ToggleElement(biToolbar, tbarMain);
}

void TfrmMain::biStatusbarClick() {
    ToggleElement(biStatusbar, sbarMain);
}

void TfrmMain::biTempTreeClick() {
    ToggleElement(biTempTree, dkpnlTempTree);
}

void TfrmMain::dkpnlTempTreeClose() {
    biTempTree->setChecked(false);
}

void TfrmMain::ApplySetting(QAction* item, QWidget* element, bool visible) {
    item->setChecked(visible);
    element->setVisible(visible);
}

void TfrmMain::ToggleElement(QAction* item, QWidget* element) {
    // The menu item was checked or unchecked by the click.
    element->setVisible(item->isChecked());
}

void TfrmMain::biViewScale_50Click(QAction* item) {
    // One handler for every scale item, whatever its name. The item is checked here too, then its
    // percentage becomes the zoom.
    item->setChecked(true);
    kxWnd_RT->SetZoom(item->data().toInt() / 100.0);
}

void TfrmMain::biHelpClick() {
    OpenHelpFile();
}

void TfrmMain::biHomePageClick() {
    OpenHomePage();
}

void TfrmMain::biContactUsClick() {
    OpenSupportMail();
}

void TfrmMain::biAboutClick() {
    TfrmAbout frm(this);
    kx::Dialogs().Exec(frm);
}

void TfrmMain::biQuitClick() {
    close();
}

// ---- Backup and restore --------------------------------------------------------------------

void TfrmMain::biBackupClick() {
    RunOutsideProgram(true);
}

void TfrmMain::biRestoreClick() {
    RunOutsideProgram(false);
}

void TfrmMain::RunOutsideProgram(bool backup) {
    // Asks first, then checks that the program is there and can run. Settings and the database are
    // written and closed before the start. When the start fails, both are undone: settingsWritten_
    // is cleared so the destructor writes again, and the connection is reopened.
    if (Ask(this, backup ? QStringLiteral("备份数据操作需要退出本程序，继续吗？")
                         : QStringLiteral("恢复数据操作需要退出本程序，继续吗？")) != QMessageBox::Yes)
        return;
    const QString program =
        GetExeDir() + (backup ? QStringLiteral("/prjHoardkeep") : QStringLiteral("/prtHoardback"));
    const QFileInfo info(program);
    if (!info.isFile() || !info.isExecutable()) {
        ShowError(QStringLiteral("找不到程序：") + program);
        return;
    }
    // The outside program works on the files: everything of ours is written and closed first.
    WriteSettings();
    settingsWritten_ = true;
    CloseDataConnection();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The root is passed in the environment only when it is not the executable's folder.
    if (RootOverridden())
        environment.insert(QStringLiteral("KX_ROOT"), GetAppRoot());
    kx::KxShellLauncher& shell = kx::Shell();
    if (!shell.StartDetached(program, {QStringLiteral("MORLAN"), QCoreApplication::applicationFilePath()},
                             environment)) {
        settingsWritten_ = false;
        const QString reason = shell.ErrorString();
        DataConnection();
        ShowError(QStringLiteral("无法启动程序：") + program + QStringLiteral("\r\n") + reason);
        return;
    }
    // The window closes without asking, since the user already agreed.
    askOnClose_ = false;
    close();
}

// ---- Canvas events -------------------------------------------------------------------------

void TfrmMain::kxWnd_RTItemButtonClick(TKxItem& item, QString& text) {
    // A date item gets the date picker, whose choice goes into text.
    if (item.Picker() == TKxPicker::Date) {
        RunGuarded([&] { SelectDateForText(this, text); });
        return;
    }
    const TKxChoiceFields* box = item.ChoiceFields();
    if (!box)
        return;
    // Without a data source, a fixed item list is offered, and an empty list does nothing. With
    // one, a preset row is chosen and the whole group is filled from it.
    if (box->DataSourceTable.isEmpty() || box->DataSourceColumn.isEmpty()) {
        if (box->Items.isEmpty())
            return;
        RunGuarded([&] {
            TfrmSelItemFromList frm(this);
            frm.SetItems(box->Items);
            if (kx::Dialogs().Exec(frm) == 1)
                text = kx::FromCp936(frm.SelectedItem());
        });
        return;
    }
    try {
        std::vector<std::pair<QByteArray, QByteArray>> row;
        if (SelectPresetRow(this, box->DataSourceTable, row))
            FillGroupFromPreset(row, item, text);
    } catch (const std::exception& e) {
        ShowError(QStringLiteral("出现错误：\r\n") + Utf8(e));
    }
}

void TfrmMain::FillGroupFromPreset(const std::vector<std::pair<QByteArray, QByteArray>>& row,
                                   TKxItem& clicked, QString& text) {
    // Every item of the clicked item's Group with the same source table takes the value of its own
    // column from row. With row {(A, "1"), (B, "2")}, the group's item on column B gets "2". Items
    // whose column is not in row keep their value.
    const TKxChoiceFields& box = *clicked.ChoiceFields();
    bool filled = false;
    for (const auto& owned : kxWnd_RT->Doc().ItemList()) {
        const TKxChoiceFields* other = owned->ChoiceFields();
        if (!other || other->Group != box.Group || other->DataSourceTable.isEmpty() ||
            other->DataSourceColumn.isEmpty() || other->DataSourceTable != box.DataSourceTable)
            continue;
        const auto pair = std::find_if(row.begin(), row.end(),
                                       [&](const auto& p) { return p.first == other->DataSourceColumn; });
        if (pair == row.end())
            continue;
        owned->SetValueText(pair->second);
        // The clicked item's value also reaches the canvas through text. The other items are
        // repainted here instead.
        if (owned.get() == &clicked)
            text = kx::FromCp936(pair->second);
        else
            kxWnd_RT->InvalidateItem(*owned);
        filled = true;
    }
    // Recalculation runs only when at least one item took a value.
    if (filled)
        kxWnd_RT->Recalculate();
}

void TfrmMain::kxWnd_RTCurrencyLimitFlagClick(TKxCurrency& amount) {
    TfrmSelCurrencyLimit frm(this);
    if (kx::Dialogs().Exec(frm) != 1)
        return;
    // The limit changes only on OK (1), and the amount is repainted to show it.
    amount.Limitation = frm.SelectedLimit();
    kxWnd_RT->InvalidateItem(amount);
}

void TfrmMain::kxWnd_RTGetTipInfo(QString& tip) {
    // The tip is always the home page.
    tip = GetHomePage();
}
