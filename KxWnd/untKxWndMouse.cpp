// The design canvas's mouse, keys and focus: drawing new items, band selection, moving and
// resizing, the date sub-field boundary drag, the drag feedback and the cursors.
#include "untKxWnd.h"

#include "untMessage.h"

#include "kx/Painter.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

namespace {

// The smallest width and height a newly drawn item can get, both as the floor passed to PlaceDrawn
// and as the limit below which Shift with Left or Up stops shrinking a box.
constexpr std::int32_t kMinDrawn = 5;   // a drawn box is at least this wide and high
// Floor passed to DragHandle on every resize step. It is one unit more than kMinDrawn, so a box
// dragged by a handle can end slightly larger than the keyboard or drawing minimum.
constexpr std::int32_t kMinResized = 6; // a handle never makes a box narrower or lower
constexpr int kMarkLength = 10;
constexpr int kMarkHead = 3;
// A box's handles 0..7 and a line's two end points; an item answers only for its own.
constexpr std::array<std::uint8_t, 10> kResizeHandles = {
    0, 1, 2, 3, 4, 5, 6, 7, kLineStartHandle, kLineEndHandle};

// Every coordinate this file builds in 64 bits passes through here before it becomes a QPoint or
// an item field, so sums of offsets never wrap in 32 bits.
std::int32_t Clamp32(std::int64_t v) {
    return kx::LRect::clamp32(v);
}

// Marks stay where their arrows can be drawn without overflow, far outside any screen.
QPoint MarkPoint(std::int64_t x, std::int64_t y) {
    // 2^28 = 268435456, so a mark at x = 2^30 is drawn at 268435456. The arrow arithmetic (±
    // kMarkHead, + kMarkLength) then stays well inside int.
    constexpr std::int64_t limit = 1 << 28;
    return QPoint(static_cast<int>(std::clamp(x, -limit, limit)),
                  static_cast<int>(std::clamp(y, -limit, limit)));
}

// Tests a logical point against a handle rectangle in the LRect's own coordinates.
bool Contains(const kx::LRect& r, QPoint p) {
    return r.contains(p.x(), p.y());
}

// Cursor ids to shapes; 2 and 8 are the canvas's own, the others the items' hit codes.
Qt::CursorShape CursorShape(int id) {
    // Entry 0 is never read: ids outside 1..8, including 0, give the arrow.
    static constexpr std::array<Qt::CursorShape, 9> shapes = {
        Qt::ArrowCursor,     Qt::SizeAllCursor,   Qt::ArrowCursor, Qt::SizeVerCursor,      Qt::SizeHorCursor,
        Qt::SizeFDiagCursor, Qt::SizeBDiagCursor, Qt::CrossCursor, Qt::PointingHandCursor,
    };
    // Worked example: id 5 gives SizeFDiagCursor and id 9 gives ArrowCursor.
    return id >= 1 && id <= 8 ? shapes[static_cast<std::size_t>(id)] : Qt::ArrowCursor;
}

} // namespace

// Keeps the id beside the viewport cursor it maps to, so the two always change together.
void TKxWnd::SetCursorId(int id) {
    cursorId_ = id;
    viewport()->setCursor(CursorShape(id));
}

// ---------------------------------------------------------------------------------------------
// Qt handlers

void TKxWnd::mousePressEvent(QMouseEvent* event) {
    // Other buttons are accepted and dropped, so they neither start a drag nor reach the scroll
    // area's handler.
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    // The device position is turned into logical units once here; all press, drag and release code
    // works in logical units.
    RunGuarded([&] { LeftPress(Mapping().DeviceToLogical(event->position()), event->modifiers()); });
}

void TKxWnd::mouseMoveEvent(QMouseEvent* event) {
    // Moves are forwarded whether or not a button is down; DragTo's idle state only updates the
    // cursor.
    RunGuarded([&] { DragTo(Mapping().DeviceToLogical(event->position())); });
}

void TKxWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    // Only the left release finishes a drag, matching the press, which is the only one that starts
    // one.
    RunGuarded([&] { EndDrag(); });
}

void TKxWnd::mouseDoubleClickEvent(QMouseEvent* event) {
    // Not the base: it would run the press again.
    event->accept();
    // Double clicks act only on a single selected item and only while editing is allowed.
    if (event->button() != Qt::LeftButton || selection_.size() != 1 || !CanEdit)
        return;
    RunGuarded([&] {
        // A copy of the handler is called, so the handler may reassign OnDblClick while it runs.
        if (auto handler = OnDblClick)
            handler(*this, selection_);
    });
}

void TKxWnd::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    // Losing focus mid-drag finishes the drag as a release would, so no drag state survives past
    // focus.
    RunGuarded([&] { EndDrag(); });
}

bool TKxWnd::focusNextPrevChild(bool) {
    // Tab reaches the canvas (and does nothing there).
    return false;
}

void TKxWnd::keyPressEvent(QKeyEvent* event) {
    // Tab is the canvas's own and does nothing: passed on, the window would move the focus.
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        event->accept();
        return;
    }
    bool handled = false;
    // HandleKey returns false for keys it does not take; only those go on to the base.
    RunGuarded([&] { handled = HandleKey(event->key(), event->modifiers()); });
    if (!handled)
        // Not the scroll area's: it would scroll on the arrow and page keys.
        QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Press

void TKxWnd::LeftPress(QPoint p, Qt::KeyboardModifiers mods) {
    // Taking focus on the press lets Delete and the arrow keys reach the canvas afterwards.
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    // Without edit rights a press can only change the selection, and only when OnlySelect is set:
    // the old selection is emptied and the topmost item under the point, if any, is selected.
    if (!CanEdit) {
        if (!OnlySelect)
            return;
        // std::exchange empties selection_ first, so the loop walks the old vector while the
        // member already holds none.
        for (TKxItem* s : std::exchange(selection_, {})) {
            s->Selected = 0;
            s->Invalidate();
        }
        if (TKxItem* top = doc_.TopmostAt(p))
            Select(*top);
        return;
    }
    // Shift toggles the topmost item under the point. The change event fires even when the press
    // hit nothing.
    if ((mods & Qt::ShiftModifier) && !OnlySelect) {
        if (TKxItem* top = doc_.TopmostAt(p)) {
            if (top->Selected) {
                top->Selected = 0;
                std::erase(selection_, top);
                top->Invalidate();
                SetCursorId(2);
            } else {
                Select(*top);
                if (std::int16_t cursor = 0; top->HitTest(p, cursor))
                    SetCursorId(cursor);
            }
        }
        FireSelectedChanged();
        return;
    }
    // Creation mode is one-shot: it is cleared on this press, which starts state 1, drawing the
    // new item's extent.
    if (IsCreate) {
        IsCreate = false;
        ClearSelection();
        StartDrag(1, p);
        return;
    }
    // With one item selected, its handles are tested before its body, so a handle lying over the
    // box resizes rather than moves. A press outside the item drops it and picks again.
    if (selection_.size() == 1) {
        TKxItem& s = *selection_[0];
        for (const std::uint8_t h : kResizeHandles) {
            if (const std::optional<kx::LRect> r = s.GetHandleRect(h); r && Contains(*r, p)) {
                drag_.HotItem = &s;
                StartResize(p, h);
                return;
            }
        }
        if (s.ContainsPoint(p)) {
            drag_.HotItem = &s;
            if (s.HitPartDivider(p))
                StartDateDrag(p, s);
            else
                StartMove(p);
            return;
        }
        ClearSelection();
        Pick(p);
        return;
    }
    if (selection_.size() >= 2) {
        // With several selected, the search runs from the back of selection_ and moves all of them
        // if any contains the point.
        for (auto it = selection_.rbegin(); it != selection_.rend(); ++it) {
            if ((*it)->ContainsPoint(p)) {
                drag_.HotItem = *it;
                StartMove(p);
                return;
            }
        }
        ClearSelection();
    }
    Pick(p);
}

