#pragma once
// The amount-limit picker "选择限额" of an amount item's limitation column.
#include "untListPicker.h"

#include <QByteArray>
#include <QStringList>

// The limitation texts in list order: "(无)", then the limitation names of untAmountPlaces.h.
QStringList CurrencyLimitTexts();

// OK without a selection says "请选择限额！".
class TfrmSelCurrencyLimit : public TListPickerDialog {
    Q_OBJECT
public:
    explicit TfrmSelCurrencyLimit(QWidget* parent = nullptr);

    // The selected entry's text in code page 936, the amount item's new limitation text; empty
    // when nothing is selected.
    QByteArray SelectedLimit() const;

    QListWidget* const lblCurrencyLimit;
};
