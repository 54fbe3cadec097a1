#pragma once
// Painter helpers that stand in for the device-context facilities the items draw with:
// the logical-unit mapping, logical fonts in pixel sizes, whole-unit text metrics, clip
// scopes, the not-XOR fill, the hatch brush, 0x00BBGGRR colours and the two standard pens.
#include <QBrush>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QPen>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <cstdint>
#include <memory>

class QPainter;
class QPaintDevice;

namespace kx {

// One logical unit = 1/96 inch x zoom; units are physically square, so each axis uses its
// own resolution (600 x 300 dpi gives 6.25 and 3.125 device pixels per unit at zoom 1).
QTransform LogicalMapping(double dpiX, double dpiY, double zoom);
QTransform LogicalMapping(const QPaintDevice& device, double zoom);

// A logical font as the templates describe it. Height in logical units: negative is the
// character height, positive the cell height (ascent + descent).
struct LogicalFont {
    QByteArray face; // code page 936 bytes
    int height = -13;
    int weight = 100; // 700 and above is bold
    bool italic = false;
};

// Height of a font of `points` points: points / 72 * 96, halves to even. A size that is not
// finite, rounds to 0 or lies beyond 32767 units gives the default -13 (-10.0 points).
int FontHeightFromPoints(double points);
// Height for a trial size; 0 when it rounds to 0 or is unusable (no default).
int FontHeightOrZero(double points);

// The QFont of a logical font, sized in pixels (never points: a printer's dpi must not
// scale it again), unhinted and without kerning so screen and paper lay out alike.
QFont MakeFont(const LogicalFont& font);

// Whole-unit text extents of one font, measured without a device: a character's width is
// its advance rounded to the nearest unit (halves up), a text's width the sum of its
// characters', a text's height ascent + descent rounded. Each character is measured once
// (measuring shapes it) and its width kept by the metrics and their copies.
class UnitMetrics {
public:
    explicit UnitMetrics(const QFont& font);
    int CharWidth(const QString& ch) const;
    std::int64_t TextWidth(const QString& text) const;
    int Height() const { return height_; }
    double Ascent() const { return ascent_; }
    double Descent() const { return descent_; }

    // A line drawn from the origin on its baseline, each character at the sum of the exact
    // advances before it: that sum for the whole line, and the box holding its glyphs' ink (the
    // outlines as the face has them, without synthetic bold or slant).
    struct LineInk {
        double advance = 0;
        QRectF ink;
    };
    LineInk Ink(const QString& line) const;

    struct Widths;

private:
    // The width of the character `key` at text[i, i + n), measured the first time.
    int Measured(std::uint32_t key, const QString& text, qsizetype i, qsizetype n) const;

    QFont font_;
    double ascent_ = 0;
    double descent_ = 0;
    int height_ = 0;
    std::shared_ptr<Widths> widths_;
};

// A logical font made once: MakeFont's font and its metrics.
struct MadeFont {
    QFont font;
    UnitMetrics metrics;
};
// The made font of a logical font, kept per thread: a batch draws the same few fonts on every
// page, and making a font and measuring its characters costs more than drawing them.
std::shared_ptr<const MadeFont> CachedFont(const LogicalFont& font);

// Draws `text` with the painter's current font and pen with its top-left corner at (x, y).
void DrawTextAt(QPainter& painter, double x, double y, const QString& text);

// Device pixels a mapped coordinate is kept within. Items from files can sit anywhere in the
// 32-bit range and the mapping multiplies; beyond this a point is off every device anyway,
// and Qt's own rectangle sums (a width, a right edge) stay inside int.
inline constexpr int kDevicePixelLimit = 1 << 29;
// A mapped coordinate to whole device pixels: halves to even, clamped to the limit above;
// not a number gives 0.
int DevicePixel(double v);

// Limits drawing to a logical rectangle while in scope: the two corners are mapped to
// device pixels (DevicePixel) and intersected with any clip already set; a corner that is
// not a number clips everything away. Restores the painter (clip, pen, font and the rest)
// on exit.
class ClipScope {
public:
    ClipScope(QPainter& painter, const QRectF& logical);
    ~ClipScope();
    ClipScope(const ClipScope&) = delete;
    ClipScope& operator=(const ClipScope&) = delete;

private:
    QPainter& painter_;
};

// An item's frames, cell lines and fills. On a screen (a raster device under a mapping that
// only scales and moves) they go on whole device pixels, rounded as ClipScope rounds the
// item's clip: a line of a geometric pen covers the pixels between its ends rounded by
// DevicePixel (the span it covers at 100 %: square caps, width w from c - w div 2), at least
// one pixel across and along, and always the pixel of its own unit; where that unit rounds to
// no pixel it takes the nearest pixel inside the item, so that the clip never cuts a border
// away. Qt would draw a line thinner than a pixel faint and place it by its own rounding. Off
// screen (printing, PDF, recording devices) lines and fills are drawn as they are.
class FramePainter {
public:
    FramePainter(QPainter& painter, const QRectF& item, bool screen);
    // An axis-parallel line in the painter's pen (any other line is drawn as it is).
    void Line(QPointF a, QPointF b) const;
    // Fills a logical rectangle.
    void Fill(const QRectF& rect, const QColor& colour) const;
    QPainter& Painter() const { return painter_; }
    // Lines and fills go on whole device pixels.
    bool OnPixels() const { return pixels_; }

private:
    void FillDevice(const QRect& device, const QBrush& brush) const;

    QPainter& painter_;
    QRectF item_;
    bool pixels_ = false;
};

// Fills with the not-XOR raster operation, so filling twice restores the pixels. Works on
// image-backed devices; PDF and printers ignore raster operations.
void NotXorFill(QPainter& painter, const QRectF& rect, const QColor& colour);

// The 50 % checkerboard in `colour`; one device pixel per square whatever the transform.
// Fill with the painter in Qt::OpaqueMode so the other squares take the background colour.
QBrush HatchBrush(const QColor& colour);

// 0x00BBGGRR to a colour; the high byte is ignored.
QColor ColorFromBgr(std::uint32_t bgr);

// The geometric black pen (square caps, mitre joins, scales with the mapping); a width of
// 0 or less is a cosmetic one-device-pixel line.
QPen BlackPen(int width);
// The grey outline pen: grey 0x808080, one unit wide.
QPen GreyOutlinePen();
// The button face of caption cells and buttons.
inline QColor ButtonFaceColor() {
    return QColor(240, 240, 240);
}

} // namespace kx
