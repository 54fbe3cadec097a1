#pragma once
// The cell number-format dialog "单元格数字显示格式": the kind of format and the options of each
// kind. It edits its own CKXDataShowStyle, which the caller presets and reads after OK (1).
// Cancel, Esc and the close box give 2.
#include "CKXDataShowStyle.h"

#include <QDialog>

class CKXUpDown;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class CCellNumShowFmt : public QDialog {
    Q_OBJECT

public:
    static constexpr std::int16_t kMinDecimals = -1, kMaxDecimals = 8;

    explicit CCellNumShowFmt(const CKXDataShowStyle& style, QWidget* parent = nullptr);

    CKXDataShowStyle Style;

    // The currency list's entries and their codes.
    static std::int16_t CurSymbolOfIndex(int index);
    // -1 for a code no entry has.
    static int IndexOfCurSymbol(std::int32_t code);

    void reject() override;

    QComboBox* cboxKind;
    QLineEdit* edtDecimals;
    CKXUpDown* udDecimals;
    QComboBox* cboxCurrency;
    QComboBox* cboxNegative;
    QLineEdit* edtSample;
    QCheckBox* chkThousands;
    QCheckBox* chkHideZero;
    QComboBox* cboxDate;
    QPushButton* btnOk;
    QPushButton* btnCancel;

private:
    // The decimal width and hide-zero flag of the kind shown (number or percent), else null.
    std::int16_t* DecimalField();
    bool* HideZeroField();
    void KindChanged(int index);
    void StepDecimals(int step);
    void DecimalsTyped(const QString& text);
    void OkClick();
};
