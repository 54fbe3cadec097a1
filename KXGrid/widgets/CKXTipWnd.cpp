#include "CKXTipWnd.h"

#include "CKXGeneralStyle.h"
#include "KXSysColor.h"

#include "kx/Painter.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr int kBorder = 1;  // the popup's black frame, inside the window
constexpr int kTextAt = 3;  // text origin in the client (inside the frame)
constexpr int kPadding = 8; // the window is the text's extent plus this each way

} // namespace

CKXTipWnd::CKXTipWnd()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint)
    , font_(kx::MakeFont(kx::LogicalFont{KXDefaultFontName(), -12, 400, false})) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
}

void CKXTipWnd::SetTipText(const QString& text) {
    text_ = text;
    const QFontMetrics metrics(font_);
    const int w = metrics.horizontalAdvance(text) + kPadding;
    const int h = metrics.height() + kPadding;
    if (width() < w || height() < h)
        resize(w, h);
    update();
}

void CKXTipWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect all = rect();
    p.fillRect(all, Qt::black);
    const QRect client = all.adjusted(kBorder, kBorder, -kBorder, -kBorder);
    if (client.isEmpty())
        return;
    p.fillRect(client, KXSysColor(24));
    p.setFont(font_);
    p.setPen(Qt::black);
    kx::DrawTextAt(p, client.left() + kTextAt, client.top() + kTextAt, text_);
}
