/*
 * Builds and runs the template designer window: two toolbars, a canvas between a horizontal and a
 * vertical ruler, and a property inspector in a splitter. The canvas drives the window through
 * callbacks. Scroll and page-size reports repaint the rulers, selection changes set CurrentItem,
 * refill the inspector and enable the edit buttons, and paste availability toggles biPaste.
 * Callers load a template stream, call MarkUnchanged and Prepare, then run the dialog. Prepare may
 * fill the canvas's data sources from the preset grid file. Closing compares the canvas's current
 * stream with the one MarkUnchanged recorded to decide whether to ask about saving.
 */
#include "untTempDesign.h"

#include "untGridHost.h"
#include "untInspFrame.h"
#include "untKxWnd.h"
#include "untMessage.h"
#include "untTempSet.h"
#include "untUtility.h"

#include "KXGridLib.h"

#include "kx/KxDialogService.h"
#include "kx/QtBytes.h"
#include "kx/Rounding.h"
#include "kx/Units.h"
#include "kx/kxcom.h"
#include "kx/kxcomHost.h"

#include <QActionGroup>
#include <QBuffer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>

namespace {

// The grid control is called by dispatch id: nothing of it is linked.
namespace CellId = KXGridLib::CellId;
namespace GridId = KXGridLib::GridId;
namespace SheetId = KXGridLib::SheetId;

// File dialog filter shared by biOpenClick and biSaveClick, given as description text, a bar, then
// the pattern.
const char kTemplateFilter[] = "墨岚羽笺大师模板|*.tpl";

// Every failure in this file's grid helpers ends here, so callers only need to catch
// std::runtime_error; the Qt text is carried as its UTF-8 bytes.
[[noreturn]] void Raise(const QString& message) {
    throw std::runtime_error(message.toStdString());
}

// When RoundToInt gives no value the result is 0, so ruler counts and positions never fail, they
// just collapse to zero.
int RoundUnits(double v) {
    return kx::RoundToInt<int>(v).value_or(0);
}

// Converts any grid answer to a 4-byte integer through ChangeType rather than reading it directly,
// so answers of other numeric types still work; a failed conversion raises instead of yielding a
// guess.
std::int32_t AsInt(const kxcom::Variant& v) {
    kxcom::Variant out;
    if (kxcom::ChangeType(v, kxcom::VT_I4, out) != kxcom::S_OK)
        Raise(QStringLiteral("表格控件的回答不是整数"));
    return out.i4();
}

// A text of the grid in code page 936, trimmed as the preset data's titles are.
QByteArray GridText(const kxcom::Variant& v) {
    // The grid hands back UTF-16 text, which is converted to CP936 because data-source and column
    // names are stored as those bytes.
    const QString text = QString::fromStdU16String(v.bstr());
    const std::optional<QByteArray> bytes = kx::ToCp936(text);
    // One character that has no CP936 form raises and names the whole text, which aborts the rest
    // of the load.
    if (!bytes)
        Raise(QStringLiteral("预置数据含有无法保存的字符：") + text);
    return bytes->trimmed();
}

// A toolbar picture: the glyph in a small framed square.
QIcon GlyphIcon(const QString& glyph) {
    // Transparent 20x20 pixmap so only the rounded frame and the glyph show on the toolbar.
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(0x60, 0x70, 0x90));
    p.setBrush(QColor(0xF4, 0xF6, 0xFA));
    p.drawRoundedRect(QRectF(0.5, 0.5, 19, 19), 3, 3);
    QFont f(QStringLiteral("宋体"));
    // Two-character glyphs such as "ab" get 9-pixel text so they fit in the 20-pixel square;
    // single glyphs use 13.
    f.setPixelSize(glyph.size() > 1 ? 9 : 13);
    p.setFont(f);
    p.setPen(QColor(0x20, 0x30, 0x60));
    p.drawText(QRect(0, 0, 20, 20), Qt::AlignCenter, glyph);
    return QIcon(pm);
}

// One toolbar entry for an item tool: the action's object name, the tooltip text and the glyph
// drawn by GlyphIcon. Its position in kTools is the kind handed to SetCreateKind.
struct TToolSpec {
    const char* name;
    const char* hint;
    const char* glyph;
};
// Kinds 0..12 in order.
constexpr std::array<TToolSpec, 13> kTools = {{
    {"biLine", "直线", "╲"},
    {"biRect", "矩形", "□"},
    {"biLabel", "标签", "A"},
    {"biTextBox", "文本框", "ab"},
    {"biCombobox", "选择框", "▼"},
    {"biDate", "日期", "日"},
    {"biCurrency", "金额明细", "¥"},
    {"biBarcod", "条码", "║"},
    {"biPictrue", "图片", "图"},
    {"biPassword", "密码", "*"},
    {"biUpperCurrency", "大写金额", "壹"},
    {"biCheck", "复选框", "√"},
    {"biPostalCode", "邮编框", "邮"},
}};

} // namespace

