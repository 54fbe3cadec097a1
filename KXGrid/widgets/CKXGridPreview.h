#pragma once
// The print preview window: one page of a layout on grey, with a 20-pixel border, at a zoom,
// scrolled by the bars or by dragging the page with the mouse.
#include <QAbstractScrollArea>
#include <QPoint>
#include <QSize>

#include <cstdint>

class CPrintLayout;

// How one axis of the preview lies: the page is centred while it fits with its border, else
// the bar scrolls it.
struct KXPreviewAxis {
    std::int32_t offset = 0; // centring offset, 0 while the bar is on
    bool enabled = false;
    std::int32_t maximum = 0; // the bar's range is 0..maximum, a page of `pageStep`
    std::int32_t pageStep = 0;
    std::int32_t value = 0;
    friend bool operator==(const KXPreviewAxis&, const KXPreviewAxis&) = default;
};
struct KXPreviewLayout {
    KXPreviewAxis h, v;
};

class CKXGridPreview : public QAbstractScrollArea {
    Q_OBJECT

public:
    static constexpr int kBorder = 20; // grey around the page
    static constexpr int kStep = 20;   // pixels of a line or page step of the bars

    explicit CKXGridPreview(QWidget* parent = nullptr);

    // The layout shown (not owned); null shows nothing.
    void SetLayout(CPrintLayout* layout);
    // Each lays the window out again and repaints it.
    void SetZoom(double zoom);
    void SetPage(std::int32_t index);
    double Zoom() const { return zoom_; }
    std::int32_t Page() const { return page_; }
    QPoint Offset() const { return {offsetX_, offsetY_}; }
    bool Dragging() const { return dragging_; }

    // The layout of both axes for a paper of w x h pixels at a zoom in a client of that size,
    // with the bars where they stand.
    static KXPreviewLayout RecalcLayout(std::int32_t paperWidth, std::int32_t paperHeight, double zoom,
                                        QSize client, std::int32_t barX, std::int32_t barY);
    // Lays the window out from its layout, zoom and client and repaints it.
    void Relayout();
    // Moves the shown content by (dx, dy) pixels.
    void ScrollBy(int dx, int dy);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void BarAction(QScrollBar* bar, int action);

    CPrintLayout* layout_ = nullptr;
    double zoom_ = 1.0;
    std::int32_t page_ = 0;
    std::int32_t offsetX_ = 0, offsetY_ = 0;
    bool relayouting_ = false;
    bool dragging_ = false;
    QPoint last_;
};
