#include "untSelCurrencyLimit.h"

#include "kx/QtBytes.h"

#include <QListWidget>

QStringList CurrencyLimitTexts() {
    return {QStringLiteral("(无)"), QStringLiteral("千"),   QStringLiteral("万"), QStringLiteral("十万"),
            QStringLiteral("百万"), QStringLiteral("千万"), QStringLiteral("亿"), QStringLiteral("十亿")};
}

TfrmSelCurrencyLimit::TfrmSelCurrencyLimit(QWidget* parent)
    : TListPickerDialog(parent, {"frmSelCurrencyLimit", QStringLiteral("选择限额"), "lblCurrencyLimit",
                                 QStringLiteral("确定(&O)"), QStringLiteral("取消(&C)"),
                                 QStringLiteral("请选择限额！"), QSize(193, 207)})
    , lblCurrencyLimit(list_) {
    lblCurrencyLimit->addItems(CurrencyLimitTexts());
    lblCurrencyLimit->setCurrentRow(-1);
}

QByteArray TfrmSelCurrencyLimit::SelectedLimit() const {
    const int row = SelectedRow();
    return row < 0 ? QByteArray() : kx::ToCp936(lblCurrencyLimit->item(row)->text()).value_or(QByteArray());
}
