#pragma once
// The input-order dialog "输入顺序": the template's input items in the order a clerk fills
// them in, moved up and down as blocks. The canvas renumbers the items on OK.
#include "untKXItem.h"

#include <QByteArray>
#include <QDialog>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <vector>

class QListWidget;
class QPushButton;

// One entry of the list: the item, its input order when the dialog opened and its name.
struct TInputOrder {
    TKxItem* Item = nullptr; // not owned
    std::int32_t Order = 0;
    QByteArray Name; // code page 936
};
Q_DECLARE_METATYPE(TInputOrder)

// The class name of the item's kind ("TKxEdit" …).
const char* KxItemClassName(const TKxItem& item);
// How the dialogs name an item: its name, then its class name in brackets ("Edit1(TKxEdit)").
QString ItemEntryText(const QByteArray& name, const TKxItem& item);
// The input order of an item that has one; nullptr for the other kinds.
std::int32_t* InputOrderOf(TKxItem& item);

class TfrmInputOrder : public QDialog {
    Q_OBJECT
public:
    explicit TfrmInputOrder(QWidget* parent = nullptr);

    // Inserts the entry before the first entry of greater Order, so that the list is sorted
    // by Order and entries of equal Order keep the order they were added in.
    void AddEntry(const TInputOrder& entry);
    // The entries in list order.
    std::vector<TInputOrder> Entries() const;

    // Move the selected entries one place up (down) as blocks; nothing when the first (last)
    // entry is selected or nothing is.
    void btnUpClick();
    void btnDownClick();

    QListWidget* lboxKxItems = nullptr;
    QPushButton* btnUp = nullptr;
    QPushButton* btnDown = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    // Esc and the close box cancel.
    void reject() override;

private:
    void MoveSelected(int by);
};
