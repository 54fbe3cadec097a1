/*
 * RecordingEngine draws nothing. It maps each primitive that QPainter hands it through the
 * painter's device transform and appends it to log as one text line, and updateState logs clip
 * changes. RecordingDevice owns one engine and reports fixed 96 dpi metrics, so every painter
 * opened on it writes to the same log, with Note() lines interleaved in call order. RecordedTexts
 * and RecordedFills parse lines back into numbers.
 */
#include "RecordingDevice.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextItem>

#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

// Rounds to two decimals, and magnitudes under 0.005 print as 0.00. So -0.001 logs "0.00" rather
// than "-0.00", and logs compare equal across tiny rounding.
std::string Num(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", std::abs(v) < 0.005 ? 0.0 : v);
    return buf;
}

// Only red, green and blue, as #rrggbb; alpha is not logged.
std::string Colour(const QColor& c) {
    return c.name(QColor::HexRgb).toStdString();
}

} // namespace

class RecordingEngine : public QPaintEngine {
public:
    RecordingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures) {}
    std::vector<std::string> log;

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    // Logs only clip changes, using the clip's bounding rectangle mapped to device coordinates, so
    // a clipped path logs its box.
    void updateState(const QPaintEngineState& st) override {
        if (!(st.state() & (DirtyClipRegion | DirtyClipPath | DirtyClipEnabled)))
            return;
        QPainter* p = painter();
        std::string line = "clip off";
        if (p->hasClipping()) {
            const QRectF r = p->deviceTransform().mapRect(p->clipBoundingRect());
            line = "clip " + Num(r.x()) + " " + Num(r.y()) + " " + Num(r.width()) + " " + Num(r.height());
        }
        // Only changes: saving and restoring the painter re-sends the same clip.
        if (line != lastClip_)
            log.push_back(line);
        lastClip_ = line;
    }

private:
    // Starts as "clip off", so an unclipped painter logs nothing until a clip is set.
    std::string lastClip_ = "clip off";

public:
    // Rectangle, polygon and path drawing all log through here, and nothing is logged when there
    // is no brush. Example: a 30x40 rectangle at (10,20) under translate(5,5) with a red brush
    // logs "fill 15.00 25.00 30.00 40.00 #ff0000".
    void Fill(const QRectF& logical) {
        QPainter* p = painter();
        const QBrush b = p->brush();
        if (b.style() == Qt::NoBrush)
            return;
        const QRectF r = p->deviceTransform().mapRect(logical);
        std::string line = "fill " + Num(r.x()) + " " + Num(r.y()) + " " + Num(r.width()) + " " +
                           Num(r.height()) + " " + Colour(b.color());
        if (b.style() != Qt::SolidPattern)
            line += " pattern";
        if (p->compositionMode() == QPainter::RasterOp_NotSourceXorDestination)
            line += " notxor";
        log.push_back(line);
    }

    void drawRects(const QRectF* rects, int count) override {
        for (int i = 0; i < count; ++i)
            Fill(rects[i]);
    }
    void drawRects(const QRect* rects, int count) override {
        for (int i = 0; i < count; ++i)
            Fill(QRectF(rects[i]));
    }
    // Both ends are mapped, but the pen width is logged as set, not scaled by the transform; with
    // no pen nothing is logged.
    void drawLines(const QLineF* lines, int count) override {
        QPainter* p = painter();
        if (p->pen().style() == Qt::NoPen)
            return;
        const QTransform t = p->deviceTransform();
        for (int i = 0; i < count; ++i) {
            const QLineF l = t.map(lines[i]);
            log.push_back("line " + Num(l.x1()) + " " + Num(l.y1()) + " " + Num(l.x2()) + " " + Num(l.y2()) +
                          " " + Num(p->pen().widthF()) + " " + Colour(p->pen().color()));
        }
    }
    void drawLines(const QLine* lines, int count) override {
        for (int i = 0; i < count; ++i) {
            const QLineF l(lines[i]);
            drawLines(&l, 1);
        }
    }
    // A polyline becomes one line entry per segment: n points give n-1 entries, and fewer than two
    // give none. Other modes log their bounding box as a fill.
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        if (mode == PolylineMode) {
            for (int i = 0; i + 1 < count; ++i) {
                const QLineF l(points[i], points[i + 1]);
                drawLines(&l, 1);
            }
            return;
        }
        QPolygonF poly;
        for (int i = 0; i < count; ++i)
            poly << points[i];
        Fill(poly.boundingRect());
    }
    void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override {
        std::vector<QPointF> f(points, points + count);
        drawPolygon(f.data(), count, mode);
    }
    // Curves included, only the path's bounding box is recorded.
    void drawPath(const QPainterPath& path) override { Fill(path.boundingRect()); }
    void drawTextItem(const QPointF& pos, const QTextItem& ti) override {
        QPainter* p = painter();
        const QTransform t = p->deviceTransform();
        const QPointF at = t.map(pos);
        // The rotation of the transform's x axis in degrees: after rotate(90), m11 is 0 and m12 is
        // 1, which gives 90.00.
        const double angle = std::atan2(t.m12(), t.m11()) * 180.0 / M_PI;
        log.push_back("text " + Num(at.x()) + " " + Num(at.y()) + " " + Num(angle) + " " +
                      std::to_string(ti.font().pixelSize()) + " " + ti.text().toStdString());
    }
    void Image(const QRectF& r) {
        const QRectF d = painter()->deviceTransform().mapRect(r);
        log.push_back("image " + Num(d.x()) + " " + Num(d.y()) + " " + Num(d.width()) + " " +
                      Num(d.height()));
    }
    void drawPixmap(const QRectF& r, const QPixmap&, const QRectF&) override { Image(r); }
    void drawImage(const QRectF& r, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {
        Image(r);
    }
};

