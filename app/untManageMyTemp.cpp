/*
 * The template library manager: one page shows the library tree of groups and templates with a
 * column of command buttons, the other lists the "我的模板" aliases. The buttons and the tree's
 * context menu come from one command table and run through RunCommand. RunCommand shows a library
 * refusal, refreshes the library while the dialog is still open and resyncs the tree with the
 * library's nodes. Each tree item stores its node's address, and SyncItems reuses items whose node
 * is still present. A drop onto another node asks before moving, from a queued call after the
 * drag. Opening a node records it in selected_ and ends the dialog with 1, while 关闭, Escape and
 * the close box end it with 2.
 */
#include "untManageMyTemp.h"

#include "untImportTemp.h"
#include "untInputValue.h"
#include "untKxWnd.h"
#include "untMessage.h"
#include "untNewGroupOrTemp.h"
#include "untUtility.h"

#include "kx/KxDialogService.h"
#include "kx/QtBytes.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>

namespace {

// The item data role that holds a node's address as a quintptr; NodeOf reads it back and ItemOf
// searches by it.
constexpr int kNodeRole = Qt::UserRole;

// A Yes/No question titled "提示" with Yes as the default; callers go on only when the answer is
// Yes.
QMessageBox::StandardButton Ask(QWidget* parent, const QString& question) {
    return kx::Dialogs().Message(parent, QMessageBox::Question, QStringLiteral("提示"), question,
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
}

} // namespace

// ---- The tree ------------------------------------------------------------------------------

TManagerTree::TManagerTree(QWidget* parent)
    : QTreeWidget(parent) {
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Dragging moves nodes within this one tree; the overrides below decide which drops count.
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    // A collapsed node the drag hovers over opens after half a second.
    setAutoExpandDelay(500);
}

// Accepts only a drag from this same tree, carrying DragFormat, while a drag started here is
// running (dragged_ set), onto an item that CanDropOn allows. With no CanDropOn set, every drop is
// refused.
bool TManagerTree::AcceptsDrag(const QObject* source, const QMimeData* data, QTreeWidgetItem* target) const {
    return source == this && data && data->hasFormat(QString::fromLatin1(DragFormat())) && dragged_ &&
           target && CanDropOn && CanDropOn(dragged_, target);
}

// Drags the current item, not the view's selection. The mime data carries only the format with an
// empty payload, because dragged_ names the item. QDrag::exec blocks until the drag ends.
void TManagerTree::startDrag(Qt::DropActions) {
    QTreeWidgetItem* item = currentItem();
    if (!item || !item->parent())
        return; // the root stays where it is
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(DragFormat()), QByteArray());
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(item->icon(0).pixmap(16, 16));
    // dragged_ is set only while exec runs, so AcceptsDrag turns down any drag that did not start
    // here.
    dragged_ = item;
    drag->exec(Qt::MoveAction, Qt::MoveAction);
    dragged_ = nullptr;
    // Once the drag is over, the view leaves the dragging state and repaints.
    setState(NoState);
    viewport()->update();
}

void TManagerTree::dragEnterEvent(QDragEnterEvent* event) {
    // Only this tree's own drag is let in, and the view is put into dragging state while that drag
    // is over it.
    if (event->source() == this && event->mimeData()->hasFormat(QString::fromLatin1(DragFormat()))) {
        setState(DraggingState);
        event->accept();
        return;
    }
    event->ignore();
}

