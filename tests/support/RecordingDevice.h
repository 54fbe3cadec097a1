#pragma once
// A paint device at 96 dpi that draws nothing and logs every operation, mapped through the
// painter's transform, one line per operation (coordinates with two decimals):
//   text <x> <y> <angle> <pixel-size> <utf-8 text>      (baseline origin)
//   fill <x> <y> <w> <h> #rrggbb [pattern] [notxor]
//   line <x1> <y1> <x2> <y2> <width> #rrggbb
//   image <x> <y> <w> <h>
//   clip <x> <y> <w> <h>  |  clip off
#include <QPaintDevice>
#include <QPaintEngine>
#include <QRectF>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class RecordingEngine;

class RecordingDevice : public QPaintDevice {
public:
    explicit RecordingDevice(int width = 4000, int height = 4000);
    ~RecordingDevice() override;
    QPaintEngine* paintEngine() const override;

    std::vector<std::string>& Log();
    // Adds a line of the caller's own (such as "item 0 line").
    void Note(const std::string& line);

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    int width_, height_;
    std::unique_ptr<RecordingEngine> engine_;
};

// Parsed "text" line, for tests.
struct RecordedText {
    double x = 0, y = 0, angle = 0;
    int pixelSize = 0;
    QString text;
};
std::vector<RecordedText> RecordedTexts(const std::vector<std::string>& log);

// Parsed "fill" line, for tests.
struct RecordedFill {
    double x = 0, y = 0, w = 0, h = 0;
    std::string colour;
};
std::vector<RecordedFill> RecordedFills(const std::vector<std::string>& log);
