// The design canvas: page, items and selection, layout operations, names, fonts, painting
// and scrolling. Mouse and keys are in untKxWndMouse.cpp, clipboard and streams in
// untKxWndClipboard.cpp.
#include "untKxWnd.h"

#include "untExpManage.h"
#include "untInputOrder.h"
#include "untKxFillInDoc.h"
#include "untMessage.h"

#include "kx/Cp936Case.h"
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

constexpr std::int64_t kMaxPicturePixels = 33554432; // 128 MiB of 32-bit pixels
constexpr double kMaxZoom = 16.0;

std::int32_t Clamp32(std::int64_t v) {
    return kx::LRect::clamp32(v);
}

std::int64_t Abs64(std::int32_t v) {
    return v < 0 ? -std::int64_t(v) : std::int64_t(v);
}

bool IsLine(const TKxItem& item) {
    return item.SignedExtent();
}

QByteArray FoldedName(const QByteArray& name) {
    return kx::ToQByteArray(kx::Cp936AsciiLower(kx::View(name)));
}

} // namespace

TKxWnd::NameAllocator::NameAllocator(const std::vector<std::unique_ptr<TKxItem>>& items) {
    for (const std::unique_ptr<TKxItem>& item : items)
        if (const QByteArray* name = ItemName(*item))
            used_.insert(FoldedName(*name));
}

QByteArray TKxWnd::NameAllocator::Next(std::uint8_t kind) {
    const char* const namePrefix = ItemNamePrefix(kind);
    if (!namePrefix)
        throw std::invalid_argument("no name for item kind " + std::to_string(kind));
    const QByteArray prefix(namePrefix);
    // Names are only added, so the numbers below the last one given stay taken.
    std::uint64_t& n = next_[kind];
    for (;; ++n) {
        const QByteArray candidate = prefix + QByteArray::number(static_cast<qulonglong>(n));
        const QByteArray folded = FoldedName(candidate);
        if (!used_.contains(folded)) {
            used_.insert(folded);
            ++n;
            return candidate;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Free helpers

bool RectsTouch(const kx::LRect& a, const kx::LRect& b) {
    return a.right >= b.left && b.right >= a.left && a.bottom >= b.top && b.bottom >= a.top;
}

TKxFontChoice FontChoiceFromDialog(const QFont& chosen, const QByteArray& presetFace) {
    TKxFontChoice choice;
    choice.Size = chosen.pointSizeF() > 0 ? chosen.pointSizeF() : chosen.pixelSize() * 72.0 / 96.0;
    choice.Bold = chosen.bold();
    choice.Italic = chosen.italic();
    if (!presetFace.isEmpty() && chosen.family() == QFontInfo(QFont(kx::FromCp936(presetFace))).family()) {
        choice.FontName = presetFace;
        return choice;
    }
    const std::optional<QByteArray> face = kx::ToCp936(chosen.family());
    if (!face)
        throw std::runtime_error("字体名称“" + chosen.family().toStdString() +
                                 "”不能保存在模板中，请改用其他字体。");
    choice.FontName = *face;
    return choice;
}

std::optional<TKxFontChoice> ItemFont(const TKxItem& item) {
    const TKxFontFields* f = item.FontFields();
    if (!f)
        return std::nullopt;
    return TKxFontChoice{f->FontName, f->FontSize.toDouble(), f->Bold != 0, f->Italic != 0};
}

QFont FontDialogPreset(const TKxFontChoice& font) {
    QFont preset(QFontInfo(QFont(kx::FromCp936(font.FontName))).family());
    const double points = std::isfinite(font.Size) ? std::fabs(std::nearbyint(font.Size)) : 1.0;
    preset.setPointSize(static_cast<int>(std::clamp(points, 1.0, 1638.0)));
    preset.setBold(font.Bold);
    preset.setItalic(font.Italic);
    return preset;
}

// ---------------------------------------------------------------------------------------------
// Construction

TKxWnd::TKxWnd(QWidget* parent)
    : QAbstractScrollArea(parent)
    , dataSources_(std::make_unique<TKxDataSources>()) {
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { RunGuarded([&] { ScrollAction(true, action); }); });
    connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { RunGuarded([&] { ScrollAction(false, action); }); });
    // A wheel over a bar scrolls as over the page.
    verticalScrollBar()->installEventFilter(this);
    horizontalScrollBar()->installEventFilter(this);
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
            [this] { RunGuarded([&] { FireCanPaste(); }); });
    SetCursorId(2);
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
    if (auto handler = OnSelectedChanged)
        handler(*this, selection_);
}