void TManagerTree::dragMoveEvent(QDragMoveEvent* event) {
    // The base scrolls near the edges and opens a collapsed node after the delay.
    QTreeWidget::dragMoveEvent(event);
    // The drop is judged again at every move, so the cursor shows a refused target as the drag
    // passes over it.
    if (AcceptsDrag(event->source(), event->mimeData(), itemAt(event->position().toPoint()))) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TManagerTree::dropEvent(QDropEvent* event) {
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    const bool taken = AcceptsDrag(event->source(), event->mimeData(), target);
    // dragged_ is cleared when exec returns, which happens before the queued call runs, so the
    // lambda keeps its own copy.
    QTreeWidgetItem* dragged = dragged_;
    setState(NoState);
    if (!taken) {
        event->ignore();
        return;
    }
    // Never the view's own move: the nodes move in the library and the subtree is rebuilt.
    event->setDropAction(Qt::MoveAction);
    event->accept();
    // The question is asked once the drag is over, not inside it.
    QMetaObject::invokeMethod(
        this,
        [this, dragged, target] {
            // With no OnDrop the drop is accepted and nothing moves.
            if (OnDrop)
                OnDrop(dragged, target);
        },
        Qt::QueuedConnection);
}

// A mouse request uses the item under the cursor, which may be none over empty space, and makes it
// current. A keyboard request uses the current item and opens the menu at its centre.
// OnContextMenu receives nullptr when there is no item.
void TManagerTree::contextMenuEvent(QContextMenuEvent* event) {
    QTreeWidgetItem* item = nullptr;
    QPoint global = event->globalPos();
    if (event->reason() == QContextMenuEvent::Mouse) {
        item = itemAt(event->pos());
        if (item)
            setCurrentItem(item); // a right click selects
    } else {
        item = currentItem();
        if (item)
            global = viewport()->mapToGlobal(visualItemRect(item).center());
    }
    if (OnContextMenu)
        OnContextMenu(item, global);
    event->accept();
}

// Return or Enter is consumed only when OnEnter is set and answers true for the current item.
// Otherwise the tree's own key handling gets the key.
void TManagerTree::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && OnEnter &&
        OnEnter(currentItem())) {
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

// ---- The window ------------------------------------------------------------------------------

namespace {

// A command button in a column to the right of the tree, 31 pixels per row: row 2 sits at y = 6 +
// 2 × 31 = 68. autoDefault is off so that 关闭 stays the dialog's only default button.
QPushButton* SideButton(const QString& text, const char* name, QWidget* parent, int row) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(414, 6 + row * 31, 118, 25);
    b->setAutoDefault(false);
    return b;
}

// Each command: its button on the tree page, its entry of the context menu and its handler.
struct TCommandEntry {
    TLibCommand command;
    // The field of the dialog that the constructor stores this command's button in.
    QPushButton* TfrmManageMyTemp::*button;
    const char* buttonName;
    const char* buttonText;
    const char* menuName;
    const char* menuText;
    // The command run by both the button and the context menu entry, through Guarded.
    void (TfrmManageMyTemp::*handler)();
};
using M = TfrmManageMyTemp;
// The order of the buttons down the tree page and of the context menu entries. command indexes
// pmActions, so ShowContextMenu can enable entries one command at a time.
const TCommandEntry kCommands[] = {
    {TLibCommand::NewTemplate, &M::btnNewTemp, "btnNewTemp", "新建模板", "miNewTemp", "新建模板(&W)",
     &M::btnNewTempClick},
    {TLibCommand::EditTemplate, &M::btnEditTemp, "btnEditTemp", "修改模板", "miEditTemp", "修改模板(&I)",
     &M::btnEditTempClick},
    {TLibCommand::DeleteTemplate, &M::btnDelTemp, "btnDelTemp", "删除模板", "miDelTemp", "删除模板(&L)",
     &M::btnDelTempClick},
    {TLibCommand::ImportTemplate, &M::btnImportTemp, "btnImportTemp", "导入模板", "miImportTemp",
     "导入模板(&M)", &M::btnImportTempClick},
    {TLibCommand::ExportTemplate, &M::btnExportTemp, "btnExportTemp", "导出模板", "miExportTemp",
     "导出模板(&X)", &M::btnExportTempClick},
    {TLibCommand::NewGroup, &M::btnNewGroup, "btnNewGroup", "新建分组", "miNewGroup", "新建模板组(&N)",
     &M::btnNewGroupClick},
    {TLibCommand::EditGroup, &M::btnEditGroup, "btnEditGroup", "修改分组", "miEditGroup", "修改模板组(&E)",
     &M::btnEditGroupClick},
    {TLibCommand::DeleteGroup, &M::btnDelGroup, "btnDelGroup", "删除分组", "miDelGroup", "删除模板组(&D)",
     &M::btnDelGroupClick},
    {TLibCommand::SetAlias, &M::btnSetMyTemp, "btnSetMyTemp", "设置为我的模板", "miSetMyTemp",
     "设置为我的模板(&S)", &M::btnSetMyTempClick},
    {TLibCommand::RemoveAlias, &M::btnRemoveMyTemp, "btnRemoveMyTemp", "从我的模板中移除", "miRemoveMyTemp",
     "从我的模板中移除(&C)", &M::btnRemoveMyTempClick},
};

} // namespace