void TKxWnd::Pick(QPoint p) {
    TKxItem* item = doc_.TopmostAt(p);
    if (!item) {
        // A press on empty canvas starts state 2, the band selection.
        StartDrag(2, p);
        return;
    }
    Select(*item);
    // The selection-changed handler runs before the drag starts and may change the document, so
    // the item is checked again before it is used.
    FireSelectedChanged();
    // The handler may have freed or deselected it.
    if (!doc_.Holds(item) || !item->Selected)
        return;
    if (std::int16_t cursor = 0; item->HitTest(p, cursor))
        SetCursorId(cursor);
    drag_.HotItem = item;
    if (item->HitPartDivider(p))
        StartDateDrag(p, *item);
    else
        StartMove(p);
}

void TKxWnd::StartDrag(std::uint8_t state, QPoint p) {
    drag_.Dragging = true;
    // Start and end both begin at the press point, so a release without movement gives a
    // zero-sized extent.
    drag_.DragStart = p;
    drag_.DragEnd = p;
    drag_.MouseState = state;
}

void TKxWnd::StartMove(QPoint p) {
    const TKxItem& hot = *drag_.HotItem;
    // The offset is the item's top-left minus the press. Worked example: item at (100, 50), press
    // at (130, 70) gives (-30, -20); moving to (140, 90) then puts the item at (110, 70).
    drag_.DragOffset =
        QPoint(Clamp32(std::int64_t(hot.Left) - p.x()), Clamp32(std::int64_t(hot.Top) - p.y()));
    StartDrag(3, p);
    SetOverlay(MarksOf(hot, false));
}

void TKxWnd::StartResize(QPoint p, std::uint8_t handle) {
    // The handle is kept for every later ResizeHot step; the marks show both anchors while
    // resizing.
    drag_.HitHandle = handle;
    StartDrag(4, p);
    SetOverlay(MarksOf(*drag_.HotItem, true));
}

void TKxWnd::StartDateDrag(QPoint p, const TKxItem& date) {
    const std::optional<TKxPartGrab> grab = date.GrabPartDivider(p);
    // When no boundary grab is returned, no drag starts and the mouse state is left as it was.
    if (!grab)
        return;
    // Only the horizontal offset matters: boundaries move along x, and only x reaches
    // MovePartDivider.
    drag_.DragOffset = QPoint(grab->Offset, 0);
    drag_.DatePart = grab->Part;
    drag_.MarkX = grab->MarkX;
    StartDrag(5, p);
    TKxDragOverlay mark;
    mark.TopMark = MarkPoint(drag_.MarkX, 0).x();
    SetOverlay(std::move(mark));
}

// ---------------------------------------------------------------------------------------------
// Move

void TKxWnd::DragTo(QPoint p) {
    // Mouse states: 0 idle, 1 drawing a new item, 2 band selection, 3 moving, 4 resizing, 5 moving
    // a date boundary.
    switch (drag_.MouseState) {
    case 0:
        ChooseCursor(p);
        return;
    case 1:
    case 2: {
        if (!drag_.Dragging)
            return;
        drag_.DragEnd = p;
        TKxDragOverlay rubber;
        // The rubber outline is a line only while drawing a line item; bands and other new items
        // show a rectangle.
        rubber.RubberShape =
            drag_.MouseState == 1 && createKind_ == ikLine ? TKxDragOverlay::Line : TKxDragOverlay::Rectangle;
        rubber.RubberFrom = drag_.DragStart;
        rubber.RubberTo = p;
        SetOverlay(std::move(rubber));
        return;
    }
    case 3:
        if (drag_.Dragging)
            MoveSelection(p);
        return;
    case 4:
        ResizeHot(p);
        return;
    case 5:
        DragDateBoundary(p);
        return;
    default:
        return;
    }
}

