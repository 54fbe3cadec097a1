// The grid view's keys, mouse, wheel and drags: selections as they make them, moving the focus,
// starting an edit by typing, resizing columns and rows, and the automatic scroll of a drag. Its
// state and painting are in CKXGridEditor.cpp.
#include "CKXGridEditor.h"

#include "CKXGridEditorAxis.h"
#include "CKXGridSheet.h"
#include "CKXInplaceEdit.h"
#include "CKXTipWnd.h"
#include "IKXGridEventSink.h"

#include "kx/Painter.h"

#include <QApplication>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QTimerEvent>
#include <QWheelEvent>

#include <algorithm>

namespace {

// The test is strict, so a distance of 0, 1 or 2 pixels from an edge counts and 3 does not.
constexpr std::int64_t kEdgeReach = 3; // a pointer within 2 pixels of an edge grabs it
// This matches the 120 angle units that Qt reports for one notch of a standard wheel. wheelEvent
// carries any remainder below this in wheelRest_ so fractional turns add up.
constexpr int kWheelStep = 120;        // one notch of a wheel: one row

// Cursors 103 and 104: a small black arrow outlined in white, pointing right at the row it
// selects or down at the column.
QCursor ArrowCursor(bool down) {
    // Built once on first use and shared by every later call. The pixmap is a 16×16 transparent
    // image holding a white-outlined black arrow whose tip is at (14, 8).
    static const QPixmap right = [] {
        QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setPen(Qt::white);
        p.setBrush(Qt::black);
        p.drawPolygon(QPolygon({QPoint(1, 6), QPoint(8, 6), QPoint(8, 2), QPoint(14, 8), QPoint(8, 14),
                                QPoint(8, 10), QPoint(1, 10)}));
        return QPixmap::fromImage(image);
    }();
    // Rotating the image 90 degrees turns the right-pointing arrow into one pointing down. Its tip
    // lands near (7, 14), which is the hotspot used below.
    static const QPixmap downward = right.transformed(QTransform().rotate(90));
    // Each hotspot sits on the arrow's tip, so the pixel the arrow points at is the one the press
    // hits.
    return down ? QCursor(downward, 7, 14) : QCursor(right, 14, 8);
}

// Maps an id from CursorIdAt to a cursor. Id 0 and any unknown id give the plain arrow, although
// mouseMoveEvent unsets the cursor for 0 rather than asking here.
QCursor CursorOf(int id) {
    switch (id) {
    case CKXGridEditor::kCursorSizeRow:
        return QCursor(Qt::SplitVCursor);
    case CKXGridEditor::kCursorSizeCol:
        return QCursor(Qt::SplitHCursor);
    case CKXGridEditor::kCursorSelectRow:
        return ArrowCursor(false);
    case CKXGridEditor::kCursorSelectCol:
        return ArrowCursor(true);
    default:
        return QCursor(Qt::ArrowCursor);
    }
}

// With low set it returns the smaller end, otherwise the larger one. Selections use it to order an
// anchor and the pointer's line, so anchor 7 with pointer 3 gives the span 3 to 7.
std::int32_t Span(std::int32_t a, std::int32_t b, bool low) {
    return low ? std::min(a, b) : std::max(a, b);
}

} // namespace

// ---- Typing into the edit

bool CKXGridEditor::StartTypedEdit() {
    // Typing opens no edit in a read-only view, and none while an edit is already open.
    if (!sheet_ || readOnly_ || editing_)
        return false;
    // The focus cell must lie inside the sheet and must not be styled read-only.
    const KXCELLPOS focus = sheet_->GetFocusCell();
    if (focus.Col < 0 || focus.Col >= sheet_->ColCount() || focus.Row < 0 ||
        focus.Row >= sheet_->RowCount() || sheet_->GetCellGeneralStyle(focus.Col, focus.Row).ReadOnly)
        return false;
    // BeginEdit may still leave no editor, so success is judged by editor_ afterwards, not by
    // reaching this line.
    BeginEdit(focus.Col, focus.Row);
    return editor_ != nullptr;
}

