/*
 * Fills the widget with its background-role colour and draws a grey, one-pixel outline just inside
 * its edges.
 */
#include "MyPanel.h"

#include <QPainter>

TMyPanel::TMyPanel(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("MyPanel"));
}

void TMyPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(backgroundRole()));
    p.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(QColor(128, 128, 128));
    pen.setWidth(0); // cosmetic: one pixel whatever the transform
    p.setPen(pen);
    const int w = width();
    const int h = height();
    // The corners sit one pixel in from each edge; a 100 x 50 panel gets an outline from (1, 1) to
    // (98, 48).
    const QPoint outline[] = {{1, 1}, {w - 2, 1}, {w - 2, h - 2}, {1, h - 2}};
    p.drawPolygon(outline, 4);
}
