#pragma once
// The date picker "选择日期" of a date item's button.
#include <QDate>
#include <QDialog>
#include <QString>

class QCalendarWidget;
class QPushButton;

class TfrmSelectDate : public QDialog {
    Q_OBJECT
public:
    // DateResult's values.
    enum { drClear = 0, drOk = 1, drCancel = 2 };

    explicit TfrmSelectDate(QWidget* parent = nullptr);

    QDate Date() const;
    void SetDate(const QDate& date);

    // What the user chose; the caller reads this, not the modal result. Stays drCancel when the
    // window is closed by its close box or Esc.
    int DateResult = drCancel;

    QCalendarWidget* mcSelectDate = nullptr;
    QPushButton* Button1 = nullptr; // 确定(&O)
    QPushButton* Button2 = nullptr; // 取消(&C)
    QPushButton* Button3 = nullptr; // 清除日期(&L)

public slots:
    void reject() override;

protected:
    // Enter on the calendar presses 确定: the calendar would take the key for itself.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Finish(int result);
};

// The date button of a date item: the picker starts on the date the text holds (yyyy-m-d), else
// on today; OK writes the date as yyyy-mm-dd, "清除日期" empties the text, anything else leaves it.
// Answers whether the text was changed.
bool SelectDateForText(QWidget* parent, QString& text);