// ---- Rulers ------------------------------------------------------------------------------

int HorzRulerTickCount(std::int32_t pageWidth) {
    // Divides the width in template units by the tick spacing and adds one, because ticks sit on
    // both ends of each gap.
    return RoundUnits(pageWidth / kRulerTickUnits) + 1;
}

// Counts from the height in millimetres; for a page 100 mm tall, 100 / 2 = 50 gaps, giving 51
// ticks.
int VertRulerTickCount(std::int32_t pageHeight) {
    return RoundUnits(kx::Units(pageHeight).Mm() / 2) + 1;
}

// A count of 0 or less skips the loop and yields an empty vector.
std::vector<TRulerTick> RulerTicks(int count) {
    std::vector<TRulerTick> ticks;
    for (int i = 0; i < count; ++i) {
        TRulerTick t;
        t.Index = i;
        // Positions are rounded from the exact multiple, not summed tick by tick, so rounding
        // error never builds up along the ruler.
        t.Pos = RoundUnits(i * kRulerTickUnits);
        // Tick 0 is excluded by i >= 5, so the page edge gets a short unlabelled tick. For i = 5,
        // 10 and 7: long with label 1, long with label 2, and short with label 0.
        t.Long = i >= 5 && i % 5 == 0;
        t.Label = t.Long ? i / 5 : 0;
        ticks.push_back(t);
    }
    return ticks;
}

QPoint HorzRulerLabelPos(const TRulerTick& tick) {
    // Recomputed from the unrounded position plus one pixel, so the text starts just right of the
    // tick line; y = 4 keeps it above the short ticks that begin at 15.
    return {RoundUnits(tick.Index * kRulerTickUnits + 1), 4};
}

QPoint VertRulerLabelPos(const TRulerTick& tick) {
    // x = 7 leaves room beside the long ticks that end at 10; y is one pixel below the tick.
    return {7, tick.Pos + 1};
}

// Keeps a reference to the form because the painting code and the page numbers it needs live
// there; the form must outlive the box.
TRulerBox::TRulerBox(Qt::Orientation orientation, TfrmTempDesign& form, QWidget* parent)
    : QWidget(parent)
    , orientation_(orientation)
    , form_(form) {}

// Hands the painter to the form's paint routine for its orientation, so both rulers share one set
// of state.
void TRulerBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (orientation_ == Qt::Horizontal)
        form_.pboxHorzRulerPaint(p);
    else
        form_.pboxVertRulerPaint(p);
}

TDesignPanel::TDesignPanel(TfrmTempDesign& form, QWidget* parent)
    : QWidget(parent)
    , form_(form) {}

// Base handling runs first so width() and height() already hold the new size when the form lays
// out its children.
void TDesignPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    form_.pnlMainResize();
}

namespace {

// Shared 9-pixel font for both rulers' labels, so the numbers fit in the 20-pixel strip.
QFont RulerFont() {
    QFont f(QStringLiteral("MS Serif"));
    f.setPixelSize(9);
    return f;
}

} // namespace

void TfrmTempDesign::pboxHorzRulerPaint(QPainter& p) const {
    // Shifting by the canvas's horizontal scroll makes tick 0 follow the page's left edge as the
    // canvas scrolls.
    p.translate(-ScrollX, 0);
    p.setFont(RulerFont());
    for (const TRulerTick& tick : RulerTicks(HorzRulerTickCount(PageWidth))) {
        p.setPen(Qt::black);
        p.drawLine(tick.Pos, 20, tick.Pos, RulerTickEnd(tick));
        // Label is non-zero only on long ticks, so this test also selects which ticks get a
        // number.
        if (tick.Label) {
            p.setPen(Qt::red);
            p.drawText(QRect(HorzRulerLabelPos(tick), QSize(40, 12)), Qt::AlignLeft | Qt::AlignTop,
                       QString::number(tick.Label));
        }
    }
}

