/*
 * Builds the page for orientation, zoom, title counts and paper. The constructor loads the page's
 * Para copy into the controls and calls LoadPapers, which picks printer_ and papers_ from the
 * printer list. ShowPaperSize and WriteBack both index papers_ by the combo's current row, so the
 * combo is filled from papers_ in the same order. The zoom arrows snap to multiples of 5 within
 * 10..200, and the title arrows clamp to 0..20. Check validates the zoom only when zoom scaling is
 * chosen, but the title counts always. WriteBack starts from Para and overwrites only what this
 * page edits.
 */
#include "CPrtParaPaper.h"

#include "CKXUpDown.h"
#include "KXGridDialogUtil.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {

constexpr std::int32_t kMinZoom = 10, kMaxZoom = 200, kZoomStep = 5, kMaxTitles = 20;

// Tenths of a millimetre as whole millimetres, "%.0f".
QString MillimetreText(int tenths) {
    char text[32];
    // For example, 2970 tenths give 297.0, printed as "297".
    std::snprintf(text, sizeof text, "%.0f", tenths * 0.1);
    return QString::fromLatin1(text);
}

std::optional<KXPageRefusal> CheckRange(QLineEdit* edit, std::int32_t low, std::int32_t high,
                                        const char* message) {
    // Empty or non-digit text yields no number and is refused like an out-of-range value; a very
    // long number saturates at INT_MAX and fails the upper bound.
    const std::optional<std::int32_t> n = KXNumberOf(edit->text());
    if (n && *n >= low && *n <= high)
        return std::nullopt;
    return KXPageRefusal{QString::fromUtf8(message), edit, std::nullopt};
}

} // namespace

