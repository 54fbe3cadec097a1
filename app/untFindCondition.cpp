/*
 * Builds the search-condition dialog for a template's print records and turns what the user
 * chooses into a TRecordFilter. The constructor lays out the print-date choices, the no-cancelled
 * check and two rows each of text, number and date conditions. It connects each row's field list
 * to a handler that enables that row or disables and clears it. On the first show, FormShow sets
 * every date to today and fills the field lists by data type from the table structure of fileId_.
 * btnOkClick collects only the rows that have a field chosen, stores filter_ and closes with 1;
 * Cancel, Esc and the close box close with 2.
 */
#include "untFindCondition.h"

#include "untMessage.h"
#include "untUtility.h"

#include "kx/Clock.h"
#include "kx/DateText.h"
#include "kx/NumberText.h"
#include "kx/QtBytes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A date kx cannot convert to a day count gives 0.
std::int32_t DayOf(const QDate& date) {
    return kx::DayCountFromDate(date.year(), date.month(), date.day()).value_or(0);
}

// The inverse of DayOf; a day kx refuses gives a null QDate.
QDate DateOfDay(std::int32_t day) {
    const auto d = kx::DateFromDayCount(day);
    return d ? QDate(d->year, d->month, d->day) : QDate();
}

QDateEdit* NewDateEdit(QWidget* parent, const char* name) {
    auto* edit = new QDateEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setCalendarPopup(true);
    // The search bounds by the day after the last one chosen.
    edit->setDateRange(QDate(1753, 1, 1), QDate(9999, 12, 30));
    return edit;
}

QComboBox* NewFieldList(QWidget* parent, const QString& name) {
    auto* list = new QComboBox(parent);
    list->setObjectName(name);
    list->setMinimumWidth(130);
    // Each list starts with an entry that has no data. While it is selected, FieldOf is empty and
    // the row counts as unused.
    list->addItem(QString());
    return list;
}

// The field chosen in a list, as the structure names it; empty for the empty entry.
QByteArray FieldOf(const QComboBox* list) {
    // The data is the raw field-name bytes stored in FormShow; the visible text is only for
    // display.
    return list->currentData().toByteArray();
}

std::optional<double> NumberOf(const QLineEdit* edit) {
    return kx::ParseNumber(edit->text().toStdString());
}

} // namespace

std::optional<TDayRange> PrintDateRange(TPrintDateChoice choice, std::int32_t today, std::int32_t from,
                                        std::int32_t to) {
    // A period is passed through unchanged, with no check that from is not after to.
    if (choice == pdPeriod)
        return TDayRange{from, to};
    const auto d = kx::DateFromDayCount(today);
    if (!d)
        return std::nullopt;
    // An impossible date maps to day 0 here, as it does in DayOf.
    auto day = [](int y, int m, int dd) { return kx::DayCountFromDate(y, m, dd).value_or(0); };
    switch (choice) {
    case pdThisYear:
        return TDayRange{day(d->year, 1, 1), day(d->year, 12, 31)};
    case pdThisMonth: {
        const std::int32_t first = day(d->year, d->month, 1);
        // The month ends the day before the next month starts, so a February in a leap year ends
        // on the 29th. December goes through January 1 of the next year and ends on the 31st.
        const std::int32_t next = d->month == 12 ? day(d->year + 1, 1, 1) : day(d->year, d->month + 1, 1);
        return TDayRange{first, next - 1};
    }
    case pdToday:
        return TDayRange{today, today};
    // pdAll comes here and gives no range, as does a today kx cannot convert.
    default:
        return std::nullopt;
    }
}