void TfrmTempDesign::pboxVertRulerPaint(QPainter& p) const {
    // Same scroll shift as the horizontal ruler, applied vertically.
    p.translate(0, -ScrollY);
    p.setFont(RulerFont());
    for (const TRulerTick& tick : RulerTicks(VertRulerTickCount(PageHeight))) {
        p.setPen(Qt::black);
        p.drawLine(20, tick.Pos, RulerTickEnd(tick), tick.Pos);
        if (tick.Label) {
            p.setPen(Qt::red);
            p.drawText(QRect(VertRulerLabelPos(tick), QSize(40, 12)), Qt::AlignLeft | Qt::AlignTop,
                       QString::number(tick.Label));
        }
    }
}

// ---- The window ---------------------------------------------------------------------------

TfrmTempDesign::TfrmTempDesign(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint) {
    // The object names match the member names, so widgets can be found by name.
    setObjectName(QStringLiteral("frmTempDesign"));
    setWindowTitle(QStringLiteral("模板设计"));
    SetFormFont(*this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Must run before the toolbars are added to the layout and before EnableEditing, since both
    // use the action pointers it fills.
    BuildToolbars();
    layout->addWidget(tbarMain);
    layout->addWidget(tbarDesign);

    splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("Splitter1"));
    layout->addWidget(splitter, 1);

    // The panel is created with the splitter as parent and then added in order below, so the
    // canvas side is index 0 and the inspector index 1.
    pnlDesign = new TDesignPanel(*this, splitter);
    pnlDesign->setObjectName(QStringLiteral("pnlDesign"));
    pnlUnitText = new QLabel(QStringLiteral("cm"), pnlDesign);
    pnlUnitText->setObjectName(QStringLiteral("pnlUnitText"));
    pnlUnitText->setAlignment(Qt::AlignCenter);
    pnlUnitText->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pnlVertRuler = new QWidget(pnlDesign);
    pnlVertRuler->setObjectName(QStringLiteral("pnlVertRuler"));
    pboxVertRuler = new TRulerBox(Qt::Vertical, *this, pnlVertRuler);
    pboxVertRuler->setObjectName(QStringLiteral("pboxVertRuler"));
    pnlHorzRuler = new QWidget(pnlDesign);
    pnlHorzRuler->setObjectName(QStringLiteral("pnlHorzRuler"));
    pboxHorzRuler = new TRulerBox(Qt::Horizontal, *this, pnlHorzRuler);
    pboxHorzRuler->setObjectName(QStringLiteral("pboxHorzRuler"));

    kxWnd1 = new TKxWnd(pnlDesign);
    kxWnd1->setObjectName(QStringLiteral("kxWnd1"));
    // The rulers count from the page's edge, so no frame lies between them and the page.
    kxWnd1->setFrameShape(QFrame::NoFrame);
    // Each canvas callback forwards to a form handler; the lambdas capture this, so they are valid
    // only while the form exists.
    kxWnd1->OnCreated = [this](TKxWnd&, TKxItem&) { kxWnd1Created(); };
    kxWnd1->OnCanPaste = [this](TKxWnd&, bool can) { kxWnd1CanPaste(can); };
    kxWnd1->OnLeftTopChanged = [this](TKxWnd&, int top, int left, int w, int h, bool horz, bool vert) {
        kxWnd1LeftTopChanged(top, left, w, h, horz, vert);
    };
    kxWnd1->OnSelectedChanged = [this](TKxWnd&, const std::vector<TKxItem*>& list) {
        kxWnd1SelectedChanged(list);
    };

    frameInsp1 = new TframeInsp(splitter);
    frameInsp1->setObjectName(QStringLiteral("frameInsp1"));
    splitter->addWidget(pnlDesign);
    splitter->addWidget(frameInsp1);
    // Only the canvas side grows with the window, and it can never be collapsed; the inspector
    // keeps its width.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setCollapsible(0, false);
    splitter->setSizes({800, 240});

    // Shown maximised over the work area; without a window manager maximising alone does not size.
    if (const QScreen* s = screen())
        setGeometry(s->availableGeometry());
    // Maximised after the geometry is set, so the window fills the work area even where maximising
    // alone does not resize it.
    setWindowState(windowState() | Qt::WindowMaximized);
    // No selection yet: every selection-dependent button starts disabled, and paste waits for the
    // canvas's OnCanPaste.
    EnableEditing(0);
    biPaste->setEnabled(false);
    // Records the empty page as unchanged; DesignTemplate records again after loading the caller's
    // stream.
    MarkUnchanged();
}

