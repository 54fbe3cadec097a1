/*
 * Builds the page for margins, header and footer distances, centring and print order. The
 * constructor creates six number edits through one lambda that places each label and edit in a
 * two-column grid and fills it from the page's Para copy, then sets the centring boxes and the
 * order buttons. Check refuses only empty edits, in the order top, bottom, left, right, header,
 * footer, and names the first one as the field to focus. WriteBack reads each edit through
 * KXEditValue and keeps a stored print order unless the choice changed.
 */
#include "CPrtParaMargin.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <array>
#include <utility>

CPrtParaMargin::CPrtParaMargin(const PRTPARA& para, QWidget* parent)
    : CPrtParaPage(para, parent) {
    setObjectName(QStringLiteral("CPrtParaMargin"));

    auto* margins = new QWidget(this);
    auto* grid = new QGridLayout(margins);
    // The label goes in column col * 2 and the edit in col * 2 + 1, so col 0 uses grid columns 0
    // and 1 and col 1 uses columns 2 and 3.
    const auto edit = [&](int row, int col, const char* label, std::int32_t value) {
        QLineEdit* e = KXNewNumberEdit(margins);
        e->setFixedWidth(70);
        e->setText(QString::number(value));
        grid->addWidget(new QLabel(QString::fromUtf8(label), margins), row, col * 2);
        grid->addWidget(e, row, col * 2 + 1);
        return e;
    };
    edtTop = edit(0, 0, "上(mm):", Para.Top);
    edtBottom = edit(0, 1, "下(mm):", Para.Bottom);
    edtLeft = edit(1, 0, "左(mm):", Para.Left);
    edtRight = edit(1, 1, "右(mm):", Para.Right);
    edtHeader = edit(2, 0, "页眉(mm):", Para.PaperHeaderPos);
    edtFooter = edit(2, 1, "页脚(mm):", Para.PaperFooterPos);
    // Column 2 holds the second pair's labels, and the minimum width keeps the two pairs apart;
    // column 4 takes the spare width.
    grid->setColumnMinimumWidth(2, 90);
    grid->setColumnStretch(4, 1);

    auto* centre = new QGroupBox(QStringLiteral("居中方式"), this);
    chkHorzCenter = new QCheckBox(QStringLiteral("水平居中"), centre);
    chkVertCenter = new QCheckBox(QStringLiteral("垂直居中"), centre);
    auto* centreLayout = new QHBoxLayout(centre);
    centreLayout->addWidget(chkHorzCenter);
    centreLayout->addWidget(chkVertCenter);
    centreLayout->addStretch(1);

    auto* order = new QGroupBox(QStringLiteral("打印顺序"), this);
    rbRowsFirst = new QRadioButton(QStringLiteral("先行后列"), order);
    rbColsFirst = new QRadioButton(QStringLiteral("先列后行"), order);
    auto* orderLayout = new QHBoxLayout(order);
    orderLayout->addWidget(rbRowsFirst);
    orderLayout->addWidget(rbColsFirst);
    orderLayout->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(margins);
    layout->addWidget(centre);
    layout->addWidget(order);
    layout->addStretch(1);

    chkHorzCenter->setChecked(Para.HorzCenter);
    chkVertCenter->setChecked(Para.VertCenter);
    (Para.PrintOrder == 0 ? rbRowsFirst : rbColsFirst)->setChecked(true);
}

std::optional<KXPageRefusal> CPrtParaMargin::Check() const {
    const std::array<std::pair<QLineEdit*, const char*>, 6> required = {{
        {edtTop, "请输入上边距!"},
        {edtBottom, "请输入下边距!"},
        {edtLeft, "请输入左边距!"},
        {edtRight, "请输入右边距!"},
        {edtHeader, "请输入页眉位置!"},
        {edtFooter, "请输入页脚位置!"},
    }};
    // Only emptiness is checked here; the edit's validator already limits typed text to digits.
    for (const auto& [edit, message] : required)
        if (edit->text().isEmpty())
            return KXPageRefusal{QString::fromUtf8(message), edit, std::nullopt};
    return std::nullopt;
}

void CPrtParaMargin::WriteBack(PRTPARA& result) const {
    // Text still equal to the stored number gives the stored value back. For example, a stored -5
    // shown as "-5" and left alone stays -5, while "12" typed over it gives 12.
    result.Top = KXEditValue(*edtTop, Para.Top);
    result.Bottom = KXEditValue(*edtBottom, Para.Bottom);
    result.Left = KXEditValue(*edtLeft, Para.Left);
    result.Right = KXEditValue(*edtRight, Para.Right);
    result.PaperHeaderPos = KXEditValue(*edtHeader, Para.PaperHeaderPos);
    result.PaperFooterPos = KXEditValue(*edtFooter, Para.PaperFooterPos);
    result.HorzCenter = chkHorzCenter->isChecked();
    result.VertCenter = chkVertCenter->isChecked();
    // Any order but 0 is down first: an unchanged choice keeps its stored value.
    if (rbRowsFirst->isChecked() != (Para.PrintOrder == 0))
        result.PrintOrder = rbRowsFirst->isChecked() ? 0 : 1;
    else
        result.PrintOrder = Para.PrintOrder;
}