TfrmFindCondition::TfrmFindCondition(const QString& fileId, QWidget* parent)
    : QDialog(parent)
    , fileId_(fileId) {
    setObjectName(QStringLiteral("frmFindCondition"));
    setWindowTitle(QStringLiteral("查找条件"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    SetFormFont(*this);

    grpPrintDate = new QGroupBox(QStringLiteral("打印日期"), this);
    auto* dates = new QHBoxLayout(grpPrintDate);
    auto radio = [this](const QString& text, const char* name) {
        auto* r = new QRadioButton(text, grpPrintDate);
        r->setObjectName(QString::fromLatin1(name));
        // Only the button that turns on calls PrintDateClick, so each switch runs it once and not
        // again for the button turning off.
        connect(r, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                PrintDateClick();
        });
        return r;
    };
    rbAll = radio(QStringLiteral("全部"), "rbAll");
    rbThisYear = radio(QStringLiteral("本年"), "rbThisYear");
    rbThisMonth = radio(QStringLiteral("本月"), "rbThisMonth");
    rbToday = radio(QStringLiteral("本日"), "rbToday");
    rbPeriod = radio(QStringLiteral("指定时间段"), "rbPeriod");
    lblPeriodFrom = new QLabel(QStringLiteral("从"), grpPrintDate);
    dtpPeriodFrom = NewDateEdit(grpPrintDate, "dtpPeriodFrom");
    lblPeriodTo = new QLabel(QStringLiteral("到"), grpPrintDate);
    dtpPeriodTo = NewDateEdit(grpPrintDate, "dtpPeriodTo");
    for (QWidget* w : std::initializer_list<QWidget*>{rbAll, rbThisYear, rbThisMonth, rbToday, rbPeriod})
        dates->addWidget(w);
    dates->addSpacing(8);
    for (QWidget* w : std::initializer_list<QWidget*>{lblPeriodFrom, dtpPeriodFrom, lblPeriodTo, dtpPeriodTo})
        dates->addWidget(w);
    dates->addStretch();

    ckbNoCancelled = new QCheckBox(QStringLiteral("查询结果不包含作废票据"), this);
    ckbNoCancelled->setObjectName(QStringLiteral("ckbNoCancelled"));
    lblMore = new QLabel(QStringLiteral("附加条件"), this);

    auto caption = [](int i, QWidget* parent) {
        return new QLabel(QStringLiteral("条件%1").arg(i + 1), parent);
    };

    grpText = new QGroupBox(QStringLiteral("文字类"), this);
    auto* text = new QGridLayout(grpText);
    for (int i = 0; i < 2; ++i) {
        TTextRow& r = TextRows[static_cast<std::size_t>(i)];
        r.lblCaption = caption(i, grpText);
        r.cboxField = NewFieldList(grpText, QStringLiteral("cboxTextField%1").arg(i + 1));
        r.cboxOperator = new QComboBox(grpText);
        r.cboxOperator->setObjectName(QStringLiteral("cboxTextOperator%1").arg(i + 1));
        // The order matters: btnOkClick reads index 0 as Equal, 1 as Contains and any other index,
        // including no selection, as NotContains.
        r.cboxOperator->addItems({QStringLiteral("="), QStringLiteral("包含"), QStringLiteral("不包含")});
        r.edtValue = new QLineEdit(grpText);
        r.edtValue->setObjectName(QStringLiteral("edtTextValue%1").arg(i + 1));
        text->addWidget(r.lblCaption, i, 0);
        text->addWidget(r.cboxField, i, 1);
        text->addWidget(r.cboxOperator, i, 2);
        text->addWidget(r.edtValue, i, 3);
        connect(r.cboxField, &QComboBox::currentIndexChanged, this, [this, i] { TextFieldChange(i); });
    }
    text->setColumnStretch(3, 1);

    grpNumber = new QGroupBox(QStringLiteral("数字类"), this);
    auto* number = new QGridLayout(grpNumber);
    for (int i = 0; i < 2; ++i) {
        TNumberRow& r = NumberRows[static_cast<std::size_t>(i)];
        r.lblCaption = caption(i, grpNumber);
        r.cboxField = NewFieldList(grpNumber, QStringLiteral("cboxNumberField%1").arg(i + 1));
        r.lblMin = new QLabel(QStringLiteral("最小值"), grpNumber);
        r.edtMin = new QLineEdit(grpNumber);
        r.edtMin->setObjectName(QStringLiteral("edtNumberMin%1").arg(i + 1));
        r.lblMax = new QLabel(QStringLiteral("最大值"), grpNumber);
        r.edtMax = new QLineEdit(grpNumber);
        r.edtMax->setObjectName(QStringLiteral("edtNumberMax%1").arg(i + 1));
        number->addWidget(r.lblCaption, i, 0);
        number->addWidget(r.cboxField, i, 1);
        number->addWidget(r.lblMin, i, 2);
        number->addWidget(r.edtMin, i, 3);
        number->addWidget(r.lblMax, i, 4);
        number->addWidget(r.edtMax, i, 5);
        connect(r.cboxField, &QComboBox::currentIndexChanged, this, [this, i] { NumberFieldChange(i); });
    }
    number->setColumnStretch(3, 1);
    number->setColumnStretch(5, 1);

    grpDate = new QGroupBox(QStringLiteral("日期类"), this);
    auto* date = new QGridLayout(grpDate);
    for (int i = 0; i < 2; ++i) {
        TDateRow& r = DateRows[static_cast<std::size_t>(i)];
        r.lblCaption = caption(i, grpDate);
        r.cboxField = NewFieldList(grpDate, QStringLiteral("cboxDateField%1").arg(i + 1));
        r.ckbFrom = new QCheckBox(QStringLiteral("从"), grpDate);
        r.ckbFrom->setObjectName(QStringLiteral("ckbDateFrom%1").arg(i + 1));
        // NewDateEdit takes a char pointer, so the object names are chosen as literals instead of
        // being built with arg().
        r.dtpFrom = NewDateEdit(grpDate, i == 0 ? "dtpDateFrom1" : "dtpDateFrom2");
        r.ckbTo = new QCheckBox(QStringLiteral("到"), grpDate);
        r.ckbTo->setObjectName(QStringLiteral("ckbDateTo%1").arg(i + 1));
        r.dtpTo = NewDateEdit(grpDate, i == 0 ? "dtpDateTo1" : "dtpDateTo2");
        date->addWidget(r.lblCaption, i, 0);
        date->addWidget(r.cboxField, i, 1);
        date->addWidget(r.ckbFrom, i, 2);
        date->addWidget(r.dtpFrom, i, 3);
        date->addWidget(r.ckbTo, i, 4);
        date->addWidget(r.dtpTo, i, 5);
        connect(r.cboxField, &QComboBox::currentIndexChanged, this, [this, i] { DateFieldChange(i); });
        connect(r.ckbFrom, &QCheckBox::toggled, this, [this, i] { DateCheckClick(i); });
        connect(r.ckbTo, &QCheckBox::toggled, this, [this, i] { DateCheckClick(i); });
    }
    date->setColumnStretch(6, 1);

    btnOk = new QPushButton(QStringLiteral("确定(&O)"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);

    auto* top = new QVBoxLayout(this);
    top->addWidget(grpPrintDate);
    top->addWidget(ckbNoCancelled);
    top->addSpacing(4);
    top->addWidget(lblMore);
    top->addWidget(grpText);
    top->addWidget(grpNumber);
    top->addWidget(grpDate);
    top->addLayout(buttons);
    // The dialog's size follows the layout's size hint, so the user cannot resize it.
    top->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    // Cancel closes with 2, the same code reject gives.
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });

    // The field lists hold only their empty entry at this point, so each handler below disables
    // and clears its row. The dialog starts with all dates and no extra conditions.
    rbAll->setChecked(true);
    PrintDateClick();
    for (int i = 0; i < 2; ++i) {
        TextFieldChange(i);
        NumberFieldChange(i);
        DateFieldChange(i);
    }
}

