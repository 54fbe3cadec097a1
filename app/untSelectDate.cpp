/*
 * A calendar dialog whose three buttons, Esc and the close box all pass through Finish, which
 * records DateResult before closing. SelectDateForText turns the text into a day count to place
 * the calendar, runs it modally, then writes the text back according to DateResult.
 */
#include "untSelectDate.h"

#include "untUtility.h"

#include "kx/Clock.h"
#include "kx/DateText.h"
#include "kx/KxDialogService.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLocale>
#include <QPushButton>

#include <cmath>

namespace {

// Day counts are days since 1899-12-30.
const QDate kDayZero(1899, 12, 30);

// The fractional part is the time of day, and floor keeps the same day: 45000.75 gives the same
// date as 45000, and -0.5 gives 1899-12-29.
QDate DateOfDayCount(double dayCount) {
    return kDayZero.addDays(static_cast<qint64>(std::floor(dayCount)));
}

} // namespace

TfrmSelectDate::TfrmSelectDate(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmSelectDate"));
    setWindowTitle(QStringLiteral("选择日期"));
    SetFormFont(*this);
    setFixedSize(296, 247);

    mcSelectDate = new QCalendarWidget(this);
    mcSelectDate->setObjectName(QStringLiteral("mcSelectDate"));
    mcSelectDate->setGeometry(8, 8, 280, 200);
    mcSelectDate->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    mcSelectDate->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    mcSelectDate->setMinimumDate(QDate(1, 1, 1));
    mcSelectDate->setMaximumDate(QDate(9999, 12, 31));
    // The calendar's day grid is its item view child; filtering it lets Enter reach 确定.
    if (QAbstractItemView* days = mcSelectDate->findChild<QAbstractItemView*>())
        days->installEventFilter(this);

    Button3 = new QPushButton(QStringLiteral("清除日期(&L)"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button3->setGeometry(8, 216, 90, 23);
    Button3->setAutoDefault(false);
    // Each button goes through Finish, so DateResult is set before the dialog closes.
    connect(Button3, &QPushButton::clicked, this, [this] { Finish(drClear); });

    Button1 = new QPushButton(QStringLiteral("确定(&O)"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(130, 216, 75, 23);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, [this] { Finish(drOk); });

    Button2 = new QPushButton(QStringLiteral("取消(&C)"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(213, 216, 75, 23);
    Button2->setAutoDefault(false);
    connect(Button2, &QPushButton::clicked, this, [this] { Finish(drCancel); });
}

QDate TfrmSelectDate::Date() const {
    return mcSelectDate->selectedDate();
}

void TfrmSelectDate::SetDate(const QDate& date) {
    mcSelectDate->setSelectedDate(date);
    mcSelectDate->setCurrentPage(date.year(), date.month());
}

bool TfrmSelectDate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only plain Enter or the keypad Enter counts; with Ctrl or Shift held, the key goes on to
        // the calendar.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !(key->modifiers() & ~Qt::KeypadModifier)) {
            Button1->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Esc and the close box end as Cancel, so DateResult stays drCancel.
void TfrmSelectDate::reject() {
    Finish(drCancel);
}

void TfrmSelectDate::Finish(int result) {
    DateResult = result;
    done(result);
}

bool SelectDateForText(QWidget* parent, QString& text) {
    TfrmSelectDate dlg(parent);
    const std::optional<std::int32_t> typed = kx::ParseDate(text.toStdString());
    // When the text holds no date, the picker starts on today.
    dlg.SetDate(DateOfDayCount(typed ? *typed : kx::Today()));
    kx::Dialogs().Exec(dlg);
    switch (dlg.DateResult) {
    case TfrmSelectDate::drOk:
        // daysTo turns the chosen date back into a day count; for example 1900-01-01 gives 2.
        text = QString::fromStdString(kx::FormatDate(kDayZero.daysTo(dlg.Date())));
        return true;
    case TfrmSelectDate::drClear:
        text.clear();
        return true;
    // drCancel, and any other value, leaves the text untouched.
    default:
        return false;
    }
}
