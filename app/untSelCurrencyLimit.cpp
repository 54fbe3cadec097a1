#include "untSelCurrencyLimit.h"

#include "untMessage.h"

#include "kx/QtBytes.h"

#include <QListWidget>
#include <QPushButton>

QStringList CurrencyLimitTexts() {
    return {QStringLiteral("(无)"), QStringLiteral("千"),   QStringLiteral("万"), QStringLiteral("十万"),
            QStringLiteral("百万"), QStringLiteral("千万"), QStringLiteral("亿"), QStringLiteral("十亿")};
}

TfrmSelCurrencyLimit::TfrmSelCurrencyLimit(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmSelCurrencyLimit"));
    setWindowTitle(QStringLiteral("选择限额"));
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);
    setFixedSize(193, 207);

    lblCurrencyLimit = new QListWidget(this);
    lblCurrencyLimit->setObjectName(QStringLiteral("lblCurrencyLimit"));
    lblCurrencyLimit->setGeometry(8, 8, 177, 160);
    lblCurrencyLimit->addItems(CurrencyLimitTexts());
    lblCurrencyLimit->setCurrentRow(-1);
    connect(lblCurrencyLimit, &QListWidget::itemDoubleClicked, this, [this] { done(1); });

    btnOk = new QPushButton(QStringLiteral("确定(&O)"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(26, 176, 75, 23);
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &TfrmSelCurrencyLimit::btnOkClick);

    btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(110, 176, 75, 23);
    btnCancel->setAutoDefault(false);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmSelCurrencyLimit::reject);
}

QByteArray TfrmSelCurrencyLimit::SelectedLimit() const {
    const QListWidgetItem* item = lblCurrencyLimit->currentItem();
    return item && item->isSelected() ? kx::ToCp936(item->text()).value_or(QByteArray()) : QByteArray();
}

void TfrmSelCurrencyLimit::reject() {
    done(2);
}

void TfrmSelCurrencyLimit::btnOkClick() {
    if (SelectedLimit().isEmpty()) {
        ShowInfo(QStringLiteral("请选择限额！"));
        lblCurrencyLimit->setFocus();
        return;
    }
    done(1);
}