// The key that opened the edit is typed into it, as if it had gone there.
void CKXGridEditor::TypeIntoEdit(const QKeyEvent& event) {
    // The incoming event is const, so a copy with the same key, modifiers, native codes, text,
    // repeat flag and count is what gets delivered.
    QKeyEvent copy(event.type(), event.key(), event.modifiers(), event.nativeScanCode(),
                   event.nativeVirtualKey(), event.nativeModifiers(), event.text(), event.isAutoRepeat(),
                   static_cast<quint16>(event.count()));
    // sendEvent delivers at once, so the character reaches the editor before this key press
    // returns.
    QCoreApplication::sendEvent(editor_.data(), &copy);
}

// Keys the in-place edit passes back get the same handling as keys pressed on the view.
void CKXGridEditor::EditKeyPress(QKeyEvent* event) {
    keyPressEvent(event);
}

void CKXGridEditor::EditFocusOut(Qt::FocusReason reason) {
    FocusLost(reason);
}

// The focus comes back here, which ends the edit, and moves on from here: the edit's own place
// in the focus chain is wherever Qt put a late child.
bool CKXGridEditor::EditTabOut(bool next) {
    // Taking the focus first means focusNextPrevChild steps from the view's position in the chain,
    // not from the editor's.
    setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return focusNextPrevChild(next);
}

// ---- Selections

KXRANGE CKXGridEditor::Grown(KXRANGE range) const {
    // The sheet widens the range in place until no merged block sticks out of it; the widened copy
    // is returned.
    sheet_->ExpandRangeToMerges(range);
    return range;
}

// In column mode a range always covers every row, and in row mode every column; any other mode
// leaves it unchanged.
KXRANGE CKXGridEditor::Widened(KXRANGE range) const {
    if (selectMode_ == smCol) {
        range.Row1 = 0;
        range.Row2 = sheet_->RowCount() - 1;
    } else if (selectMode_ == smRow) {
        range.Col1 = 0;
        range.Col2 = sheet_->ColCount() - 1;
    }
    return range;
}

// The final -1, -1 arguments are also what every other selection here passes when it does not set
// an explicit focus.
void CKXGridEditor::SelectSpan(KXRANGE range) {
    range = Grown(range);
    sheet_->SetSelection(range.Col1, range.Row1, range.Col2, range.Row2, -1, -1);
}

// The cell grown to its merge becomes the selection (widened by the select mode) with the
// focus at the merge's top-left, and is scrolled into view.
void CKXGridEditor::MoveFocusTo(std::int32_t col, std::int32_t row) {
    // Growing runs twice: once to find the merge containing the cell, and again after widening,
    // because whole rows or columns can cut through other merges.
    const KXRANGE cell = Grown({col, row, col, row});
    const KXRANGE range = Grown(Widened(cell));
    sheet_->SetSelection(range.Col1, range.Row1, range.Col2, range.Row2, cell.Col1, cell.Row1);
    EnsureColVisible(cell.Col1);
    EnsureRowVisible(cell.Row1);
}

// ---- Keyboard

bool CKXGridEditor::IsMovingKey(const QKeyEvent& key) {
    // Shift and keypad flags are ignored; Ctrl, Alt or Meta make a key not a moving key.
    const Qt::KeyboardModifiers other = key.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    switch (key.key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
        return other == Qt::NoModifier;
    default:
        return false;
    }
}

bool CKXGridEditor::event(QEvent* event) {
    // The view keeps its moving keys from the host's shortcuts, as the control forwards them.
    if (event->type() == QEvent::ShortcutOverride && sheet_ && IsMovingKey(*static_cast<QKeyEvent*>(event))) {
        // Accepting the override stops Qt from firing a matching shortcut and sends the key to
        // keyPressEvent.
        event->accept();
        return true;
    }
    return QAbstractScrollArea::event(event);
}

