/*
 * Builds the input-order dialog and keeps its list of entries. AddEntry inserts each entry sorted
 * by the Order it carries, the Up and Down buttons move the selected rows through MoveSelected,
 * and Entries reads the rows back in their current list order. Each row stores its whole
 * TInputOrder under Qt::UserRole, so the list widget holds all the dialog's state. The caller adds
 * entries before showing the dialog and reads them after it ends with 1 (OK) or 2 (cancel).
 */
#include "untInputOrder.h"

#include "kx/QtBytes.h"

#include <QListWidget>
#include <QPushButton>

#include <algorithm>

const char* KxItemClassName(const TKxItem& item) {
    return item.ClassName();
}

QString ItemEntryText(const QByteArray& name, const TKxItem& item) {
    return kx::FromCp936(name) + QLatin1Char('(') + QLatin1String(KxItemClassName(item)) + QLatin1Char(')');
}

std::int32_t* InputOrderOf(TKxItem& item) {
    TKxOrderField* order = item.OrderField();
    // Kinds without an order field give nullptr, so a caller must check the result before writing
    // through it.
    return order ? &order->InputOrder : nullptr;
}

TfrmInputOrder::TfrmInputOrder(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmInputOrder"));
    setWindowTitle(QStringLiteral("输入顺序"));
    setFixedSize(320, 330);

    lboxKxItems = new QListWidget(this);
    lboxKxItems->setObjectName(QStringLiteral("lboxKxItems"));
    lboxKxItems->setGeometry(8, 8, 217, 314);
    lboxKxItems->setSelectionMode(QAbstractItemView::ExtendedSelection);

    btnUp = new QPushButton(QStringLiteral("上移(&U)"), this);
    btnUp->setObjectName(QStringLiteral("btnUp"));
    btnUp->setGeometry(237, 8, 75, 23);
    connect(btnUp, &QPushButton::clicked, this, &TfrmInputOrder::btnUpClick);

    btnDown = new QPushButton(QStringLiteral("下移(&D)"), this);
    btnDown->setObjectName(QStringLiteral("btnDown"));
    btnDown->setGeometry(237, 39, 75, 23);
    connect(btnDown, &QPushButton::clicked, this, &TfrmInputOrder::btnDownClick);

    btnOk = new QPushButton(QStringLiteral("确定(&O)"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(237, 268, 75, 23);
    btnOk->setDefault(true);
    // OK ends the dialog with 1 and reject with 2, so callers compare with these numbers rather
    // than with QDialog::Rejected, which is 0.
    connect(btnOk, &QPushButton::clicked, this, [this] { done(1); });

    btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(237, 299, 75, 23);
    btnCancel->setAutoDefault(false);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmInputOrder::reject);
    // Only OK is the default button; with auto-default off, Enter on a focused move button does
    // not press it.
    for (QPushButton* b : {btnUp, btnDown})
        b->setAutoDefault(false);
}

void TfrmInputOrder::reject() {
    done(2);
}

void TfrmInputOrder::AddEntry(const TInputOrder& entry) {
    // Starts at the end, so an entry that no existing Order exceeds goes last; adding orders 3, 1,
    // 3 gives rows 1, 3, 3, with the two 3s in the order they were added.
    int at = lboxKxItems->count();
    for (int i = 0; i < lboxKxItems->count(); ++i)
        if (lboxKxItems->item(i)->data(Qt::UserRole).value<TInputOrder>().Order > entry.Order) {
            at = i;
            break;
        }
    auto* row = new QListWidgetItem(ItemEntryText(entry.Name, *entry.Item));
    // The whole entry travels with the row, so Entries gives back the item pointer, the starting
    // Order and the Name unchanged; only the row position carries the new order.
    row->setData(Qt::UserRole, QVariant::fromValue(entry));
    lboxKxItems->insertItem(at, row);
}

std::vector<TInputOrder> TfrmInputOrder::Entries() const {
    std::vector<TInputOrder> entries;
    for (int i = 0; i < lboxKxItems->count(); ++i)
        entries.push_back(lboxKxItems->item(i)->data(Qt::UserRole).value<TInputOrder>());
    return entries;
}

void TfrmInputOrder::btnUpClick() {
    MoveSelected(-1);
}

void TfrmInputOrder::btnDownClick() {
    MoveSelected(+1);
}

void TfrmInputOrder::MoveSelected(int by) {
    // selectedItems() is not in row order.
    std::vector<int> rows;
    for (QListWidgetItem* item : lboxKxItems->selectedItems())
        rows.push_back(lboxKxItems->row(item));
    std::sort(rows.begin(), rows.end());
    // edge is the row a block cannot move past: row 0 for up, the last row for down. If any
    // selected row sits there, the whole move is dropped.
    const int edge = by < 0 ? 0 : lboxKxItems->count() - 1;
    if (rows.empty() || std::find(rows.begin(), rows.end(), edge) != rows.end())
        return;
    // Take them all out, then put each back one place further, in the order of their old rows.
    std::vector<QListWidgetItem*> taken;
    // Taking from the highest row first keeps the indices of lower rows valid, and inserting at
    // the front keeps taken in ascending row order, parallel to rows.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        taken.insert(taken.begin(), lboxKxItems->takeItem(*it));
    lboxKxItems->clearSelection();
    // Reinserting in ascending old-row order at row + by gives each item its old place shifted by
    // one: A B C D E with rows 1, 2, 4 moved up leaves A D, then B at 0, C at 1, E at 3 gives B C
    // A E D.
    for (std::size_t i = 0; i < rows.size(); ++i)
        lboxKxItems->insertItem(rows[i] + by, taken[i]);
    for (QListWidgetItem* item : taken)
        item->setSelected(true);
    // NoUpdate moves the current item without touching the selection just rebuilt.
    lboxKxItems->setCurrentItem(taken.front(), QItemSelectionModel::NoUpdate);
}