void TKxWnd::ChooseCursor(QPoint p) {
    // With one item selected, its own hit code picks the cursor, and 2 is used off the item.
    // Otherwise the cursor is 1 over any selected item and 2 elsewhere, including when nothing is
    // selected.
    if (selection_.size() == 1) {
        std::int16_t cursor = 0;
        SetCursorId(selection_[0]->HitTest(p, cursor) ? cursor : 2);
        return;
    }
    const bool over = std::any_of(selection_.rbegin(), selection_.rend(),
                                  [&](const TKxItem* item) { return item->ContainsPoint(p); });
    SetCursorId(over ? 1 : 2);
}

void TKxWnd::MoveSelection(QPoint p) {
    TKxItem& hot = *drag_.HotItem;
    // The hot item's new corner follows the mouse. Every other selected item keeps its distance
    // from the hot item's old corner, so the group moves rigidly, and sizes are passed through
    // unchanged.
    const std::int64_t baseLeft = std::int64_t(p.x()) + drag_.DragOffset.x();
    const std::int64_t baseTop = std::int64_t(p.y()) + drag_.DragOffset.y();
    const std::int64_t hotLeft = hot.Left;
    const std::int64_t hotTop = hot.Top;
    for (TKxItem* item : selection_)
        item->MoveTo(
            QPoint(Clamp32(baseLeft + (item->Left - hotLeft)), Clamp32(baseTop + (item->Top - hotTop))),
            item->Width, item->Height);
    SetOverlay(MarksOf(hot, false));
}

void TKxWnd::ResizeHot(QPoint p) {
    TKxItem& hot = *drag_.HotItem;
    // The item resizes itself from the handle and point; the canvas passes only the minimum size.
    hot.DragHandle(drag_.HitHandle, p, kMinResized);
    SetOverlay(MarksOf(hot, true));
}

void TKxWnd::DragDateBoundary(QPoint p) {
    // When MovePartDivider returns no position, the mark stays at the last accepted boundary.
    const std::int64_t pos = std::int64_t(p.x()) - drag_.DragOffset.x();
    if (const std::optional<std::int32_t> mark = drag_.HotItem->MovePartDivider(drag_.DatePart, pos))
        drag_.MarkX = *mark;
    TKxDragOverlay mark;
    mark.TopMark = MarkPoint(drag_.MarkX, 0).x();
    SetOverlay(std::move(mark));
}

// ---------------------------------------------------------------------------------------------
// Release, and the end of a drag on focus loss or before items go

void TKxWnd::EndDrag() {
    const std::uint8_t state = drag_.MouseState;
    // States 1 and 2 act on release. Moves and resizes report a modification, but a date-boundary
    // drag does not. In state 0 only the hot item is dropped.
    switch (state) {
    case 1:
        EndCreate();
        return;
    case 2:
        EndBand();
        return;
    case 3:
    case 4:
    case 5:
        drag_.MouseState = 0;
        drag_.Dragging = false;
        drag_.HotItem = nullptr;
        SetOverlay({});
        if (state != 5)
            FireModified();
        return;
    default:
        drag_.HotItem = nullptr;
        return;
    }
}

void TKxWnd::EndCreate() {
    drag_.MouseState = 0;
    drag_.Dragging = false;
    SetOverlay({});
    std::unique_ptr<TKxItem> created = CreateItem(static_cast<TKxItemKind>(createKind_));
    // The new item gets its extent from the two drag points, with kMinDrawn as the floor, and its
    // name from the document's allocator before it is added.
    created->PlaceDrawn(drag_.DragStart, drag_.DragEnd, kMinDrawn);
    TKxDesignDoc::NameAllocator names = doc_.NewNames();
    TKxItem& item = doc_.AddNew(std::move(created), names);
    // Selection comes before OnCreated, so the handler sees the new item selected. Change and
    // modification events fire after it.
    Select(item);
    if (auto handler = OnCreated)
        handler(*this, item);
    FireSelectedChanged();
    FireModified();
}