void CKXGridEditor::keyPressEvent(QKeyEvent* event) {
    if (!sheet_) {
        event->ignore();
        return;
    }
    switch (event->key()) {
    // A host dialog moves the focus, presses its default button or closes with these.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        // Ignored keys go on to the parent widget.
        event->ignore();
        return;
    default:
        break;
    }
    event->accept();
    // Any open edit is closed before the focus moves, so a moved focus never leaves an editor on
    // the old cell.
    EndEdit();
    HandleKey(event->key(), (event->modifiers() & Qt::ShiftModifier) != 0);
    // Only characters that type text open an edit: no control characters, no shortcuts.
    const QString text = event->text();
    // Text produced with Ctrl, Alt or Meta comes from a shortcut, not from typing.
    const bool command =
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
    // Because && stops early, TypeIntoEdit runs only when an edit actually opened. StartTypedEdit
    // runs before the space test, so a space opens the edit but is not typed into it.
    if (!text.isEmpty() && !command && text[0].unicode() >= 0x20 && text[0].unicode() != 0x7F &&
        StartTypedEdit() && text != QLatin1String(" "))
        TypeIntoEdit(*event); // a space only opens the edit
}

bool CKXGridEditor::HandleKey(int key, bool shift) {
    // An empty sheet gives -1 for a last index, and no key moves anything.
    const std::int32_t lastCol = sheet_->ColCount() - 1, lastRow = sheet_->RowCount() - 1;
    if (lastCol < 0 || lastRow < 0)
        return false;
    const KXCELLPOS focus = sheet_->GetFocusCell();
    std::int32_t spanCols = 1, spanRows = 1;
    // The span counts how many columns and rows the merge at the focus covers, so a cell with no
    // merge is 1 by 1. Right, Down and End use it to step past the whole merge.
    sheet_->GetMergeSpan(focus.Col, focus.Row, spanCols, spanRows);
    // Whole columns keep the rows and whole rows the columns: Shift+Left and Shift+Right need
    // modes 0 and 1; Shift+Up, Shift+Down, Home and End modes 0 and 2.
    const bool cols = selectMode_ != smRow, rows = selectMode_ != smCol;
    // Shift with an arrow changes the selection's size but leaves the focus where it is.
    if (shift && (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down)) {
        // The edge away from the focus shrinks towards it when it can, else the edge on the
        // key's side grows; the edge that moved is scrolled into view.
        struct ShiftMove {
            int key;
            // Each entry names the sheet's shrink test, which returns true when it moved an edge,
            // plus the fallback extend and the two range fields those calls move.
            bool (CKXGridSheet::*shrink)(KXRANGE&) const;
            void (CKXGridSheet::*extend)(KXRANGE&) const;
            std::int32_t KXRANGE::*shrunk;
            std::int32_t KXRANGE::*extended;
        };
        static constexpr ShiftMove kMoves[] = {
            {Qt::Key_Left, &CKXGridSheet::ShrinkSelRight, &CKXGridSheet::ExtendSelLeft, &KXRANGE::Col2,
             &KXRANGE::Col1},
            {Qt::Key_Right, &CKXGridSheet::ShrinkSelLeft, &CKXGridSheet::ExtendSelRight, &KXRANGE::Col1,
             &KXRANGE::Col2},
            {Qt::Key_Up, &CKXGridSheet::ShrinkSelDown, &CKXGridSheet::ExtendSelUp, &KXRANGE::Row2,
             &KXRANGE::Row1},
            {Qt::Key_Down, &CKXGridSheet::ShrinkSelUp, &CKXGridSheet::ExtendSelDown, &KXRANGE::Row1,
             &KXRANGE::Row2},
        };
        // An arrow whose axis the mode locks does nothing, and false tells the caller the key went
        // unused.
        const bool horizontal = key == Qt::Key_Left || key == Qt::Key_Right;
        if (horizontal ? !cols : !rows)
            return false;
        // The outer condition has already limited the key to the four arrows, so find_if always
        // finds an entry.
        const ShiftMove& move = *std::find_if(std::begin(kMoves), std::end(kMoves),
                                              [key](const ShiftMove& m) { return m.key == key; });
        KXRANGE range = sheet_->GetSelection();
        std::int32_t show = 0;
        if ((sheet_->*move.shrink)(range)) {
            show = range.*move.shrunk;
        } else {
            (sheet_->*move.extend)(range);
            show = range.*move.extended;
        }
        sheet_->SetSelection(range.Col1, range.Row1, range.Col2, range.Row2, -1, -1);
        if (horizontal)
            EnsureColVisible(show);
        else
            EnsureRowVisible(show);
        return true;
    }
    switch (key) {
    case Qt::Key_Left:
        if (focus.Col > 0)
            MoveFocusTo(focus.Col - 1, focus.Row);
        return true;
    case Qt::Key_Right:
        // Example: focus on column 2 in a merge three columns wide, last column 9. The merge ends
        // at 4, which is below 9, so the focus goes to column 5. The 64-bit sum cannot overflow.
        if (std::int64_t(focus.Col) + spanCols - 1 < lastCol)
            MoveFocusTo(focus.Col + spanCols, focus.Row);
        return true;
    case Qt::Key_Up:
        if (focus.Row > 0)
            MoveFocusTo(focus.Col, focus.Row - 1);
        return true;
    case Qt::Key_Down:
        if (std::int64_t(focus.Row) + spanRows - 1 < lastRow)
            MoveFocusTo(focus.Col, focus.Row + spanRows);
        return true;
    // Home and End move only the column, and only when the mode lets rows be picked cell by cell.
    case Qt::Key_Home:
        if (rows && focus.Col > 0)
            MoveFocusTo(0, focus.Row);
        return true;
    case Qt::Key_End:
        if (rows && std::int64_t(focus.Col) + spanCols - 1 < lastCol)
            MoveFocusTo(lastCol, focus.Row);
        // Each handled key returns true even when the focus is already at an edge and does not
        // move.
        return true;
    default:
        return false;
    }
}

