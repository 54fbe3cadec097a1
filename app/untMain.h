#pragma once
// The program: its application object, its start-up and the main window "墨岚羽笺大师", where a
// clerk opens a template from the tree on the left, fills the bill in on the right, prints it
// and reaches every other window (library manager, designer, print records, preset data, batch
// printing, help).
#include "KxPrinters.h"
#include "untKxNode.h"

#include "kx/FileStamp.h"

#include <QApplication>
#include <QByteArray>
#include <QDockWidget>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QStatusBar;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TKxCurrency;
class TKxItem;
class TKxWnd_RT;

// The program's application: an error that reaches the event loop is shown as
// "出现错误！" CR LF and the message (an error of no known kind as "未知错误"), and the event
// counts as not handled; the program goes on.
class KxApplication : public QApplication {
    Q_OBJECT
public:
    KxApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

class TfrmMain;

// What the program does between making its application and running the loop: fonts, Qt's
// Chinese texts, the style, the form font and the display name; the command line (arguments as
// QCoreApplication::arguments() gives them, the program first); the function library; the data
// folder, the database and the main window, built and shown into window. Answers the exit code
// when the program must end here (2: a bad command line, told on stderr; 1: a fatal error, shown
// as "出现致命错误，无法继续运行！" CR LF and the message), nothing when the loop is to run.
std::optional<int> StartUp(const QStringList& arguments, std::unique_ptr<TfrmMain>& window);
// "用法：prjQuillet [--root 目录]"
QString UsageText();

// One entry of "我的模板": an alias line of MyTemp.dat and its two menu entries (owned by their
// menus; removed with the entry).
struct TMyTempItem {
    QByteArray Alias;
    QByteArray FileId;
    QAction* MenuItem = nullptr;
    QAction* ToolbarItem = nullptr;
};

// dkpnlTempTree: the dockable panel of the template tree. Its own close box calls OnClose (a
// hide for any other reason does not), and it keeps the width it last had while visible.
class TTempTreePanel : public QDockWidget {
    Q_OBJECT
public:
    TTempTreePanel(const QString& title, QWidget* parent);

    std::function<void()> OnClose;
    int LastWidth = 200;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// What opening a template came to.
enum class TOpenResult {
    Opened,
    NotFound, // its id is in no template node of a tree that was read whole
    Failed,   // shown to the user; no template is open afterwards
};

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    // Prints through printers (tests hand in PDF printers). Reads the template tree and the
    // aliases; the settings and the last template come when the window is first shown.
    explicit TfrmMain(TKxPrinter& printers = PrinterHelper(), QWidget* parent = nullptr);
    // Writes [Interface] and [RecentTemp] (unless backup or restore wrote them already).
    ~TfrmMain() override;

    // The tree read from Templates.dat, as the panel shows it.
    std::unique_ptr<TKxNode> TemplateRoot;
    // The aliases of MyTemp.dat, in menu order.
    std::vector<TMyTempItem> MyTempItems;
    // A copy of the open template's node; none when no template is open.
    std::unique_ptr<TKxNode> CurrentTemplate;

    // ---- Operations
    // Opens the template of a node: its file id must be valid and its file exist, and the
    // canvas must load it. Only then CurrentTemplate and the caption change; a failure is shown
    // and leaves no template open.
    TOpenResult OpenTemplate(const TKxNode& node);
    void CloseTemplate();
    // Finds the template in Templates.dat read anew and opens it.
    TOpenResult OpenTemplateById(const QByteArray& fileId);
    void LoadTemplateTree();
    void AddTreeNodes(QTreeWidgetItem* parentItem, const TKxNode& node);
    void LoadMyTemplates();
    // The tree and the my-template menus read again when their file is no longer the one they
    // were read from (another program, or the manager, changed it), or when told so.
    void ShowLibraryAsItIs(bool treeChanged = false, bool myTempChanged = false);
    // The designer on the open template; on OK the file and its record table change together
    // and the canvas reloads with the values typed so far.
    void EditCurrentTemplate();
    // Fills the choice boxes of the clicked box's group and table from a chosen preset row of
    // (title, value) pairs; text is the clicked box's editor text.
    void FillGroupFromPreset(const std::vector<std::pair<QByteArray, QByteArray>>& row, TKxItem& clicked,
                             QString& text);
    // The status bar's text for a hint: "就绪！" for an empty one.
    void DisplayHint(const QString& hint);
    // The tree item of a node of TemplateRoot; nullptr for none.
    const TKxNode* NodeOf(const QTreeWidgetItem* item) const;

