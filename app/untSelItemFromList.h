#pragma once
// The list picker "选择内容" of a choice box without a data source.
#include "untListPicker.h"

#include <QByteArray>
#include <QList>

// OK without a selection says "请选择一行数据！".
class TfrmSelItemFromList : public TListPickerDialog {
    Q_OBJECT
public:
    explicit TfrmSelItemFromList(QWidget* parent = nullptr);

    // The entries, code page 936 bytes; none selected.
    void SetItems(const QList<QByteArray>& items);
    // The selected entry's bytes as given; empty when none is selected.
    QByteArray SelectedItem() const;
    int SelectedIndex() const { return SelectedRow(); }

    QListWidget* const lboxItems;

private:
    QList<QByteArray> items_;
};