void CKXGridEditor::inputMethodEvent(QInputMethodEvent* event) {
    event->accept();
    // The first composed text opens the edit as a typed character does.
    const QString text = !event->commitString().isEmpty() ? event->commitString() : event->preeditString();
    if (!text.isEmpty() && StartTypedEdit())
        QCoreApplication::sendEvent(editor_.data(), event);
}

QVariant CKXGridEditor::inputMethodQuery(Qt::InputMethodQuery query) const {
    // The input method is enabled only when there is a sheet and the view is writable.
    if (query == Qt::ImEnabled)
        return sheet_ != nullptr && !readOnly_;
    if (query == Qt::ImCursorRectangle && sheet_) {
        const KXCELLPOS f = sheet_->GetFocusCell();
        const kx::LRect r = sheet_->GetRangeClientRect({f.Col, f.Row, f.Col, f.Row});
        // The cell rectangle is clipped in viewport coordinates and then shifted by the viewport's
        // position into the scroll area's own coordinates, which the query expects.
        return ClientBox(r.left, r.top, r.right, r.bottom, viewport()->rect()).translated(viewport()->pos());
    }
    return QAbstractScrollArea::inputMethodQuery(query);
}

// ---- Wheel

void CKXGridEditor::wheelEvent(QWheelEvent* event) {
    if (!sheet_) {
        event->ignore();
        return;
    }
    event->accept();
    EndEdit();
    // One row per notch, however the turn arrives: fine wheels and touchpads send fractions.
    wheelRest_ += event->angleDelta().y();
    // Division truncates toward zero and the remainder stays, keeping its sign. For example, -130
    // gives one row down with -10 carried over, and two +60 events give one row up.
    const std::int64_t rows = wheelRest_ / kWheelStep;
    wheelRest_ -= rows * kWheelStep;
    if (rows == 0)
        return;
    // A forward turn, which has a positive delta, lowers the first scrolled row. The result stays
    // between 0 and maxRowOrigin_; a negative maximum counts as 0.
    const std::int64_t target = std::clamp<std::int64_t>(std::int64_t(sheet_->ScrollRow) - rows, 0,
                                                         std::max<std::int64_t>(0, maxRowOrigin_));
    if (target == sheet_->ScrollRow)
        return;
    sheet_->ScrollRow = static_cast<std::int32_t>(target);
    // The vertical bar is brought back into line with the new origin before the repaint.
    SetBar(false);
    viewport()->update();
}