    // ---- Commands
    void biPreDataClick();
    void biBackupClick();
    void biRestoreClick();
    void biQuitClick();
    void biManageTempClick();
    void biOpenTempClick();
    void biEditTempClick();
    void biCloseTempClick();
    void biClearTempClick();
    // The entry at index of MyTempItems.
    void MyTempItemClick(int index);
    void biPrintClick();
    void biBathPrintClick();
    void biPrtRecClick();
    void biToolbarClick();
    void biStatusbarClick();
    void biTempTreeClick();
    void biViewScale_50Click(QAction* item);
    void biHelpClick();
    void biHomePageClick();
    void biContactUsClick();
    void biAboutClick();
    void tvTempTreeDblClick(QTreeWidgetItem* item);
    void dkpnlTempTreeClose();
    void kxWnd_RTItemButtonClick(TKxItem& item, QString& text);
    void kxWnd_RTCurrencyLimitFlagClick(TKxCurrency& amount);
    void kxWnd_RTGetTipInfo(QString& tip);

    // ---- Menus
    QMenu* mnuSystem = nullptr;
    QAction* biPreData = nullptr;
    QAction* biBackup = nullptr;
    QAction* biRestore = nullptr;
    QAction* biQuit = nullptr;
    QMenu* mnuTemplate = nullptr;
    QAction* biManageTemp = nullptr;
    QAction* biOpenTemp = nullptr;
    QAction* biEditTemp = nullptr;
    QAction* biCloseTemp = nullptr;
    QAction* biClearTemp = nullptr;
    QMenu* siMyTemp = nullptr;
    QMenu* mnuPrint = nullptr;
    QAction* biPrint = nullptr;
    QAction* biBathPrint = nullptr;
    QAction* biPrtRec = nullptr;
    QMenu* mnuView = nullptr;
    QAction* biToolbar = nullptr;
    QAction* biStatusbar = nullptr;
    QAction* biTempTree = nullptr;
    QMenu* siViewScale = nullptr;
    QActionGroup* agViewScale = nullptr;
    // 实际大小, 90% … 50%: their zoom in per cent is their data.
    std::array<QAction*, 6> biViewScale{};
    QMenu* mnuHelp = nullptr;
    QAction* biHelp = nullptr;
    QAction* biHomePage = nullptr;
    QAction* biContactUs = nullptr;
    QAction* biAbout = nullptr;

    // ---- Toolbar: twins of the menu items, without shortcuts
    QToolBar* tbarMain = nullptr;
    QAction* biPredata_T = nullptr;
    QAction* biPrint_T = nullptr;
    QAction* biPrtRec_T = nullptr;
    QAction* biOpenTemp_T = nullptr;
    QAction* biClear_T = nullptr;
    QToolButton* biMyTemp_T = nullptr;
    QMenu* pmMyTemp_T = nullptr;
    QAction* biHelp_T = nullptr;
    QAction* biExit_T = nullptr;

    QStatusBar* sbarMain = nullptr;
    QLabel* pnlStatus = nullptr;
    TTempTreePanel* dkpnlTempTree = nullptr;
    QTreeWidget* tvTempTree = nullptr;
    TKxWnd_RT* kxWnd_RT = nullptr;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    void BuildToolbar();
    QAction* AddMenuAction(QMenu* menu, const char* name, const QString& caption, const QString& hint,
                           void (TfrmMain::*handler)());
    QAction* AddToolAction(const char* name, const QString& caption, const QString& hint, int icon,
                           void (TfrmMain::*handler)());
    // The first showing: settings and the last template.
    void FormShow();
    void ApplySetting(QAction* item, QWidget* element, bool visible);
    void ToggleElement(QAction* item, QWidget* element);
    // Empties both "我的模板" menus and the entries.
    void ClearMyTemplates();
    // Both "我的模板" menus open only while they have entries.
    void EnableMyTempMenus();
    // The caption for the open template, or the title alone.
    void UpdateCaption();
    // Commits the open editor and puts the values typed so far back after work reloaded the canvas.
    void KeepValuesOver(const std::function<void()>& work);
    // Backup (true) or restore: the outside program, started with the database closed.
    void RunOutsideProgram(bool backup);
    // Writes [Interface] and [RecentTemp]; a failure is shown and the caller goes on.
    void WriteSettings();
    // Commands that need an open template say so when there is none.
    bool TemplateOpen();

    TKxPrinter& printers_;
    // What Templates.dat, MyTemp.dat and the open template's file were when read.
    kx::FileStamp treeRead_;
    kx::FileStamp myTempRead_;
    kx::FileStamp templateRead_;
    bool shown_ = false;
    bool askOnClose_ = true;
    bool settingsWritten_ = false;
};