RecordingDevice::RecordingDevice(int width, int height)
    : width_(width)
    , height_(height)
    , engine_(std::make_unique<RecordingEngine>()) {}

RecordingDevice::~RecordingDevice() = default;

// The same engine serves every painter, so the log keeps growing across painting sessions until a
// test clears it.
QPaintEngine* RecordingDevice::paintEngine() const {
    return engine_.get();
}

std::vector<std::string>& RecordingDevice::Log() {
    return engine_->log;
}

void RecordingDevice::Note(const std::string& line) {
    engine_->log.push_back(line);
}

// Millimetres follow from 96 dpi, 254/960 mm per pixel. The default 4000 pixels give 4000*254/960
// = 1058 after integer division.
int RecordingDevice::metric(PaintDeviceMetric m) const {
    switch (m) {
    case PdmWidth:
        return width_;
    case PdmHeight:
        return height_;
    case PdmWidthMM:
        return width_ * 254 / 960;
    case PdmHeightMM:
        return height_ * 254 / 960;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
        return 96;
    case PdmDepth:
        return 32;
    case PdmNumColors:
        return 1 << 24;
    case PdmDevicePixelRatio:
        return 1;
    case PdmDevicePixelRatioScaled:
        return static_cast<int>(devicePixelRatioFScale());
    default:
        return 0;
    }
}

// Takes only lines that start with "text ". It reads four numbers, then the rest of the line minus
// the one separating space, so text that begins with blanks keeps them.
std::vector<RecordedText> RecordedTexts(const std::vector<std::string>& log) {
    std::vector<RecordedText> out;
    for (const std::string& line : log) {
        if (line.rfind("text ", 0) != 0)
            continue;
        std::istringstream in(line.substr(5));
        RecordedText t;
        in >> t.x >> t.y >> t.angle >> t.pixelSize;
        std::string rest;
        std::getline(in, rest);
        if (!rest.empty() && rest[0] == ' ')
            rest.erase(0, 1);
        t.text = QString::fromStdString(rest);
        out.push_back(t);
    }
    return out;
}

std::vector<RecordedFill> RecordedFills(const std::vector<std::string>& log) {
    std::vector<RecordedFill> out;
    for (const std::string& line : log) {
        if (line.rfind("fill ", 0) != 0)
            continue;
        std::istringstream in(line.substr(5));
        RecordedFill f;
        in >> f.x >> f.y >> f.w >> f.h >> f.colour;
        out.push_back(f);
    }
    return out;
}