// ---- Mouse

int CKXGridEditor::CursorIdAt(QPoint pos) const {
    if (!sheet_ || !CKXGridSheet::ShowHeaders)
        return 0;
    // The corner, where both headers meet, has no special cursor.
    const std::int64_t hw = HeaderWidth(), hh = HeaderHeight();
    const bool rowHeader = pos.x() < hw && pos.y() >= hh;
    const bool colHeader = pos.y() < hh && pos.x() >= hw;
    if (!rowHeader && !colHeader)
        return 0;
    const bool cols = colHeader;
    const Axis a = AxisOf(cols);
    const std::int64_t v = cols ? pos.x() : pos.y();
    const bool selects = cols ? selectMode_ != smRow : selectMode_ != smCol;
    int id = 0;
    // Lines are walked in view order, fixed lines first. An edge within reach wins before the
    // selecting arrow, so the last 2 pixels inside a line already show the size cursor.
    a.Walk([&](std::int32_t, std::int64_t at, std::int64_t size) {
        const std::int64_t edge = at + size;
        if (std::abs(v - edge) < kEdgeReach) {
            id = cols ? kCursorSizeCol : kCursorSizeRow;
            return false;
        }
        if (selects && v < edge) {
            id = cols ? kCursorSelectCol : kCursorSelectRow;
            return false;
        }
        // The walk stops once a line starts past the client.
        return at < a.clientEnd;
    });
    return id;
}

// A press in a header: resizing at an edge, else selecting whole columns (rows). False when
// the press meets nothing there.
bool CKXGridEditor::StartHeaderDrag(QPoint pos, bool cols) {
    const Axis a = AxisOf(cols);
    const std::int64_t v = cols ? pos.x() : pos.y();
    const bool selects = cols ? selectMode_ != smRow : selectMode_ != smCol;
    bool started = false;
    a.Walk([&](std::int32_t i, std::int64_t at, std::int64_t size) {
        const std::int64_t edge = at + size;
        if (std::abs(v - edge) < kEdgeReach) {
            // Right of an edge that hides lines after it, the last hidden one is pulled open.
            std::int32_t index = i;
            if (v > edge)
                while (index + 1 < a.count && a.Size(index + 1) == 0)
                    ++index;
            resizeIndex_ = index;
            // resizeStart_ is the leading edge of the line being sized, and trackingLine_ follows
            // its trailing edge.
            resizeStart_ = kx::LRect::clamp32(edge - a.Size(index));
            trackingLine_ = kx::LRect::clamp32(edge);
            // grabOffset_ keeps the pointer's distance from the edge, so the edge does not jump to
            // the pointer when the drag starts.
            grabOffset_ = kx::LRect::clamp32(v - edge);
            dragMode_ = cols ? dmSizeCol : dmSizeRow;
            // Repaints the strips DragLine gives for just before the leading edge and for the
            // tracked edge.
            viewport()->update(DragLine(kx::LRect::clamp32(std::int64_t(resizeStart_) - 1)));
            viewport()->update(DragLine(trackingLine_));
            // The size shows beside the pointer from the first move on.
            tip_->move(viewport()->mapToGlobal(cols ? QPoint(resizeStart_, 0) : QPoint(0, resizeStart_)));
            // The tip is shown empty at the line's leading edge; DragTo sets its text on the first
            // move.
            tip_->resize(0, 0);
            tip_->show();
            started = true;
            return false;
        }
        if (selects && v < edge) {
            // A header click selects the whole line across the other axis. The anchor is the
            // clicked index, even when the merge grows the range.
            KXRANGE range =
                cols ? KXRANGE{i, 0, i, sheet_->RowCount() - 1} : KXRANGE{0, i, sheet_->ColCount() - 1, i};
            range = Grown(range);
            if (cols)
                anchorCol_ = i;
            else
                anchorRow_ = i;
            // The focus goes to the first grown column in row 0, or the first grown row in column
            // 0.
            sheet_->SetSelection(range.Col1, range.Row1, range.Col2, range.Row2, cols ? range.Col1 : 0,
                                 cols ? 0 : range.Row1);
            dragMode_ = cols ? dmSelectCols : dmSelectRows;
            // The timer keeps AutoScrollStep running while the button is held.
            dragTimer_.start(kDragInterval, this);
            started = true;
            return false;
        }
        // Unlike CursorIdAt, this stops only once a line's trailing edge has passed the client.
        return edge <= a.clientEnd;
    });
    return started;
}

