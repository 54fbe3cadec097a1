// The grid view's state and painting: the sheet it shows, its modes, the in-place edit's start
// and end, the clipboard, the scroll bars and the picture of headers, cells, selection and drag
// lines. Its keys, mouse and drags are in CKXGridEditorInput.cpp.
#include "CKXGridEditor.h"

#include "CKXGridEditorAxis.h"
#include "CKXGridSheet.h"
#include "CKXInplaceEdit.h"
#include "CKXTipWnd.h"
#include "IKXGridEventSink.h"
#include "KXClipboardText.h"
#include "KXSysColor.h"

#include "kx/EnteredText.h"
#include "kx/Painter.h"
#include "kx/QtBytes.h"

#include <QApplication>
#include <QClipboard>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

CKXGridEditor::CKXGridEditor(QWidget* parent)
    : QAbstractScrollArea(parent)
    , editFont_(kx::MakeFont(kx::LogicalFont{KXDefaultFontName(), -12, 400, false}))
    , editMetrics_(editFont_)
    , tip_(std::make_unique<CKXTipWnd>())
    , faceColor_(KXSysColor(15)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setMouseTracking(true);
    connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { OnBarAction(true, action); });
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { OnBarAction(false, action); });
    // The clipboard mode only: the X11 selection is not the clipboard. The connection goes with
    // the view.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &CKXGridEditor::OnClipboardChanged);
    UpdateScrollBars();
}

CKXGridEditor::~CKXGridEditor() {
    // The edit goes first, so that losing its focus does not call back into a view half gone.
    if (editor_) {
        editor_->DetachView();
        delete editor_.data();
    }
}

CKXGridEditor::Axis CKXGridEditor::AxisOf(bool cols) const {
    Axis a{sheet_->AxisOf(cols)};
    a.clientEnd = cols ? viewport()->width() : viewport()->height();
    return a;
}

std::int32_t CKXGridEditor::HeaderWidth() const {
    return CKXGridSheet::ShowHeaders ? CKXGridSheet::RowHeaderWidth : 0;
}

std::int32_t CKXGridEditor::HeaderHeight() const {
    return CKXGridSheet::ShowHeaders ? CKXGridSheet::ColHeaderHeight : 0;
}

// ---- Sheet, modes, edit state

void CKXGridEditor::AttachSheet(CKXGridSheet* sheet) {
    EndEdit();
    EndDrag(false);
    sheet_ = sheet;
    wheelRest_ = 0;
    UpdateScrollBars();
    SetSelectMode(selectMode_);
    viewport()->update();
}

bool CKXGridEditor::SetSelectMode(int mode) {
    if (mode != smAny && mode != smCol && mode != smRow)
        return false;
    selectMode_ = mode;
    if (sheet_ && mode != smAny && sheet_->ColCount() > 0 && sheet_->RowCount() > 0) {
        const KXRANGE range = Grown(Widened(sheet_->GetSelection()));
        sheet_->SetSelection(range.Col1, range.Row1, range.Col2, range.Row2, -1, -1);
    }
    return true;
}

void CKXGridEditor::SetReadOnly(bool readOnly) {
    readOnly_ = readOnly;
    EndEdit();
}

void CKXGridEditor::BeginEdit(std::int32_t col, std::int32_t row) {
    if (endingEdit_)
        return;
    EndEdit();
    if (!sheet_ || col < 0 || col >= sheet_->ColCount() || row < 0 || row >= sheet_->RowCount())
        return;
    // The region the cell lies in: bit 1 scrolled columns, bit 0 scrolled rows.
    const int region = (col < sheet_->FixedColCount() ? 0 : 2) | (row < sheet_->FixedRowCount() ? 0 : 1);
    const kx::LRect cell = sheet_->GetCellRect(col, row, region);
    if (cell.isEmpty())
        return;
    // Off the grid lines at the right and the bottom; the viewport cuts what lies beyond it.
    QRect box(cell.left, cell.top, 0, 0);
    box.setRight(int(std::min<std::int64_t>(std::int64_t(cell.right) - 2, viewport()->width() - 1)));
    box.setBottom(int(std::min<std::int64_t>(std::int64_t(cell.bottom) - 2, viewport()->height() - 1)));
    editor_ = new CKXInplaceEdit(*this, box, sheet_->GetCellText(col, row), editFont_);
    editor_->show();
    editor_->setFocus(Qt::OtherFocusReason);
    // Marked only now: the focus the view just lost went to its own edit.
    editing_ = true;
    editCol_ = col;
    editRow_ = row;
}

