/*
 * Builds the page setup dialog by hand and converts page sides between the canvas's units and
 * whole millimetres. SetPage loads the sides, colour and picture into the widgets. The colour and
 * picture buttons change colour_ and picture_ straight away. The sides stay as text until OK,
 * where CheckPageSize parses both fields, and only a valid pair is stored in width_ and height_
 * before done(1). Cancel and closing end with 2, so the caller reads PageWidth, PageHeight, Colour
 * and Picture only after a result of 1.
 */
#include "untTempSet.h"

#include "untMessage.h"
#include "untPrint.h"
#include "untUtility.h"

#include "kx/AtomicSave.h"
#include "kx/KxDialogService.h"
#include "kx/Painter.h"
#include "kx/Rounding.h"
#include "kx/Units.h"

#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>

#include <cerrno>

// A side that kx::Units cannot give as whole millimetres becomes 0; that "0" in the field is then
// refused by OK as out of range.
int PageUnitsToMm(std::int32_t units) {
    return kx::Units(units).WholeMm().value_or(0);
}

// A millimetre count whose units do not round into 32 bits gives 0; the dialog only passes values
// from 1 to kMaxPageMm.
std::int32_t PageMmToUnits(int mm) {
    return kx::Units::FromMm(mm).Rounded<std::int32_t>().value_or(0);
}

namespace {

// Takes only an optional sign followed by digits, after trimming: " +12 " gives 12, while "1.5",
// "12mm" and an empty field give nullopt.
std::optional<int> WholeNumber(const QString& text) {
    static const QRegularExpression re(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    const QString t = text.trimmed();
    if (!re.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const int v = t.toInt(&ok);
    // The pattern allows any number of digits, so "99999999999" matches but overflows int; toInt
    // then reports failure and the text counts as not an integer.
    if (!ok)
        return std::nullopt;
    return v;
}

// Each label is parented to the dialog, which owns and deletes it; adjustSize fits the label to
// its text at the given corner.
QLabel* Caption(const QString& text, QWidget* parent, int x, int y) {
    auto* label = new QLabel(text, parent);
    label->move(x, y);
    label->adjustSize();
    return label;
}

QPushButton* Button(const QString& text, const char* name, QWidget* parent, const QRect& geometry) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(geometry);
    // An auto-default button would take Enter while it has focus; it is turned off so Enter
    // reaches only OK, the one button made default.
    b->setAutoDefault(false);
    return b;
}

} // namespace

TPageSizeCheck CheckPageSize(const QString& width, const QString& height, int* widthMm, int* heightMm) {
    const std::optional<int> w = WholeNumber(width);
    const std::optional<int> h = WholeNumber(height);
    if (!w || !h)
        return TPageSizeCheck::NotInteger;
    if (*w < 1 || *w > kMaxPageMm || *h < 1 || *h > kMaxPageMm)
        return TPageSizeCheck::OutOfRange;
    if (widthMm)
        *widthMm = *w;
    if (heightMm)
        *heightMm = *h;
    return TPageSizeCheck::Ok;
}

TfrmTempSet::TfrmTempSet(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmTempSet"));
    setWindowTitle(QStringLiteral("模板设置"));
    SetFormFont(*this);
    // The size is fixed because every widget below is placed at absolute coordinates.
    setFixedSize(330, 262);

    Caption(QStringLiteral("模板高度:"), this, 16, 19);
    edtTempHeight = new QLineEdit(this);
    edtTempHeight->setObjectName(QStringLiteral("edtTempHeight"));
    edtTempHeight->setGeometry(80, 15, 90, 21);
    Caption(QStringLiteral("毫米"), this, 176, 19);

    Caption(QStringLiteral("模板宽度:"), this, 16, 49);
    edtTempWidth = new QLineEdit(this);
    edtTempWidth->setObjectName(QStringLiteral("edtTempWidth"));
    edtTempWidth->setGeometry(80, 45, 90, 21);
    Caption(QStringLiteral("毫米"), this, 176, 49);

    Caption(QStringLiteral("背景颜色:"), this, 16, 81);
    pnlBkColor = new QLabel(this);
    pnlBkColor->setObjectName(QStringLiteral("pnlBkColor"));
    pnlBkColor->setGeometry(80, 76, 90, 23);
    pnlBkColor->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Without auto-fill, the Window colour that ShowColour sets would not be painted.
    pnlBkColor->setAutoFillBackground(true);
    btnSetBkColor = Button(QStringLiteral("设置(&S)"), "btnSetBkColor", this, QRect(240, 76, 75, 23));
    connect(btnSetBkColor, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { btnSetBkColorClick(); }); });

    Caption(QStringLiteral("背景图片:"), this, 16, 112);
    pnlBkPic = new QLabel(QStringLiteral("无背景图片"), this);
    pnlBkPic->setObjectName(QStringLiteral("pnlBkPic"));
    pnlBkPic->setGeometry(80, 108, 150, 104);
    pnlBkPic->setAlignment(Qt::AlignCenter);
    pnlBkPic->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // The picture label is a child of the panel, inset 2 pixels inside its frame; while it is
    // hidden, the panel's own text shows through.
    imgBkPic = new QLabel(pnlBkPic);
    imgBkPic->setObjectName(QStringLiteral("imgBkPic"));
    imgBkPic->setGeometry(2, 2, 146, 100);
    // Scaled contents stretch any picture to the 146x100 box, whatever its aspect ratio.
    imgBkPic->setScaledContents(true);
    imgBkPic->hide();
    btnSetBkPic = Button(QStringLiteral("设置(&E)"), "btnSetBkPic", this, QRect(240, 108, 75, 23));
    connect(btnSetBkPic, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnSetBkPicClick(); }); });
    btnClearBkPic = Button(QStringLiteral("清除(&C)"), "btnClearBkPic", this, QRect(240, 137, 75, 23));
    connect(btnClearBkPic, &QPushButton::clicked, this, [this] { btnClearBkPicClick(); });

    bbtnOK = Button(QStringLiteral("确定(&O)"), "bbtnOK", this, QRect(159, 228, 75, 25));
    bbtnOK->setDefault(true);
    connect(bbtnOK, &QPushButton::clicked, this, [this] { RunGuarded([this] { bbtnOKClick(); }); });
    bbtnCancel = Button(QStringLiteral("取消(&A)"), "bbtnCancel", this, QRect(240, 228, 75, 25));
    connect(bbtnCancel, &QPushButton::clicked, this, &TfrmTempSet::reject);
    // Paints the initial 0xFFFFFF, so the swatch is right even if SetPage is never called.
    ShowColour();
}

