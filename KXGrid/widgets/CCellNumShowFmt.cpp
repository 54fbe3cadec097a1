/*
 * A modal dialog that edits Style, its own copy of a CKXDataShowStyle, through a kind combo and
 * controls that apply per kind. Each control writes into Style as soon as it changes. KindChanged
 * enables the controls that apply to the chosen kind and reloads them from Style with their
 * signals blocked, so reloading writes nothing back. Number and percent keep separate decimal and
 * hide-zero fields, reached through DecimalField and HideZeroField, which return null for other
 * kinds. OK ends the dialog with 1 after checking that a kind is chosen; cancel ends it with 2.
 */
#include "CCellNumShowFmt.h"

#include "CKXUpDown.h"
#include "KXGridDialogUtil.h"

#include "kx/QtBytes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <charconv>

namespace {

// Currency entries in list order and the code each stores.
constexpr std::array<std::int16_t, 6> kCurSymbols = {0, 1, 2, 4, 3, 5};

// The entry order matches kCurSymbols, so "USD(美元)" stores 4 and the euro entry stores 3.
QStringList CurrencyEntries() {
    return {QStringLiteral("(无)"), QStringLiteral("￥(人民币)"), QStringLiteral("$(美元)"),
            QStringLiteral("USD(美元)"),
            // The euro sign is byte 0x80 of code page 936.
            kx::FromCp936(QByteArray("\x80", 1)) + QStringLiteral("(欧元)"), QStringLiteral("EUR(欧元)")};
}

// Any value outside the list gives -1, which leaves the combo with no entry selected.
int ListIndex(std::int32_t value, int count) {
    return value >= 0 && value < count ? value : -1;
}

} // namespace

// index must be 0..5. The only caller is the currency combo's handler, which passes an index of
// its six entries.
std::int16_t CCellNumShowFmt::CurSymbolOfIndex(int index) {
    return kCurSymbols[static_cast<std::size_t>(index)];
}

// A code not in the table gives -1, which clears the combo's selection.
int CCellNumShowFmt::IndexOfCurSymbol(std::int32_t code) {
    const auto it = std::find(kCurSymbols.begin(), kCurSymbols.end(), code);
    return it == kCurSymbols.end() ? -1 : int(it - kCurSymbols.begin());
}