void TKxWnd::FireModified() {
    if (auto handler = OnModified)
        handler(*this);
}

void TKxWnd::FireLeftTopChanged(bool horz, bool vert) {
    if (auto handler = OnLeftTopChanged)
        handler(*this, scrollY_, scrollX_, tpl_.PageWidth, tpl_.PageHeight, horz, vert);
}

void TKxWnd::FireCanPaste() {
    if (auto handler = OnCanPaste)
        handler(*this, ClipboardHasItems());
}

// ---------------------------------------------------------------------------------------------
// Page and zoom

void TKxWnd::SetPage(std::int32_t width, std::int32_t height, const QImage& picture, bool hasPicture,
                     std::uint32_t colour) {
    if (width < 1 || width > kKxMaxPageSide || height < 1 || height > kKxMaxPageSide)
        throw std::invalid_argument("模板的宽度和高度必须在1到32767之间！");
    if (hasPicture && std::int64_t(width) * height >= kMaxPicturePixels)
        throw std::invalid_argument("背景图片过大，无法设置！");
    QImage background;
    if (hasPicture) {
        if (picture.isNull()) {
            background = QImage(width, height, QImage::Format_RGB32);
            background.fill(Qt::white);
        } else {
            background = picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                             .convertToFormat(QImage::Format_RGB32);
        }
        if (background.isNull())
            throw std::runtime_error("背景图片过大，无法设置！");
    }
    tpl_.PageWidth = width;
    tpl_.PageHeight = height;
    tpl_.BkColor = colour;
    tpl_.SetPicture(background);
    Layout();
    viewport()->update();
    FireModified();
}

void TKxWnd::GetPage(std::int32_t& width, std::int32_t& height, QImage& picture, bool& hasPicture,
                     std::uint32_t& colour) const {
    width = tpl_.PageWidth;
    height = tpl_.PageHeight;
    hasPicture = HasPicture();
    picture = hasPicture ? tpl_.Picture : QImage();
    colour = tpl_.BkColor;
}

bool TKxWnd::SetZoom(double value) {
    if (!std::isfinite(value) || value <= 0 || value > kMaxZoom)
        return false;
    zoom_ = value;
    Layout();
    viewport()->update();
    return true;
}

TKxViewMapping TKxWnd::Mapping() const {
    return {tpl_.PageWidth, tpl_.PageHeight, zoom_, scrollX_, scrollY_};
}

// ---------------------------------------------------------------------------------------------
// Items and selection

TKxItem* TKxWnd::Items(std::int32_t index) const {
    if (index < 0 || index >= ItemCount())
        return nullptr;
    return tpl_.ItemList[static_cast<std::size_t>(index)].get();
}

bool TKxWnd::Holds(const TKxItem* item) const {
    return item && std::any_of(tpl_.ItemList.begin(), tpl_.ItemList.end(),
                               [&](const std::unique_ptr<TKxItem>& p) { return p.get() == item; });
}

TKxItem* TKxWnd::TopmostAt(QPoint p) const {
    for (auto it = tpl_.ItemList.rbegin(); it != tpl_.ItemList.rend(); ++it)
        if ((*it)->ContainsPoint(p))
            return it->get();
    return nullptr;
}

void TKxWnd::Select(TKxItem& item) {
    item.Selected = 1;
    selection_.push_back(&item);
    item.Invalidate();
}

TKxItem& TKxWnd::AddItem(std::unique_ptr<TKxItem> item) {
    if (!item)
        throw std::invalid_argument("AddItem: no item");
    tpl_.ItemList.push_back(std::move(item));
    return *tpl_.ItemList.back();
}

