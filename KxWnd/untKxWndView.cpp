/*
 * Converts between page units and viewport pixels for a given zoom and scroll origin, paints one
 * region of a template page with its items, and works out scroll-bar ranges and targets from page
 * and viewport sizes. A canvas builds a TKxViewMapping from its current state, sets Transform on
 * its painter, and passes UpdateRect of the damaged pixels to PaintTemplatePage. It lays its bars
 * out by feeding VisibleUnits of the viewport size to PlaceScrollBar.
 */
#include "untKxWndView.h"

#include "kx/Painter.h"

#include <QAbstractSlider>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace {

// Rectangles that overlap or only touch (right and bottom edges excluded).
bool Touches(const kx::LRect& a, const QRect& b) {
    // Right and bottom are exclusive, so the last covered unit is one less. The values are widened
    // to 64 bits so that subtracting from the smallest int32 cannot overflow. A rectangle from 0
    // to 10 reaches unit 9: it meets a b that starts at 9 but not one that starts at 10.
    const std::int64_t ar = std::int64_t(a.right) - 1;
    const std::int64_t ab = std::int64_t(a.bottom) - 1;
    return a.left <= b.right() && b.left() <= ar && a.top <= b.bottom() && b.top() <= ab;
}

} // namespace

double TKxViewMapping::Scale() const {
    const double pw = PageWidth;
    const double ph = PageHeight;
    if (pw <= 0 || ph <= 0)
        return Zoom;
    // Each side is rounded to whole pixels at the zoom, and the smaller ratio is kept. At zoom 1.5
    // with 794 × 1123, the width gives 1191/794 = 1.5 and the height gives 1684/1123 ≈ 1.49955,
    // since nearbyint takes 1684.5 to the even 1684. So s ≈ 1.49955.
    const double s = std::min(std::nearbyint(pw * Zoom) / pw, std::nearbyint(ph * Zoom) / ph);
    // A zoom so small that a side rounds to 0 pixels falls back to the raw zoom.
    return s > 0 ? s : Zoom;
}

QTransform TKxViewMapping::Transform() const {
    const double s = Scale();
    QTransform t;
    t.scale(s, s);
    t.translate(-ScrollX, -ScrollY);
    return t;
}

QRect TKxViewMapping::LogicalToDevice(const kx::LRect& r) const {
    const double s = Scale();
    const int l = kx::DevicePixel((double(r.left) - ScrollX) * s);
    const int t = kx::DevicePixel((double(r.top) - ScrollY) * s);
    const int rr = kx::DevicePixel((double(r.right) - ScrollX) * s);
    const int b = kx::DevicePixel((double(r.bottom) - ScrollY) * s);
    // Width and height come from the rounded edges, so rectangles that share an edge in units also
    // share it in pixels.
    return QRect(l, t, rr - l, b - t);
}

QPoint TKxViewMapping::DeviceToLogical(QPointF device) const {
    const double s = Scale();
    return QPoint(kx::DevicePixel(device.x() / s + ScrollX), kx::DevicePixel(device.y() / s + ScrollY));
}

QRect TKxViewMapping::UpdateRect(const QRect& device) const {
    // toAlignedRect takes every unit that the pixels even partly cover.
    return Transform().inverted().mapRect(QRectF(device)).toAlignedRect().adjusted(-1, -1, 1, 1);
}

std::int32_t TKxViewMapping::VisibleUnits(int pixels) const {
    // 500 pixels at scale 1.5 give 333 units.
    return kx::DevicePixel(pixels / Scale());
}

void PaintTemplatePage(QPainter& painter, const TKxTemplate& tpl, const QRect& u, TKxPaintMode mode,
                       bool withItems) {
    const QColor control(0x80, 0x80, 0x80);
    const int pw = tpl.PageWidth;
    const int ph = tpl.PageHeight;
    // u's right and bottom are inclusive, and QRect(QPoint, QPoint) keeps both corners, so the
    // grey strip runs from column pw through u's last column.
    if (u.right() >= pw)
        painter.fillRect(QRect(QPoint(pw, u.top()), QPoint(u.right(), u.bottom())), control);
    if (u.bottom() >= ph)
        painter.fillRect(QRect(QPoint(u.left(), ph), QPoint(u.right(), u.bottom())), control);
    const QRect page = u.intersected(QRect(0, 0, pw, ph));
    if (!page.isEmpty()) {
        // The page colour first, so that a bitmap smaller than the page leaves no stale pixels.
        painter.fillRect(page, kx::ColorFromBgr(tpl.BkColor));
        if (tpl.HasPicture && !tpl.Picture.isNull()) {
            const QRect src = page.intersected(tpl.Picture.rect());
            if (!src.isEmpty())
                painter.drawImage(src, tpl.Picture, src);
        }
    }
    if (!withItems)
        return;
    painter.setPen(Qt::black);
    painter.setBackground(Qt::white);
    for (const std::unique_ptr<TKxItem>& item : tpl.ItemList)
        if (Touches(item->GetRect().inflated(4, 4), u))
            item->Paint(painter, mode, 0, 0);
}

std::int32_t PlaceScrollBar(QScrollBar& bar, std::int32_t visible, std::int32_t page, std::int32_t pos) {
    if (visible >= page) {
        DisableScrollBar(bar);
        return 0;
    }
    // For a page of 1123 with 500 visible, the range is 0..623, and a position of 700 comes back
    // as 623.
    pos = std::clamp(pos, 0, page - visible);
    const QSignalBlocker block(&bar);
    bar.setRange(0, page - visible);
    bar.setPageStep(visible);
    bar.setSingleStep(kKxScrollStep);
    bar.setValue(pos);
    bar.setEnabled(true);
    return pos;
}

void DisableScrollBar(QScrollBar& bar) {
    const QSignalBlocker block(&bar);
    bar.setRange(0, 0);
    bar.setEnabled(false);
}

int ScrollTarget(const QAbstractSlider& bar, int action) {
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
    case QAbstractSlider::SliderPageStepAdd:
        // Page steps move the same 10 units as line steps do.
        return std::min(bar.value() + kKxScrollStep, bar.maximum());
    case QAbstractSlider::SliderSingleStepSub:
    case QAbstractSlider::SliderPageStepSub:
        return std::max(bar.value() - kKxScrollStep, bar.minimum());
    case QAbstractSlider::SliderMove:
        // A thumb at 57 goes to 50.
        return bar.sliderPosition() / kKxScrollStep * kKxScrollStep;
    default:
        return bar.value();
    }
}