CCellNumShowFmt::CCellNumShowFmt(const CKXDataShowStyle& style, QWidget* parent)
    : QDialog(parent) {
    Style.Copy(style);
    setObjectName(QStringLiteral("CCellNumShowFmt"));
    setWindowTitle(QStringLiteral("单元格数字显示格式"));

    cboxKind = new QComboBox(this);
    edtDecimals = new QLineEdit(this);
    // The validator lets an empty field or a lone "-" through. DecimalsTyped enforces the range.
    edtDecimals->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]*")), edtDecimals));
    edtDecimals->setFixedWidth(50);
    udDecimals = new CKXUpDown(edtDecimals, this);
    cboxCurrency = new QComboBox(this);
    cboxNegative = new QComboBox(this);
    edtSample = new QLineEdit(this);
    edtSample->setReadOnly(true);
    chkThousands = new QCheckBox(QStringLiteral("千分位分隔"), this);
    chkHideZero = new QCheckBox(QStringLiteral("隐藏零值"), this);
    cboxDate = new QComboBox(this);
    const KXOkCancel buttons = KXNewOkCancel(this);
    btnOk = buttons.ok;
    btnCancel = buttons.cancel;

    auto* grid = new QGridLayout;
    int row = 0;
    // Puts the label in column 0 and the widget across columns 1..3, then moves to the next row.
    const auto labelled = [&](const char* label, QWidget* w) {
        grid->addWidget(new QLabel(QString::fromUtf8(label), this), row, 0);
        grid->addWidget(w, row++, 1, 1, 3);
    };
    labelled("分类:", cboxKind);
    grid->addWidget(new QLabel(QStringLiteral("小数位:"), this), row, 0);
    grid->addWidget(edtDecimals, row, 1);
    grid->addWidget(udDecimals, row, 2);
    grid->addWidget(new QLabel(QStringLiteral("(-1不限制小数位数)"), this), row++, 3);
    labelled("货币符号:", cboxCurrency);
    labelled("负数显示格式:", cboxNegative);
    labelled("示例:", edtSample);
    auto* checks = new QHBoxLayout;
    checks->addWidget(chkThousands);
    checks->addWidget(chkHideZero);
    checks->addStretch(1);
    grid->addLayout(checks, row++, 0, 1, 4);
    labelled("日期显示格式:", cboxDate);
    grid->setColumnStretch(3, 1);
    grid->setHorizontalSpacing(4);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons.row);

    const QStringList kinds = {QStringLiteral("按文字显示"), QStringLiteral("按数字显示"),
                               QStringLiteral("按百分比显示"), QStringLiteral("按日期显示")};
    KXFillCombo(cboxKind, kinds, -1);
    KXFillCombo(cboxCurrency, CurrencyEntries(), -1);
    KXFillCombo(cboxNegative,
                {QStringLiteral("格式1"), QStringLiteral("格式2"), QStringLiteral("格式3"),
                 QStringLiteral("格式4"), QStringLiteral("格式5")},
                -1);
    KXFillCombo(cboxDate,
                {QStringLiteral("一九七四年三月二十三日"), QStringLiteral("一九七四年三月"),
                 QStringLiteral("三月二十三日"), QStringLiteral("1974年3月23日"), QStringLiteral("1974年3月"),
                 QStringLiteral("3月23日"), QStringLiteral("1974-3-23"), QStringLiteral("1974-3"),
                 QStringLiteral("3-23"), QStringLiteral("1974-3-23 12:15")},
                -1);
    cboxDate->setMinimumWidth(cboxDate->sizeHint().width());
    // The dialog size is fixed once all combos are filled, so the widest date entry fits.
    setFixedSize(sizeHint());

    // The handlers are connected only after the combos are filled, so filling them writes nothing
    // into Style.
    connect(cboxKind, &QComboBox::currentIndexChanged, this, &CCellNumShowFmt::KindChanged);
    connect(udDecimals, &CKXUpDown::Stepped, this, &CCellNumShowFmt::StepDecimals);
    connect(edtDecimals, &QLineEdit::textEdited, this, &CCellNumShowFmt::DecimalsTyped);
    // Once editing ends, the text is reset to the stored count. A lone "-", or "20" clamped to the
    // maximum, then shows what Style really holds.
    connect(edtDecimals, &QLineEdit::editingFinished, this, [this] {
        if (const std::int16_t* field = DecimalField())
            edtDecimals->setText(QString::number(*field));
    });
    // -1 means no entry is chosen, and Style keeps its code.
    connect(cboxCurrency, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0)
            Style.Number.CurSymbol = CurSymbolOfIndex(i);
    });
    connect(cboxNegative, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0)
            Style.Number.NegativeFmt = static_cast<std::int16_t>(i);
    });
    connect(chkThousands, &QCheckBox::toggled, this, [this](bool on) { Style.Number.ThousandSplit = on; });
    connect(chkHideZero, &QCheckBox::toggled, this, [this](bool on) {
        if (bool* field = HideZeroField())
            *field = on;
    });
    connect(cboxDate, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0)
            Style.DataTimeFormat = static_cast<std::int16_t>(i);
    });
    connect(btnOk, &QPushButton::clicked, this, &CCellNumShowFmt::OkClick);
    connect(btnCancel, &QPushButton::clicked, this, &CCellNumShowFmt::reject);

    // Kinds beyond the list show as date-time, as the cell shows them.
    cboxKind->setCurrentIndex(
        Style.ShowFormat >= 0 && Style.ShowFormat < 3 ? Style.ShowFormat : int(CKXDataShowStyle::kDateTime));
}

// Escape and closing the window also come here, so cancelling gives result 2 instead of
// QDialog::Rejected.
void CCellNumShowFmt::reject() {
    done(2);
}

// Points into Style at the decimal count of the current kind. Date-time and text have none.
std::int16_t* CCellNumShowFmt::DecimalField() {
    if (Style.ShowFormat == CKXDataShowStyle::kNumber)
        return &Style.Number.DecimalWidth;
    if (Style.ShowFormat == CKXDataShowStyle::kPercent)
        return &Style.Percent.DecimalWidth;
    return nullptr;
}

