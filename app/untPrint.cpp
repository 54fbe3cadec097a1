/*
 * Prints filled-in bills on a chosen printer, placing the template on the sheet by paper size,
 * orientation, the printer's orientation caps and the paper entry mode. The free functions turn
 * margin text into template units and work out the paper and the offset of the template on the
 * sheet. TfrmPrint holds one or more records. On first show it fills the printer list, restores
 * the settings stored for the most recent printer and this template, and loads the template,
 * blocking printing when the template fails to load or changed since the records were filled.
 * btnPrtClick validates and stores the settings, opens the printer, picks the paper and the
 * offset, then paints each record as one page, watching Aborted. PrintCurrentBill and
 * ExecPrintDialog wrap the dialog: check runs before it shows and store runs only after a job ends
 * with prPrinted.
 */
#include "untPrint.h"

#include "untConfig.h"
#include "untKxFillInDoc.h"
#include "untKxWnd_RT.h"
#include "untMessage.h"
#include "untUtility.h"

#include "kx/KxDialogService.h"
#include "kx/KxIniFile.h"
#include "kx/NumberText.h"
#include "kx/Units.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <stdexcept>

// Reads the text as a number of millimetres through kx::ParseNumber and turns it into template
// units with Units::FromMm. Unparseable text, infinities, NaN and anything beyond ±1000 mm give
// nothing, and so does a value Rounded<int> cannot give. Negative margins pass, as the dialog's
// note allows.
std::optional<int> MarginTextToUnits(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const auto mm =
        kx::ParseNumber(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    if (!mm || !std::isfinite(*mm) || std::abs(*mm) > 1000.0)
        return std::nullopt;
    return kx::Units::FromMm(*mm).Rounded<int>();
}

namespace {

// The shift across the sheet for a side of the template smaller than the sheet's side:
// nothing, half the gap (integer halving) or the whole gap.
int Shift(int sheet, int side, int mode) {
    // A template side as large as the sheet's side, or larger, is never shifted. Example: sheet
    // 794, side 600, gap 194: centre gives 97, right gives 194, left or any other mode gives 0.
    if (side >= sheet)
        return 0;
    const int gap = sheet - side;
    switch (mode) {
    case pemCentre:
        return gap / 2;
    case pemRight:
        return gap;
    default:
        return 0;
    }
}

} // namespace

// Offsets are in template units and start from the margins Left0 and Top0; the sheet's gap is
// added on top according to the entry mode.
QPoint PrintOffset(const TPrintPlacement& p) {
    // Sheet is set only when btnPrtClick falls back to the printer's own paper; then even a
    // template-extent job is shifted within that paper's sides.
    const bool otherSheet = !p.Sheet.isEmpty();
    if (p.Extent == peTemplate && !otherSheet)
        return QPoint(p.Left0, p.Top0);
    // A4 is taken as 794 × 1123 units and A3 as 1123 × 1587, short side first; a fallback paper
    // gives its own sides through SheetSides.
    const int shortSide = otherSheet ? p.Sheet.width() : p.Extent == peA3 ? 1123 : 794;
    const int longSide = otherSheet ? p.Sheet.height() : p.Extent == peA3 ? 1587 : 1123;
    // Upright: only X moves. Example: A4, PageWidth 600, centre, Left0 10: X = 10 + 97 = 107, Y =
    // Top0.
    if (!p.Landscape)
        return QPoint(p.Left0 + Shift(shortSide, p.PageWidth, p.EntryMode), p.Top0);
    // Example for caps 90: A4 landscape, page 1000 × 700, centre, margins 0: X = 1123 − 1000 = 123
    // and Y = (794 − 700) / 2 = 47.
    if (p.OrientationCaps == 90) {
        // The sheet's leading edge is landscape X = long side; its left edge is landscape Y = 0.
        const int x = p.PageWidth < longSide ? longSide - p.PageWidth : 0;
        return QPoint(p.Left0 + x, p.Top0 + Shift(shortSide, p.PageHeight, p.EntryMode));
    }
    // Turned the other way: the sheet's left edge is landscape Y = short side.
    const int mode = p.EntryMode == pemLeft ? pemRight : p.EntryMode == pemRight ? pemLeft : p.EntryMode;
    return QPoint(p.Left0, p.Top0 + Shift(shortSide, p.PageHeight, mode));
}

// The result is always short side first, whatever way the page size is described; a side that
// cannot be rounded becomes 0, so the size is empty and ChoosePaper will not use that paper.
QSize SheetSides(const QPageSize& paper) {
    const QSizeF mm = paper.size(QPageSize::Millimeter);
    const int a = kx::Units::FromMm(mm.width()).Rounded<int>().value_or(0);
    const int b = kx::Units::FromMm(mm.height()).Rounded<int>().value_or(0);
    return QSize(std::min(a, b), std::max(a, b));
}

// A4 and A3 are fixed upright millimetre sizes that ignore landscape; a template-sized page is
// PageWidth × PageHeight in whole millimetres, swapped when landscape so it describes the sheet as
// fed. An unconvertible side becomes 0.
QSize PaperSizeMm(int extent, int pageWidth, int pageHeight, bool landscape) {
    switch (extent) {
    case peA4:
        return QSize(210, 297);
    case peA3:
        return QSize(297, 420);
    default: {
        const QSize page(kx::Units(pageWidth).WholeMm().value_or(0),
                         kx::Units(pageHeight).WholeMm().value_or(0));
        return landscape ? page.transposed() : page;
    }
    }
}

// Support is checked on the sheet as fed: a printer that takes custom sizes, or lists a size
// matching it, supports it. The Page is the standard A4 or A3, or a form of the sheet's size
// obtained from the printer. Only when unsupported is PrinterPaper filled: the printer's default,
// or A4 when that is invalid or has an empty side.
TPaperChoice ChoosePaper(TKxPrinter& printers, const TPrinterHandle& handle, int extent, int pageWidth,
                         int pageHeight, bool landscape) {
    TPaperChoice choice;
    const QSize sheet = PaperSizeMm(extent, pageWidth, pageHeight, landscape);
    // Millimetres keeps the template's own width and height, untransposed; it is used only for the
    // warning text.
    choice.Millimetres = PaperSizeMm(extent, pageWidth, pageHeight, false);
    kx::PrinterSystem& system = printers.System();
    const QString& name = handle.PrinterName();
    choice.Supported = system.SupportsCustomPageSizes(name) ||
                       kx::MatchPageSize(system.SupportedPageSizes(name), QSizeF(sheet)).has_value();
    if (extent == peA4 || extent == peA3) {
        choice.Page = QPageSize(extent == peA4 ? QPageSize::A4 : QPageSize::A3);
    } else {
        // The form name returned here is what PaperFormPageSize looks up, so both calls must use
        // the same handle.
        const QString form = printers.EnsurePaperForm(handle, sheet.width(), sheet.height());
        choice.Page = printers.PaperFormPageSize(handle, form);
    }
    if (!choice.Supported) {
        choice.PrinterPaper = system.DefaultPageSize(name);
        if (!choice.PrinterPaper.isValid() || SheetSides(choice.PrinterPaper).isEmpty())
            choice.PrinterPaper = QPageSize(QPageSize::A4);
    }
    return choice;
}

// Width then height in millimetres, e.g. 210 and 297 for an A4 template.
QString PaperWarningText(const QSize& millimetres) {
    return QStringLiteral(
               "当前打印机不支持%1×%2毫米的纸张，打印结果的位置和大小可能不正确。\r\n\r\n确实要继续打印吗？")
        .arg(millimetres.width())
        .arg(millimetres.height());
}

// ---- The print dialog

namespace {

// A failed step of the job (not of a record's data): reported as a print failure.
class PrintStepError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How often the progress of a job is painted, in milliseconds.
constexpr qint64 kProgressFrameMs = 40;

// Shown by the 套打不理想 button; 是 closes the dialog with prAdjustTemplate, 否 leaves it open for the
// margins to be changed.
const char* const kTipText =
    "如果您的套打结果是所有打印内容向某个方向出现了一致的误差(比如全部向右偏移了8毫米)"
    "，您可以通过调整页边距解决。"
    "点击按钮[否]，在页边距内输入一个合适的数值即可。\r\n\r\n"
    "如果您的套打结果不是有规律的出现误差(比如有的向上移动了、有的向下移动了)，您只有调整模板才能套打精确。"
    "点击按钮[是]，调整模板上打印项的位置。\r\n\r\n"
    "只要您能耐心细致的调整模板，您一定会套打出精美的票据！\r\n\r\n"
    "现在就要调整模板吗？";

// A small sheet with a few lines of print on it, upright or on its side.
QPixmap PagePicture(bool landscape) {
    // The fold is a 7-pixel cut at the top-right corner, drawn again as a small triangle line to
    // look turned down.
    const QSize size = landscape ? QSize(40, 30) : QSize(30, 40);
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setPen(QColor(90, 90, 90));
    p.setBrush(Qt::white);
    const QRect sheet(0, 0, size.width() - 1, size.height() - 1);
    const int fold = 7;
    p.drawPolygon(
        QPolygon({sheet.topLeft(), QPoint(sheet.right() - fold, sheet.top()),
                  QPoint(sheet.right(), sheet.top() + fold), sheet.bottomRight(), sheet.bottomLeft()}));
    p.drawPolyline(
        QPolygon({QPoint(sheet.right() - fold, sheet.top()), QPoint(sheet.right() - fold, sheet.top() + fold),
                  QPoint(sheet.right(), sheet.top() + fold)}));
    p.setPen(QColor(40, 80, 160));
    // Lines every 5 pixels from y 11 while y < bottom − 3; upright (bottom 39) that is y 11, 16,
    // 21, 26 and 31, odd rows ending 6 pixels from the edge and even ones 10.
    for (int y = 11; y < sheet.bottom() - 3; y += 5)
        p.drawLine(5, y, sheet.right() - (y % 2 ? 6 : 10), y);
    return pixmap;
}

// Exception texts are read as UTF-8 for the messages built around them.
QString Utf8(const std::exception& e) {
    return QString::fromUtf8(e.what());
}

} // namespace

// Builds two panels, the settings and the progress, in one vertical layout; FormCreate then shows
// only the settings. printers_ is a reference, so the printer service passed in must outlive the
// dialog.
TfrmPrint::TfrmPrint(QWidget* parent, TKxPrinter& printers)
    : QDialog(parent)
    , KxWnd_RT(std::make_unique<TKxFillInDoc>())
    , printers_(printers) {
    setObjectName(QStringLiteral("frmPrint"));
    setWindowTitle(QStringLiteral("打印"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    pnlPrint = new QWidget(this);
    pnlPrint->setObjectName(QStringLiteral("pnlPrint"));
    auto* grid = new QGridLayout(pnlPrint);
    grid->setContentsMargins(0, 0, 0, 0);

    lblPrinter = new QLabel(QStringLiteral("打印机:"), pnlPrint);
    cboxPrinter = new QComboBox(pnlPrint);
    cboxPrinter->setObjectName(QStringLiteral("cboxPrinter"));
    cboxPrinter->setMinimumWidth(260);
    lblPrinter->setBuddy(cboxPrinter);
    lblPaperEntryMode = new QLabel(QStringLiteral("进纸方式:"), pnlPrint);
    cboxPaperEntryMode = new QComboBox(pnlPrint);
    cboxPaperEntryMode->setObjectName(QStringLiteral("cboxPaperEntryMode"));
    cboxPaperEntryMode->addItems({QStringLiteral("居中"), QStringLiteral("居左"), QStringLiteral("居右")});
    lblPrintExtent = new QLabel(QStringLiteral("打印范围:"), pnlPrint);
    cboxPrintExtent = new QComboBox(pnlPrint);
    cboxPrintExtent->setObjectName(QStringLiteral("cboxPrintExtent"));
    cboxPrintExtent->addItems(
        {QStringLiteral("A4纸"), QStringLiteral("A3纸"), QStringLiteral("根据模板确定")});
    grid->addWidget(lblPrinter, 0, 0);
    grid->addWidget(cboxPrinter, 0, 1, 1, 2);
    grid->addWidget(lblPaperEntryMode, 1, 0);
    grid->addWidget(cboxPaperEntryMode, 1, 1, 1, 2);
    grid->addWidget(lblPrintExtent, 2, 0);
    grid->addWidget(cboxPrintExtent, 2, 1, 1, 2);

    grpOrientation = new QGroupBox(QStringLiteral("打印方向"), pnlPrint);
    auto* orientation = new QHBoxLayout(grpOrientation);
    imgPortrait = new QLabel(grpOrientation);
    imgPortrait->setPixmap(PagePicture(false));
    rbPortrait = new QRadioButton(QStringLiteral("正向"), grpOrientation);
    rbPortrait->setObjectName(QStringLiteral("rbPortrait"));
    imgLandscape = new QLabel(grpOrientation);
    imgLandscape->setPixmap(PagePicture(true));
    rbLandscape = new QRadioButton(QStringLiteral("侧向"), grpOrientation);
    rbLandscape->setObjectName(QStringLiteral("rbLandscape"));
    orientation->addWidget(imgPortrait);
    orientation->addWidget(rbPortrait);
    orientation->addSpacing(24);
    orientation->addWidget(imgLandscape);
    orientation->addWidget(rbLandscape);
    orientation->addStretch();
    grid->addWidget(grpOrientation, 3, 0, 1, 3);

    grpMargins = new QGroupBox(QStringLiteral("页边距(以mm为单位)"), pnlPrint);
    auto* margins = new QGridLayout(grpMargins);
    lblLeftMargin = new QLabel(QStringLiteral("左边距:"), grpMargins);
    edtLeftMargin = new QLineEdit(QStringLiteral("0.0"), grpMargins);
    edtLeftMargin->setObjectName(QStringLiteral("edtLeftMargin"));
    lblLeftMargin->setBuddy(edtLeftMargin);
    lblTopMargin = new QLabel(QStringLiteral("上边距:"), grpMargins);
    edtTopMargin = new QLineEdit(QStringLiteral("0.0"), grpMargins);
    edtTopMargin->setObjectName(QStringLiteral("edtTopMargin"));
    lblTopMargin->setBuddy(edtTopMargin);
    lblNote = new QLabel(
        QStringLiteral("说明：左边距增加时打印出来的内容向右移动。上边距增加时打印出来的内容向下移动。\n"
                       "左边距和上边距都可以是负数。\n"
                       "如果有的项目套打对齐而另外一些对不齐，您需要修改模板。"),
        grpMargins);
    lblNote->setWordWrap(true);
    lblNote->setMinimumWidth(470);
    margins->addWidget(lblLeftMargin, 0, 0);
    margins->addWidget(edtLeftMargin, 0, 1);
    margins->addWidget(lblTopMargin, 0, 2);
    margins->addWidget(edtTopMargin, 0, 3);
    margins->addWidget(lblNote, 1, 0, 1, 4);
    grid->addWidget(grpMargins, 4, 0, 1, 3);

    btnTip = new QPushButton(QStringLiteral("套打不理想"), pnlPrint);
    btnTip->setObjectName(QStringLiteral("btnTip"));
    btnTip->setAutoDefault(false);
    btnPrt = new QPushButton(QStringLiteral("打印(&P)"), pnlPrint);
    btnPrt->setObjectName(QStringLiteral("btnPrt"));
    btnPrt->setDefault(true);
    btnClose = new QPushButton(QStringLiteral("关闭(&C)"), pnlPrint);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnTip);
    buttons->addStretch();
    buttons->addWidget(btnPrt);
    buttons->addWidget(btnClose);
    grid->addLayout(buttons, 5, 0, 1, 3);
    // Hidden by default; PrintCurrentBill shows it for single bills.
    btnTip->setVisible(false);

    pnlPrintProgress = new QWidget(this);
    pnlPrintProgress->setObjectName(QStringLiteral("pnlPrintProgress"));
    auto* progress = new QVBoxLayout(pnlPrintProgress);
    progress->setContentsMargins(0, 0, 0, 0);
    pnlInfo = new QLabel(pnlPrintProgress);
    pnlInfo->setObjectName(QStringLiteral("pnlInfo"));
    pnlInfo->setAlignment(Qt::AlignCenter);
    pnlInfo->setFrameShape(QFrame::Panel);
    pnlInfo->setFrameShadow(QFrame::Sunken);
    pnlInfo->setMinimumHeight(28);
    pgsbarPrintProgress = new QProgressBar(pnlPrintProgress);
    pgsbarPrintProgress->setObjectName(QStringLiteral("pgsbarPrintProgress"));
    pgsbarPrintProgress->setTextVisible(false);
    btnCancel = new QPushButton(QStringLiteral("取消"), pnlPrintProgress);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    progress->addWidget(pnlInfo);
    progress->addWidget(pgsbarPrintProgress);
    auto* cancelRow = new QHBoxLayout;
    cancelRow->addStretch();
    cancelRow->addWidget(btnCancel);
    cancelRow->addStretch();
    progress->addLayout(cancelRow);
    pnlPrintProgress->setMinimumWidth(360);

    auto* top = new QVBoxLayout(this);
    top->addWidget(pnlPrint);
    top->addWidget(pnlPrintProgress);
    // With a fixed size the dialog shrinks and grows to whichever panel is visible.
    top->setSizeConstraint(QLayout::SetFixedSize);

    // Changing the printer reloads that printer's stored settings for this template over the
    // fields.
    connect(cboxPrinter, &QComboBox::currentIndexChanged, this, [this] { cboxPrinterChange(); });
    connect(btnPrt, &QPushButton::clicked, this, [this] { btnPrtClick(); });
    connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    connect(btnTip, &QPushButton::clicked, this, [this] { btnTipClick(); });

    FormCreate();
}

TfrmPrint::~TfrmPrint() = default;

// Starts on the settings panel with no entry mode or extent chosen.
void TfrmPrint::FormCreate() {
    pnlPrintProgress->hide();
    pnlPrint->show();
    // Adding items selects the first; a printer never used has nothing selected.
    cboxPaperEntryMode->setCurrentIndex(-1);
    cboxPrintExtent->setCurrentIndex(-1);
}

// formShown_ keeps FormShow to the first show; a later show leaves the fields as they are.
void TfrmPrint::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!formShown_) {
        formShown_ = true;
        FormShow();
    }
}