// The callback is cleared first so no selection change during teardown can refill the inspector.
TfrmTempDesign::~TfrmTempDesign() {
    // The inspector's rows point into the canvas's items: drop them first.
    kxWnd1->OnSelectedChanged = nullptr;
    frameInsp1->ShowItem(nullptr);
}

// Adds an action to the design toolbar with a drawn glyph icon. With a null handler the caller
// connects the action itself, as tools and canvas operations do.
QAction* TfrmTempDesign::AddDesignAction(const char* name, const QString& hint, const QString& glyph,
                                         void (TfrmTempDesign::*handler)()) {
    QAction* a = tbarDesign->addAction(GlyphIcon(glyph), hint);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(hint);
    a->setStatusTip(hint);
    // Member handlers run inside RunGuarded, like every other toolbar action in this file.
    if (handler)
        connect(a, &QAction::triggered, this,
                [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); });
    return a;
}

// Creates both toolbars and every action pointer the rest of the form relies on.
void TfrmTempDesign::BuildToolbars() {
    tbarMain = new QToolBar(this);
    tbarMain->setObjectName(QStringLiteral("tbarMain"));
    tbarMain->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tbarMain->setIconSize(QSize(24, 24));
    // Main-toolbar actions use the style's standard icons with text under them and always have a
    // handler.
    auto mainAction = [this](const char* name, QStyle::StandardPixmap icon, const QString& text,
                             const QString& hint, void (TfrmTempDesign::*handler)()) {
        QAction* a = tbarMain->addAction(style()->standardIcon(icon), text);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint);
        a->setStatusTip(hint);
        connect(a, &QAction::triggered, this,
                [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); });
        return a;
    };
    biOpen = mainAction("biOpen", QStyle::SP_DialogOpenButton, QStringLiteral("导入模板"),
                        QStringLiteral("打开计算机上存储的模板文件(修改为需要的模板)"),
                        &TfrmTempDesign::biOpenClick);
    biSave = mainAction("biSave", QStyle::SP_DialogSaveButton, QStringLiteral("另存模板"),
                        QStringLiteral("将当前制作的模板保存一个备份"), &TfrmTempDesign::biSaveClick);
    biTempSet = mainAction("biTempSet", QStyle::SP_FileDialogDetailedView, QStringLiteral("模板页面设置"),
                           QStringLiteral("设置模板尺寸和背景"), &TfrmTempDesign::biTempSetClick);
    tbarMain->addSeparator();
    TBXItem2 = mainAction("TBXItem2", QStyle::SP_DialogApplyButton, QStringLiteral("确认"),
                          QStringLiteral("确认这次模板编辑工作"), &TfrmTempDesign::TBXItem2Click);
    TBXItem1 = mainAction("TBXItem1", QStyle::SP_DialogCancelButton, QStringLiteral("放弃"),
                          QStringLiteral("放弃这次模板编辑工作"), &TfrmTempDesign::TBXItem1Click);

    tbarDesign = new QToolBar(this);
    tbarDesign->setObjectName(QStringLiteral("tbarDesign"));
    tbarDesign->setIconSize(QSize(20, 20));
    // An exclusive group keeps exactly one of the arrow and the 13 item tools checked.
    agTools = new QActionGroup(this);
    agTools->setExclusive(true);
    biArrow = AddDesignAction("biArrow", QStringLiteral("选择条目"), QStringLiteral("↖"), nullptr);
    // Arrow is tool -1, which turns create mode off; it is checked so the window starts in select
    // mode.
    connect(biArrow, &QAction::triggered, this, [this] { ToolClick(-1); });
    biArrow->setCheckable(true);
    biArrow->setChecked(true);
    agTools->addAction(biArrow);
    for (std::size_t kind = 0; kind < kTools.size(); ++kind) {
        const TToolSpec& t = kTools[kind];
        QAction* a = AddDesignAction(t.name, QString::fromUtf8(t.hint), QString::fromUtf8(t.glyph), nullptr);
        a->setCheckable(true);
        agTools->addAction(a);
        // The loop index is captured as the kind, so biTools[kind], kTools[kind] and the canvas's
        // create kind always agree.
        connect(a, &QAction::triggered, this, [this, kind] { ToolClick(static_cast<int>(kind)); });
        biTools[kind] = a;
    }
    tbarDesign->addSeparator();
    // Canvas operations take no arguments and are called on kxWnd1 through a member pointer,
    // guarded like the other actions.
    auto canvasAction = [this](const char* name, const char* hint, const char* glyph, void (TKxWnd::*op)()) {
        QAction* a = AddDesignAction(name, QString::fromUtf8(hint), QString::fromUtf8(glyph), nullptr);
        connect(a, &QAction::triggered, this, [this, op] { RunGuarded([this, op] { (kxWnd1->*op)(); }); });
        return a;
    };
    biCopy = canvasAction("biCopy", "复制", "复", &TKxWnd::CopySelection);
    biCut = canvasAction("biCut", "剪切", "剪", &TKxWnd::CutSelection);
    biPaste = AddDesignAction("biPaste", QStringLiteral("粘贴"), QStringLiteral("粘"), nullptr);
    // Paste is connected directly to the canvas; it is enabled and disabled by kxWnd1CanPaste, not
    // by EnableEditing.
    connect(biPaste, &QAction::triggered, this, [this] { RunGuarded([this] { kxWnd1->PasteItems(); }); });
    biDelete = canvasAction("biDelete", "删除", "删", &TKxWnd::DeleteSelection);
    tbarDesign->addSeparator();
    biLeft = canvasAction("biLeft", "左对齐", "左", &TKxWnd::AlignLefts);
    biRight = canvasAction("biRight", "右对齐", "右", &TKxWnd::AlignRights);
    biTop = canvasAction("biTop", "上对齐", "上", &TKxWnd::AlignTops);
    biBottom = canvasAction("biBottom", "下对齐", "下", &TKxWnd::AlignBottoms);
    biSameWidth = canvasAction("biSameWidth", "宽度相等", "宽", &TKxWnd::SameWidth);
    biSameHeight = canvasAction("biSameHeight", "高度相等", "高", &TKxWnd::SameHeight);
    biSameSize = canvasAction("biSameSize", "尺寸相等", "等", &TKxWnd::SameSize);
    biToTop = AddDesignAction("biToTop", QStringLiteral("置前"), QStringLiteral("前"), nullptr);
    // Passes CurrentItem, which is non-null only with exactly one selection; EnableEditing enables
    // these two buttons only in that case.
    connect(biToTop, &QAction::triggered, this,
            [this] { RunGuarded([this] { kxWnd1->BringForward(CurrentItem); }); });
    biToBottom = AddDesignAction("biToBottom", QStringLiteral("置后"), QStringLiteral("后"), nullptr);
    connect(biToBottom, &QAction::triggered, this,
            [this] { RunGuarded([this] { kxWnd1->SendBackward(CurrentItem); }); });
    tbarDesign->addSeparator();
    biFont =
        AddDesignAction("biFont", QStringLiteral("字体"), QStringLiteral("字"), &TfrmTempDesign::biFontClick);
    biPrintSelf = AddDesignAction("biPrintSelf", QStringLiteral("是否打印"), QStringLiteral("印"),
                                  &TfrmTempDesign::biPrintSelfClick);
    biInputOrder = canvasAction("biInputOrder", "输入顺序", "序", &TKxWnd::EditInputOrder);
    biDefineExp = canvasAction("biDefineExp", "定义公式", "式", &TKxWnd::EditFormulas);
    biLock =
        AddDesignAction("biLock", QStringLiteral("锁定"), QStringLiteral("锁"), &TfrmTempDesign::biLockClick);
    // Checkable, so biLockClick can read whether to lock or unlock from its checked state.
    biLock->setCheckable(true);
}

