#pragma once
// The library manager "管理模板": the template tree with its groups, the aliases of "我的模板", and
// every command on them. The commands themselves are TTemplateLibrary's; the window asks, shows
// and keeps its tree and alias list in step with the library.
#include "untTemplateLibrary.h"

#include <QDialog>
#include <QTreeWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QListWidget;
class QMenu;
class QPushButton;
class QTabWidget;

// tvSysTemp: the manager's tree. Drags carry our own format and drops are ours to carry out
// (never the view's own move); a drop is taken only from this tree.
class TManagerTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit TManagerTree(QWidget* parent = nullptr);

    // Whether dragged may land on target (which is under the mouse).
    std::function<bool(QTreeWidgetItem* dragged, QTreeWidgetItem* target)> CanDropOn;
    std::function<void(QTreeWidgetItem* dragged, QTreeWidgetItem* target)> OnDrop;
    // The context menu for the item (nullptr: none under the mouse) at a global position.
    std::function<void(QTreeWidgetItem* item, const QPoint& globalPos)> OnContextMenu;
    // Enter on the current item; true when it was taken (a template opens).
    std::function<bool(QTreeWidgetItem* item)> OnEnter;

    // The format of a drag out of this tree.
    static const char* DragFormat() { return "application/x-kx-template-node"; }
    // Whether a drag from source over target is taken (source must be this tree).
    bool AcceptsDrag(const QObject* source, const QMimeData* data, QTreeWidgetItem* target) const;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QTreeWidgetItem* dragged_ = nullptr;
};

class TfrmManageMyTemp : public QDialog {
    Q_OBJECT
public:
    // Reads MyTemp.dat and Templates.dat of the data folder; a failure of either is shown
    // ("出现意外错误：" CR LF and the message) and what was read is kept.
    explicit TfrmManageMyTemp(QWidget* parent = nullptr);
    ~TfrmManageMyTemp() override;

    // Results, valid until the window is destroyed.
    bool TreeChanged() const { return lib_->TreeChanged(); }
    bool MyTempChanged() const { return lib_->MyTempChanged(); }
    // The template to open after result 1 (a node of the window's tree).
    const TKxNode* SelectedNode() const { return selected_; }
    const QList<QByteArray>& EditedIds() const { return lib_->EditedIds(); }

    TTemplateLibrary& Library() { return *lib_; }
    TKxNode* NodeOf(const QTreeWidgetItem* item) const;
    QTreeWidgetItem* ItemOf(const TKxNode* node) const;
    TKxNode* CurrentNode() const;

    // Commands, on the current node of the tree.
    void btnNewTempClick();
    void btnEditTempClick();
    void btnDelTempClick();
    void btnImportTempClick();
    void btnExportTempClick();
    void btnNewGroupClick();
    void btnEditGroupClick();
    void btnDelGroupClick();
    void btnSetMyTempClick();
    void btnRemoveMyTempClick();
    // The alias page's "从我的模板中移除".
    void btnRemoveMyTemp2Click();
    // "打开选定模板" on the page shown.
    void btnOpenClick();
    // A drop of dragged onto target: the question, then the move.
    void DropNode(QTreeWidgetItem* dragged, QTreeWidgetItem* target);
    // The context menu for the node of item, enabled for it; nothing opens for no item or a node
    // of an unknown kind. Answers the menu shown (popped up, not run).
    QMenu* ShowContextMenu(QTreeWidgetItem* item, const QPoint& globalPos);

    QTabWidget* pcMain = nullptr;
    QWidget* tsSysTemp = nullptr;
    TManagerTree* tvSysTemp = nullptr;
    QPushButton* btnNewTemp = nullptr;
    QPushButton* btnEditTemp = nullptr;
    QPushButton* btnDelTemp = nullptr;
    QPushButton* btnImportTemp = nullptr;
    QPushButton* btnExportTemp = nullptr;
    QPushButton* btnNewGroup = nullptr;
    QPushButton* btnEditGroup = nullptr;
    QPushButton* btnDelGroup = nullptr;
    QPushButton* btnSetMyTemp = nullptr;
    QPushButton* btnRemoveMyTemp = nullptr;
    QWidget* tsMyTemp = nullptr;
    QListWidget* lboxMyTemp = nullptr;
    QPushButton* btnRemoveMyTemp2 = nullptr;
    QPushButton* btnOpen = nullptr;
    QPushButton* btnClose = nullptr;
    QMenu* pmTree = nullptr;
    // The menu's entries by command.
    std::array<QAction*, 11> pmActions{};

public slots:
    void reject() override;

private:
    QTreeWidgetItem* AddManagerNodes(QTreeWidgetItem* parentItem, TKxNode& node);
    void ShowNode(QTreeWidgetItem* item) const;
    void LoadAliasList();
    // Runs a command (a failure shown), then shows the library as it now is: a command reads the
    // files again and may free nodes the items name, so every item is set from the tree again.
    void RunCommand(const std::function<void()>& command);
    void ShowLibrary();
    // The item shows node, and its children node's children: items of nodes still there are
    // kept (open or closed as they were), the others made or deleted.
    void SyncItems(QTreeWidgetItem* item, TKxNode& node);
    void MoveDropped(QTreeWidgetItem* dragged, QTreeWidgetItem* target);
    // The command's refusal for the current node, shown; false when it is refused.
    bool Allowed(TLibCommand command);
    void OpenNode(const TKxNode* node);
    void OpenAliasRow(int row);
    void Guarded(void (TfrmManageMyTemp::*handler)());

    std::unique_ptr<TTemplateLibrary> lib_;
    const TKxNode* selected_ = nullptr;
    // Set by a command for the view built after it.
    std::optional<TNodeKey> expandAfter_;
    std::optional<TNodeKey> selectAfter_;
    std::array<QIcon, 4> images_;
};
