#include "kx/Painter.h"

#include "kx/QtBytes.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <unordered_map>

namespace kx {

QTransform LogicalMapping(double dpiX, double dpiY, double zoom) {
    return QTransform::fromScale(dpiX / 96.0 * zoom, dpiY / 96.0 * zoom);
}

QTransform LogicalMapping(const QPaintDevice& device, double zoom) {
    return LogicalMapping(device.logicalDpiX(), device.logicalDpiY(), zoom);
}

int FontHeightOrZero(double points) {
    const double h = std::nearbyint(points / 72.0 * 96.0);
    if (!std::isfinite(h) || std::fabs(h) > 32767.0)
        return 0;
    return static_cast<int>(h);
}

int FontHeightFromPoints(double points) {
    const int h = FontHeightOrZero(points);
    return h == 0 ? -13 : h;
}

namespace {

// The faces standing in for the Song faces: their cell height is their em.
bool IsSongStandIn(const QFont& font) {
    return QFontInfo(font).family().startsWith(QLatin1String("AR PL UMing"));
}

} // namespace

QFont MakeFont(const LogicalFont& lf) {
    QFont font(FromCp936(lf.face));
    font.setWeight(lf.weight >= 700 ? QFont::Bold : QFont::Normal);
    font.setItalic(lf.italic);
    font.setKerning(false);
    font.setHintingPreference(QFont::PreferNoHinting);
    int h = lf.height;
    if (h == 0 || std::abs(h) > 32767)
        h = -13;
    if (h < 0) {
        font.setPixelSize(-h);
        return font;
    }
    font.setPixelSize(h);
    if (!IsSongStandIn(font)) {
        // Cell height to character height: em / (ascent + descent) of the resolved face.
        QFont probe = font;
        probe.setPixelSize(100);
        const QFontMetricsF m(probe);
        const double cell = m.ascent() + m.descent();
        if (cell > 0)
            font.setPixelSize(std::max(1, static_cast<int>(std::nearbyint(h * 100.0 / cell))));
    }
    return font;
}

// Widths by character: ASCII in a table, the rest (one UTF-16 unit, or a high surrogate and the
// unit after it) by key.
struct UnitMetrics::Widths {
    Widths() { ascii.fill(-1); }
    std::array<int, 128> ascii; // -1: not measured yet
    std::unordered_map<std::uint32_t, int> others;
    // Exact advances and ink boxes, for Ink; the font's first face, made at the first.
    std::unordered_map<std::uint32_t, LineInk> inks;
    std::optional<QRawFont> raw;
};

UnitMetrics::UnitMetrics(const QFont& font)
    : font_(font)
    , widths_(std::make_shared<Widths>()) {
    const QFontMetricsF m(font_);
    ascent_ = m.ascent();
    descent_ = m.descent();
    height_ = static_cast<int>(std::floor(m.ascent() + m.descent() + 0.5));
}

int UnitMetrics::Measured(std::uint32_t key, const QString& text, qsizetype i, qsizetype n) const {
    int* w = nullptr;
    if (key < 128) {
        w = &widths_->ascii[key];
        if (*w >= 0)
            return *w;
    } else {
        const auto [it, added] = widths_->others.try_emplace(key, 0);
        if (!added)
            return it->second;
        w = &it->second;
    }
    const QString ch = i == 0 && n == text.size() ? text : text.mid(i, n);
    *w = static_cast<int>(std::floor(QFontMetricsF(font_).horizontalAdvance(ch) + 0.5));
    return *w;
}

namespace {

// The key of the character (one unit, or a unit pair) at `i` of `text`.
std::uint32_t CharKey(const QString& text, qsizetype i, qsizetype n) {
    return n == 2 ? (std::uint32_t(text[i].unicode()) << 16) | text[i + 1].unicode() : text[i].unicode();
}

} // namespace

int UnitMetrics::CharWidth(const QString& ch) const {
    if (ch.size() == 1 || (ch.size() == 2 && ch[0].isHighSurrogate()))
        return Measured(CharKey(ch, 0, ch.size()), ch, 0, ch.size());
    return static_cast<int>(std::floor(QFontMetricsF(font_).horizontalAdvance(ch) + 0.5));
}

std::int64_t UnitMetrics::TextWidth(const QString& text) const {
    std::int64_t sum = 0; // a long text in a large font passes the int range
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        sum += Measured(CharKey(text, i, n), text, i, n);
        i += n;
    }
    return sum;
}