void TKxWnd::SelectOnly(TKxItem* item) {
    SelectItems(item ? std::vector<TKxItem*>{item} : std::vector<TKxItem*>{});
}

void TKxWnd::SelectItems(const std::vector<TKxItem*>& items) {
    std::unordered_set<const TKxItem*> mine;
    for (const std::unique_ptr<TKxItem>& item : tpl_.ItemList)
        mine.insert(item.get());
    for (const TKxItem* item : items)
        if (mine.erase(item) == 0)
            throw std::invalid_argument("SelectItems: an item that is not on this canvas, or twice");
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
    selection_.clear();
    for (TKxItem* s : was) {
        s->Selected = 0;
        s->Invalidate();
    }
    FireSelectedChanged();
}

void TKxWnd::DeleteSelection() {
    // A host's shortcut may come in the middle of a move: the drag ends before its items go.
    EndDrag();
    const std::unordered_set<const TKxItem*> going(selection_.begin(), selection_.end());
    selection_.clear();
    std::erase_if(tpl_.ItemList,
                  [&](const std::unique_ptr<TKxItem>& item) { return going.contains(item.get()); });
    viewport()->update();
    FireSelectedChanged();
    FireModified();
}

void TKxWnd::SetCreateKind(std::uint8_t kind) {
    if (kind >= kKxItemKindCount)
        throw std::invalid_argument("unknown item kind " + std::to_string(kind));
    createKind_ = kind;
}

void TKxWnd::Lock() {
    CanEdit = false;
    ClearSelection();
}

// ---------------------------------------------------------------------------------------------
// Names

QByteArray TKxWnd::UniqueItemName(std::uint8_t kind) const {
    return NameAllocator(tpl_.ItemList).Next(kind);
}

bool TKxWnd::NameInUse(const QByteArray& name, const TKxItem* except) const {
    for (const std::unique_ptr<TKxItem>& item : tpl_.ItemList) {
        if (item.get() == except)
            continue;
        if (const QByteArray* n = ItemName(*item); n && kx::Cp936EqualsNoCase(kx::View(*n), kx::View(name)))
            return true;
    }
    return false;
}

void TKxWnd::Adopt(TKxItem& item, NameAllocator* names) {
    if (TKxRecordFields* record = item.RecordFields(); names && record)
        record->Name = names->Next(item.Kind());
    item.Owner = this;
}

// ---------------------------------------------------------------------------------------------
// Layout operations

bool TKxWnd::CheckPair() const {
    return selection_.size() >= 2;
}

void TKxWnd::EndLayoutChange() {
    viewport()->update();
    FireModified();
}

namespace {

// One axis of an item's geometry, and the other one.
struct Axis {
    std::int32_t TKxItem::*pos;
    std::int32_t TKxItem::*ext;
    std::int32_t TKxItem::*crossPos;
    std::int32_t TKxItem::*crossExt;
};
constexpr Axis kHorizontal{&TKxItem::Left, &TKxItem::Width, &TKxItem::Top, &TKxItem::Height};
constexpr Axis kVertical{&TKxItem::Top, &TKxItem::Height, &TKxItem::Left, &TKxItem::Width};

// Left (top) edges on the reference's: a line drawn backwards is re-anchored at its other end,
// so its former end point lands on the edge.
void AlignStarts(const std::vector<TKxItem*>& selection, const Axis& a) {
    const TKxItem& ref = *selection[0];
    const std::int32_t edge =
        !IsLine(ref) || ref.*a.ext > 0 ? ref.*a.pos : Clamp32(std::int64_t(ref.*a.pos) + ref.*a.ext);
    for (std::size_t i = 1; i < selection.size(); ++i) {
        TKxItem& it = *selection[i];
        if (IsLine(it) && it.*a.ext < 0) {
            it.*a.crossPos = Clamp32(std::int64_t(it.*a.crossPos) + it.*a.crossExt);
            it.*a.crossExt = Clamp32(-std::int64_t(it.*a.crossExt));
            it.*a.ext = Clamp32(-std::int64_t(it.*a.ext));
        }
        it.*a.pos = edge;
    }
}

// Right (bottom) edges on the reference's; a line drawn backwards has its start there.
void AlignEnds(const std::vector<TKxItem*>& selection, const Axis& a) {
    const TKxItem& ref = *selection[0];
    const std::int64_t edge =
        !IsLine(ref) || ref.*a.ext > 0 ? std::int64_t(ref.*a.pos) + ref.*a.ext : ref.*a.pos;
    for (std::size_t i = 1; i < selection.size(); ++i) {
        TKxItem& it = *selection[i];
        it.*a.pos = Clamp32(IsLine(it) && it.*a.ext < 0 ? edge : edge - it.*a.ext);
    }
}

} // namespace