CPrtParaPaper::CPrtParaPaper(const PRTPARA& para, QWidget* parent)
    : CPrtParaPage(para, parent) {
    setObjectName(QStringLiteral("CPrtParaPaper"));

    auto* orientation = new QGroupBox(QStringLiteral("方向"), this);
    rbPortrait = new QRadioButton(QStringLiteral("纵向"), orientation);
    rbLandscape = new QRadioButton(QStringLiteral("横向"), orientation);
    auto* orientationLayout = new QHBoxLayout(orientation);
    orientationLayout->addWidget(rbPortrait);
    orientationLayout->addWidget(rbLandscape);
    orientationLayout->addStretch(1);

    auto* zoom = new QGroupBox(QStringLiteral("缩放"), this);
    rbZoom = new QRadioButton(QStringLiteral("缩放比例"), zoom);
    edtZoom = KXNewNumberEdit(zoom);
    edtZoom->setFixedWidth(60);
    udZoom = new CKXUpDown(edtZoom, zoom);
    rbFitOnePage = new QRadioButton(QStringLiteral("调整在一页上打印全部内容"), zoom);
    rbFitOnePage->setEnabled(false); // stored, never used by the layout
    auto* zoomLayout = new QGridLayout(zoom);
    zoomLayout->addWidget(rbZoom, 0, 0);
    zoomLayout->addWidget(edtZoom, 0, 1);
    zoomLayout->addWidget(udZoom, 0, 2);
    zoomLayout->addWidget(new QLabel(QStringLiteral("% 正常尺寸"), zoom), 0, 3);
    zoomLayout->addWidget(rbFitOnePage, 1, 0, 1, 4);
    zoomLayout->setHorizontalSpacing(4);
    zoomLayout->setColumnStretch(4, 1);

    auto* titles = new QGroupBox(QStringLiteral("标题"), this);
    auto* titleLayout = new QGridLayout(titles);
    const auto titleRow = [&](int row, const char* label, QLineEdit*& edit, CKXUpDown*& updown) {
        edit = KXNewNumberEdit(titles);
        edit->setFixedWidth(60);
        updown = new CKXUpDown(edit, titles);
        titleLayout->addWidget(new QLabel(QString::fromUtf8(label), titles), row, 0);
        titleLayout->addWidget(edit, row, 1);
        titleLayout->addWidget(updown, row, 2);
        // The lambda copies the edit pointer, which was already assigned above. An empty edit
        // reads 0, so Down gives -1, clamped to 0; at 20, Up stays at 20.
        connect(updown, &CKXUpDown::Stepped, this, [edit](int step) {
            edit->setText(QString::number(
                std::clamp<std::int64_t>(std::int64_t(KXArrowNumber(*edit)) + step, 0, kMaxTitles)));
        });
    };
    titleRow(0, "标题行数:", edtTopTitle, udTopTitle);
    titleRow(1, "标题列数:", edtLeftTitle, udLeftTitle);
    titleRow(2, "底部标题行数:", edtBottomTitle, udBottomTitle);
    titleLayout->setHorizontalSpacing(4);
    titleLayout->setColumnStretch(3, 1);

    auto* paper = new QGroupBox(QStringLiteral("纸张"), this);
    cboxPaper = new QComboBox(paper);
    cboxPaper->setObjectName(QStringLiteral("cboxPaper"));
    cboxPaper->setMinimumWidth(240);
    edtPaperWidth = new QLineEdit(paper);
    edtPaperHeight = new QLineEdit(paper);
    for (QLineEdit* e : {edtPaperWidth, edtPaperHeight}) {
        e->setReadOnly(true);
        e->setFixedWidth(60);
    }
    auto* paperLayout = new QGridLayout(paper);
    paperLayout->addWidget(cboxPaper, 0, 0, 1, 5);
    paperLayout->addWidget(new QLabel(QStringLiteral("宽度(mm):"), paper), 1, 0);
    paperLayout->addWidget(edtPaperWidth, 1, 1);
    paperLayout->addWidget(new QLabel(QStringLiteral("高度(mm):"), paper), 1, 2);
    paperLayout->addWidget(edtPaperHeight, 1, 3);
    paperLayout->setColumnStretch(4, 1);

    auto* layout = new QGridLayout(this);
    layout->addWidget(orientation, 0, 0);
    layout->addWidget(zoom, 1, 0);
    layout->addWidget(titles, 0, 1, 2, 1);
    layout->addWidget(paper, 2, 0, 1, 2);
    layout->setRowStretch(3, 1);

    (Para.PaperOrientation == 1 ? rbPortrait : rbLandscape)->setChecked(true);
    edtZoom->setText(QString::number(Para.ZoomScale));
    (Para.AdjustOnePage ? rbFitOnePage : rbZoom)->setChecked(true);
    edtTopTitle->setText(QString::number(Para.TopTitleRowCount));
    edtLeftTitle->setText(QString::number(Para.LeftTitleColCount));
    edtBottomTitle->setText(QString::number(Para.BottomTitleRowCount));
    // LoadPapers uses Para.PaperCode to preselect the stored paper, so it runs after Para is in
    // place.
    LoadPapers();

    // Typing a zoom selects zoom scaling. setText does not emit textEdited, so loading the stored
    // zoom keeps the stored choice.
    connect(edtZoom, &QLineEdit::textEdited, this, [this] { rbZoom->setChecked(true); });
    connect(udZoom, &CKXUpDown::Stepped, this, &CPrtParaPaper::StepZoom);
    // This is connected after LoadPapers, which shows the size itself.
    connect(cboxPaper, &QComboBox::currentIndexChanged, this, &CPrtParaPaper::ShowPaperSize);
}

void CPrtParaPaper::LoadPapers() {
    // The default printer's papers; without a default, the first printer's; a default that is
    // not listed gives none.
    const std::vector<KXPrinterEntry> printers = EnumPrinterList();
    const std::optional<QString> def = GetDefaultPrinterName();
    // Without a default the first printer is used; with an empty list, begin equals end and
    // nothing is loaded.
    const auto it = def ? std::find_if(printers.begin(), printers.end(),
                                       [&](const KXPrinterEntry& p) { return p.DisplayName == *def; })
                        : printers.begin();
    if (it != printers.end()) {
        printer_ = *it;
        papers_ = GetPaperNameList(printer_.DeviceName, printer_.Port);
    }
    QStringList names;
    int chosen = -1;
    for (const KXPaperName& p : papers_) {
        // The first paper with the stored code is preselected and later duplicates are skipped;
        // when none matches, chosen stays -1.
        if (p.Code == Para.PaperCode && chosen < 0)
            chosen = int(names.size());
        names << p.Name;
    }
    KXFillCombo(cboxPaper, names, chosen);
    ShowPaperSize();
}

