// The design canvas: page, selection, the layout of the selection, fonts, painting and
// scrolling over its design document. Mouse and keys are in untKxWndMouse.cpp, clipboard and
// streams in untKxWndClipboard.cpp.
#include "untKxWnd.h"

#include "untExpManage.h"
#include "untInputOrder.h"
#include "untMessage.h"

#include "kx/KxDialogService.h"
#include "kx/QtBytes.h"

#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <unordered_set>

namespace {

// The upper bound for SetZoom.
constexpr double kMaxZoom = 16.0;

} // namespace

// ---------------------------------------------------------------------------------------------
// Free helpers

TKxFontChoice FontChoiceFromDialog(const QFont& chosen, const QByteArray& presetFace) {
    TKxFontChoice choice;
    // A font given in pixels is converted at 96 per inch, so 16 px becomes 12 pt.
    choice.Size = chosen.pointSizeF() > 0 ? chosen.pointSizeF() : chosen.pixelSize() * 72.0 / 96.0;
    choice.Bold = chosen.bold();
    choice.Italic = chosen.italic();
    // When the dialog kept the family that the preset face resolves to, the preset's original code
    // page 936 bytes are kept, even where the system substituted another face.
    if (!presetFace.isEmpty() && chosen.family() == QFontInfo(QFont(kx::FromCp936(presetFace))).family()) {
        choice.FontName = presetFace;
        return choice;
    }
    // Any other family must be encodable in code page 936 to be stored; otherwise the user gets
    // the message to choose another font.
    const std::optional<QByteArray> face = kx::ToCp936(chosen.family());
    if (!face)
        throw std::runtime_error("字体名称“" + chosen.family().toStdString() +
                                 "”不能保存在模板中，请改用其他字体。");
    choice.FontName = *face;
    return choice;
}

QFont FontDialogPreset(const TKxFontChoice& font) {
    // The stored face is resolved to the family actually used, so the dialog can preselect it.
    QFont preset(QFontInfo(QFont(kx::FromCp936(font.FontName))).family());
    // A non-finite size becomes 1; otherwise the size is rounded and made positive, so -10.6
    // becomes 11, and the result is then clamped to 1..1638.
    const double points = std::isfinite(font.Size) ? std::fabs(std::nearbyint(font.Size)) : 1.0;
    preset.setPointSize(static_cast<int>(std::clamp(points, 1.0, 1638.0)));
    preset.setBold(font.Bold);
    preset.setItalic(font.Italic);
    return preset;
}

// ---------------------------------------------------------------------------------------------
// Construction

TKxWnd::TKxWnd(QWidget* parent)
    : QAbstractScrollArea(parent) {
    // The canvas is every item's owner; items reach it for invalidation and mapping.
    doc_.SetItemOwner(this);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // paintEvent fills the whole update rectangle itself, so Qt does not clear the background
    // first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    // Each scroll action is handled by ScrollAction rather than by moving pixels (scrollContentsBy
    // does nothing).
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { RunGuarded([&] { ScrollAction(true, action); }); });
    connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { RunGuarded([&] { ScrollAction(false, action); }); });
    // A wheel over a bar scrolls as over the page.
    verticalScrollBar()->installEventFilter(this);
    horizontalScrollBar()->installEventFilter(this);
    // Every clipboard change tells the host again whether pasting is possible.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
            [this] { RunGuarded([&] { FireCanPaste(); }); });
    SetCursorId(2);
    // Sets the scroll ranges for the default page.
    Layout();
}

TKxWnd::~TKxWnd() {
    drag_ = {};
    overlay_ = {};
    selection_.clear();
}

// ---------------------------------------------------------------------------------------------
// Events

void TKxWnd::FireSelectedChanged() {
    // The handler is copied before the call, so a handler that reassigns OnSelectedChanged does
    // not destroy the function that is running.
    if (auto handler = OnSelectedChanged)
        handler(*this, selection_);
}

void TKxWnd::FireModified() {
    if (auto handler = OnModified)
        handler(*this);
}

void TKxWnd::FireLeftTopChanged(bool horz, bool vert) {
    // Passes the top position first, then the left, then the page size and which axes moved.
    if (auto handler = OnLeftTopChanged)
        handler(*this, scrollY_, scrollX_, doc_.PageWidth(), doc_.PageHeight(), horz, vert);
}

void TKxWnd::FireCanPaste() {
    if (auto handler = OnCanPaste)
        handler(*this, ClipboardHasItems());
}

// ---------------------------------------------------------------------------------------------
// Page and zoom

void TKxWnd::SetPage(std::int32_t width, std::int32_t height, const QImage& picture, bool hasPicture,
                     std::uint32_t colour) {
    doc_.SetPage(width, height, picture, hasPicture, colour);
    // A new page size changes the scroll ranges, so the layout is redone.
    Layout();
    viewport()->update();
    FireModified();
}