// A fixed 560×440 dialog. The tree is built whole from the library's root, with the root expanded
// and selected. Any load errors are shown afterwards, one message each.
TfrmManageMyTemp::TfrmManageMyTemp(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint)
    , lib_(std::make_unique<TTemplateLibrary>()) {
    setObjectName(QStringLiteral("frmManageMyTemp"));
    setWindowTitle(QStringLiteral("管理模板"));
    SetFormFont(*this);
    setFixedSize(560, 440);
    // Indexed by ManagerNodeImage; ShowNode draws the items with image 3 in red.
    images_ = {style()->standardIcon(QStyle::SP_DriveHDIcon), style()->standardIcon(QStyle::SP_DirIcon),
               style()->standardIcon(QStyle::SP_FileIcon), style()->standardIcon(QStyle::SP_FileLinkIcon)};

    pcMain = new QTabWidget(this);
    pcMain->setObjectName(QStringLiteral("pcMain"));
    pcMain->setGeometry(8, 8, 544, 388);

    tsSysTemp = new QWidget;
    tsSysTemp->setObjectName(QStringLiteral("tsSysTemp"));
    pcMain->addTab(tsSysTemp, QStringLiteral("系统模板"));
    tvSysTemp = new TManagerTree(tsSysTemp);
    tvSysTemp->setObjectName(QStringLiteral("tvSysTemp"));
    tvSysTemp->setGeometry(6, 6, 400, 346);
    // A drop needs nodes behind both items and the library's consent.
    tvSysTemp->CanDropOn = [this](QTreeWidgetItem* dragged, QTreeWidgetItem* target) {
        const TKxNode* d = NodeOf(dragged);
        const TKxNode* t = NodeOf(target);
        return d && t && TTemplateLibrary::CanDrop(*d, *t);
    };
    tvSysTemp->OnDrop = [this](QTreeWidgetItem* dragged, QTreeWidgetItem* target) {
        DropNode(dragged, target);
    };
    tvSysTemp->OnContextMenu = [this](QTreeWidgetItem* item, const QPoint& pos) {
        ShowContextMenu(item, pos);
    };
    // Enter opens only a template node. For anything else it answers false, so the tree handles
    // the key itself.
    tvSysTemp->OnEnter = [this](QTreeWidgetItem* item) {
        const TKxNode* node = NodeOf(item);
        if (!node || !node->IsTemplate())
            return false;
        OpenNode(node);
        return true;
    };
    connect(tvSysTemp, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (const TKxNode* node = NodeOf(item); node && node->IsTemplate())
            OpenNode(node);
    });

    pmTree = new QMenu(this);
    pmTree->setObjectName(QStringLiteral("pmTree"));
    int row = 0;
    // One button and one context menu action per table entry; button i goes to row i of the
    // column.
    for (const TCommandEntry& c : kCommands) {
        QPushButton* button = SideButton(QString::fromUtf8(c.buttonText), c.buttonName, tsSysTemp, row++);
        this->*c.button = button;
        connect(button, &QPushButton::clicked, this, [this, handler = c.handler] { Guarded(handler); });
        QAction* a = pmTree->addAction(QString::fromUtf8(c.menuText));
        a->setObjectName(QString::fromLatin1(c.menuName));
        connect(a, &QAction::triggered, this, [this, handler = c.handler] { Guarded(handler); });
        // The context menu actions are indexed by the command's enum value.
        pmActions[static_cast<std::size_t>(c.command)] = a;
    }

    tsMyTemp = new QWidget;
    tsMyTemp->setObjectName(QStringLiteral("tsMyTemp"));
    pcMain->addTab(tsMyTemp, QStringLiteral("我的模板"));
    lboxMyTemp = new QListWidget(tsMyTemp);
    lboxMyTemp->setObjectName(QStringLiteral("lboxMyTemp"));
    lboxMyTemp->setGeometry(6, 6, 400, 346);
    // The double-clicked row is opened through the alias list's row index.
    connect(lboxMyTemp, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { OpenAliasRow(lboxMyTemp->row(item)); });
    btnRemoveMyTemp2 = SideButton(QStringLiteral("从我的模板中移除"), "btnRemoveMyTemp2", tsMyTemp, 0);
    connect(btnRemoveMyTemp2, &QPushButton::clicked, this,
            [this] { Guarded(&TfrmManageMyTemp::btnRemoveMyTemp2Click); });

    btnOpen = new QPushButton(QStringLiteral("打开选定模板"), this);
    btnOpen->setObjectName(QStringLiteral("btnOpen"));
    btnOpen->setGeometry(358, 405, 104, 25);
    btnOpen->setAutoDefault(false);
    connect(btnOpen, &QPushButton::clicked, this, [this] { Guarded(&TfrmManageMyTemp::btnOpenClick); });
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry(470, 405, 82, 25);
    // 关闭 is the default button and ends the dialog through reject, with 2.
    btnClose->setDefault(true);
    connect(btnClose, &QPushButton::clicked, this, &TfrmManageMyTemp::reject);

    // Only this first build creates the items from scratch; every later change goes through
    // SyncItems.
    QTreeWidgetItem* rootItem = AddManagerNodes(nullptr, lib_->Root());
    rootItem->setExpanded(true);
    tvSysTemp->setCurrentItem(rootItem);
    LoadAliasList();
    tvSysTemp->setFocus();
    for (const QString& error : lib_->LoadErrors())
        ShowError(QStringLiteral("出现意外错误：\r\n") + error);
}