bool* CCellNumShowFmt::HideZeroField() {
    if (Style.ShowFormat == CKXDataShowStyle::kNumber)
        return &Style.Number.HideZero;
    if (Style.ShowFormat == CKXDataShowStyle::kPercent)
        return &Style.Percent.HideZero;
    return nullptr;
}

void CCellNumShowFmt::KindChanged(int index) {
    if (index < 0)
        return;
    // The kind is stored at once, so DecimalField and HideZeroField below already answer for the
    // new kind.
    Style.ShowFormat = index;
    const bool number = index == CKXDataShowStyle::kNumber;
    const bool percent = index == CKXDataShowStyle::kPercent;
    const bool date = index == CKXDataShowStyle::kDateTime;
    for (QWidget* w : {static_cast<QWidget*>(edtDecimals), static_cast<QWidget*>(udDecimals)})
        w->setEnabled(number || percent);
    for (QWidget* w : {static_cast<QWidget*>(cboxCurrency), static_cast<QWidget*>(cboxNegative),
                       static_cast<QWidget*>(edtSample), static_cast<QWidget*>(chkThousands)})
        w->setEnabled(number);
    chkHideZero->setEnabled(number || percent);
    cboxDate->setEnabled(date);
    // Shown without the signals that would write the fields back.
    const QSignalBlocker b1(cboxCurrency), b2(cboxNegative), b3(chkThousands), b4(chkHideZero), b5(cboxDate);
    if (const std::int16_t* decimals = DecimalField())
        edtDecimals->setText(QString::number(*decimals));
    if (const bool* hideZero = HideZeroField())
        chkHideZero->setChecked(*hideZero);
    if (number) {
        // Codes or formats the lists do not hold show as no selection, and Style keeps them until
        // the user picks one.
        cboxCurrency->setCurrentIndex(IndexOfCurSymbol(Style.Number.CurSymbol));
        cboxNegative->setCurrentIndex(ListIndex(Style.Number.NegativeFmt, cboxNegative->count()));
        chkThousands->setChecked(Style.Number.ThousandSplit);
    }
    if (date)
        cboxDate->setCurrentIndex(ListIndex(Style.DataTimeFormat, cboxDate->count()));
}

// The step is clamped to kMinDecimals..kMaxDecimals, so a step up at the maximum leaves the count
// unchanged. setText does not emit textEdited, so DecimalsTyped does not run again.
void CCellNumShowFmt::StepDecimals(int step) {
    std::int16_t* field = DecimalField();
    if (!field)
        return;
    *field = static_cast<std::int16_t>(std::clamp<int>(*field + step, kMinDecimals, kMaxDecimals));
    edtDecimals->setText(QString::number(*field));
}

void CCellNumShowFmt::DecimalsTyped(const QString& text) {
    // A typed count is stored at once (within -1..8); "-" or nothing leaves the field.
    std::int16_t* field = DecimalField();
    const QByteArray digits = text.toLatin1();
    long long n = 0;
    // from_chars accepts a leading '-' for a signed type. A lone "-" fails to parse and returns
    // before storing. Trailing garbage also returns, because end falls short of the text's end.
    const auto [end, ec] = std::from_chars(digits.constData(), digits.constData() + digits.size(), n);
    if (!field || digits.isEmpty() || end != digits.constData() + digits.size() ||
        (ec != std::errc() && ec != std::errc::result_out_of_range))
        return;
    // A count too long for long long still saturates to a limit: "-99999999999999999999" gives
    // kMinDecimals. A normal value is clamped afterwards, so "12" stores kMaxDecimals.
    if (ec == std::errc::result_out_of_range)
        n = digits.startsWith('-') ? kMinDecimals : kMaxDecimals;
    *field = static_cast<std::int16_t>(std::clamp<long long>(n, kMinDecimals, kMaxDecimals));
}

void CCellNumShowFmt::OkClick() {
    const int kind = cboxKind->currentIndex();
    // With no kind chosen the dialog stays open after the warning.
    if (kind < 0) {
        KXGridWarn(this, QStringLiteral("请选择分类!"));
        return;
    }
    Style.ShowFormat = kind;
    done(1);
}