void TfrmFindCondition::reject() {
    done(2);
}

void TfrmFindCondition::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The flag makes FormShow run once, so showing the dialog again neither resets the dates nor
    // adds the fields a second time.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

void TfrmFindCondition::FormShow() {
    // All six date edits start at today's date.
    const QDate today = DateOfDay(static_cast<std::int32_t>(kx::Today()));
    for (QDateEdit* d : {dtpPeriodFrom, dtpPeriodTo, DateRows[0].dtpFrom, DateRows[0].dtpTo,
                         DateRows[1].dtpFrom, DateRows[1].dtpTo})
        d->setDate(today);

    TMyFieldList fields;
    try {
        LoadTableStructure(fileId_, fields);
    } catch (const std::exception& e) {
        ShowError(QStringLiteral("出现意外错误，可能无法正常进行查找工作！\r\n") +
                  QString::fromUtf8(e.what()));
        return;
    }
    // Names as the database keeps them, blanks at the edges included, so each one finds its column.
    for (const TMyField& f : fields) {
        const QString shown = kx::FromCp936(f.FieldName);
        const QVariant name(f.FieldName);
        // Number fields go to the number rows and DateTime fields to the date rows; every other
        // type goes to the text rows.
        switch (f.DataType) {
        case TMyField::Number:
            for (TNumberRow& r : NumberRows)
                r.cboxField->addItem(shown, name);
            break;
        case TMyField::DateTime:
            for (TDateRow& r : DateRows)
                r.cboxField->addItem(shown, name);
            break;
        default:
            for (TTextRow& r : TextRows)
                r.cboxField->addItem(shown, name);
            break;
        }
    }
}

void TfrmFindCondition::PrintDateClick() {
    const bool period = rbPeriod->isChecked();
    // The period edits and their labels are enabled only while rbPeriod is checked.
    for (QWidget* w : std::initializer_list<QWidget*>{lblPeriodFrom, dtpPeriodFrom, lblPeriodTo, dtpPeriodTo})
        w->setEnabled(period);
}

