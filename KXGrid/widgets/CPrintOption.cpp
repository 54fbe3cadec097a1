/*
 * Collects a printer and a page range before printing. The constructor lists printers_ in
 * case-insensitive order for display, stores each combo row's index into printers_ as item data,
 * preselects the default printer and fills the range with 1 to pageCount. The arrows go through
 * Step, which clamps to 1..pageCount. OkClick validates the choice and the range, turns the typed
 * 1-based pages into 0-based inclusive from_ and to_, copies the printer entry and ends with 1.
 * When it returns early, none of these are written.
 */
#include "CPrintOption.h"

#include "CKXUpDown.h"
#include "KXGridDialogUtil.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>

CPrintOption::CPrintOption(std::int32_t pageCount, QWidget* parent)
    : QDialog(parent)
    , pageCount_(pageCount) {
    setObjectName(QStringLiteral("CPrintOption"));
    setWindowTitle(QStringLiteral("打印选项"));

    cboxPrinter = new QComboBox(this);
    cboxPrinter->setObjectName(QStringLiteral("cboxPrinter"));
    cboxPrinter->setMinimumWidth(220);
    auto* printerRow = new QHBoxLayout;
    printerRow->addWidget(new QLabel(QStringLiteral("打印机:"), this));
    printerRow->addWidget(cboxPrinter, 1);

    auto* range = new QGroupBox(QStringLiteral("打印范围"), this);
    rbAll = new QRadioButton(QStringLiteral("全部打印"), range);
    rbRange = new QRadioButton(QStringLiteral("指定范围"), range);
    edtFrom = KXNewNumberEdit(range);
    edtTo = KXNewNumberEdit(range);
    udFrom = new CKXUpDown(edtFrom, range);
    udTo = new CKXUpDown(edtTo, range);
    for (QLineEdit* e : {edtFrom, edtTo})
        e->setFixedWidth(60);
    auto* grid = new QGridLayout(range);
    grid->addWidget(rbAll, 0, 0, 1, 7);
    grid->addWidget(rbRange, 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("由:"), range), 1, 1);
    grid->addWidget(edtFrom, 1, 2);
    grid->addWidget(udFrom, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("至:"), range), 1, 4);
    grid->addWidget(edtTo, 1, 5);
    grid->addWidget(udTo, 1, 6);
    grid->setHorizontalSpacing(4);
    grid->setColumnStretch(7, 1);

    const KXOkCancel buttons = KXNewOkCancel(this);
    btnOk = buttons.ok;
    btnCancel = buttons.cancel;

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(printerRow);
    layout->addWidget(range);
    layout->addLayout(buttons.row);
    setFixedSize(sizeHint());

    connect(udFrom, &CKXUpDown::Stepped, this, [this](int s) { Step(edtFrom, s); });
    connect(udTo, &CKXUpDown::Stepped, this, [this](int s) { Step(edtTo, s); });
    connect(btnOk, &QPushButton::clicked, this, &CPrintOption::OkClick);
    connect(btnCancel, &QPushButton::clicked, this, &CPrintOption::reject);

    rbAll->setChecked(true);
    printers_ = EnumPrinterList();
    // Shown sorted without regard to case; each entry keeps its place in the printer list.
    std::vector<int> order(printers_.size());
    std::iota(order.begin(), order.end(), 0);
    // Because the sort is stable, names that are equal apart from case stay in printer-list order.
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        return printers_[std::size_t(a)].DisplayName.compare(printers_[std::size_t(b)].DisplayName,
                                                             Qt::CaseInsensitive) < 0;
    });
    QStringList names;
    for (int i : order)
        names << printers_[std::size_t(i)].DisplayName;
    KXFillCombo(cboxPrinter, names, -1);
    for (int row = 0; row < int(order.size()); ++row)
        cboxPrinter->setItemData(row, order[std::size_t(row)]);
    // With no printers the range edits stay empty, and OkClick refuses before reading them.
    if (printers_.empty())
        return;
    if (const std::optional<QString> def = GetDefaultPrinterName())
        cboxPrinter->setCurrentIndex(cboxPrinter->findText(*def, Qt::MatchExactly | Qt::MatchCaseSensitive));
    edtFrom->setText(QStringLiteral("1"));
    edtTo->setText(QString::number(pageCount_));
}

void CPrintOption::reject() {
    done(2);
}

void CPrintOption::Step(QLineEdit* edit, int step) {
    // The sum is taken in 64 bits because KXArrowNumber can return INT_MAX. With 12 pages: an
    // empty edit reads 0, and Down gives -1, clamped to 1; "50" with Up gives 51, clamped to 12.
    // max(1, pageCount_) keeps the upper bound no lower than the lower one.
    const std::int64_t n = std::int64_t(KXArrowNumber(*edit)) + step;
    edit->setText(QString::number(std::clamp<std::int64_t>(n, 1, std::max(1, pageCount_))));
}

void CPrintOption::OkClick() {
    if (printers_.empty()) {
        KXGridWarn(this, QStringLiteral("系统中尚未安装打印机!"));
        return;
    }
    if (cboxPrinter->currentIndex() < 0) {
        KXGridWarn(this, QStringLiteral("请选择打印机!"));
        return;
    }
    // Printing everything means pages 0 through pageCount_ - 1.
    std::int32_t from = 0, to = pageCount_ - 1;
    if (rbRange->isChecked()) {
        const std::optional<std::int32_t> first = KXNumberOf(edtFrom->text());
        const std::optional<std::int32_t> last = KXNumberOf(edtTo->text());
        const QString bounds = QStringLiteral("在1~%1之间!").arg(pageCount_);
        // A missing number, such as an empty or non-digit edit, is refused the same way as one
        // outside 1..pageCount_.
        if (!first || *first < 1 || *first > pageCount_) {
            KXGridWarn(this, QStringLiteral("起始页") + bounds);
            return;
        }
        if (!last || *last < 1 || *last > pageCount_) {
            KXGridWarn(this, QStringLiteral("结束页") + bounds);
            return;
        }
        if (*first > *last) {
            KXGridWarn(this, QStringLiteral("起始页不能大于结束页!"));
            return;
        }
        // Typed pages are 1-based and the stored ones 0-based, so typing 2 to 5 gives from 1 and
        // to 4.
        from = *first - 1;
        to = *last - 1;
    }
    // currentData holds the index into printers_, which differs from the combo row after sorting.
    printer_ = printers_[std::size_t(cboxPrinter->currentData().toInt())];
    from_ = from;
    to_ = to;
    done(1);
}
