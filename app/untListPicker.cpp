/*
 * Builds the picker dialog that the amount-limit and list pickers share, from a Layout. A list
 * fills the client area above OK and Cancel at the bottom right. Choosing an entry ends the dialog
 * with 1 and every way out without one ends it with 2. OK checks SelectedRow before closing, while
 * a double-click on an entry closes with 1 at once.
 */
#include "untListPicker.h"

#include "untMessage.h"
#include "untUtility.h"

#include <QListWidget>
#include <QPushButton>

TListPickerDialog::TListPickerDialog(QWidget* parent, const Layout& layout)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint)
    , refusal_(layout.refusal) {
    setObjectName(QString::fromLatin1(layout.objectName));
    setWindowTitle(layout.title);
    SetFormFont(*this);
    const int w = layout.client.width();
    const int h = layout.client.height();
    setFixedSize(layout.client);

    list_ = new QListWidget(this);
    list_->setObjectName(QString::fromLatin1(layout.listName));
    // 8-pixel margins on each side. The list leaves 47 pixels at the bottom for the 23-pixel
    // buttons placed at h - 31.
    list_->setGeometry(8, 8, w - 16, h - 47);
    // Only a double-click on an entry chooses it; one on the empty area does nothing.
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { done(1); });

    btnOk = new QPushButton(layout.okText, this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(w - 167, h - 31, 75, 23);
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &TListPickerDialog::btnOkClick);

    btnCancel = new QPushButton(layout.cancelText, this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(w - 83, h - 31, 75, 23);
    btnCancel->setAutoDefault(false);
    connect(btnCancel, &QPushButton::clicked, this, &TListPickerDialog::reject);
}

int TListPickerDialog::SelectedRow() const {
    const QListWidgetItem* item = list_->currentItem();
    // A current item is not enough: an item can be current without being selected, and that counts
    // as none.
    return item && item->isSelected() ? list_->row(item) : -1;
}

void TListPickerDialog::reject() {
    // Ends with 2 in place of QDialog's Rejected (0), so callers test for 1 and 2.
    done(2);
}

void TListPickerDialog::btnOkClick() {
    if (SelectedRow() < 0) {
        ShowInfo(refusal_);
        list_->setFocus();
        return;
    }
    done(1);
}