void CKXGridEditor::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // A press takes the focus first, even when no sheet is loaded.
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
    if (!sheet_ || sheet_->ColCount() == 0 || sheet_->RowCount() == 0)
        return;
    EndEdit();
    const QPoint pos = event->position().toPoint();
    dragPos_ = pos;
    const std::int32_t hw = HeaderWidth(), hh = HeaderHeight();
    // A press on the corner selects the whole sheet.
    if (CKXGridSheet::ShowHeaders && pos.x() < hw && pos.y() < hh) {
        sheet_->SetSelection(0, 0, sheet_->ColCount() - 1, sheet_->RowCount() - 1, -1, -1);
        viewport()->update();
        return;
    }
    if (CKXGridSheet::ShowHeaders && pos.y() < hh) {
        StartHeaderDrag(pos, true);
        return;
    }
    if (CKXGridSheet::ShowHeaders && pos.x() < hw) {
        StartHeaderDrag(pos, false);
        return;
    }
    // A press that misses every cell changes nothing and starts no drag.
    const auto [col, row] = sheet_->HitTest(pos.x(), pos.y());
    if (col < 0 || row < 0)
        return;
    const KXRANGE cell = Grown({col, row, col, row});
    // The anchor is the merge's top-left, and later drags span from it.
    anchorCol_ = cell.Col1;
    anchorRow_ = cell.Row1;
    const KXRANGE range = Grown(Widened(cell));
    sheet_->SetSelection(range.Col1, range.Row1, range.Col2, range.Row2, anchorCol_, anchorRow_);
    dragMode_ = dmSelectCells;
    dragTimer_.start(kDragInterval, this);
}

void CKXGridEditor::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (!sheet_)
        return;
    // With no drag running, a move only updates the cursor over the headers.
    if (dragMode_ == dmNone) {
        const int id = CursorIdAt(pos);
        if (id == 0)
            viewport()->unsetCursor();
        else
            viewport()->setCursor(CursorOf(id));
        return;
    }
    // dragPos_ stores the latest pointer position, which AutoScrollStep reads on each tick.
    dragPos_ = pos;
    DragTo(pos);
}