void TfrmFindCondition::TextFieldChange(int row) {
    TTextRow& r = TextRows[static_cast<std::size_t>(row)];
    const bool on = !FieldOf(r.cboxField).isEmpty();
    if (!on) {
        // Clearing on an empty field leaves the operator with no selection and the value blank, so
        // choosing a field again starts fresh.
        r.cboxOperator->setCurrentIndex(-1);
        r.edtValue->clear();
    }
    r.cboxOperator->setEnabled(on);
    r.edtValue->setEnabled(on);
}

void TfrmFindCondition::NumberFieldChange(int row) {
    TNumberRow& r = NumberRows[static_cast<std::size_t>(row)];
    const bool on = !FieldOf(r.cboxField).isEmpty();
    if (!on) {
        r.edtMin->clear();
        r.edtMax->clear();
    }
    for (QWidget* w : std::initializer_list<QWidget*>{r.lblMin, r.edtMin, r.lblMax, r.edtMax})
        w->setEnabled(on);
}

void TfrmFindCondition::DateFieldChange(int row) {
    TDateRow& r = DateRows[static_cast<std::size_t>(row)];
    const bool on = !FieldOf(r.cboxField).isEmpty();
    if (!on) {
        r.ckbFrom->setChecked(false);
        r.ckbTo->setChecked(false);
    }
    r.ckbFrom->setEnabled(on);
    r.ckbTo->setEnabled(on);
    // Disabling the check boxes emits no toggled signal, and unchecking emits one only when a box
    // was checked. Calling DateCheckClick here is what brings the date edits into line in every
    // case.
    DateCheckClick(row);
}

void TfrmFindCondition::DateCheckClick(int row) {
    TDateRow& r = DateRows[static_cast<std::size_t>(row)];
    // A date edit is usable only while its box is both enabled and checked.
    r.dtpFrom->setEnabled(r.ckbFrom->isEnabled() && r.ckbFrom->isChecked());
    r.dtpTo->setEnabled(r.ckbTo->isEnabled() && r.ckbTo->isChecked());
}

void TfrmFindCondition::btnOkClick() {
    TRecordFilter filter;
    TPrintDateChoice choice = pdAll;
    if (rbThisYear->isChecked())
        choice = pdThisYear;
    else if (rbThisMonth->isChecked())
        choice = pdThisMonth;
    else if (rbToday->isChecked())
        choice = pdToday;
    else if (rbPeriod->isChecked())
        choice = pdPeriod;
    // The period edits are read every time, but PrintDateRange uses them only for pdPeriod.
    filter.PrintDate = PrintDateRange(choice, static_cast<std::int32_t>(kx::Today()),
                                      DayOf(dtpPeriodFrom->date()), DayOf(dtpPeriodTo->date()));
    filter.NoCancelled = ckbNoCancelled->isChecked();

    for (const TTextRow& r : TextRows) {
        const QByteArray field = FieldOf(r.cboxField);
        if (field.isEmpty())
            continue;
        TTextCondition c;
        c.Field = field;
        switch (r.cboxOperator->currentIndex()) {
        case 0:
            c.Op = TTextCondition::Equal;
            break;
        case 1:
            c.Op = TTextCondition::Contains;
            break;
        default:
            c.Op = TTextCondition::NotContains;
            break;
        }
        c.Value = r.edtValue->text();
        filter.Texts.push_back(std::move(c));
    }
    for (const TNumberRow& r : NumberRows) {
        const QByteArray field = FieldOf(r.cboxField);
        if (field.isEmpty())
            continue;
        const auto min = NumberOf(r.edtMin);
        const auto max = NumberOf(r.edtMax);
        // Both bounds must parse. One bad value in any row shows the message and returns, so the
        // dialog stays open and filter_ is unchanged.
        if (!min || !max) {
            ShowInfo(QStringLiteral("最小值或最大值输入错误！"));
            return;
        }
        filter.Numbers.push_back(TNumberCondition{field, *min, *max});
    }
    for (const TDateRow& r : DateRows) {
        const QByteArray field = FieldOf(r.cboxField);
        if (field.isEmpty())
            continue;
        TDateCondition c;
        c.Field = field;
        // An unchecked bound leaves From or To as TDateCondition sets it by default.
        if (r.ckbFrom->isChecked())
            c.From = DayOf(r.dtpFrom->date());
        if (r.ckbTo->isChecked())
            c.To = DayOf(r.dtpTo->date());
        filter.Dates.push_back(std::move(c));
    }
    // filter_ is replaced only after every row has passed, and then the dialog closes with 1.
    filter_ = std::move(filter);
    done(1);
}