void TfrmTempDesign::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // std::exchange makes the rest run only on the first show; later shows leave the lock state
    // and focus alone.
    if (std::exchange(shown_, true))
        return;
    // Starts unlocked, and the button is unchecked to match, so the toolbar agrees with the
    // canvas.
    kxWnd1->Unlock();
    biLock->setChecked(false);
    kxWnd1->setFocus(Qt::OtherFocusReason);
}

bool TfrmTempDesign::HasUnsavedChanges() const {
    // Text typed into the inspector's editor but not yet taken is not in the template stream, so
    // it is checked separately.
    if (!frameInsp1->Edit1->isHidden() && frameInsp1->Edit1->isModified())
        return true;
    try {
        // Compares whole serialised streams byte for byte, so any change that alters the saved
        // form counts, even one later undone by hand the other way.
        return TemplateStreamOf(*kxWnd1) != unchanged_;
    } catch (...) {
        return true;
    }
}

void TfrmTempDesign::MarkUnchanged() {
    // Serialises the canvas now; HasUnsavedChanges compares against exactly these bytes.
    unchanged_ = TemplateStreamOf(*kxWnd1);
}

void TfrmTempDesign::CommitTypedProperty() {
    TInspEdit* edit = frameInsp1->Edit1;
    // Nothing to commit when the editor is hidden or its text is unchanged.
    if (edit->isHidden() || !edit->isModified())
        return;
    // Runs the editor's key handler as if Enter were pressed, then clears the modified flag so the
    // same text is not counted as unsaved again.
    frameInsp1->Edit1KeyDown();
    edit->setModified(false);
}