void CKXGridEditor::EndEdit() {
    if (!editing_ || endingEdit_)
        return;
    endingEdit_ = true;
    const QPointer<CKXInplaceEdit> edit = editor_;
    const std::int32_t col = editCol_, row = editRow_;
    CKXGridSheet* const sheet = sheet_;
    std::optional<QByteArray> text;
    if (edit) {
        text = edit->TakeText();
        // The view takes the focus back before the edit hides, so that it does not wander on.
        if (edit && edit->window()->focusWidget() == edit)
            setFocus(Qt::OtherFocusReason);
        if (edit)
            edit->hide();
    }
    if (text) {
        if (sink_)
            sink_->FireEditFinish(col, row, *text);
        // The handler may have shown another sheet or removed the cell's row or column.
        if (sheet_ && sheet_ == sheet && col < sheet_->ColCount() && row < sheet_->RowCount())
            sheet_->SetCellText(col, row, *text);
    }
    editing_ = false;
    editCol_ = editRow_ = -1;
    if (edit)
        edit->deleteLater();
    editor_ = nullptr;
    endingEdit_ = false;
}

// ---- Clipboard

class CKXGridEditor::InvalidationPause {
public:
    explicit InvalidationPause(CKXGridEditor& view)
        : view_(view) {
        ++view_.invalidationPaused_;
    }
    ~InvalidationPause() {
        if (--view_.invalidationPaused_ == 0)
            view_.InvalidateAll(false);
    }
    InvalidationPause(const InvalidationPause&) = delete;
    InvalidationPause& operator=(const InvalidationPause&) = delete;

private:
    CKXGridEditor& view_;
};

std::int64_t CKXGridEditor::GetClipboardTextSize() const {
    return sheet_ ? KXClipboardTextSize(*sheet_, sheet_->GetSelection()) : 0;
}

QByteArray CKXGridEditor::BuildClipboardText() const {
    return sheet_ ? KXBuildClipboardText(*sheet_, sheet_->GetSelection()) : QByteArray();
}

bool CKXGridEditor::CopyToClipboard() {
    if (!sheet_)
        return false;
    QByteArray block = BuildClipboardText();
    block.chop(1); // the NUL: X11 carries text without it
    QGuiApplication::clipboard()->setText(kx::FromCp936(block), QClipboard::Clipboard);
    return true;
}

bool CKXGridEditor::CutToClipboard() {
    if (!CopyToClipboard())
        return false;
    const KXRANGE sel = sheet_->GetSelection();
    const InvalidationPause pause(*this);
    for (std::int32_t col = std::max(sel.Col1, 0); col <= std::min(sel.Col2, sheet_->ColCount() - 1); ++col)
        for (std::int32_t row = std::max(sel.Row1, 0); row <= std::min(sel.Row2, sheet_->RowCount() - 1);
             ++row)
            sheet_->SetCellText(col, row, QByteArrayView());
    return true;
}

void CKXGridEditor::PasteFromClipboard() {
    if (!sheet_)
        return;
    const QString text = QGuiApplication::clipboard()->text(QClipboard::Clipboard);
    if (text.isEmpty())
        return;
    if (const std::optional<QByteArray> bytes = kx::EncodeEnteredText(text))
        PasteText(*bytes);
}

void CKXGridEditor::PasteText(QByteArrayView text) {
    if (!sheet_)
        return;
    const KXRANGE sel = sheet_->GetSelection();
    const InvalidationPause pause(*this);
    KXPasteClipboardText(*sheet_, sel.Col1, sel.Row1, text);
}

void CKXGridEditor::OnClipboardChanged() {
    if (sheet_ && sink_)
        sink_->FireCanPast();
}

QString CKXGridEditor::GetColLabel(std::int32_t col) {
    QString label;
    for (std::int64_t n = std::int64_t(col) + 1; n > 0; n = (n - 1) / 26)
        label.prepend(QChar(u'A' + static_cast<char16_t>((n - 1) % 26)));
    return label;
}

// ---- The sheet's view interface

void CKXGridEditor::Relayout() {
    UpdateScrollBars();
    InvalidateAll(true);
}