void TKxWnd::AlignLefts() {
    if (!CheckPair())
        return;
    AlignStarts(selection_, kHorizontal);
    EndLayoutChange();
}

void TKxWnd::AlignTops() {
    if (!CheckPair())
        return;
    AlignStarts(selection_, kVertical);
    EndLayoutChange();
}

void TKxWnd::AlignRights() {
    if (!CheckPair())
        return;
    AlignEnds(selection_, kHorizontal);
    EndLayoutChange();
}

void TKxWnd::AlignBottoms() {
    if (!CheckPair())
        return;
    AlignEnds(selection_, kVertical);
    EndLayoutChange();
}

namespace {

// The new extent by the sign rule: only a negative value keeps the minus; a line's 0 counts
// as negative where zeroNegative asks for it (a box of height 0 would turn inside out).
std::int32_t Signed(std::int32_t old, std::int64_t magnitude, bool zeroNegative) {
    const bool negative = old < 0 || (zeroNegative && old == 0);
    return Clamp32(negative ? -magnitude : magnitude);
}

} // namespace

void TKxWnd::SameWidth() {
    if (!CheckPair())
        return;
    const std::int64_t w = Abs64(selection_[0]->Width);
    for (std::size_t i = 1; i < selection_.size(); ++i) {
        TKxItem& it = *selection_[i];
        it.MoveTo(QPoint(it.Left, it.Top), Signed(it.Width, w, false), it.Height);
    }
    FireModified();
}

void TKxWnd::SameHeight() {
    if (!CheckPair())
        return;
    const std::int64_t h = Abs64(selection_[0]->Height);
    for (std::size_t i = 1; i < selection_.size(); ++i) {
        TKxItem& it = *selection_[i];
        it.MoveTo(QPoint(it.Left, it.Top), it.Width, Signed(it.Height, h, IsLine(it)));
    }
    FireModified();
}

void TKxWnd::SameSize() {
    if (!CheckPair())
        return;
    const std::int64_t w = Abs64(selection_[0]->Width);
    const std::int64_t h = Abs64(selection_[0]->Height);
    for (std::size_t i = 1; i < selection_.size(); ++i) {
        TKxItem& it = *selection_[i];
        it.MoveTo(QPoint(it.Left, it.Top), Signed(it.Width, w, false), Signed(it.Height, h, false));
    }
    FireModified();
}

namespace {

// Walks from `first` towards the item and swaps it with the first item whose rectangle touches its.
template <class It> void SwapWithNearestTouching(It first, It last, const TKxItem* item) {
    const auto self = std::find_if(first, last, [&](const auto& p) { return p.get() == item; });
    if (self == last)
        return;
    const kx::LRect r = item->GetRect();
    const auto other = std::find_if(first, self, [&](const auto& p) { return RectsTouch(p->GetRect(), r); });
    if (other != self)
        std::iter_swap(other, self);
}

} // namespace

void TKxWnd::SendBackward(TKxItem* item) {
    SwapWithNearestTouching(tpl_.ItemList.begin(), tpl_.ItemList.end(), item);
    EndLayoutChange();
}

void TKxWnd::BringForward(TKxItem* item) {
    SwapWithNearestTouching(tpl_.ItemList.rbegin(), tpl_.ItemList.rend(), item);
    EndLayoutChange();
}

