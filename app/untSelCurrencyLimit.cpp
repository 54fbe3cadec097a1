/*
 * Fills the shared list picker with "(无)" followed by the limitation names, decoded from code page
 * 936. It hands back the chosen entry's text, encoded to code page 936 again.
 */
#include "untSelCurrencyLimit.h"

#include "untAmountPlaces.h"

#include "kx/QtBytes.h"

#include <QListWidget>

QStringList CurrencyLimitTexts() {
    QStringList texts{QStringLiteral("(无)")};
    // Names are decoded from code page 936 and kept in LimitationNames' order.
    for (std::string_view name : LimitationNames)
        texts << kx::FromCp936(QByteArrayView(name.data(), static_cast<qsizetype>(name.size())));
    return texts;
}

TfrmSelCurrencyLimit::TfrmSelCurrencyLimit(QWidget* parent)
    : TListPickerDialog(parent, {"frmSelCurrencyLimit", QStringLiteral("选择限额"), "lblCurrencyLimit",
                                 QStringLiteral("确定(&O)"), QStringLiteral("取消(&C)"),
                                 QStringLiteral("请选择限额！"), QSize(193, 207)})
    , lblCurrencyLimit(list_) {
    lblCurrencyLimit->addItems(CurrencyLimitTexts());
    // Nothing starts selected, so OK without a choice raises the picker's prompt.
    lblCurrencyLimit->setCurrentRow(-1);
}

QByteArray TfrmSelCurrencyLimit::SelectedLimit() const {
    const int row = SelectedRow();
    // A text that ToCp936 cannot encode yields empty bytes, the same answer as no selection.
    return row < 0 ? QByteArray() : kx::ToCp936(lblCurrencyLimit->item(row)->text()).value_or(QByteArray());
}