void CKXGridEditor::InvalidateAll(bool) {
    if (invalidationPaused_ > 0)
        return;
    pending_ = viewport()->rect();
    viewport()->update();
}

void CKXGridEditor::InvalidateRect(const kx::LRect& rect) {
    if (invalidationPaused_ > 0)
        return;
    const QRect r = ClientBox(rect.left, rect.top, rect.right, rect.bottom, viewport()->rect());
    if (r.isEmpty())
        return;
    pending_ += r;
    viewport()->update(r);
}

void CKXGridEditor::UpdateNow() {
    const QRegion region = pending_ & viewport()->rect();
    pending_ = QRegion();
    if (!region.isEmpty() && viewport()->isVisible())
        viewport()->repaint(region);
}

kx::LRect CKXGridEditor::ClientRect() const {
    return {0, 0, viewport()->width(), viewport()->height()};
}

void CKXGridEditor::FireSelectionChange(std::int32_t col1, std::int32_t row1, std::int32_t col2,
                                        std::int32_t row2, std::int32_t focusCol, std::int32_t focusRow) {
    if (sink_)
        sink_->FireSelectionChange(col1, row1, col2, row2, focusCol, focusRow);
}

// ---- Scroll bars

std::int32_t CKXGridEditor::ComputeMaxOrigin(bool cols) const {
    const Axis a = AxisOf(cols);
    std::int64_t avail = a.clientEnd - a.header;
    for (std::int32_t i = 0; i < a.fixed && avail > 0; ++i)
        avail -= a.Size(i);
    // Lines that fit wholly, counted back from the last.
    std::int32_t fit = 0;
    for (std::int32_t i = a.count - 1; i >= a.fixed && avail - a.Size(i) >= 0; --i) {
        avail -= a.Size(i);
        ++fit;
    }
    return a.count - a.fixed - fit;
}

void CKXGridEditor::SetBar(bool cols) {
    QScrollBar* bar = cols ? horizontalScrollBar() : verticalScrollBar();
    const QSignalBlocker block(bar);
    const std::int32_t max = cols ? maxColOrigin_ : maxRowOrigin_;
    if (!sheet_ || max <= 0) {
        bar->setRange(0, 0);
        bar->setEnabled(false);
        return;
    }
    const std::int32_t lines =
        cols ? sheet_->ColCount() - sheet_->FixedColCount() : sheet_->RowCount() - sheet_->FixedRowCount();
    bar->setEnabled(true);
    bar->setRange(0, max);
    bar->setPageStep(lines - max + 1);
    bar->setSingleStep(1);
    bar->setValue(cols ? sheet_->ScrollCol : sheet_->ScrollRow);
}

void CKXGridEditor::UpdateScrollBars() {
    maxColOrigin_ = maxRowOrigin_ = 0;
    if (sheet_) {
        maxColOrigin_ = ComputeMaxOrigin(true);
        maxRowOrigin_ = ComputeMaxOrigin(false);
        sheet_->ScrollCol = std::clamp(sheet_->ScrollCol, 0, std::max(0, maxColOrigin_));
        sheet_->ScrollRow = std::clamp(sheet_->ScrollRow, 0, std::max(0, maxRowOrigin_));
    }
    SetBar(true);
    SetBar(false);
}

void CKXGridEditor::OnBarAction(bool cols, int action) {
    QScrollBar* bar = cols ? horizontalScrollBar() : verticalScrollBar();
    if (!sheet_)
        return;
    EndEdit();
    std::int32_t& origin = cols ? sheet_->ScrollCol : sheet_->ScrollRow;
    const std::int32_t max = cols ? maxColOrigin_ : maxRowOrigin_;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
    case QAbstractSlider::SliderPageStepAdd:
        // A page moves one line, like a step.
        if (origin < max)
            ScrollOneStep(cols ? 1 : 0, cols ? 0 : 1);
        break;
    case QAbstractSlider::SliderSingleStepSub:
    case QAbstractSlider::SliderPageStepSub:
        if (origin > 0)
            ScrollOneStep(cols ? -1 : 0, cols ? 0 : -1);
        break;
    case QAbstractSlider::SliderMove:
        origin = std::clamp(bar->sliderPosition(), 0, std::max(0, max));
        viewport()->update();
        break;
    default:
        break;
    }
    // The slider already moved by Qt's own step; it shows the origin instead.
    bar->setSliderPosition(origin);
}