// ---------------------------------------------------------------------------------------------
// Attributes

void TKxWnd::ApplyFont(const TKxFontChoice& font) {
    const kx::Ext80 size = kx::Ext80::fromDouble(font.Size);
    for (const std::unique_ptr<TKxItem>& item : tpl_.ItemList) {
        if (!item->Selected)
            continue;
        if (TKxFontFields* f = item->FontFields()) {
            f->FontName = font.FontName;
            f->FontSize = size;
            f->Bold = font.Bold ? 1 : 0;
            f->Italic = font.Italic ? 1 : 0;
        }
    }
    viewport()->update();
}

void TKxWnd::SetPrintSelf(bool value) {
    for (TKxItem* item : selection_)
        item->PrintSelf = value ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Painting and the item owner

QRect TKxWnd::LogicalToDevice(const kx::LRect& r) const {
    return Mapping().LogicalToDevice(r);
}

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
        p.setTransform(m.Transform());
        PaintTemplatePage(p, tpl_, m.UpdateRect(event->rect()), pmDesign);
        PaintOverlay(p);
    });
}

// ---------------------------------------------------------------------------------------------
// Scrolling

void TKxWnd::Layout() {
    const TKxViewMapping m = Mapping();
    scrollY_ =
        PlaceScrollBar(*verticalScrollBar(), m.VisibleUnits(viewport()->height()), tpl_.PageHeight, scrollY_);
    scrollX_ =
        PlaceScrollBar(*horizontalScrollBar(), m.VisibleUnits(viewport()->width()), tpl_.PageWidth, scrollX_);
    viewport()->update();
    FireLeftTopChanged(true, true);
}

void TKxWnd::ScrollAction(bool vertical, int action) {
    QScrollBar* bar = vertical ? verticalScrollBar() : horizontalScrollBar();
    const int target = ScrollTarget(*bar, action);
    (vertical ? scrollY_ : scrollX_) = target;
    {
        // The bar moves to the target when this action returns; no second action meanwhile.
        const QSignalBlocker block(bar);
        bar->setSliderPosition(target);
    }
    viewport()->update();
    FireLeftTopChanged(!vertical, vertical);
}

void TKxWnd::scrollContentsBy(int, int) {
    // ScrollAction has placed the page already; nothing is moved by pixels.
}

void TKxWnd::Wheel(int delta) {
    if (delta == 0)
        return;
    verticalScrollBar()->triggerAction(delta > 0 ? QAbstractSlider::SliderSingleStepSub
                                                 : QAbstractSlider::SliderSingleStepAdd);
}

void TKxWnd::wheelEvent(QWheelEvent* event) {
    event->accept();
    RunGuarded([&] { Wheel(event->angleDelta().y()); });
}

bool TKxWnd::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel &&
        (watched == verticalScrollBar() || watched == horizontalScrollBar())) {
        wheelEvent(static_cast<QWheelEvent*>(event));
        return true;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void TKxWnd::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    RunGuarded([&] { Layout(); });
}

void TKxWnd::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    RunGuarded([&] { FireCanPaste(); });
}

// ---------------------------------------------------------------------------------------------
// Dialogs of the designer

void TKxWnd::EditInputOrder() {
    TfrmInputOrder frm(this);
    for (const std::unique_ptr<TKxItem>& item : tpl_.ItemList)
        if (item->ListedInOrderDialog())
            frm.AddEntry({item.get(), *InputOrderOf(*item), *ItemName(*item)});
    if (kx::Dialogs().Exec(frm) != 1)
        return;
    std::int32_t place = 0;
    for (const TInputOrder& entry : frm.Entries())
        *InputOrderOf(*entry.Item) = place++;
}

void TKxWnd::EditFormulas() {
    TfrmExpManage frm(this);
    frm.DesignWnd = this;
    frm.SetLines(tpl_.ExpList);
    if (kx::Dialogs().Exec(frm) == 1)
        ReplaceExpList(frm.Lines());
}