TfrmManageMyTemp::~TfrmManageMyTemp() = default;

// Escape, the close box and 关闭 all end with 2 rather than QDialog's 0. A result of 0 thus means
// only that the dialog is still open, which RunCommand relies on.
void TfrmManageMyTemp::reject() {
    done(2);
}

// Runs a member handler as a guarded library command.
void TfrmManageMyTemp::Guarded(void (TfrmManageMyTemp::*handler)()) {
    RunCommand([this, handler] { (this->*handler)(); });
}

// A TLibraryRefusal with an empty message is caught silently; handlers throw one to abandon a
// command with nothing to show. The library view is resynced whether or not the command succeeded.
void TfrmManageMyTemp::RunCommand(const std::function<void()>& command) {
    RunGuarded([&] {
        try {
            command();
        } catch (const TLibraryRefusal& r) {
            if (!r.Message().isEmpty())
                ShowInfo(r.Message());
        }
    });
    // Unless the window closed on a node to open, it shows what the other program did meanwhile.
    if (result() == 0)
        lib_->Refresh();
    ShowLibrary();
}

// The expand and select keys left by a command are each used once and then cleared by the
// exchange. A key whose node is gone does nothing. The alias list's current row is kept only while
// it is still in range: row 3 with three rows left (0 to 2) leaves no row current.
void TfrmManageMyTemp::ShowLibrary() {
    QTreeWidgetItem* rootItem = tvSysTemp->topLevelItem(0);
    if (!rootItem)
        rootItem = new QTreeWidgetItem(tvSysTemp);
    SyncItems(rootItem, lib_->Root());
    if (const std::optional<TNodeKey> key = std::exchange(expandAfter_, std::nullopt))
        if (QTreeWidgetItem* item = ItemOf(lib_->Find(*key)))
            item->setExpanded(true);
    if (const std::optional<TNodeKey> key = std::exchange(selectAfter_, std::nullopt))
        if (QTreeWidgetItem* item = ItemOf(lib_->Find(*key)))
            tvSysTemp->setCurrentItem(item);
    if (!tvSysTemp->currentItem())
        tvSysTemp->setCurrentItem(rootItem);
    const int row = lboxMyTemp->currentRow();
    LoadAliasList();
    if (row >= 0 && row < lboxMyTemp->count())
        lboxMyTemp->setCurrentRow(row);
}