void CKXGridEditor::DragTo(QPoint pos) {
    const auto [col, row] = sheet_->HitTest(pos.x(), pos.y());
    KXRANGE range = sheet_->GetSelection();
    switch (dragMode_) {
    // An axis the pointer misses, or one the mode locks, keeps its current span.
    case dmSelectCells: {
        bool changed = false;
        if (selectMode_ != smRow && col >= 0) {
            range.Col1 = Span(anchorCol_, col, true);
            range.Col2 = Span(anchorCol_, col, false);
            changed = true;
        }
        if (selectMode_ != smCol && row >= 0) {
            range.Row1 = Span(anchorRow_, row, true);
            range.Row2 = Span(anchorRow_, row, false);
            changed = true;
        }
        if (changed)
            SelectSpan(range);
        break;
    }
    case dmSelectCols:
        if (col >= 0)
            SelectSpan(
                {Span(anchorCol_, col, true), 0, Span(anchorCol_, col, false), sheet_->RowCount() - 1});
        break;
    case dmSelectRows:
        if (row >= 0)
            SelectSpan(
                {0, Span(anchorRow_, row, true), sheet_->ColCount() - 1, Span(anchorRow_, row, false)});
        break;
    case dmSizeCol:
    case dmSizeRow: {
        // The trailing edge never passes the leading one: no negative sizes.
        const std::int64_t v = dragMode_ == dmSizeCol ? pos.x() : pos.y();
        // Example: resizeStart_ 100 and grabOffset_ 1. A pointer at 80 tracks at 100, giving size
        // 0; a pointer at 151 tracks at 150, giving size 50.
        const std::int32_t track = kx::LRect::clamp32(std::max<std::int64_t>(v - grabOffset_, resizeStart_));
        if (track != trackingLine_) {
            viewport()->update(DragLine(trackingLine_));
            trackingLine_ = track;
            viewport()->update(DragLine(trackingLine_));
        }
        // The size shown in the tip is the tracked edge minus the leading edge, the same value the
        // release applies.
        const QString size = QString::number(std::int64_t(track) - resizeStart_);
        tip_->SetTipText(dragMode_ == dmSizeCol ? QStringLiteral("宽度 %1 像素").arg(size)
                                                : QStringLiteral("高度 %1 像素").arg(size));
        break;
    }
    default:
        break;
    }
}

void CKXGridEditor::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !sheet_)
        return;
    // The mode is saved first because EndDrag resets dragMode_ to dmNone.
    const int mode = dragMode_;
    const QPoint pos = event->position().toPoint();
    EndDrag(mode == dmSizeCol || mode == dmSizeRow);
    if (mode == dmSizeCol || mode == dmSizeRow) {
        const std::int64_t v = mode == dmSizeCol ? pos.x() : pos.y();
        // This is the same sum as the drag's track: with resizeStart_ 100 and grabOffset_ -1, a
        // release at 149 gives 50. Values below 0 become 0.
        const std::int32_t size =
            kx::LRect::clamp32(std::max<std::int64_t>(0, v - grabOffset_ - resizeStart_));
        if (mode == dmSizeCol)
            sheet_->SetColWidth(resizeIndex_, size);
        else
            sheet_->SetRowHeight(resizeIndex_, size);
    }
}

void CKXGridEditor::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    // The event sink hears every left double-click, before the read-only and hit checks.
    if (sink_)
        sink_->FireDblClick(pos.x(), pos.y());
    if (!sheet_ || readOnly_)
        return;
    const auto [col, row] = sheet_->HitTest(pos.x(), pos.y());
    // Double-clicking a writable cell opens its edit; a click that misses every cell does nothing
    // further.
    if (col >= 0 && row >= 0 && !sheet_->GetCellGeneralStyle(col, row).ReadOnly)
        BeginEdit(col, row);
}

void CKXGridEditor::EndDrag(bool repaint) {
    const bool sizing = dragMode_ == dmSizeCol || dragMode_ == dmSizeRow;
    dragMode_ = dmNone;
    dragTimer_.stop();
    tip_->hide();
    // The repaint runs only when a sizing drag ends, and it clears the tracking line from the
    // screen.
    if (repaint && sizing)
        viewport()->update();
}

void CKXGridEditor::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    // The focus already stands where it went: the view's own edit is no loss.
    if (editor_ && QApplication::focusWidget() == editor_)
        return;
    FocusLost(event->reason());
}