void CKXGridEditor::scrollContentsBy(int, int) {
    // The origin lives in the sheet; the bars only report actions (OnBarAction).
}

void CKXGridEditor::ScrollOneStep(int colDir, int rowDir) {
    if (!sheet_ || (colDir == 0) == (rowDir == 0))
        return;
    const bool cols = colDir != 0;
    const bool forward = (cols ? colDir : rowDir) > 0;
    std::int32_t& origin = cols ? sheet_->ScrollCol : sheet_->ScrollRow;
    const Axis before = AxisOf(cols);
    std::int64_t distance = 0;
    if (forward) {
        if (before.first >= before.count)
            return;
        distance = before.Size(before.first);
        ++origin;
    } else {
        if (origin <= 0)
            return;
        --origin;
        distance = AxisOf(cols).Size(AxisOf(cols).first);
    }
    {
        QScrollBar* bar = cols ? horizontalScrollBar() : verticalScrollBar();
        const QSignalBlocker block(bar);
        bar->setValue(origin);
    }
    // The scrolled part: the client less the header and the fixed band on this axis.
    const QRect client = viewport()->rect();
    const std::int64_t start = before.FixedEnd();
    const std::int64_t end = before.clientEnd;
    if (start >= end || distance <= 0 || distance >= end - start) {
        viewport()->update();
        return;
    }
    const int s = int(start), e = int(end), d = int(distance);
    const auto strip = [&](int from, int to) {
        return cols ? QRect(from, 0, to - from, client.height()) : QRect(0, from, client.width(), to - from);
    };
    const QRect part = strip(s, e);
    const int shift = forward ? -d : d;
    viewport()->scroll(cols ? shift : 0, cols ? 0 : shift, part);
    // Beside the seam the selection frame changes as lines leave or enter; at the far end the
    // uncovered strip and the frame of the last line shown.
    QRegion again = strip(std::max(0, s - 2), s + 2);
    again += forward ? strip(e - d - 2, e) : strip(s, s + d + 2);
    again += strip(e - 2, e);
    viewport()->update(again);
}

void CKXGridEditor::EnsureColVisible(std::int32_t col) {
    EnsureVisible(true, col);
}

void CKXGridEditor::EnsureRowVisible(std::int32_t row) {
    EnsureVisible(false, row);
}

void CKXGridEditor::EnsureVisible(bool cols, std::int32_t index) {
    if (!sheet_)
        return;
    const Axis a = AxisOf(cols);
    if (index < 0 || index >= a.count || index < a.fixed)
        return;
    std::int32_t& origin = cols ? sheet_->ScrollCol : sheet_->ScrollRow;
    if (index < a.first) {
        origin = index - a.fixed;
    } else {
        std::int64_t x = a.FixedEnd();
        if (x >= a.clientEnd)
            return;
        // The last scrolled line wholly shown (the first one when none is).
        std::int32_t last = a.first;
        for (std::int32_t i = a.first; i < a.count && x + a.Size(i) <= a.clientEnd; ++i) {
            x += a.Size(i);
            last = i;
        }
        if (last >= index)
            return;
        // From the wanted line back while the lines fit, not before the first shown now.
        std::int64_t rest = a.clientEnd - a.FixedEnd() - a.Size(index);
        std::int32_t firstShown = index;
        for (std::int32_t i = index - 1; i >= a.first && rest - a.Size(i) >= 0; --i) {
            rest -= a.Size(i);
            firstShown = i;
        }
        origin = firstShown - a.fixed;
    }
    SetBar(cols);
    viewport()->update();
}

void CKXGridEditor::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

// ---- Painting

void CKXGridEditor::paintEvent(QPaintEvent* event) {
    pending_ -= event->region();
    QPainter p(viewport());
    // Rectangle by rectangle: a scroll step repaints two thin strips far apart, and the not-XOR
    // fills must meet each pixel once.
    for (const QRect& area : event->region()) {
        p.save();
        p.setClipRect(area);
        PaintTo(p, area);
        p.restore();
    }
}