bool TKxWnd::SetZoom(double value) {
    // NaN, infinities, zero, negatives and values above 16 are refused, and the zoom is left as it
    // was.
    if (!std::isfinite(value) || value <= 0 || value > kMaxZoom)
        return false;
    zoom_ = value;
    Layout();
    viewport()->update();
    return true;
}

TKxViewMapping TKxWnd::Mapping() const {
    return {doc_.PageWidth(), doc_.PageHeight(), zoom_, scrollX_, scrollY_};
}

// ---------------------------------------------------------------------------------------------
// Items and selection

void TKxWnd::Select(TKxItem& item) {
    // Adds the item without checking for duplicates and without firing SelectedChanged.
    item.Selected = 1;
    selection_.push_back(&item);
    item.Invalidate();
}

void TKxWnd::SelectOnly(TKxItem* item) {
    SelectItems(item ? std::vector<TKxItem*>{item} : std::vector<TKxItem*>{});
}

void TKxWnd::SelectItems(const std::vector<TKxItem*>& items) {
    std::unordered_set<const TKxItem*> mine;
    for (const std::unique_ptr<TKxItem>& item : doc_.ItemList())
        mine.insert(item.get());
    // erase returns 0 both for an item that is not on the canvas and for one listed twice, so both
    // are refused before the selection changes.
    for (const TKxItem* item : items)
        if (mine.erase(item) == 0)
            throw std::invalid_argument("SelectItems: an item that is not on this canvas, or twice");
    // Old flags are cleared before the new ones are set, so an item in both lists ends up
    // selected.
    for (TKxItem* s : selection_)
        s->Selected = 0;
    selection_ = items;
    for (TKxItem* s : selection_)
        s->Selected = 1;
    viewport()->update();
    FireSelectedChanged();
}

void TKxWnd::ClearSelection() {
    const std::vector<TKxItem*> was = std::move(selection_);
    // A moved-from vector has no guaranteed contents, so it is cleared explicitly.
    selection_.clear();
    for (TKxItem* s : was) {
        s->Selected = 0;
        // Each item that was selected is invalidated so that its handles are repainted away.
        s->Invalidate();
    }
    FireSelectedChanged();
}

void TKxWnd::DeleteSelection() {
    // A host's shortcut may come in the middle of a move: the drag ends before its items go.
    EndDrag();
    // The pointers are collected before the selection is emptied, and the document removes exactly
    // these items.
    const std::unordered_set<const TKxItem*> going(selection_.begin(), selection_.end());
    selection_.clear();
    doc_.RemoveItems(going);
    viewport()->update();
    FireSelectedChanged();
    FireModified();
}

void TKxWnd::SetCreateKind(std::uint8_t kind) {
    // Kinds run from 0 to kKxItemKindCount-1, the same bound the reader uses.
    if (kind >= kKxItemKindCount)
        throw std::invalid_argument("unknown item kind " + std::to_string(kind));
    createKind_ = kind;
}

void TKxWnd::Lock() {
    CanEdit = false;
    // A locked canvas keeps no selection.
    ClearSelection();
}

// ---------------------------------------------------------------------------------------------
// Layout of the selection and attributes

void TKxWnd::EndLayoutChange() {
    viewport()->update();
    FireModified();
}

void TKxWnd::AlignLefts() {
    // The document reports whether anything moved; only then is the canvas repainted and marked
    // modified.
    if (doc_.AlignLefts(selection_))
        EndLayoutChange();
}

void TKxWnd::AlignTops() {
    if (doc_.AlignTops(selection_))
        EndLayoutChange();
}

void TKxWnd::AlignRights() {
    if (doc_.AlignRights(selection_))
        EndLayoutChange();
}

void TKxWnd::AlignBottoms() {
    if (doc_.AlignBottoms(selection_))
        EndLayoutChange();
}

// The items repaint themselves as they move.
void TKxWnd::SameWidth() {
    if (doc_.SameWidth(selection_))
        FireModified();
}

void TKxWnd::SameHeight() {
    if (doc_.SameHeight(selection_))
        FireModified();
}

void TKxWnd::SameSize() {
    if (doc_.SameSize(selection_))
        FireModified();
}

void TKxWnd::SendBackward(TKxItem* item) {
    // This always repaints and reports a modification, whether or not the order changed.
    doc_.SendBackward(item);
    EndLayoutChange();
}

void TKxWnd::BringForward(TKxItem* item) {
    doc_.BringForward(item);
    EndLayoutChange();
}

void TKxWnd::ApplyFont(const TKxFontChoice& font) {
    // The whole viewport is repainted because text sizes can change the items' outlines.
    doc_.ApplyFont(selection_, font);
    viewport()->update();
}

void TKxWnd::SetPrintSelf(bool value) {
    doc_.SetPrintSelf(selection_, value);
}

// ---------------------------------------------------------------------------------------------
// Painting and the item owner