void TfrmTempDesign::reject() {
    // Passes the unsaved state and uses 确认's handler as the save path, so a writer that fails
    // keeps the window open.
    CloseAskingToSave(*this, HasUnsavedChanges(), [this] { TBXItem2Click(); });
}

void TfrmTempDesign::keyPressEvent(QKeyEvent* event) {
    // Editors and menus that take Esc themselves never get here.
    if (!EscClosesOnlyWithoutChanges(*this, *event, [this] { return HasUnsavedChanges(); }))
        QDialog::keyPressEvent(event);
}

// Lays out the panel with fixed 20-pixel strips: the unit box in the top-left corner, the vertical
// ruler under it, the horizontal ruler to its right, and the canvas filling the rest.
void TfrmTempDesign::pnlMainResize() {
    const int w = pnlDesign->width();
    const int h = pnlDesign->height();
    pnlUnitText->setGeometry(0, 0, 20, 20);
    // std::max(0, ...) keeps sizes non-negative when the panel is smaller than a ruler strip; an
    // 800x600 panel gives a 780x580 canvas at (20, 20).
    pnlVertRuler->setGeometry(0, 20, 20, std::max(0, h - 20));
    pboxVertRuler->setGeometry(0, 0, 20, std::max(0, h - 20));
    pnlHorzRuler->setGeometry(20, 0, std::max(0, w - 2), 20);
    pboxHorzRuler->setGeometry(0, 0, std::max(0, w - 2), 20);
    kxWnd1->setGeometry(20, 20, std::max(0, w - 20), std::max(0, h - 20));
}

void TfrmTempDesign::Prepare() {
    const QString file = GetDataDir() + QStringLiteral("predata.pd");
    // Without the preset data file no grid control is made, and the canvas keeps whatever data
    // sources it already had.
    if (!QFileInfo::exists(file))
        return;
    auto* host = CreateGridHost(pnlDesign, false);
    // The grid control only reads data and is never shown; KXGrid1 is a QPointer, so it reads null
    // if the host is destroyed with its parent.
    host->hide();
    KXGrid1 = host;
    GridOf(host); // raises when the control could not be made
    FillDataSourcesFromGrid(host->dispatch(), file, kxWnd1->DataSources());
}

// Errors from any dispatch call or conversion propagate as std::runtime_error. Sources added
// before the failure stay in sources.
void FillDataSourcesFromGrid(kxcom::IDispatch* grid, const QString& file, TKxDataSources& sources) {
    using kxcom::Call;
    using kxcom::Variant;
    const Variant loaded =
        Call(grid, GridId::Load, kxcom::DISPATCH_METHOD, {Variant::Str(file.toStdU16String())});
    // The grid answers 0 for a failed load; its last error text is appended on a new line only
    // when non-empty.
    if (AsInt(loaded) == 0) {
        const QString reason = GridLastError(KXGridLib::KxGrid(grid));
        Raise(QStringLiteral("无法读取预置数据文件：") + file +
              (reason.isEmpty() ? QString() : QStringLiteral("\r\n") + reason));
    }
    const std::int32_t sheets = AsInt(Call(grid, GridId::GetSheetCount, kxcom::DISPATCH_METHOD));
    for (std::int32_t i = 0; i < sheets; ++i) {
        // Sheets, cells and texts are released as the variants go.
        const Variant sheet =
            Call(grid, GridId::GetSheet, kxcom::DISPATCH_METHOD, {Variant::I2(static_cast<std::int16_t>(i))});
        kxcom::IDispatch* s = sheet.dispatch();
        // A sheet that comes back without a dispatch interface is skipped and adds no source.
        if (!s)
            continue;
        TKxDataSource& source =
            sources.Add(GridText(Call(s, SheetId::SheetName, kxcom::DISPATCH_PROPERTYGET)));
        const std::int32_t cols = AsInt(Call(s, SheetId::GetColCnt, kxcom::DISPATCH_METHOD));
        for (std::int32_t c = 0; c < cols; ++c) {
            const Variant cell =
                Call(s, SheetId::GetCell, kxcom::DISPATCH_METHOD, {Variant::I4(c), Variant::I4(0)});
            if (!cell.dispatch())
                continue;
            const QByteArray title =
                GridText(Call(cell.dispatch(), CellId::Text, kxcom::DISPATCH_PROPERTYGET));
            // Titles that are empty after trimming are skipped, so blank header cells leave no
            // column.
            if (!title.isEmpty())
                source.AddColumn(title);
        }
    }
}