// Old child items are mapped by the node address they store. The node's children are then walked
// in order: a matching item is moved to position i, and a missing one is created there. Example:
// children A, B, C becoming A, C. A stays at 0, C moves from 2 to 1 (giving A, C, B), and B, now
// at index 2, is deleted.
void TfrmManageMyTemp::SyncItems(QTreeWidgetItem* item, TKxNode& node) {
    // Items whose node is still in the tree stay where they are, with their expansion; the node
    // pointers of the others may name freed nodes and are only compared, never followed.
    item->setData(0, kNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(&node)));
    ShowNode(item);
    QHash<quintptr, QTreeWidgetItem*> byNode;
    for (int i = 0; i < item->childCount(); ++i)
        byNode.insert(item->child(i)->data(0, kNodeRole).value<quintptr>(), item->child(i));
    int i = 0;
    for (const std::unique_ptr<TKxNode>& child : node.Children()) {
        QTreeWidgetItem* childItem = byNode.take(reinterpret_cast<quintptr>(child.get()));
        if (!childItem) {
            childItem = new QTreeWidgetItem;
            item->insertChild(i, childItem);
        } else if (item->child(i) != childItem) {
            item->insertChild(i, item->takeChild(item->indexOfChild(childItem)));
        }
        SyncItems(childItem, *child);
        ++i;
    }
    // A node gone from under the selection leaves its parent selected, never a neighbour that a
    // next command would then act on.
    for (QTreeWidgetItem* current = tvSysTemp->currentItem(); current; current = current->parent())
        if (current->parent() == item && item->indexOfChild(current) >= i) {
            tvSysTemp->setCurrentItem(item);
            break;
        }
    while (item->childCount() > i)
        delete item->takeChild(i);
}

// Gives nullptr for a null item; an item without data yields 0, which is also nullptr.
TKxNode* TfrmManageMyTemp::NodeOf(const QTreeWidgetItem* item) const {
    return item ? reinterpret_cast<TKxNode*>(item->data(0, kNodeRole).value<quintptr>()) : nullptr;
}

// A depth-first search over every item of the tree; nullptr when no item stores this node's
// address.
QTreeWidgetItem* TfrmManageMyTemp::ItemOf(const TKxNode* node) const {
    if (!node)
        return nullptr;
    for (QTreeWidgetItemIterator it(tvSysTemp); *it; ++it)
        if (NodeOf(*it) == node)
            return *it;
    return nullptr;
}

TKxNode* TfrmManageMyTemp::CurrentNode() const {
    return NodeOf(tvSysTemp->currentItem());
}

// Builds items recursively; with no parent the item becomes the tree's top-level root.
QTreeWidgetItem* TfrmManageMyTemp::AddManagerNodes(QTreeWidgetItem* parentItem, TKxNode& node) {
    auto* item = parentItem ? new QTreeWidgetItem(parentItem) : new QTreeWidgetItem(tvSysTemp);
    item->setData(0, kNodeRole, QVariant::fromValue(reinterpret_cast<quintptr>(&node)));
    ShowNode(item);
    for (const std::unique_ptr<TKxNode>& child : node.Children())
        AddManagerNodes(item, *child);
    return item;
}

