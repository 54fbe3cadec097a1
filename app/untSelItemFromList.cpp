/*
 * Shows the given code page 936 entries in the picker, and keeps the original bytes so the chosen
 * one is returned exactly as given rather than re-encoded from the shown text.
 */
#include "untSelItemFromList.h"

#include "kx/QtBytes.h"

#include <QListWidget>

TfrmSelItemFromList::TfrmSelItemFromList(QWidget* parent)
    : TListPickerDialog(parent, {"frmSelItemFromList", QStringLiteral("选择内容"), "lboxItems",
                                 QStringLiteral("确定"), QStringLiteral("取消"),
                                 QStringLiteral("请选择一行数据！"), QSize(281, 280)})
    , lboxItems(list_) {}

void TfrmSelItemFromList::SetItems(const QList<QByteArray>& items) {
    // The bytes are kept in the same order as the rows, so a row index finds its entry.
    items_ = items;
    lboxItems->clear();
    for (const QByteArray& item : items)
        lboxItems->addItem(kx::FromCp936(item));
    lboxItems->setCurrentRow(-1);
}

QByteArray TfrmSelItemFromList::SelectedItem() const {
    const int row = SelectedRow();
    // A row outside items_ answers empty bytes, just as no selection does.
    return row >= 0 && row < items_.size() ? items_[row] : QByteArray();
}