// ---- Canvas events ---------------------------------------------------------------------------

void TfrmTempDesign::kxWnd1Created() {
    // After one item is drawn the tool group returns to the arrow and create mode is turned off,
    // so each tool click creates a single item.
    biArrow->setChecked(true);
    kxWnd1->IsCreate = false;
}

void TfrmTempDesign::kxWnd1CanPaste(bool canPaste) {
    biPaste->setEnabled(canPaste);
}

void TfrmTempDesign::kxWnd1LeftTopChanged(int newTop, int newLeft, int width, int height, bool horz,
                                          bool vert) {
    // The numbers are stored before repainting because the ruler paint routines read ScrollX,
    // ScrollY, PageWidth and PageHeight.
    ScrollY = newTop;
    ScrollX = newLeft;
    PageWidth = width;
    PageHeight = height;
    // Each ruler is repainted only when its axis changed; repaint paints at once rather than
    // queuing.
    if (horz)
        pboxHorzRuler->repaint();
    if (vert)
        pboxVertRuler->repaint();
}

void TfrmTempDesign::kxWnd1SelectedChanged(const std::vector<TKxItem*>& itemList) {
    // Zero or several selected items both leave CurrentItem null, and the inspector is then shown
    // nothing.
    CurrentItem = itemList.size() == 1 ? itemList[0] : nullptr;
    frameInsp1->ShowItem(CurrentItem);
    EnableEditing(itemList.size());
}

// For one selected item: copy, cut, delete and the forward/backward buttons are on, while
// alignment, sizing, font and print-self need two or more.
void TfrmTempDesign::EnableEditing(std::size_t selected) {
    const bool any = selected >= 1;
    const bool several = selected >= 2;
    const bool one = selected == 1;
    for (QAction* a : {biCopy, biCut, biDelete})
        a->setEnabled(any);
    for (QAction* a :
         {biLeft, biRight, biTop, biBottom, biSameWidth, biSameHeight, biSameSize, biFont, biPrintSelf})
        a->setEnabled(several);
    for (QAction* a : {biToTop, biToBottom})
        a->setEnabled(one);
}

// ---- Buttons ---------------------------------------------------------------------------------

void TfrmTempDesign::ToolClick(int kind) {
    // A negative kind is the arrow: leave create mode without changing the create kind.
    if (kind < 0) {
        kxWnd1->IsCreate = false;
        return;
    }
    kxWnd1->IsCreate = true;
    // Kinds come from the kTools index, 0..12, so the narrowing to a byte keeps them intact.
    kxWnd1->SetCreateKind(static_cast<std::uint8_t>(kind));
}

void TfrmTempDesign::biFontClick() {
    // The dialog starts on the font of the first selected item that has one, in item order.
    TKxFontChoice preset{kx::ToCp936(QStringLiteral("宋体")).value_or(QByteArray()), 10.0, false, false};
    for (const std::unique_ptr<TKxItem>& item : kxWnd1->ItemList()) {
        if (!item->Selected)
            continue;
        if (const std::optional<TKxFontChoice> font = ItemFont(*item)) {
            preset = *font;
            break;
        }
    }
    // A cancelled dialog gives no font and leaves the items unchanged.
    const std::optional<QFont> chosen = kx::Dialogs().Font(this, FontDialogPreset(preset));
    if (!chosen)
        return;
    TKxFontChoice choice;
    try {
        // The preset's name is passed along with the chosen font; a font that cannot be turned
        // into a choice shows its message and applies nothing.
        choice = FontChoiceFromDialog(*chosen, preset.FontName);
    } catch (const std::runtime_error& e) {
        ShowInfo(QString::fromUtf8(e.what()));
        return;
    }
    kxWnd1->ApplyFont(choice);
}