void TfrmTempSet::SetPage(std::int32_t width, std::int32_t height, std::uint32_t colour,
                          const QImage& picture) {
    edtTempWidth->setText(QString::number(PageUnitsToMm(width)));
    edtTempHeight->setText(QString::number(PageUnitsToMm(height)));
    colour_ = colour;
    ShowColour();
    // A null picture takes the same path as the Clear button, so any earlier picture is dropped as
    // well.
    if (picture.isNull())
        btnClearBkPicClick();
    else
        ShowPicture(picture);
}

// QDialog routes Escape and the window's close button here, so every way out except OK ends with
// 2.
void TfrmTempSet::reject() {
    done(2);
}

void TfrmTempSet::bbtnOKClick() {
    int w = 0;
    int h = 0;
    // Both fields are checked in one call; the switch covers every TPageSizeCheck value, and each
    // case returns.
    switch (CheckPageSize(edtTempWidth->text(), edtTempHeight->text(), &w, &h)) {
    case TPageSizeCheck::Ok:
        width_ = PageMmToUnits(w);
        height_ = PageMmToUnits(h);
        done(1);
        return;
    case TPageSizeCheck::NotInteger:
        // Both fields are emptied on either refusal, not only the bad one, and focus returns to
        // width so the pair can be entered again.
        edtTempWidth->clear();
        edtTempHeight->clear();
        edtTempWidth->setFocus();
        ShowInfo(QStringLiteral("模板的宽度和高度必须是整数类型！"));
        return;
    case TPageSizeCheck::OutOfRange:
        edtTempWidth->clear();
        edtTempHeight->clear();
        edtTempWidth->setFocus();
        ShowInfo(QStringLiteral("模板的宽度和高度必须在1到%1毫米之间！").arg(kMaxPageMm));
        return;
    }
}

void TfrmTempSet::btnSetBkColorClick() {
    const std::optional<QColor> chosen = kx::Dialogs().Color(this, kx::ColorFromBgr(colour_));
    if (!chosen)
        return;
    // Packed as 0x00BBGGRR to match SetPage's colour: red 0x12, green 0x34 and blue 0x56 give
    // 0x00563412.
    colour_ = std::uint32_t(chosen->red()) | std::uint32_t(chosen->green()) << 8 |
              std::uint32_t(chosen->blue()) << 16;
    ShowColour();
}

void TfrmTempSet::btnSetBkPicClick() {
    const QString path = kx::Dialogs().OpenFileName(
        this, QString(),
        QStringLiteral("JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp"),
        QString(), 1);
    if (path.isEmpty())
        return;
    QImageReader reader(path);
    // The image is taken as stored, without the rotation its metadata may ask for.
    reader.setAutoTransform(false);
    const QImage image = reader.read();
    if (image.isNull()) {
        // The file's own reason when it does not open, else its content is no picture.
        QFile file(path);
        // errno is cleared so that a reason left by an earlier call is not reported for this open.
        errno = 0;
        const QString reason = file.open(QIODevice::ReadOnly) ? QStringLiteral("不是可用的图片，或文件已损坏")
                                                              : kx::FileErrorReason(file, errno);
        ShowError(QStringLiteral("无法读取图片文件：") + path + QStringLiteral("\r\n") + reason);
        return;
    }
    ShowPicture(image);
}

void TfrmTempSet::btnClearBkPicClick() {
    // Clearing hasPicture_ and picture_ makes Picture() return a null image; hiding the label
    // uncovers the panel's text.
    hasPicture_ = false;
    picture_ = QImage();
    imgBkPic->clear();
    imgBkPic->hide();
}

void TfrmTempSet::ShowColour() {
    QPalette p = pnlBkColor->palette();
    // ColorFromBgr reads colour_ in the same 0x00BBGGRR layout that the colour button writes.
    p.setColor(QPalette::Window, kx::ColorFromBgr(colour_));
    pnlBkColor->setPalette(p);
}

void TfrmTempSet::ShowPicture(const QImage& picture) {
    picture_ = picture;
    hasPicture_ = true;
    imgBkPic->setPixmap(QPixmap::fromImage(picture));
    imgBkPic->show();
}
