#pragma once
// The search dialog of the print-record list, "查找条件": the print date, the cancelled
// records, and up to two text, number and date conditions on the template's own columns.
#include "untUtilityDb.h"

#include <QDialog>
#include <QString>

#include <array>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The day range a print-date choice stands for, around the day `today` (a day count).
enum TPrintDateChoice { pdAll = 0, pdThisYear = 1, pdThisMonth = 2, pdToday = 3, pdPeriod = 4 };
std::optional<TDayRange> PrintDateRange(TPrintDateChoice choice, std::int32_t today, std::int32_t from,
                                        std::int32_t to);

// Takes the template's file id. On OK (result 1) Filter() holds the conditions; "取消(&C)", Esc
// and the close box give 2.
class TfrmFindCondition : public QDialog {
    Q_OBJECT
public:
    explicit TfrmFindCondition(const QString& fileId, QWidget* parent = nullptr);

    const TRecordFilter& Filter() const { return filter_; }

    struct TTextRow {
        QLabel* lblCaption = nullptr;
        QComboBox* cboxField = nullptr;
        QComboBox* cboxOperator = nullptr; // "=", "包含", "不包含"
        QLineEdit* edtValue = nullptr;
    };
    struct TNumberRow {
        QLabel* lblCaption = nullptr;
        QComboBox* cboxField = nullptr;
        QLabel* lblMin = nullptr;
        QLineEdit* edtMin = nullptr;
        QLabel* lblMax = nullptr;
        QLineEdit* edtMax = nullptr;
    };
    struct TDateRow {
        QLabel* lblCaption = nullptr;
        QComboBox* cboxField = nullptr;
        QCheckBox* ckbFrom = nullptr;
        QDateEdit* dtpFrom = nullptr;
        QCheckBox* ckbTo = nullptr;
        QDateEdit* dtpTo = nullptr;
    };

    QGroupBox* grpPrintDate = nullptr;
    QRadioButton* rbAll = nullptr;
    QRadioButton* rbThisYear = nullptr;
    QRadioButton* rbThisMonth = nullptr;
    QRadioButton* rbToday = nullptr;
    QRadioButton* rbPeriod = nullptr;
    QLabel* lblPeriodFrom = nullptr;
    QDateEdit* dtpPeriodFrom = nullptr;
    QLabel* lblPeriodTo = nullptr;
    QDateEdit* dtpPeriodTo = nullptr;
    QCheckBox* ckbNoCancelled = nullptr;
    QLabel* lblMore = nullptr;
    QGroupBox* grpText = nullptr;
    QGroupBox* grpNumber = nullptr;
    QGroupBox* grpDate = nullptr;
    std::array<TTextRow, 2> TextRows;
    std::array<TNumberRow, 2> NumberRows;
    std::array<TDateRow, 2> DateRows;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    // Every date picker on today; the field lists from the table's structure.
    void FormShow();
    void PrintDateClick();
    void TextFieldChange(int row);
    void NumberFieldChange(int row);
    void DateFieldChange(int row);
    void DateCheckClick(int row);
    // Builds the filter; a number row without two numbers keeps the dialog open.
    void btnOkClick();

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString fileId_;
    TRecordFilter filter_;
    bool shown_ = false;
};