// The list is filled with signals blocked, so no settings load for the index changes made by clear
// and addItems; the stored settings load once, for the restored printer.
void TfrmPrint::FormShow() {
    {
        const QSignalBlocker block(cboxPrinter);
        cboxPrinter->clear();
        cboxPrinter->addItems(printers_.GetPrinterList().Names());
        cboxPrinter->setCurrentIndex(-1);
    }
    // Only an exact, case-sensitive match of the recent printer is restored; otherwise nothing is
    // selected and validation asks for a printer.
    const int recent = cboxPrinter->findText(ReadRecentPrinter(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (recent >= 0) {
        const QSignalBlocker block(cboxPrinter);
        cboxPrinter->setCurrentIndex(recent);
    }
    if (cboxPrinter->currentIndex() >= 0)
        cboxPrinterChange();

    QString message;
    if (!KxWnd_RT->LoadFromFile(TemplateFile, &message)) {
        // Without its template no bill can be printed: only closing is left.
        btnPrt->setEnabled(false);
        ShowLoadMessage(message);
    } else if (TemplateRead && kx::FileStamp::Of(TemplateFile) != *TemplateRead) {
        // The records were filled in on another template: printed on this one, values would be
        // lost from the page and the record.
        btnPrt->setEnabled(false);
        // 打印 is disabled here; btnPrtClick checks isEnabled, so the default button and Enter
        // cannot print either.
        ShowLoadMessage(QStringLiteral("模板已被其他程序修改，与填写票据时的模板不同，不能打印！\r\n"
                                       "请重新打开模板，核对票面后再打印。"));
    }
}

// The message the fill-in canvas gives for a template it cannot load.
void TfrmPrint::ShowLoadMessage(const QString& text) {
    ShowPlainMessage(this, text);
}

// An entry mode or extent outside 0..2 leaves that box as it was; orientation 1 is upright and any
// other value landscape. Margin text is copied as stored and checked only on printing.
void TfrmPrint::cboxPrinterChange() {
    if (cboxPrinter->currentIndex() < 0)
        return;
    const TPrinterSettings s = ReadPrinterSettings(cboxPrinter->currentText(), TemplateFile);
    if (s.PaperEntryMode >= 0 && s.PaperEntryMode <= 2)
        cboxPaperEntryMode->setCurrentIndex(s.PaperEntryMode);
    if (s.PrintExtent >= 0 && s.PrintExtent <= 2)
        cboxPrintExtent->setCurrentIndex(s.PrintExtent);
    if (s.Orientation == 1)
        rbPortrait->setChecked(true);
    else
        rbLandscape->setChecked(true);
    edtLeftMargin->setText(s.LeftMargin);
    edtTopMargin->setText(s.TopMargin);
}

// Checks the fields in screen order, shows the first missing one and puts the focus there, then
// stores the settings. Orientation is stored as 1 for upright and 2 for landscape, and margins as
// their text.
bool TfrmPrint::ValidatePrintSettings() {
    if (cboxPrinter->currentIndex() < 0) {
        ShowInfo(QStringLiteral("请选择打印机！"));
        cboxPrinter->setFocus();
        return false;
    }
    if (cboxPaperEntryMode->currentIndex() < 0) {
        ShowInfo(QStringLiteral("请选择进纸方式！"));
        cboxPaperEntryMode->setFocus();
        return false;
    }
    if (cboxPrintExtent->currentIndex() < 0) {
        ShowInfo(QStringLiteral("请选择打印范围！"));
        cboxPrintExtent->setFocus();
        return false;
    }
    // No focus is set: neither radio button may be checked yet.
    if (!rbPortrait->isChecked() && !rbLandscape->isChecked()) {
        ShowInfo(QStringLiteral("请选择打印方向！"));
        return false;
    }
    if (!MarginTextToUnits(edtLeftMargin->text())) {
        ShowInfo(QStringLiteral("请输入左边距！"));
        edtLeftMargin->setFocus();
        return false;
    }
    if (!MarginTextToUnits(edtTopMargin->text())) {
        ShowInfo(QStringLiteral("请输入上边距！"));
        edtTopMargin->setFocus();
        return false;
    }
    TPrinterSettings s;
    s.PaperEntryMode = cboxPaperEntryMode->currentIndex();
    s.PrintExtent = cboxPrintExtent->currentIndex();
    s.Orientation = rbPortrait->isChecked() ? 1 : 2;
    s.LeftMargin = edtLeftMargin->text();
    s.TopMargin = edtTopMargin->text();
    const QString printer = cboxPrinter->currentText();
    // Settings that did not change are not written again: a full disk does not stop a print that
    // changes nothing. Changed ones are kept before anything prints, or nothing prints.
    if (PrinterSettingsStored(printer, TemplateFile, s))
        return true;
    try {
        WritePrinterSettings(printer, TemplateFile, s);
    } catch (const kx::KxIniError& e) {
        ShowError(QStringLiteral("无法保存打印设置，没有打印。\r\n") + Utf8(e));
        return false;
    }
    return true;
}

// printing_ is what makes 打印, 关闭, the tip and the close box wait or cancel while the job runs.
// Only when progress is shown do the panels swap, and repaint draws the progress panel before the
// loop starts; a single record prints with the settings just greyed.
void TfrmPrint::SetPrinting(bool printing, bool progress) {
    printing_ = printing;
    for (QWidget* w : std::initializer_list<QWidget*>{cboxPrinter, cboxPaperEntryMode, cboxPrintExtent,
                                                      grpOrientation, grpMargins, btnTip, btnPrt, btnClose})
        w->setEnabled(!printing);
    if (progress) {
        pnlPrint->setVisible(!printing);
        pnlPrintProgress->setVisible(printing);
        if (printing)
            repaint();
    }
}

// Runs in two phases: setup, where any exception is shown and the dialog stays for another try,
// then the job itself, which always ends by closing the dialog.
void TfrmPrint::btnPrtClick() {
    // printing_ stops re-entry from the processEvents calls in the job loop.
    if (printing_ || !btnPrt->isEnabled())
        return;
    TPrinterHandle handle;
    TPrinterDC dc;
    try {
        if (!ValidatePrintSettings())
            return;
        const int mode = cboxPaperEntryMode->currentIndex();
        const int extent = cboxPrintExtent->currentIndex();
        const bool landscape = rbLandscape->isChecked();
        // The texts were validated just above, so the fallback 0 is not reached.
        const int left0 = MarginTextToUnits(edtLeftMargin->text()).value_or(0);
        const int top0 = MarginTextToUnits(edtTopMargin->text()).value_or(0);

        const QString name = cboxPrinter->currentText();
        const TPrinterList& list = printers_.GetPrinterList();
        const int index = list.IndexOf(name);
        // The printer may have left the system since the list was filled; the error is shown by
        // the catch below.
        if (index < 0)
            throw kx::PrinterError(kx::kInvalidPrinterName);
        const TPrinterDevice device = list.Device(index);
        // The caps decide, in PrintOffset, which way a landscape sheet is turned.
        const int caps = printers_.GetOrientationCaps(device.Device, device.Port);
        dc = printers_.CreatePrinterDC(name);
        handle = printers_.OpenPrinterByName(name);

        // An empty batch starts no job: a printer would put out a blank sheet.
        if (Records.empty()) {
            // Counts as printed, so ExecPrintDialog still calls store with the empty batch.
            done(prPrinted);
            return;
        }

        TPrintPlacement place;
        place.Extent = extent;
        place.Landscape = landscape;
        place.OrientationCaps = caps;
        place.PageWidth = KxWnd_RT->PageWidth();
        place.PageHeight = KxWnd_RT->PageHeight();
        place.EntryMode = mode;
        place.Left0 = left0;
        place.Top0 = top0;
        const TPaperChoice paper =
            ChoosePaper(printers_, handle, extent, place.PageWidth, place.PageHeight, landscape);
        QPageSize page = paper.Page;
        // 否 or closing the question leaves the dialog open with nothing printed.
        if (!paper.Supported) {
            if (kx::Dialogs().Message(this, QMessageBox::Question, QStringLiteral("提示"),
                                      PaperWarningText(paper.Millimetres), QMessageBox::Yes | QMessageBox::No,
                                      QMessageBox::No) != QMessageBox::Yes)
                return;
            // Paper the printer takes, with the template at its true size where A4 would have it:
            // a page of another size would be turned, centred or scaled by the printer system.
            page = paper.PrinterPaper;
            place.Sheet = SheetSides(page);
        }
        // The one offset every page of this job is painted at.
        offset_ = PrintOffset(place);
        dc.Job().SetPage(page, landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    } catch (const std::exception& e) {
        // As the application's handler shows it; the dialog stays open for another try.
        ShowError(QStringLiteral("出现错误！\r\n") + Utf8(e));
        return;
    }

    // The progress panel appears only for more than one record.
    const int count = static_cast<int>(Records.size());
    const bool progress = count > 1;
    // Cleared here and set by btnCancelClick or reject while processEvents runs, or by a failed
    // page.
    Aborted = false;
    SetPrinting(true, progress);
    QString failure;
    {
        QPainter painter;
        try {
            // The document starts before the painter begins on the printer; the order is kept for
            // the job to have a name.
            dc.Job().StartDoc(JobName);
            if (!painter.begin(&dc.Printer()))
                throw PrintStepError("无法开始打印作业");
            // The range is 1..count, matching the record number i shown as "i / count".
            pgsbarPrintProgress->setRange(1, count);
            // The progress takes every record, but is painted at most once a frame: painting it for
            // each of thousands of pages would cost more than printing them.
            QElapsedTimer sinceFrame;
            sinceFrame.start();
            for (int i = 1; i <= count; ++i) {
                // Painted on the first and last record and whenever 40 ms have passed. Example:
                // 1000 records at 1 ms each paint about every 40th record plus the last.
                const bool frame = i == 1 || i == count || sinceFrame.hasExpired(kProgressFrameMs);
                // Updates stay off for records between frames, so the label and bar change without
                // painting; on a frame record they are turned on and processEvents paints them.
                pnlPrintProgress->setUpdatesEnabled(false);
                pnlInfo->setText(QStringLiteral("%1 / %2").arg(i).arg(count));
                pgsbarPrintProgress->setValue(i);
                if (frame) {
                    pnlPrintProgress->setUpdatesEnabled(true); // painted by the events below
                    sinceFrame.restart();
                }
                // Here a click on 取消 takes effect.
                QCoreApplication::processEvents();
                // Failures of a printing step pass to the outer handler as a print failure; any
                // other exception is taken as a bad record and stops the job with the data
                // message. Either way the loop stops at the next Aborted check.
                try {
                    PrintOnePage(painter, dc.Printer(), Records[static_cast<std::size_t>(i - 1)], i == 1);
                } catch (const PrintStepError&) {
                    throw;
                } catch (const std::exception& e) {
                    Aborted = true;
                    failure = QStringLiteral("打印失败，可能是输入数据格式错误！\r\n") + Utf8(e);
                }
                if (Aborted)
                    break;
            }
            // A cancelled or failed job is neither ended nor handed over.
            if (!Aborted) {
                if (!painter.end())
                    throw PrintStepError("无法结束打印作业");
                dc.Job().HandOver();
            }
        } catch (const std::exception& e) {
            // A step failure or an error from StartDoc, begin, end or HandOver lands here with the
            // general print failure text.
            Aborted = true;
            failure = QStringLiteral("打印失败！\r\n") + Utf8(e);
        }
        // Ends a painter still active after an abort, before the device context it paints on is
        // deleted.
        if (painter.isActive())
            painter.end();
    }
    // A break on a non-frame record leaves updates off; this turns them back on.
    pnlPrintProgress->setUpdatesEnabled(true);
    // Anything not handed over is deleted with the device context: nothing reaches the printer.
    printers_.DeletePrinterDC(dc);
    printers_.ClosePrinterHandle(handle);
    SetPrinting(false, progress);
    if (!failure.isEmpty())
        ShowError(failure);
    // Only a job handed over counts as printed; cancelled and failed jobs close as prClosed, so
    // ExecPrintDialog stores nothing.
    done(Aborted ? prClosed : prPrinted);
}

// Every record after the first starts a new page; a refused page stops the job as a step failure.
// The canvas takes the record's values, then paints them at offset_.
void TfrmPrint::PrintOnePage(QPainter& painter, QPrinter& printer, const TKxPrintRecord& record, bool first) {
    if (!first && !printer.newPage())
        throw PrintStepError("无法开始新的一页");
    KxWnd_RT->SetItemValues(record);
    // One template unit is 1/96 inch on paper, in each direction.
    painter.resetTransform();
    painter.scale(printer.logicalDpiX() / 96.0, printer.logicalDpiY() / 96.0);
    KxWnd_RT->PaintTo(painter, offset_.x(), offset_.y());
    // The printer's state is checked after each page, so an error stops the job before the next
    // record.
    if (printer.printerState() == QPrinter::Error)
        throw PrintStepError("打印机报告错误");
}

// Ignored while printing; the dialog closes when the job ends.
void TfrmPrint::btnCloseClick() {
    if (!printing_)
        done(prClosed);
}

// Only sets the flag; the job stops after the page being printed, when the loop checks it.
void TfrmPrint::btnCancelClick() {
    Aborted = true;
}

// Esc and the close box cancel a running job instead of closing the dialog under it.
void TfrmPrint::reject() {
    if (printing_)
        btnCancelClick();
    else
        done(prClosed);
}

// Ignored while printing.
void TfrmPrint::btnTipClick() {
    if (printing_)
        return;
    if (kx::Dialogs().Message(this, QMessageBox::Information, QStringLiteral("提示"),
                              QString::fromUtf8(kTipText), QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::Yes) == QMessageBox::Yes)
        done(prAdjustTemplate);
}

// ---- Print (the main window's command)

namespace {

// The template file is no longer the one the bill was filled in on.
int TemplateChangedSincePrint(QWidget* owner, const kx::FileStamp& now) {
    if (!now.Exists()) {
        ShowInfo(QStringLiteral("模板已被其他程序删除，本次没有打印！"));
        return prNone;
    }
    const QMessageBox::StandardButton answer = kx::Dialogs().Message(
        owner, QMessageBox::Question, QStringLiteral("提示"),
        QStringLiteral("模板已被其他程序修改，票面上的模板已不是模板文件中的模板，本次没有打印。\r\n"
                       "是否重新打开模板？（已输入的内容将保留）"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    return answer == QMessageBox::Yes ? prReopenTemplate : prNone;
}

} // namespace

// Checks in order: a template is open, a printer is installed, and the template file still matches
// what was read; only then is the bill's edit committed and its values taken. Returns prNone when
// a check fails, otherwise the dialog's result.
int PrintCurrentBill(QWidget* owner, TKxWnd_RT& canvas, const QString& fileId, const TPrintRecordStore& store,
                     TKxPrinter& printers, const TPrintRecordCheck& check,
                     const kx::FileStamp* templateRead) {
    if (fileId.isEmpty()) {
        ShowInfo(QStringLiteral("请首先打开模板！"));
        return prNone;
    }
    if (printers.GetPrinterList().IsEmpty()) {
        ShowInfo(QStringLiteral("系统中尚未安装打印机！"));
        return prNone;
    }
    // The template file is the data folder plus fileId plus ".tpl"; the same path keys the stored
    // printer settings.
    const QString templateFile = GetDataDir() + fileId + QStringLiteral(".tpl");
    // Without a stamp the file is not compared, and the dialog's FormShow does not compare it
    // either.
    if (templateRead) {
        const kx::FileStamp now = kx::FileStamp::Of(templateFile);
        if (now != *templateRead)
            return TemplateChangedSincePrint(owner, now);
    }
    // A value still in the editor belongs to the bill that is printed.
    canvas.CommitEdit();
    TKxPrintRecord record;
    canvas.GetItemValues(record);

    // The dialog loads the template again into its own canvas; TemplateRead lets FormShow refuse a
    // file changed between here and showing.
    TfrmPrint frm(owner, printers);
    frm.JobName = fileId;
    frm.TemplateFile = templateFile;
    if (templateRead)
        frm.TemplateRead = *templateRead;
    frm.Records.push_back(std::move(record));
    frm.btnTip->setVisible(true);
    return ExecPrintDialog(frm, fileId, store, check);
}

// check runs before the dialog shows, and a throw means nothing prints. store runs only after
// prPrinted; its failure is shown, but the result stays prPrinted since the bills were printed.
int ExecPrintDialog(TfrmPrint& frm, const QString& fileId, const TPrintRecordStore& store,
                    const TPrintRecordCheck& check) {
    if (check) {
        try {
            check(fileId, frm.Records);
        } catch (const std::exception& e) {
            ShowError(QStringLiteral("无法保存打印记录，票据没有打印：\r\n") + Utf8(e));
            return prNone;
        }
    }
    const int result = kx::Dialogs().Exec(frm);
    if (result == prPrinted && store) {
        try {
            store(fileId, frm.Records);
        } catch (const std::exception& e) {
            ShowError(QStringLiteral("保存打印记录失败！\r\n") + Utf8(e));
        }
    }
    return result;
}