void TKxWnd::EndBand() {
    drag_.MouseState = 0;
    drag_.Dragging = false;
    SetOverlay({});
    const QPoint a = drag_.DragStart;
    const QPoint b = drag_.DragEnd;
    // The band is normalised, so dragging in any direction works.
    const std::int64_t left = std::min(a.x(), b.x()), right = std::max(a.x(), b.x());
    const std::int64_t top = std::min(a.y(), b.y()), bottom = std::max(a.y(), b.y());
    for (auto it = doc_.ItemList().rbegin(); it != doc_.ItemList().rend(); ++it) {
        TKxItem& item = **it;
        const kx::LRect r = item.GetRect();
        // An item joins when its centre lies in the band: left and top inclusive, right and bottom
        // exclusive. Worked example: a band from (10, 10) to (50, 40) takes an item at left 20,
        // width 30 (centre x 35). A zero-size band takes nothing.
        const std::int64_t cx = r.left + r.width() / 2;
        const std::int64_t cy = r.top + r.height() / 2;
        if (!item.Selected && cx >= left && cx < right && cy >= top && cy < bottom)
            Select(item);
    }
    FireSelectedChanged();
}

// ---------------------------------------------------------------------------------------------
// Keys

bool TKxWnd::HandleKey(int key, Qt::KeyboardModifiers mods) {
    // Keys are refused during a drag, without edit rights or with nothing selected; refused keys
    // go to QWidget.
    if (drag_.MouseState != 0 || !CanEdit || selection_.empty())
        return false;
    if (key == Qt::Key_Delete) {
        DeleteSelection();
        return true;
    }
    if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down)
        return false;
    const std::vector<TKxItem*> items = selection_;
    for (TKxItem* item : items) {
        std::int64_t l = item->Left, t = item->Top, w = item->Width, h = item->Height;
        if (mods & Qt::ShiftModifier) {
            // Shift with Right or Down always grows an item. Shift with Left or Up shrinks a
            // SignedExtent item freely, but a box only while its extent exceeds kMinDrawn: a width
            // of 6 becomes 5 and then stays there.
            const bool line = item->SignedExtent();
            if (key == Qt::Key_Right)
                ++w;
            else if (key == Qt::Key_Down)
                ++h;
            else if (key == Qt::Key_Left && (line || std::abs(w) > kMinDrawn))
                --w;
            else if (key == Qt::Key_Up && (line || std::abs(h) > kMinDrawn))
                --h;
        } else {
            // Arrows move every selected item by 1 unit, or by 8 with Ctrl.
            const int step = (mods & Qt::ControlModifier) ? 8 : 1;
            l += key == Qt::Key_Left ? -step : key == Qt::Key_Right ? step : 0;
            t += key == Qt::Key_Up ? -step : key == Qt::Key_Down ? step : 0;
        }
        item->MoveTo(QPoint(Clamp32(l), Clamp32(t)), Clamp32(w), Clamp32(h));
    }
    FireModified();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Drag feedback

TKxDragOverlay TKxWnd::MarksOf(const TKxItem& item, bool resize) const {
    TKxDragOverlay marks;
    const std::array<QPoint, 2> anchors = item.Anchors();
    // The first anchor is always marked; resizing adds the second.
    marks.Marks.push_back(MarkPoint(anchors[0].x(), anchors[0].y()));
    if (resize)
        marks.Marks.push_back(MarkPoint(anchors[1].x(), anchors[1].y()));
    return marks;
}