// Caption and image depend on the node and on the alias lines. The caption bytes are CP936 and are
// converted for display.
void TfrmManageMyTemp::ShowNode(QTreeWidgetItem* item) const {
    const TKxNode* node = NodeOf(item);
    if (!node)
        return;
    const int image = ManagerNodeImage(*node, lib_->Aliases());
    item->setText(0, kx::FromCp936(ManagerNodeCaption(*node, lib_->Aliases())));
    item->setIcon(0, images_[static_cast<std::size_t>(image)]);
    // Templates with an alias are drawn in red.
    item->setForeground(0, image == 3 ? QBrush(Qt::red) : QBrush());
}

// One row per alias line, in the library's order, so a row index is what RemoveAliasRow and
// AliasTemplate are given.
void TfrmManageMyTemp::LoadAliasList() {
    lboxMyTemp->clear();
    for (const TMyTempLine& line : lib_->Aliases())
        lboxMyTemp->addItem(kx::FromCp936(line.Alias));
}

// CommandRefusal gives a refusal text, or nothing when the command is allowed. An empty refusal
// text refuses without a message.
bool TfrmManageMyTemp::Allowed(TLibCommand command) {
    if (const std::optional<QString> refusal = CommandRefusal(command, CurrentNode(), lib_->Aliases())) {
        if (!refusal->isEmpty())
            ShowInfo(*refusal);
        return false;
    }
    return true;
}

// ---- Commands --------------------------------------------------------------------------------

void TfrmManageMyTemp::btnNewTempClick() {
    if (!Allowed(TLibCommand::NewTemplate))
        return;
    // The parent is kept as a key and resolved again only when the dialog commits; the new
    // template's parent is expanded after the resync.
    const TNodeKey parent = KeyOf(*CurrentNode());
    TfrmNewGroupOrTemp dlg(TfrmNewGroupOrTemp::NewTemplate, this);
    dlg.Commit = [&](const QByteArray& name, bool cheque, const QByteArray& stream) {
        lib_->CreateTemplate(lib_->Resolve(parent), name, cheque, stream);
        expandAfter_ = parent;
    };
    kx::Dialogs().Exec(dlg);
}

void TfrmManageMyTemp::btnEditTempClick() {
    if (!Allowed(TLibCommand::EditTemplate))
        return;
    const TKxNode& node = *CurrentNode();
    // The node is held by key for the commit, which resolves it again before saving.
    const TNodeKey key = KeyOf(node);
    TfrmNewGroupOrTemp dlg(TfrmNewGroupOrTemp::EditTemplate, this);
    dlg.EditTemplateOf(node);
    dlg.Commit = [&](const QByteArray& name, bool cheque, const QByteArray& stream) {
        // A design another program saved since this dialog read the file is overwritten only on 是;
        // on 否 the dialog stays with this design.
        const bool saved = SaveAskingOverOtherChanges(
            &dlg, TemplateChangedQuestion(), dlg.TemplateRead, [&](kx::FileStamp& read) {
                lib_->EditTemplate(lib_->Resolve(key), name, cheque, stream, &read);
            });
        // Nothing was saved, so the commit ends with an empty refusal, which carries no message to
        // show.
        if (!saved)
            throw TLibraryRefusal(QString());
    };
    kx::Dialogs().Exec(dlg);
}

void TfrmManageMyTemp::btnDelTempClick() {
    if (!Allowed(TLibCommand::DeleteTemplate))
        return;
    // The template is deleted only on 是.
    if (Ask(this, QStringLiteral("确实要删除所选模板吗？")) != QMessageBox::Yes)
        return;
    lib_->DeleteTemplate(*CurrentNode());
}