void CKXGridEditor::FocusLost(Qt::FocusReason reason) {
    // A popup taking the focus keeps both the edit and the drag.
    if (reason == Qt::PopupFocusReason || !sheet_)
        return;
    EndEdit();
    // A drag ends where it is; a resize changes nothing.
    EndDrag(true);
}

void CKXGridEditor::timerEvent(QTimerEvent* event) {
    // Other timers go to the base class.
    if (event->timerId() != dragTimer_.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    // Outside a selecting drag, or with no sheet, the timer stops itself.
    if (!sheet_ || dragMode_ < dmSelectCells || dragMode_ > dmSelectRows) {
        dragTimer_.stop();
        return;
    }
    AutoScrollStep();
}

// While the button is held past an edge of the scrolled part, one line further each tick, the
// selection following the pointer. Hit tests find lines beyond the client too.
void CKXGridEditor::AutoScrollStep() {
    const QPoint pos = dragPos_;
    const QRect client = viewport()->rect();
    // colFound and rowFound stay at -1 for an axis that did not scroll, and that axis keeps its
    // span.
    std::int32_t colFound = -1, rowFound = -1;
    bool stepped = false;
    const auto step = [&](bool cols) {
        const std::int64_t v = cols ? pos.x() : pos.y();
        const std::int64_t header = cols ? HeaderWidth() : HeaderHeight();
        const std::int64_t end = cols ? client.width() : client.height();
        const std::int32_t origin = cols ? sheet_->ScrollCol : sheet_->ScrollRow;
        const std::int32_t max = cols ? maxColOrigin_ : maxRowOrigin_;
        const std::int32_t fixed = cols ? sheet_->FixedColCount() : sheet_->FixedRowCount();
        std::int32_t found = -1;
        // The pointer must be at or past the client's far edge and not over the header, and
        // scrolling must have room left. Once scrolled by one, a hit test that misses past the end
        // takes the last line.
        if (v > header && v >= end && origin < max) {
            ScrollOneStep(cols ? 1 : 0, cols ? 0 : 1);
            const auto hit = sheet_->HitTest(pos.x(), pos.y());
            found = cols ? hit.first : hit.second;
            if (found < 0)
                found = (cols ? sheet_->ColCount() : sheet_->RowCount()) - 1;
        } else if (v <= header && origin > 0) {
            ScrollOneStep(cols ? -1 : 0, cols ? 0 : -1);
            const auto hit = sheet_->HitTest(pos.x(), pos.y());
            // With no fixed lines, the hit test would land in the header, so the first scrolled
            // line is taken instead.
            found = fixed > 0 ? (cols ? hit.first : hit.second) : AxisOf(cols).first;
        } else {
            return;
        }
        stepped = true;
        (cols ? colFound : rowFound) = found;
    };
    // Rows are stepped before columns, and a cell drag may scroll both ways in one tick.
    if (dragMode_ == dmSelectCells || dragMode_ == dmSelectRows)
        step(false);
    if (dragMode_ == dmSelectCells || dragMode_ == dmSelectCols)
        step(true);
    if (!stepped)
        return;
    KXRANGE range = sheet_->GetSelection();
    if (colFound >= 0) {
        range.Col1 = Span(anchorCol_, colFound, true);
        range.Col2 = Span(anchorCol_, colFound, false);
    }
    if (rowFound >= 0) {
        range.Row1 = Span(anchorRow_, rowFound, true);
        range.Row2 = Span(anchorRow_, rowFound, false);
    }
    // Column and row drags always cover the whole other axis, and cell drags follow the select
    // mode.
    if (dragMode_ == dmSelectCols) {
        range.Row1 = 0;
        range.Row2 = sheet_->RowCount() - 1;
    } else if (dragMode_ == dmSelectRows) {
        range.Col1 = 0;
        range.Col2 = sheet_->ColCount() - 1;
    } else {
        range = Widened(range);
    }
    SelectSpan(range);
}