void CPrtParaPaper::ShowPaperSize() {
    const int i = cboxPaper->currentIndex();
    std::optional<QSize> size;
    // With no current row there is no size, and both size edits are cleared.
    if (i >= 0)
        size = GetPaperSizeByCode(printer_.DeviceName, printer_.Port, papers_[std::size_t(i)].Code);
    edtPaperWidth->setText(size ? MillimetreText(size->width()) : QString());
    edtPaperHeight->setText(size ? MillimetreText(size->height()) : QString());
}

void CPrtParaPaper::StepZoom(int step) {
    rbZoom->setChecked(true);
    // The typed value is clamped first, so 500 steps down from 200. For example, 47 with Up gives
    // 47 / 5 = 9, plus 1, times 5 = 50; 47 with Down gives 40; 10 with Down gives 5, clamped to
    // 10.
    const std::int32_t typed = std::clamp(KXArrowNumber(*edtZoom), kMinZoom, kMaxZoom);
    edtZoom->setText(QString::number(std::clamp((typed / kZoomStep + step) * kZoomStep, kMinZoom, kMaxZoom)));
}

std::optional<KXPageRefusal> CPrtParaPaper::Check() const {
    // With "fit on one page" chosen the zoom text is not checked, because WriteBack then keeps the
    // stored zoom.
    if (rbZoom->isChecked())
        if (auto r = CheckRange(edtZoom, kMinZoom, kMaxZoom, "缩放比例在10~200之间!"))
            return r;
    // The title counts are checked whatever is selected: a count loaded with "fit on one page"
    // set must not pass unchecked.
    if (auto r = CheckRange(edtTopTitle, 0, kMaxTitles, "标题行数在0~20之间!"))
        return r;
    if (auto r = CheckRange(edtLeftTitle, 0, kMaxTitles, "标题列数在0~20之间!"))
        return r;
    return CheckRange(edtBottomTitle, 0, kMaxTitles, "底部标题行数在0~20之间!");
}

void CPrtParaPaper::WriteBack(PRTPARA& result) const {
    // Starting from Para keeps every field this page does not show.
    result = Para;
    // Any orientation but 1 is landscape: an unchanged choice keeps its stored value.
    if (rbPortrait->isChecked() != (Para.PaperOrientation == 1))
        result.PaperOrientation = rbPortrait->isChecked() ? 1 : 0;
    // Choosing "fit on one page" leaves ZoomScale as stored and ignores the zoom edit.
    if (rbZoom->isChecked()) {
        result.ZoomScale = KXEditValue(*edtZoom, Para.ZoomScale);
        result.AdjustOnePage = false;
    } else {
        result.AdjustOnePage = true;
    }
    result.TopTitleRowCount = KXEditValue(*edtTopTitle, Para.TopTitleRowCount);
    result.LeftTitleColCount = KXEditValue(*edtLeftTitle, Para.LeftTitleColCount);
    result.BottomTitleRowCount = KXEditValue(*edtBottomTitle, Para.BottomTitleRowCount);
    const int i = cboxPaper->currentIndex();
    // With no paper chosen, the code, width and height stay as stored.
    if (i < 0)
        return;
    const std::int16_t code = papers_[std::size_t(i)].Code;
    // When the printer reports no size for the code, the stored paper is kept, so the code and the
    // size always change together.
    if (const std::optional<QSize> size = GetPaperSizeByCode(printer_.DeviceName, printer_.Port, code)) {
        result.PaperCode = code;
        result.Width = size->width();
        result.Height = size->height();
    }
}