QRect TKxWnd::OverlayBounds(const TKxDragOverlay& overlay) const {
    const TKxViewMapping m = Mapping();
    QRect bounds;
    // Each piece is a logical rectangle given as left, top, right, bottom and mapped to device
    // pixels, and the bounds are their union.
    const auto add = [&](std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b) {
        bounds |= m.LogicalToDevice({Clamp32(l), Clamp32(t), Clamp32(r), Clamp32(b)});
    };
    if (overlay.RubberShape != TKxDragOverlay::None) {
        const QPoint a = overlay.RubberFrom;
        const QPoint b = overlay.RubberTo;
        // One unit is added at right and bottom so the last row and column of the outline are
        // included.
        add(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::int64_t(std::max(a.x(), b.x())) + 1,
            std::int64_t(std::max(a.y(), b.y())) + 1);
    }
    const std::int64_t sx = scrollX_, sy = scrollY_;
    for (const QPoint mark : overlay.Marks) {
        // Arrows sit at the scroll origin, along the left and top edges of the visible area.
        // Worked example: a mark at y 100 covers y 97..104 and x from scrollX_ to scrollX_ + 11.
        add(sx, std::int64_t(mark.y()) - kMarkHead, sx + kMarkLength + 1,
            std::int64_t(mark.y()) + kMarkHead + 1);
        add(std::int64_t(mark.x()) - kMarkHead, sy, std::int64_t(mark.x()) + kMarkHead + 1,
            sy + kMarkLength + 1);
    }
    if (overlay.TopMark)
        add(std::int64_t(*overlay.TopMark) - kMarkHead, sy, std::int64_t(*overlay.TopMark) + kMarkHead + 1,
            sy + kMarkLength + 1);
    // A 2-pixel margin is added around any bounds; an empty overlay gives a null rectangle and
    // repaints nothing.
    return bounds.isNull() ? bounds : bounds.adjusted(-2, -2, 2, 2);
}

void TKxWnd::SetOverlay(TKxDragOverlay overlay) {
    // An unchanged overlay repaints nothing. Otherwise the union of the old and new bounds is
    // repainted, so the old feedback is erased.
    if (overlay == overlay_)
        return;
    const QRect old = OverlayBounds(overlay_);
    overlay_ = std::move(overlay);
    viewport()->update(old | OverlayBounds(overlay_));
}

void TKxWnd::PaintOverlay(QPainter& p) const {
    if (overlay_.Empty())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    // Antialiasing is off and this raster operation combines each pen pixel with the pixel below,
    // keeping the feedback visible over any background colour.
    p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    p.setBrush(Qt::NoBrush);
    if (overlay_.RubberShape != TKxDragOverlay::None) {
        QPen dotted(kx::ColorFromBgr(0xFF0000), 1, Qt::DotLine);
        // A cosmetic pen stays one pixel wide at any zoom.
        dotted.setCosmetic(true);
        p.setPen(dotted);
        const QPoint a = overlay_.RubberFrom;
        const QPoint b = overlay_.RubberTo;
        if (overlay_.RubberShape == TKxDragOverlay::Line)
            p.drawLine(a, b);
        else
            p.drawPolygon(QPolygon({a, QPoint(b.x(), a.y()), b, QPoint(a.x(), b.y())}));
    }
    QPen solid(QColor(255, 0, 0), 1);
    solid.setCosmetic(true);
    p.setPen(solid);
    const int sx = scrollX_, sy = scrollY_;
    // Each arrow has its tip on the edge of the visible area, a shaft kMarkLength long and two
    // head strokes kMarkHead long.
    const auto leftArrow = [&](int y) {
        p.drawLine(sx, y, sx + kMarkLength, y);
        p.drawLine(sx, y, sx + kMarkHead, y - kMarkHead);
        p.drawLine(sx, y, sx + kMarkHead, y + kMarkHead);
    };
    const auto topArrow = [&](int x) {
        p.drawLine(x, sy, x, sy + kMarkLength);
        p.drawLine(x, sy, x - kMarkHead, sy + kMarkHead);
        p.drawLine(x, sy, x + kMarkHead, sy + kMarkHead);
    };
    for (const QPoint mark : overlay_.Marks) {
        leftArrow(mark.y());
        topArrow(mark.x());
    }
    if (overlay_.TopMark)
        topArrow(*overlay_.TopMark);
    // The saved painter state is restored, so later painting does not use this raster operation.
    p.restore();
}