QRect TKxWnd::LogicalToDevice(const kx::LRect& r) const {
    // Built from the current zoom and scroll on every call, so it is never stale.
    return Mapping().LogicalToDevice(r);
}

// The second argument is not used.
void TKxWnd::InvalidateDevice(const QRect& r, bool) {
    // Rounding may put an edge one pixel off: two more leave no stale handles.
    viewport()->update(r.adjusted(-2, -2, 2, 2));
}

void TKxWnd::UpdateNow() {
    // The event loop paints what was invalidated.
}

void TKxWnd::Repaint() {
    viewport()->update();
}

void TKxWnd::paintEvent(QPaintEvent* event) {
    RunGuarded([&] {
        QPainter p(viewport());
        const TKxViewMapping m = Mapping();
        // The transform maps logical units to device pixels, and UpdateRect gives the logical
        // rectangle that the event needs.
        p.setTransform(m.Transform());
        PaintTemplatePage(p, doc_.Template(), m.UpdateRect(event->rect()), pmDesign);
        // The overlay is painted last, so it shows over the page and the items.
        PaintOverlay(p);
    });
}

// ---------------------------------------------------------------------------------------------
// Scrolling

void TKxWnd::Layout() {
    const TKxViewMapping m = Mapping();
    // PlaceScrollBar sets the bar for the visible span and the page extent and returns the
    // position it keeps, which replaces the stored scroll offset.
    scrollY_ = PlaceScrollBar(*verticalScrollBar(), m.VisibleUnits(viewport()->height()), doc_.PageHeight(),
                              scrollY_);
    scrollX_ = PlaceScrollBar(*horizontalScrollBar(), m.VisibleUnits(viewport()->width()), doc_.PageWidth(),
                              scrollX_);
    viewport()->update();
    FireLeftTopChanged(true, true);
}

void TKxWnd::ScrollAction(bool vertical, int action) {
    QScrollBar* bar = vertical ? verticalScrollBar() : horizontalScrollBar();
    // The target is taken from the bar and the action before the bar itself moves.
    const int target = ScrollTarget(*bar, action);
    (vertical ? scrollY_ : scrollX_) = target;
    {
        // The bar moves to the target when this action returns; no second action meanwhile.
        const QSignalBlocker block(bar);
        // The slider is placed while signals are blocked, so that placing it triggers no second
        // action.
        bar->setSliderPosition(target);
    }
    viewport()->update();
    // A vertical scroll reports (false, true) and a horizontal one reports (true, false).
    FireLeftTopChanged(!vertical, vertical);
}

void TKxWnd::scrollContentsBy(int, int) {
    // ScrollAction has placed the page already; nothing is moved by pixels.
}

void TKxWnd::Wheel(int delta) {
    if (delta == 0)
        return;
    // Each event makes one single step whatever its size; a positive delta scrolls up.
    verticalScrollBar()->triggerAction(delta > 0 ? QAbstractSlider::SliderSingleStepSub
                                                 : QAbstractSlider::SliderSingleStepAdd);
}

void TKxWnd::wheelEvent(QWheelEvent* event) {
    // Accepted so that the wheel does not reach the parent widget.
    event->accept();
    RunGuarded([&] { Wheel(event->angleDelta().y()); });
}

bool TKxWnd::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel &&
        (watched == verticalScrollBar() || watched == horizontalScrollBar())) {
        wheelEvent(static_cast<QWheelEvent*>(event));
        // Returning true keeps the bar from handling the wheel itself.
        return true;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void TKxWnd::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The base class resizes the viewport first, so Layout sees the new size.
    RunGuarded([&] { Layout(); });
}

void TKxWnd::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    // Only the first show reports whether pasting is possible; later shows rely on the clipboard
    // signal.
    if (shown_)
        return;
    shown_ = true;
    RunGuarded([&] { FireCanPaste(); });
}

// ---------------------------------------------------------------------------------------------
// Dialogs of the designer

void TKxWnd::EditInputOrder() {
    TfrmInputOrder frm(this);
    for (const TTabOrd& entry : doc_.InputOrderEntries())
        frm.AddEntry({entry.Item, entry.Order, *ItemName(*entry.Item)});
    // Any result other than 1 leaves the input order unchanged.
    if (kx::Dialogs().Exec(frm) != 1)
        return;
    std::vector<TKxItem*> inOrder;
    for (const TInputOrder& entry : frm.Entries())
        inOrder.push_back(entry.Item);
    // The order is taken as the dialog lists the items.
    doc_.SetInputOrder(inOrder);
}

void TKxWnd::EditFormulas() {
    TfrmExpManage frm(this);
    // The dialog is given the canvas itself as well as a copy of the lines.
    frm.DesignWnd = this;
    frm.SetLines(doc_.ExpList());
    // The lines are replaced only when the dialog returns 1.
    if (kx::Dialogs().Exec(frm) == 1)
        ReplaceExpList(frm.Lines());
}