namespace {

// The box of a glyph's outline in a face at its size. Unhinted outlines scale with the size, so
// each glyph's box is taken once per face and thread, in ems (taking it costs more than drawing).
QRectF OutlineBox(const QRawFont& raw, quint32 glyph) {
    thread_local std::unordered_map<QString, std::unordered_map<quint32, QRectF>> faces;
    const double size = raw.pixelSize();
    if (!(size > 0))
        return raw.pathForGlyph(glyph).boundingRect();
    auto& boxes = faces[raw.familyName() + QLatin1Char('\n') + raw.styleName()];
    auto it = boxes.find(glyph);
    if (it == boxes.end()) {
        const QRectF box = raw.pathForGlyph(glyph).boundingRect();
        it = boxes.emplace(glyph, QRectF(box.topLeft() / size, box.size() / size)).first;
    }
    return QRectF(it->second.topLeft() * size, it->second.size() * size);
}

} // namespace

UnitMetrics::LineInk UnitMetrics::Ink(const QString& line) const {
    LineInk out;
    for (qsizetype i = 0; i < line.size();) {
        const qsizetype n = line[i].isHighSurrogate() && i + 1 < line.size() ? 2 : 1;
        const auto [it, added] = widths_->inks.try_emplace(CharKey(line, i, n));
        if (added) {
            // The outline's own box where the first face has the glyph; else the box of whole
            // units around the ink that the font's metrics give.
            const QFontMetricsF m(font_);
            const QString ch = line.mid(i, n);
            if (!widths_->raw)
                widths_->raw = QRawFont::fromFont(font_);
            const QList<quint32> glyph =
                widths_->raw->isValid() ? widths_->raw->glyphIndexesForString(ch) : QList<quint32>();
            const QRectF ink = glyph.size() == 1 && glyph.front() != 0
                                   ? OutlineBox(*widths_->raw, glyph.front())
                                   : m.tightBoundingRect(ch);
            it->second = {m.horizontalAdvance(ch), ink};
        }
        out.ink = out.ink.united(it->second.ink.translated(out.advance, 0));
        out.advance += it->second.advance;
        i += n;
    }
    return out;
}

namespace {

struct FontKey {
    QByteArray face;
    int height;
    int weight;
    bool italic;
    bool operator==(const FontKey&) const = default;
};

struct FontKeyHash {
    std::size_t operator()(const FontKey& k) const {
        const std::size_t seed = (std::size_t(k.height) * 0x9E3779B97F4A7C15u) ^
                                 (std::size_t(k.weight) << 1) ^ std::size_t(k.italic);
        return qHash(k.face, seed);
    }
};

} // namespace

std::shared_ptr<const MadeFont> CachedFont(const LogicalFont& font) {
    thread_local std::unordered_map<FontKey, std::shared_ptr<const MadeFont>, FontKeyHash> made;
    FontKey key{font.face, font.height, font.weight, font.italic};
    if (const auto it = made.find(key); it != made.end())
        return it->second;
    if (made.size() >= 512)
        made.clear(); // fonts still in use stay alive with their holders
    QFont f = MakeFont(font);
    auto entry = std::make_shared<const MadeFont>(MadeFont{f, UnitMetrics(f)});
    made.emplace(std::move(key), entry);
    return entry;
}

void DrawTextAt(QPainter& painter, double x, double y, const QString& text) {
    const QFontMetricsF m(painter.font());
    painter.drawText(QPointF(x, y + m.ascent()), text);
}

int DevicePixel(double v) {
    if (std::isnan(v))
        return 0;
    return static_cast<int>(
        std::clamp(std::nearbyint(v), -double(kDevicePixelLimit), double(kDevicePixelLimit)));
}

ClipScope::ClipScope(QPainter& painter, const QRectF& logical)
    : painter_(painter) {
    painter_.save();
    const QTransform t = painter_.deviceTransform();
    const QPointF a = t.map(logical.topLeft());
    const QPointF b = t.map(logical.bottomRight());
    QRect device; // a corner that is not a number clips everything away
    if (!std::isnan(a.x()) && !std::isnan(a.y()) && !std::isnan(b.x()) && !std::isnan(b.y())) {
        const int ax = DevicePixel(a.x()), ay = DevicePixel(a.y());
        const int bx = DevicePixel(b.x()), by = DevicePixel(b.y());
        device = QRect(std::min(ax, bx), std::min(ay, by), std::abs(bx - ax), std::abs(by - ay));
    }
    const QTransform world = painter_.worldTransform();
    // The clip is kept in device space; set it there and put the mapping back.
    painter_.setWorldTransform(t.inverted() * world);
    painter_.setClipRect(device, Qt::IntersectClip);
    painter_.setWorldTransform(world);
}

