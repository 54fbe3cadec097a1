/*
 * Shows one printed page of the grid at a zoom, centred in the client when it fits and scrollable
 * when it does not. Each change of layout, zoom, page or client size runs Relayout. Relayout
 * scales the paper size per axis, adds a border on both sides, sets each bar's range from the
 * overflow, and stores a centring offset. Painting places the page at that offset minus the bar
 * values plus the border. A left-button drag pans by moving the bars, and relayouting_ stops the
 * bar resets made during Relayout from scrolling the viewport.
 */
#include "CKXGridPreview.h"

#include "CPrintLayout.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Negative values become 0 and large ones stop at the int32 maximum.
std::int32_t Clamp32(double v) {
    return static_cast<std::int32_t>(std::clamp<double>(v, 0, std::numeric_limits<std::int32_t>::max()));
}

KXPreviewAxis AxisOf(std::int32_t paper, double zoom, std::int32_t client, std::int32_t bar) {
    // Adding 0.5 and truncating rounds a non-negative size to the nearest pixel.
    const std::int64_t size = Clamp32(std::trunc(paper * zoom + 0.5));
    const std::int64_t whole = size + 2 * CKXGridPreview::kBorder;
    KXPreviewAxis a;
    a.pageStep = std::max(client, 0);
    // If the page with its borders fits, it is centred and the bar stays off. For example, a whole
    // of 420 in a client of 600 gives an offset of 90.
    if (whole < client) {
        a.offset = static_cast<std::int32_t>((client - whole) / 2);
        return a;
    }
    a.enabled = true;
    a.maximum = Clamp32(double(whole - client));
    // The previous bar value is kept, clamped into the new range, so zooming or resizing holds the
    // scroll position as far as possible.
    a.value = std::clamp(bar, 0, a.maximum);
    return a;
}

void ApplyAxis(QScrollBar* bar, const KXPreviewAxis& a) {
    bar->setRange(0, a.maximum);
    // The page step is at least 1, even when the client has no size.
    bar->setPageStep(std::max(a.pageStep, 1));
    bar->setValue(a.value);
    bar->setEnabled(a.enabled);
}

} // namespace

CKXGridPreview::CKXGridPreview(QWidget* parent)
    : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("CKXGridPreview"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    // Always on, disabled while not needed, so the client never changes size with the page.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    horizontalScrollBar()->setSingleStep(kStep);
    verticalScrollBar()->setSingleStep(kStep);
    viewport()->setCursor(Qt::OpenHandCursor);
    viewport()->setAutoFillBackground(false);
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()})
        connect(bar, &QAbstractSlider::actionTriggered, this,
                [this, bar](int action) { BarAction(bar, action); });
}

void CKXGridPreview::SetLayout(CPrintLayout* layout) {
    layout_ = layout;
    Relayout();
}

void CKXGridPreview::SetZoom(double zoom) {
    zoom_ = zoom;
    Relayout();
}

void CKXGridPreview::SetPage(std::int32_t index) {
    page_ = index;
    Relayout();
}

KXPreviewLayout CKXGridPreview::RecalcLayout(std::int32_t paperWidth, std::int32_t paperHeight, double zoom,
                                             QSize client, std::int32_t barX, std::int32_t barY) {
    return {AxisOf(paperWidth, zoom, client.width(), barX), AxisOf(paperHeight, zoom, client.height(), barY)};
}

void CKXGridPreview::Relayout() {
    const KXPreviewLayout l =
        RecalcLayout(layout_ ? layout_->GetPaperWidth() : 0, layout_ ? layout_->GetPaperHeight() : 0, zoom_,
                     viewport()->size(), horizontalScrollBar()->value(), verticalScrollBar()->value());
    offsetX_ = l.h.offset;
    offsetY_ = l.v.offset;
    relayouting_ = true;
    ApplyAxis(horizontalScrollBar(), l.h);
    ApplyAxis(verticalScrollBar(), l.v);
    relayouting_ = false;
    viewport()->update();
}

void CKXGridPreview::ScrollBy(int dx, int dy) {
    viewport()->scroll(dx, dy);
}

void CKXGridPreview::scrollContentsBy(int dx, int dy) {
    // A relayout repaints the whole client anyway.
    if (!relayouting_)
        ScrollBy(dx, dy);
}

void CKXGridPreview::BarAction(QScrollBar* bar, int action) {
    // Lines and pages move 20 pixels; the thumb goes where it is dragged.
    int step = 0;
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
    case QAbstractSlider::SliderPageStepAdd:
        step = kStep;
        break;
    case QAbstractSlider::SliderSingleStepSub:
    case QAbstractSlider::SliderPageStepSub:
        step = -kStep;
        break;
    default:
        return;
    }
    // Setting the slider position inside actionTriggered replaces the step Qt computed for the
    // action, so pages move only kStep.
    bar->setSliderPosition(std::clamp(bar->value() + step, 0, bar->maximum()));
}

void CKXGridPreview::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    Relayout();
}

void CKXGridPreview::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    // Only the exposed part: the page draws just the cells that meet the clip, so a scroll step
    // or a page of a whole sheet costs what shows.
    p.setClipRect(event->rect());
    // The grey background fills whatever the page does not cover.
    p.fillRect(event->rect(), QColor(0x80, 0x80, 0x80));
    if (!layout_)
        return;
    KXDrawPreviewPage(p, *layout_, page_,
                      QPoint(offsetX_ - horizontalScrollBar()->value() + kBorder,
                             offsetY_ - verticalScrollBar()->value() + kBorder),
                      zoom_);
}

void CKXGridPreview::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    setFocus(Qt::MouseFocusReason);
    // A press during a drag does not reset the drag's starting point.
    if (!dragging_) {
        dragging_ = true;
        last_ = event->position().toPoint();
        viewport()->setCursor(Qt::ClosedHandCursor);
    }
}

void CKXGridPreview::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_)
        return QAbstractScrollArea::mouseMoveEvent(event);
    const QPoint at = event->position().toPoint();
    QScrollBar* h = horizontalScrollBar();
    QScrollBar* v = verticalScrollBar();
    // An axis with a disabled bar does not pan. Dragging moves the content with the pointer, so
    // the bar moves the other way.
    const int dx = h->isEnabled() ? last_.x() - at.x() : 0;
    const int dy = v->isEnabled() ? last_.y() - at.y() : 0;
    if (dx == 0 && dy == 0)
        return;
    // setValue reaches scrollContentsBy, which scrolls the viewport by the change.
    h->setValue(std::clamp(h->value() + dx, 0, h->maximum()));
    v->setValue(std::clamp(v->value() + dy, 0, v->maximum()));
    last_ = at;
}

void CKXGridPreview::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragging_)
        return QAbstractScrollArea::mouseReleaseEvent(event);
    dragging_ = false;
    viewport()->setCursor(Qt::OpenHandCursor);
}
