#pragma once
// What the design canvas and the fill-in canvas share about showing a page: the mapping
// between logical units and viewport pixels, the painting of the page and its items, and the
// arithmetic of the two scroll bars.
#include "untKXItem.h"
#include "untKxTemplate.h"

#include "kx/LRect.h"

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QTransform>

#include <cstdint>

class QAbstractSlider;
class QPainter;
class QScrollBar;

// The mapping of a canvas: isotropic, s = min(round(PW·Z)/PW, round(PH·Z)/PH) (the smaller
// ratio wins), then the scroll origin moved to the viewport's top-left corner. At zoom 1 one
// unit is one logical pixel of the widget.
struct TKxViewMapping {
    std::int32_t PageWidth = 794;
    std::int32_t PageHeight = 1123;
    double Zoom = 1.0;
    std::int32_t ScrollX = 0;
    std::int32_t ScrollY = 0;

    double Scale() const;
    // scale(s, s), then translate(-ScrollX, -ScrollY).
    QTransform Transform() const;
    // A logical rectangle in viewport pixels. Items may lie anywhere in the 32-bit range:
    // each edge is clamped far outside any screen before it becomes an int, so that neither
    // the conversion nor QRect's own arithmetic can overflow.
    QRect LogicalToDevice(const kx::LRect& r) const;
    // A viewport point in logical units, rounded to the nearest unit.
    QPoint DeviceToLogical(QPointF device) const;
    // The logical rectangle that an update rectangle of the viewport covers, one unit more on
    // each side for the rounding.
    QRect UpdateRect(const QRect& device) const;
    // Viewport pixels as logical units, rounded.
    std::int32_t VisibleUnits(int pixels) const;
};

// Paints the logical rectangle u of a page as both canvases show it: grey 0x808080 right of
// and below the page; inside it the page colour, then the part of the background picture
// that lies there (a picture smaller than the page leaves the page colour where it ends);
// then, with a black pen on white, every item whose rectangle grown by 4 meets u (edges
// included) in the given mode. The painter is already mapped to logical units.
void PaintTemplatePage(QPainter& painter, const TKxTemplate& tpl, const QRect& u, TKxPaintMode mode,
                       bool withItems = true);

// Scroll steps are 10 units, whatever the zoom.
inline constexpr int kKxScrollStep = 10;

// Lays one bar out for a page of `page` units of which `visible` are seen: range
// 0..page − visible and page step `visible` when the page does not fit, else disabled at 0.
// Returns the scroll position clamped into that range. The bar's signals are blocked meanwhile.
std::int32_t PlaceScrollBar(QScrollBar& bar, std::int32_t visible, std::int32_t page, std::int32_t pos);
// Range 0..0, disabled, signals blocked meanwhile.
void DisableScrollBar(QScrollBar& bar);
// Where an action of the bar leads while its value() is still the old position: line and
// page steps go 10 units, clamped to the range; a drag of the thumb goes to its position
// rounded down to a multiple of 10; any other action stays where it is.
int ScrollTarget(const QAbstractSlider& bar, int action);