void TfrmManageMyTemp::btnImportTempClick() {
    if (!Allowed(TLibCommand::ImportTemplate))
        return;
    const TNodeKey parent = KeyOf(*CurrentNode());
    TfrmImportTemp dlg(this);
    // A result of 1 alone does not mean success: "导入成功！" also needs Commit to have gone through.
    bool created = false;
    dlg.Commit = [&](const QByteArray& name, bool cheque, const QByteArray& stream) {
        lib_->ImportTemplate(lib_->Resolve(parent), name, cheque, stream);
        expandAfter_ = parent;
        created = true;
    };
    if (kx::Dialogs().Exec(dlg) == 1 && created)
        ShowInfo(QStringLiteral("导入成功！"));
}

void TfrmManageMyTemp::btnExportTempClick() {
    if (!Allowed(TLibCommand::ExportTemplate))
        return;
    // An empty file name means the save dialog was cancelled.
    const QString target =
        kx::Dialogs().SaveFileName(this, QStringLiteral("确定导出模板存放位置及名称"),
                                   QStringLiteral("模板文件|*.tpl"), QStringLiteral("*.tpl"), 1);
    if (target.isEmpty())
        return;
    // Errors are handled here rather than in RunCommand, so a failure reads "导出失败！" with the
    // exception's text. "导出成功！" is shown only when nothing was thrown.
    try {
        lib_->ExportTemplate(*CurrentNode(), target);
    } catch (const TLibraryRefusal& r) {
        ShowInfo(r.Message());
        return;
    } catch (const std::exception& e) {
        ShowError(QStringLiteral("导出失败！\r\n") + QString::fromUtf8(e.what()));
        return;
    }
    ShowInfo(QStringLiteral("导出成功！"));
}

void TfrmManageMyTemp::btnNewGroupClick() {
    if (!Allowed(TLibCommand::NewGroup))
        return;
    const TNodeKey parent = KeyOf(*CurrentNode());
    TfrmNewGroupOrTemp dlg(TfrmNewGroupOrTemp::NewGroup, this);
    dlg.Commit = [&](const QByteArray& name, bool, const QByteArray&) {
        lib_->NewGroup(lib_->Resolve(parent), name);
        expandAfter_ = parent;
    };
    kx::Dialogs().Exec(dlg);
}

void TfrmManageMyTemp::btnEditGroupClick() {
    if (!Allowed(TLibCommand::EditGroup))
        return;
    const TKxNode& group = *CurrentNode();
    const TNodeKey key = KeyOf(group);
    TfrmNewGroupOrTemp dlg(TfrmNewGroupOrTemp::EditGroup, this);
    // The group's name is CP936 bytes, converted for the edit box.
    dlg.edtGroupName->setText(kx::FromCp936(group.Name));
    dlg.Commit = [&](const QByteArray& name, bool, const QByteArray&) {
        TKxNode& renamed = lib_->Resolve(key);
        lib_->RenameGroup(renamed, name);
        // The renamed group's key is read after the rename, so the group stays selected after the
        // resync.
        selectAfter_ = KeyOf(renamed);
    };
    kx::Dialogs().Exec(dlg);
}

void TfrmManageMyTemp::btnDelGroupClick() {
    if (!Allowed(TLibCommand::DeleteGroup))
        return;
    if (Ask(this, QStringLiteral("确实要删除所选分组吗？")) != QMessageBox::Yes)
        return;
    lib_->DeleteGroup(*CurrentNode());
}

void TfrmManageMyTemp::btnSetMyTempClick() {
    if (!Allowed(TLibCommand::SetAlias))
        return;
    const TKxNode& node = *CurrentNode();
    const TNodeKey key = KeyOf(node);
    QByteArray alias = node.Name;
    // The alias starts out as the node's name. Each entry is checked by IsValidAlias and refused
    // with AliasRefusalText; only a result of 1 sets the alias.
    const int result = InputValue(this, QStringLiteral("请输入别名"), alias, [](const QByteArray& entered) {
        if (IsValidAlias(entered))
            return true;
        ShowInfo(AliasRefusalText());
        return false;
    });
    if (result != 1)
        return;
    lib_->SetAlias(lib_->Resolve(key), alias);
}