ClipScope::~ClipScope() {
    painter_.restore();
}

namespace {

// Device pixels [lo, hi) of the logical span [a, b) on an axis mapped by v * m + d.
struct PixelSpan {
    int lo = 0, hi = 0;
    bool Empty() const { return hi <= lo; }
};

PixelSpan MapSpan(double a, double b, double m, double d) {
    const int x = DevicePixel(a * m + d), y = DevicePixel(b * m + d);
    return {std::min(x, y), std::max(x, y)};
}

} // namespace

FramePainter::FramePainter(QPainter& painter, const QRectF& item, bool screen)
    : painter_(painter)
    , item_(item) {
    const QPaintEngine* engine = painter.paintEngine();
    pixels_ = screen && engine && engine->type() == QPaintEngine::Raster &&
              painter.deviceTransform().type() <= QTransform::TxScale;
}

void FramePainter::Line(QPointF a, QPointF b) const {
    const QPen pen = painter_.pen();
    const bool vertical = a.x() == b.x(), horizontal = a.y() == b.y();
    if (!pixels_ || pen.isCosmetic() || pen.style() != Qt::SolidLine || !(vertical || horizontal)) {
        painter_.drawLine(a, b);
        return;
    }
    const QTransform t = painter_.deviceTransform();
    const double w = pen.widthF(), k = std::floor(w / 2);
    // Across: the line's own coordinate c; along: its two ends.
    const double c = vertical ? a.x() : a.y();
    const double from = vertical ? std::min(a.y(), b.y()) : std::min(a.x(), b.x());
    const double to = vertical ? std::max(a.y(), b.y()) : std::max(a.x(), b.x());
    const double mAcross = vertical ? t.m11() : t.m22(), dAcross = vertical ? t.dx() : t.dy();
    const double mAlong = vertical ? t.m22() : t.m11(), dAlong = vertical ? t.dy() : t.dx();

    PixelSpan across = MapSpan(c - k, c - k + w, mAcross, dAcross);
    PixelSpan unit = MapSpan(c, c + 1, mAcross, dAcross);
    if (unit.Empty()) {
        const PixelSpan inside = vertical ? MapSpan(item_.left(), item_.right(), mAcross, dAcross)
                                          : MapSpan(item_.top(), item_.bottom(), mAcross, dAcross);
        if (!inside.Empty())
            unit.lo = std::clamp(unit.lo, inside.lo, inside.hi - 1);
        unit.hi = unit.lo + 1;
    }
    across = {std::min(across.lo, unit.lo), std::max(across.hi, unit.hi)};
    PixelSpan along = MapSpan(from - k, to - k + w, mAlong, dAlong);
    if (along.Empty())
        along.hi = along.lo + 1;
    const QRect device = vertical ? QRect(across.lo, along.lo, across.hi - across.lo, along.hi - along.lo)
                                  : QRect(along.lo, across.lo, along.hi - along.lo, across.hi - across.lo);
    FillDevice(device, pen.brush());
}

void FramePainter::Fill(const QRectF& rect, const QColor& colour) const {
    if (!pixels_) {
        painter_.fillRect(rect, colour);
        return;
    }
    const QTransform t = painter_.deviceTransform();
    const PixelSpan x = MapSpan(rect.left(), rect.right(), t.m11(), t.dx());
    const PixelSpan y = MapSpan(rect.top(), rect.bottom(), t.m22(), t.dy());
    if (!x.Empty() && !y.Empty())
        FillDevice(QRect(x.lo, y.lo, x.hi - x.lo, y.hi - y.lo), colour);
}

void FramePainter::FillDevice(const QRect& device, const QBrush& brush) const {
    painter_.save();
    // Device pixels: a world transform that cancels the device transform.
    painter_.setWorldTransform(painter_.deviceTransform().inverted() * painter_.worldTransform());
    painter_.fillRect(device, brush);
    painter_.restore();
}

void NotXorFill(QPainter& painter, const QRectF& rect, const QColor& colour) {
    painter.save();
    painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    painter.fillRect(rect, colour);
    painter.restore();
}

QBrush HatchBrush(const QColor& colour) {
    return QBrush(colour, Qt::Dense4Pattern);
}

QColor ColorFromBgr(std::uint32_t v) {
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                  static_cast<int>((v >> 16) & 0xFF));
}

QPen BlackPen(int width) {
    return QPen(Qt::black, width > 0 ? width : 0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
}

QPen GreyOutlinePen() {
    return QPen(QColor(0x80, 0x80, 0x80), 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
}

} // namespace kx