void CKXGridEditor::PaintTo(QPainter& p, const QRect& area) {
    if (!sheet_) {
        p.fillRect(area, Qt::white);
        return;
    }
    const QRect client = viewport()->rect();
    const std::int32_t hw = HeaderWidth(), hh = HeaderHeight();
    if (hw > 0 && hh > 0 && area.intersects(QRect(0, 0, hw, hh)))
        PaintHeaderBox(p, 0, 0, hw, hh, QString(), false, true);
    if (hw > 0 && area.left() < hw)
        PaintHeaders(p, area, false);
    if (hh > 0 && area.top() < hh)
        PaintHeaders(p, area, true);
    PaintCells(p, area);

    // The fixed bands end one pixel before a blue line.
    const Axis cols = AxisOf(true), rows = AxisOf(false);
    if (cols.fixed > 0)
        p.fillRect(ClientBox(cols.FixedEnd() - 1, hh, cols.FixedEnd(), client.height(), client),
                   QColor(0, 0, 255));
    if (rows.fixed > 0)
        p.fillRect(ClientBox(hw, rows.FixedEnd() - 1, client.width(), rows.FixedEnd(), client),
                   QColor(0, 0, 255));

    // Beyond the last column and below the last row: the face colour.
    const auto lastEdge = [](const Axis& a) {
        std::int64_t x = a.FixedEnd();
        for (std::int32_t i = a.first; i < a.count && x < a.clientEnd; ++i)
            x += a.Size(i);
        return x;
    };
    const std::int64_t right = lastEdge(cols), bottom = lastEdge(rows);
    if (right < client.width())
        p.fillRect(ClientBox(right, 0, client.width(), client.height(), client), faceColor_);
    if (bottom < client.height())
        p.fillRect(ClientBox(0, bottom, client.width(), client.height(), client), faceColor_);

    PaintSelection(p);
    PaintDragLines(p);
}

// A raised box [l, r) x [t, b): face colour, white left and top edges, black right and
// bottom edges; a red leading edge (the white one moved in by a pixel) after a hidden line. The
// text is centred on one line in the whole box, cut at the box: the box may reach beyond the
// client, and scrolling moves what was painted as it is.
void CKXGridEditor::PaintHeaderBox(QPainter& p, std::int64_t l, std::int64_t t, std::int64_t r,
                                   std::int64_t b, const QString& text, bool hiddenBefore, bool cols) {
    const QRect client = viewport()->rect();
    const QRect box = ClientBox(l, t, r, b, client);
    if (box.isEmpty())
        return;
    p.fillRect(box, faceColor_);
    if (!text.isEmpty()) {
        const std::int64_t x = l + (r - l - editMetrics_.TextWidth(text)) / 2;
        const std::int64_t y = t + (b - t - editMetrics_.Height()) / 2;
        if (std::abs(x) < (1 << 24) && std::abs(y) < (1 << 24)) {
            const kx::ClipScope clip(p, box);
            p.setFont(editFont_);
            p.setPen(Qt::black);
            kx::DrawTextAt(p, double(x), double(y), text);
        }
    }
    const QColor white(Qt::white), black(Qt::black), red(255, 0, 0);
    const bool redLeft = hiddenBefore && cols, redTop = hiddenBefore && !cols;
    const auto line = [&](std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                          const QColor& c) {
        const QRect part = ClientBox(x0, y0, x1, y1, client);
        if (!part.isEmpty())
            p.fillRect(part, c);
    };
    line(redLeft ? l + 1 : l, t, redLeft ? l + 2 : l + 1, b, white);
    line(l, redTop ? t + 1 : t, r, redTop ? t + 2 : t + 1, white);
    if (redLeft)
        line(l, t, l + 1, b, red);
    if (redTop)
        line(l, t, r, t + 1, red);
    line(r - 1, t, r, b, black);
    line(l, b - 1, r, b, black);
}

void CKXGridEditor::PaintHeaders(QPainter& p, const QRect& area, bool cols) {
    const Axis a = AxisOf(cols);
    const std::int64_t areaLo = cols ? area.left() : area.top();
    const std::int64_t areaHi = cols ? std::int64_t(area.right()) + 1 : std::int64_t(area.bottom()) + 1;
    const std::int32_t across = cols ? HeaderHeight() : HeaderWidth();
    a.Walk([&](std::int32_t i, std::int64_t at, std::int64_t size) {
        if (at >= areaHi || at >= a.clientEnd)
            return false;
        if (at + size <= areaLo || size <= 0)
            return true;
        const QString text = cols ? GetColLabel(i) : QString::number(std::int64_t(i) + 1);
        const bool hidden = i > 0 && a.Size(i - 1) == 0;
        if (cols)
            PaintHeaderBox(p, at, 0, at + size, across, text, hidden, cols);
        else
            PaintHeaderBox(p, 0, at, across, at + size, text, hidden, cols);
        return true;
    });
}

