/*
 * Keeps the header and footer fields of the page-setup dialog in step with the page's own copy of
 * the print parameters (Para). Build records the text and alignment each group showed first. Check
 * and WriteBack compare the edits against those records, so an untouched field keeps its stored
 * value exactly. A font choice goes straight into Para's block through ChooseFont and TakeFont,
 * and WriteBack copies that block, font included, into the result.
 */
#include "CPrtParaPhPf.h"

#include "KXGridDialogUtil.h"

#include "kx/EnteredText.h"
#include "kx/KxDialogService.h"
#include "kx/QtBytes.h"
#include "kx/Rounding.h"

#include <QComboBox>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Stored alignments 1 and 2 keep their list position; every other value, negative or above 2,
// shows as the first item, so a stored 7 shows as 居左.
int AlignIndex(std::int32_t align) {
    return align == 1 || align == 2 ? align : 0;
}

} // namespace

CPrtParaPhPf::CPrtParaPhPf(const PRTPARA& para, QWidget* parent)
    : CPrtParaPage(para, parent) {
    setObjectName(QStringLiteral("CPrtParaPhPf"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Build("页眉", false));
    layout->addWidget(Build("页脚", true));
    layout->addStretch(1);
}

QWidget* CPrtParaPhPf::Build(const char* title, bool isFooter) {
    // The reference picks which member group this call fills; the constructor builds the header
    // first, then the footer.
    Group& g = isFooter ? footer : header;
    const PRTHEADERFOOTER& block = Block(isFooter);
    auto* box = new QGroupBox(QString::fromUtf8(title), this);
    g.edtContent = new QLineEdit(box);
    g.btnFont = new QPushButton(QStringLiteral("字体..."), box);
    g.cboxAlign = new QComboBox(box);
    // Each insert button captures the edit pointer rather than the group. The placeholder is a
    // string literal, so both stay valid for the button's life.
    const auto insertButton = [&](const char* text, const char* placeholder) {
        auto* b = new QPushButton(QString::fromUtf8(text), box);
        // Without this, a focused insert button could become the dialog's default button in place
        // of OK.
        b->setAutoDefault(false);
        b->setMinimumWidth(b->sizeHint().width() + 16);
        QLineEdit* edit = g.edtContent;
        // Replaces the selection (or goes in at the caret) and leaves the edit the focus.
        connect(b, &QPushButton::clicked, this, [edit, placeholder] {
            edit->insert(QString::fromUtf8(placeholder));
            edit->setFocus();
        });
        return b;
    };
    g.btnPageNo = insertButton("插入页码", "第#PageNo#页");
    g.btnPageCount = insertButton("插入页数", "共#PageCount#页");
    g.btnDate = insertButton("插入日期", "#CurDate#");
    g.btnTime = insertButton("插入时间", "#CurTime#");
    g.btnSheetName = insertButton("插入工作表名称", "#SheetName#");
    g.btnFont->setAutoDefault(false);
    connect(g.btnFont, &QPushButton::clicked, this, [this, isFooter] { ChooseFont(isFooter); });

    auto* grid = new QGridLayout(box);
    grid->addWidget(new QLabel(QStringLiteral("内容:"), box), 0, 0);
    grid->addWidget(g.edtContent, 0, 1, 1, 4);
    grid->addWidget(g.btnFont, 0, 5);
    grid->addWidget(new QLabel(QStringLiteral("对齐:"), box), 1, 0);
    grid->addWidget(g.cboxAlign, 1, 1);
    auto* inserts = new QHBoxLayout;
    for (QPushButton* b : {g.btnPageNo, g.btnPageCount, g.btnDate, g.btnTime, g.btnSheetName})
        inserts->addWidget(b);
    grid->addLayout(inserts, 2, 0, 1, 6);
    grid->setColumnStretch(4, 1);

    // Index 0 is the header and 1 the footer in both shown arrays; Check and WriteBack use the
    // same mapping.
    const int i = isFooter ? 1 : 0;
    // The stored bytes are decoded once from code page 936, and the decoded string is what later
    // edits are compared against.
    shownContent_[i] = kx::FromCp936(block.Content);
    g.edtContent->setText(shownContent_[i]);
    shownAlign_[i] = AlignIndex(block.Align);
    // The normalised index is both recorded and selected, with signals blocked. A stored 7
    // therefore shows as 居左 and is written back as 7 unless the user picks another item.
    KXFillCombo(g.cboxAlign, {QStringLiteral("居左"), QStringLiteral("居中"), QStringLiteral("居右")},
                shownAlign_[i]);
    return box;
}

QFont CPrtParaPhPf::FontPreset(const PRTHEADERFOOTER& block) {
    QFont font(kx::FromCp936(block.FontName));
    // A size of zero or less leaves the font's default point size.
    if (block.FontSize > 0)
        font.setPointSize(block.FontSize);
    // Only bold or normal is set, so a weight between them cannot come from a block.
    font.setWeight(block.FontBold ? QFont::Bold : QFont::Normal);
    font.setItalic(block.FontItalic);
    font.setUnderline(block.Underline);
    font.setStrikeOut(block.StrikeOut);
    return font;
}

void CPrtParaPhPf::TakeFont(PRTHEADERFOOTER& block, const QFont& preset, const QFont& chosen, int dpi) {
    // The dialog answers with the substitute's family for a face it stands in for ("宋体" comes
    // back as its stand-in): the same family keeps the stored face.
    if (chosen.family() != QFontInfo(preset).family())
        if (const std::optional<QByteArray> face = kx::ToCp936(chosen.family()))
            block.FontName = *face;
    const double points = chosen.pointSizeF();
    // A point-sized font goes through pixels at this dpi and back to points: 12 pt at dpi 96 gives
    // 16 pixels, then MulDiv(16, 72, 96) = 12. A pixel-sized font (pointSizeF not above 0) uses
    // its pixel size directly. The clamp keeps the value inside int32 before the cast.
    const std::int64_t pixels = points > 0 ? std::llround(points * dpi / 72) : chosen.pixelSize();
    block.FontSize =
        kx::MulDiv(static_cast<std::int32_t>(std::clamp<std::int64_t>(pixels, 0, INT32_MAX)), 72, dpi);
    // Any weight above Normal, medium and demibold included, is stored as bold.
    block.FontBold = chosen.weight() > QFont::Normal;
    block.FontItalic = chosen.italic();
    block.Underline = chosen.underline();
    block.StrikeOut = chosen.strikeOut();
}

void CPrtParaPhPf::ChooseFont(bool isFooter) {
    PRTHEADERFOOTER& block = Block(isFooter);
    const QFont preset = FontPreset(block);
    // A cancelled dialog gives no font and leaves the block untouched.
    const std::optional<QFont> chosen = kx::Dialogs().Font(this, preset);
    if (!chosen)
        return;
    // A new family that does not encode to code page 936 goes to kx::EncodeEnteredText. An empty
    // result drops the whole choice, size and style included.
    if (chosen->family() != QFontInfo(preset).family() && !kx::EncodeEnteredText(chosen->family()))
        return;
    // The widget's vertical logical dpi turns pixel sizes back into points.
    TakeFont(block, preset, *chosen, logicalDpiY());
}

std::optional<KXPageRefusal> CPrtParaPhPf::Check() const {
    for (const bool isFooter : {false, true}) {
        QLineEdit* edit = GroupOf(isFooter).edtContent;
        // Only edited text is checked, so stored bytes that decode imperfectly do not block the
        // page while they stay untouched.
        if (edit->text() != shownContent_[isFooter ? 1 : 0] && !kx::ToCp936(edit->text()))
            return KXPageRefusal{kx::UnencodableTextMessage(edit->text()), edit, edit->text()};
    }
    return std::nullopt;
}

void CPrtParaPhPf::WriteBack(PRTPARA& result) const {
    for (const bool isFooter : {false, true}) {
        const int i = isFooter ? 1 : 0;
        const Group& g = GroupOf(isFooter);
        // The copy starts from Para's block, so the font set by ChooseFont and any field this page
        // does not show are carried into the result.
        PRTHEADERFOOTER block = Block(isFooter);
        // Untouched text keeps its bytes, even those the codec cannot read.
        if (g.edtContent->text() != shownContent_[i])
            block.Content = kx::ToCp936(g.edtContent->text()).value_or(block.Content);
        // The alignment is written as the list index 0 to 2, and only when the user changed the
        // selection.
        if (g.cboxAlign->currentIndex() != shownAlign_[i])
            block.Align = g.cboxAlign->currentIndex();
        (isFooter ? result.PaperFooter : result.PaperHeader) = block;
    }
}
