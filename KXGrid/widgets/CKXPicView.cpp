/*
 * Paints a picture that is not owned. DrawnRect centres the image and shrinks it, keeping its
 * proportions, only when it does not fit. paintEvent draws the image as it is, or a scaled copy
 * cached by size and image key, or a grey frame for a null image.
 */
#include "CKXPicView.h"

#include "CKXPicture.h"

#include <QPainter>

#include <algorithm>

CKXPicView::CKXPicView(QWidget* parent)
    : QWidget(parent) {
    // paintEvent fills every pixel with white first, so Qt need not clear the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QRect CKXPicView::DrawnRect(const QSize& client) const {
    if (!picture_ || picture_->image().isNull())
        return {};
    const int pw = picture_->image().width(), ph = picture_->image().height();
    const int cw = client.width(), ch = client.height();
    int dw = pw, dh = ph;
    if (pw > cw || ph > ch) {
        // For example, 400x200 in a 200x200 client gives s = min(0.5, 1.0) = 0.5, which draws
        // 200x100 at (0, 50). Sizes are truncated.
        const double s = std::min(double(cw) / pw, double(ch) / ph);
        dw = static_cast<int>(pw * s);
        dh = static_cast<int>(ph * s);
    }
    return QRect((cw - dw) / 2, (ch - dh) / 2, dw, dh);
}

void CKXPicView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int cw = width(), ch = height();
    p.fillRect(rect(), Qt::white);
    if (!picture_)
        return;
    const QImage& image = picture_->image();
    if (image.isNull()) {
        // The frame a cell shows for a picture held only as bytes: (2, 2)-(W - 3, H - 3).
        if (cw > 4 && ch > 4) {
            const QColor grey(128, 128, 128);
            // Four one-pixel lines: top, bottom, left and right.
            p.fillRect(2, 2, cw - 4, 1, grey);
            p.fillRect(2, ch - 3, cw - 4, 1, grey);
            p.fillRect(2, 2, 1, ch - 4, grey);
            p.fillRect(cw - 3, 2, 1, ch - 4, grey);
        }
        return;
    }
    const QRect drawn = DrawnRect(size());
    if (drawn.isEmpty())
        return;
    if (drawn.size() == image.size()) {
        p.drawImage(drawn.topLeft(), image);
        return;
    }
    // Scaled once per picture and size, smoothly; edges stay whole pixels.
    if (scaled_.size() != drawn.size() || scaledKey_ != image.cacheKey()) {
        scaled_ = image.scaled(drawn.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        scaledKey_ = image.cacheKey();
    }
    p.drawImage(drawn.topLeft(), scaled_);
}