void CKXGridEditor::PaintCells(QPainter& p, const QRect& area) {
    const KXPAINTRANGES ranges =
        sheet_->GetPaintRanges({area.left(), area.top(), area.right() + 1, area.bottom() + 1});
    const Axis cols = AxisOf(true), rows = AxisOf(false);
    const std::pair<std::int32_t, std::int32_t> colBands[] = {{ranges.FixedCol1, ranges.FixedCol2},
                                                              {ranges.ScrollCol1, ranges.ScrollCol2}};
    const std::pair<std::int32_t, std::int32_t> rowBands[] = {{ranges.FixedRow1, ranges.FixedRow2},
                                                              {ranges.ScrollRow1, ranges.ScrollRow2}};
    for (const auto& [row1, row2] : rowBands) {
        if (row1 < 0)
            continue;
        std::int64_t top = rows.Edge(row1);
        for (std::int32_t row = row1; row <= row2; top += rows.Size(row), ++row) {
            for (const auto& [col1, col2] : colBands) {
                if (col1 < 0)
                    continue;
                std::int32_t x = kx::LRect::clamp32(cols.Edge(col1));
                std::int32_t y = kx::LRect::clamp32(top);
                sheet_->DrawRow(p, row, col1, col2, x, y, 1.0, gridLines_);
            }
        }
    }
}

// Three not-XOR fills of the selection's rectangle: outer (2 pixels out), middle (1 in) and
// inner (2 in) on each edge that is shown. The cells come out inverted inside a 3-pixel
// inverted band, with one plain pixel between. Each fill leaves out its last column and row,
// as a rectangle without outline does.
void CKXGridEditor::PaintSelection(QPainter& p) {
    const KXRANGE sel = sheet_->GetSelection();
    const kx::LRect rc = sheet_->GetRangeClientRect(sel);
    if (rc.isEmpty())
        return;
    const Axis cols = AxisOf(true), rows = AxisOf(false);
    const KXRANGE visible = sheet_->GetVisibleRange(3);
    const bool left = cols.Shown(sel.Col1), top = rows.Shown(sel.Row1);
    const bool right = cols.Shown(sel.Col2) && sel.Col2 <= visible.Col2;
    const bool bottom = rows.Shown(sel.Row2) && sel.Row2 <= visible.Row2;
    const QRect client = viewport()->rect();
    for (const int in : {-2, 1, 2}) {
        const std::int64_t l = std::int64_t(rc.left) + (left ? in : 0),
                           t = std::int64_t(rc.top) + (top ? in : 0);
        const std::int64_t r = std::int64_t(rc.right) - (right ? in : 0),
                           b = std::int64_t(rc.bottom) - (bottom ? in : 0);
        const QRect fill = ClientBox(l, t, r - 1, b - 1, client);
        if (!fill.isEmpty())
            kx::NotXorFill(p, fill, Qt::black);
    }
}

QRect CKXGridEditor::DragLine(std::int32_t at) const {
    const QRect client = viewport()->rect();
    return dragMode_ == dmSizeCol ? ClientBox(at, 0, std::int64_t(at) + 1, client.height(), client)
                                  : ClientBox(0, at, client.width(), std::int64_t(at) + 1, client);
}

// While a column or row is resized: a red line just before its old leading edge and a blue one
// where the pointer puts the trailing edge, both inverted (not-XOR).
void CKXGridEditor::PaintDragLines(QPainter& p) {
    if (dragMode_ != dmSizeCol && dragMode_ != dmSizeRow)
        return;
    const QRect red = DragLine(kx::LRect::clamp32(std::int64_t(resizeStart_) - 1));
    const QRect blue = DragLine(trackingLine_);
    if (!red.isEmpty())
        kx::NotXorFill(p, red, QColor(255, 0, 0));
    if (!blue.isEmpty())
        kx::NotXorFill(p, blue, QColor(0, 0, 255));
}
