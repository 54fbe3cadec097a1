#include "untSelItemFromList.h"

#include "untMessage.h"

#include "kx/QtBytes.h"

#include <QListWidget>
#include <QPushButton>

TfrmSelItemFromList::TfrmSelItemFromList(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmSelItemFromList"));
    setWindowTitle(QStringLiteral("选择内容"));
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);
    setFixedSize(281, 280);

    lboxItems = new QListWidget(this);
    lboxItems->setObjectName(QStringLiteral("lboxItems"));
    lboxItems->setGeometry(8, 8, 265, 233);
    // Only a double-click on an entry chooses it; one on the empty area does nothing.
    connect(lboxItems, &QListWidget::itemDoubleClicked, this, [this] { done(1); });

    btnOk = new QPushButton(QStringLiteral("确定"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(114, 249, 75, 23);
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &TfrmSelItemFromList::btnOkClick);

    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(198, 249, 75, 23);
    btnCancel->setAutoDefault(false);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmSelItemFromList::reject);
}

void TfrmSelItemFromList::SetItems(const QList<QByteArray>& items) {
    items_ = items;
    lboxItems->clear();
    for (const QByteArray& item : items)
        lboxItems->addItem(kx::FromCp936(item));
    lboxItems->setCurrentRow(-1);
}

int TfrmSelItemFromList::SelectedIndex() const {
    const QListWidgetItem* item = lboxItems->currentItem();
    return item && item->isSelected() ? lboxItems->row(item) : -1;
}

QByteArray TfrmSelItemFromList::SelectedItem() const {
    const int row = SelectedIndex();
    return row >= 0 && row < items_.size() ? items_[row] : QByteArray();
}

void TfrmSelItemFromList::reject() {
    done(2);
}

void TfrmSelItemFromList::btnOkClick() {
    if (SelectedIndex() < 0) {
        ShowInfo(QStringLiteral("请选择一行数据！"));
        lboxItems->setFocus();
        return;
    }
    done(1);
}