void TfrmManageMyTemp::btnRemoveMyTempClick() {
    // Unlike the other commands this one skips Allowed, and does nothing when no node is current.
    if (const TKxNode* node = CurrentNode())
        lib_->RemoveAlias(*node);
}

void TfrmManageMyTemp::btnRemoveMyTemp2Click() {
    // A row that is current but not selected is not acted on.
    const QListWidgetItem* item = lboxMyTemp->currentItem();
    if (!item || !item->isSelected())
        return;
    lib_->RemoveAliasRow(lboxMyTemp->row(item));
}

void TfrmManageMyTemp::btnOpenClick() {
    // On the "我的模板" page the selected alias row is opened, and -1 (none selected) asks the user to
    // choose one. On the tree page the Open command must be allowed first.
    if (pcMain->currentWidget() == tsMyTemp) {
        const QListWidgetItem* item = lboxMyTemp->currentItem();
        OpenAliasRow(item && item->isSelected() ? lboxMyTemp->row(item) : -1);
        return;
    }
    if (Allowed(TLibCommand::Open))
        OpenNode(CurrentNode());
}

// done(1) makes result() nonzero, so RunCommand leaves the library unrefreshed after this.
void TfrmManageMyTemp::OpenNode(const TKxNode* node) {
    selected_ = node;
    done(1);
}

// -1 means no row was chosen. AliasTemplate gives nullptr when the alias's template no longer
// exists.
void TfrmManageMyTemp::OpenAliasRow(int row) {
    if (row < 0) {
        ShowInfo(QStringLiteral("请在我的模板列表中选择模板！"));
        return;
    }
    const TKxNode* node = lib_->AliasTemplate(row);
    if (!node) {
        ShowInfo(QStringLiteral("打开失败。可能是您指定的模板已经被删除！"));
        return;
    }
    OpenNode(node);
}

// The move runs as a command, so refusals are shown and the tree is resynced afterwards.
void TfrmManageMyTemp::DropNode(QTreeWidgetItem* dragged, QTreeWidgetItem* target) {
    RunCommand([&] { MoveDropped(dragged, target); });
}

void TfrmManageMyTemp::MoveDropped(QTreeWidgetItem* dragged, QTreeWidgetItem* target) {
    TKxNode* d = NodeOf(dragged);
    TKxNode* t = NodeOf(target);
    // The drop is checked again when the queued call runs, after the drag is over.
    if (!d || !t || !TTemplateLibrary::CanDrop(*d, *t))
        return;
    if (Ask(this, TTemplateLibrary::MoveQuestion(*d, *t)) != QMessageBox::Yes)
        return;
    // The target's key is taken before the move, so the target can be found again once the move is
    // done.
    const TNodeKey targetKey = KeyOf(*t);
    lib_->MoveNode(*d, *t);
    // The moved node is the last child of its target now.
    if (const TKxNode* moved = lib_->Find(targetKey); moved && !moved->Children().empty()) {
        expandAfter_ = targetKey;
        selectAfter_ = KeyOf(*moved->Children().back());
    }
}

// No menu at all when ContextCommands gives nothing. Otherwise each entry is enabled only when its
// command is in the list. popup returns at once and hands back the menu.
QMenu* TfrmManageMyTemp::ShowContextMenu(QTreeWidgetItem* item, const QPoint& globalPos) {
    const std::optional<std::vector<TLibCommand>> commands = ContextCommands(NodeOf(item), lib_->Aliases());
    if (!commands)
        return nullptr;
    for (const TCommandEntry& c : kCommands)
        pmActions[static_cast<std::size_t>(c.command)]->setEnabled(
            std::find(commands->begin(), commands->end(), c.command) != commands->end());
    pmTree->popup(globalPos);
    return pmTree;
}