void TfrmTempDesign::biPrintSelfClick() {
    const QMessageBox::StandardButton answer =
        kx::Dialogs().Message(this, QMessageBox::Question, QStringLiteral("提示"),
                              QStringLiteral("打印时是否输出当前选择的这些打印项？"),
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    // Only Yes and No change the items; Cancel or any other answer leaves the print flag as it
    // was.
    if (answer == QMessageBox::Yes)
        kxWnd1->SetPrintSelf(true);
    else if (answer == QMessageBox::No)
        kxWnd1->SetPrintSelf(false);
}

void TfrmTempDesign::biLockClick() {
    // Reads the check state that the click just toggled, so the canvas always follows the button.
    if (biLock->isChecked())
        kxWnd1->Lock();
    else
        kxWnd1->Unlock();
}

void TfrmTempDesign::biOpenClick() {
    const QString path = kx::Dialogs().OpenFileName(this, QString(), QString::fromUtf8(kTemplateFilter),
                                                    QStringLiteral("*.tpl"), 1);
    // An empty path means the dialog was cancelled.
    if (!path.isEmpty())
        kxWnd1->LoadFromFile(path);
}

void TfrmTempDesign::biSaveClick() {
    const QString path = kx::Dialogs().SaveFileName(this, QString(), QString::fromUtf8(kTemplateFilter),
                                                    QStringLiteral("*.tpl"), 1, QStringLiteral("新模板"));
    // Saving a copy to a file does not change the unchanged stream, so closing still asks if the
    // design differs from what was loaded.
    if (!path.isEmpty())
        kxWnd1->SaveToFile(path);
}

void TfrmTempDesign::biTempSetClick() {
    std::int32_t w = 0;
    std::int32_t h = 0;
    QImage picture;
    bool hasPicture = false;
    std::uint32_t colour = 0;
    // Reads the canvas's page through out-parameters; the picture is passed on to the dialog only
    // when the page has one.
    kxWnd1->GetPage(w, h, picture, hasPicture, colour);
    TfrmTempSet dlg(this);
    dlg.SetPage(w, h, colour, hasPicture ? picture : QImage());
    // Only a result of 1 from the page dialog applies the settings.
    if (kx::Dialogs().Exec(dlg) != 1)
        return;
    const QImage chosen = dlg.Picture();
    try {
        // A null picture from the dialog is passed as having no picture; values the canvas rejects
        // raise std::invalid_argument, which is shown and leaves the page as it was.
        kxWnd1->SetPage(dlg.PageWidth(), dlg.PageHeight(), chosen, !chosen.isNull(), dlg.Colour());
    } catch (const std::invalid_argument& e) {
        ShowInfo(QString::fromUtf8(e.what()));
    }
}

void TfrmTempDesign::TBXItem2Click() {
    // Typed inspector text is committed first so it is part of the stream handed to the writer and
    // the caller.
    CommitTypedProperty();
    // A writer that answers false keeps the window open; without a writer the window closes with
    // 1.
    if (OnConfirm && !OnConfirm(TemplateStreamOf(*kxWnd1)))
        return;
    done(1);
}

void TfrmTempDesign::TBXItem1Click() {
    // 放弃 closes with 2 at once, without the unsaved-changes question that the close box and Esc go
    // through.
    done(2);
}

QByteArray TemplateStreamOf(const TKxWnd& canvas) {
    QByteArray out;
    // The buffer writes into out directly, so after SaveToStream out holds the whole template.
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    canvas.SaveToStream(buffer);
    return out;
}

bool LoadTemplateStream(TKxWnd& canvas, const QByteArray& stream) {
    // QBuffer needs a non-const byte array, so a copy is read and the caller's stream is left
    // untouched.
    QByteArray data = stream;
    QBuffer in(&data);
    in.open(QIODevice::ReadOnly);
    return canvas.LoadFromStream(in);
}

int DesignTemplate(QWidget* parent, QByteArray& stream, std::function<bool(const QByteArray& stream)> write) {
    // The dialog lives on the stack, so the canvas is still readable after Exec returns.
    TfrmTempDesign dlg(parent);
    // An unreadable stream returns 2 without showing the window or changing stream.
    if (!LoadTemplateStream(*dlg.kxWnd1, stream))
        return 2;
    // Recorded after loading, so the loaded template counts as unchanged and closing without edits
    // does not ask.
    dlg.MarkUnchanged();
    dlg.OnConfirm = std::move(write);
    // Prepare runs after the load and before Exec; if it raises, the window never runs and stream
    // is unchanged.
    dlg.Prepare();
    const int result = kx::Dialogs().Exec(dlg);
    // stream is replaced only on 1, with the canvas's template at the moment the window closed.
    if (result == 1)
        stream = TemplateStreamOf(*dlg.kxWnd1);
    return result;
}
