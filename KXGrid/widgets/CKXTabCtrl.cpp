/*
 * Keeps the sheet tabs, each measured, with the current and first shown index. ForEachShown lays
 * the tabs out from firstShown_ at x = kMargin and stops at the first tab that would pass width()
 * - kTabsEnd. Painting, hit testing and ItemRect all use it, so they agree on where tabs are.
 * EnsureVisible and the arrows scroll by moving firstShown_. A click on a different tab makes it
 * current and calls the sink's SelectSheet.
 */
#include "CKXTabCtrl.h"

#include "CKXGeneralStyle.h"
#include "IKXGridEventSink.h"
#include "KXInvalidArg.h"
#include "KXSysColor.h"

#include "kx/Painter.h"
#include "kx/QtBytes.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <string>

namespace {

const QColor kStripColour(247, 243, 233);

// The arrows sit 10 pixels below the top, 9 x 9, their right edges 21 and 11 pixels in from
// the right.
constexpr int kArrowTop = CKXTabCtrl::kTabHeight / 2;
// kArrowTop is 21 / 2 = 10.
constexpr int kArrowSize = 9;

// A small black triangle of one-pixel vertical strokes of 1, 3, 5 and 7 pixels (pointing left)
// or 7, 5, 3 and 1 (pointing right) at x = left + 2 … + 5, centred on y = top + 4.
void DrawArrow(QPainter& p, const QRect& box, bool left) {
    for (int i = 0; i < 4; ++i) {
        // For a left arrow, i = 0 gives a 1-pixel stroke at left + 2 and i = 3 a 7-pixel stroke at
        // left + 5, rows top + 1 to top + 7.
        const int half = left ? i : 3 - i;
        p.fillRect(box.left() + 2 + i, box.top() + 4 - half, 1, 2 * half + 1, Qt::black);
    }
}

} // namespace

// Both fonts share a name and size, with weights 400 and 700.
CKXTabCtrl::CKXTabCtrl(QWidget* parent)
    : QWidget(parent)
    , normalFont_(kx::MakeFont(kx::LogicalFont{KXDefaultFontName(), -12, 400, false}))
    , boldFont_(kx::MakeFont(kx::LogicalFont{KXDefaultFontName(), -12, 700, false})) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

TABCTRLITEM CKXTabCtrl::Measure(const QByteArray& text) const {
    const QFontMetrics metrics(boldFont_);
    // Every tab is measured in the bold font, so a tab keeps its width when it becomes current.
    return TABCTRLITEM{text, metrics.horizontalAdvance(kx::FromCp936(text)), metrics.height()};
}

int CKXTabCtrl::TabWidth(std::int32_t index) const {
    // For example, 40 pixels of text make a 56-pixel tab.
    return items_[static_cast<std::size_t>(index)].cx + 2 * kMargin;
}

void CKXTabCtrl::CheckIndex(std::int32_t index) const {
    if (index < 0 || index >= GetItemCount())
        throw KXInvalidArg("tab " + std::to_string(index) + " outside the " + std::to_string(GetItemCount()) +
                           " tabs");
}

const TABCTRLITEM& CKXTabCtrl::Item(std::int32_t index) const {
    CheckIndex(index);
    return items_[static_cast<std::size_t>(index)];
}

template <class F> void CKXTabCtrl::ForEachShown(F f) const {
    // Widths are summed in 64 bits so many wide tabs cannot overflow int.
    std::int64_t x = kMargin;
    const std::int64_t end = std::int64_t(width()) - kTabsEnd;
    // A negative firstShown_ is read as 0.
    for (std::int32_t i = std::max(firstShown_, 0); i < GetItemCount(); ++i) {
        const int w = TabWidth(i);
        // Layout stops at the first tab that does not fit, so no later tab is drawn, even a
        // narrower one.
        if (x + w > end)
            return;
        if (!f(i, QRect(int(x), kTabTop, w, kTabHeight)))
            return;
        x += w;
    }
}

// TabWidth does not check its index, so first..last must be valid tabs.
bool CKXTabCtrl::Fits(std::int32_t first, std::int32_t last) const {
    std::int64_t x = kMargin;
    for (std::int32_t i = first; i <= last; ++i) {
        x += TabWidth(i);
        if (x > std::int64_t(width()) - kTabsEnd)
            return false;
    }
    return true;
}

QRect CKXTabCtrl::ItemRect(std::int32_t index) const {
    QRect found;
    ForEachShown([&](std::int32_t i, const QRect& r) {
        if (i == index)
            found = r;
        // Returning false once index is reached stops the walk. A tab before the first shown, or
        // beyond the space, leaves found empty.
        return i < index;
    });
    return found;
}

// ---- Operations of the control

void CKXTabCtrl::AddItem(const QByteArray& text) {
    items_.push_back(Measure(text));
    current_ = GetItemCount() - 1;
    // A hidden strip only repaints and keeps its scroll position.
    if (isVisible())
        EnsureVisible(current_);
    update();
}

void CKXTabCtrl::DeleteItem(std::int32_t index) {
    CheckIndex(index);
    items_.erase(items_.begin() + index);
    if (items_.empty()) {
        current_ = -1;
        firstShown_ = 0;
    } else {
        // The removed tab was the last when its index equals the new count. Example: with 3 tabs
        // and current 2, deleting 2 makes current 1; deleting 1 keeps current 1, which is now the
        // former tab 2.
        const bool wasLast = index == GetItemCount();
        if (index < current_ || (index == current_ && wasLast))
            --current_;
        if (index < firstShown_ || (index == firstShown_ && wasLast))
            --firstShown_;
    }
    update();
}

void CKXTabCtrl::DeleteAllItems() {
    // firstShown_ is left as it was.
    items_.clear();
    current_ = -1;
    update();
}

void CKXTabCtrl::SetCurSel(std::int32_t index) {
    // Out-of-range indices are ignored, unlike SetItemText, which throws.
    if (index < 0 || index >= GetItemCount())
        return;
    current_ = index;
    EnsureVisible(index);
}

void CKXTabCtrl::EnsureVisible(std::int32_t index) {
    if (index >= 0 && index < GetItemCount()) {
        if (index < firstShown_) {
            firstShown_ = index;
        } else if (!Fits(firstShown_, index)) {
            // A tab wider than the strip itself comes first.
            std::int32_t first = firstShown_ + 1;
            // Example: widths 50, 60 and 70 with a strip end of 140. From 0 the sum reaches 8 +
            // 180 = 188 > 140; from 1 it is 138, so firstShown_ becomes 1. The loop never passes
            // index.
            while (first < index && !Fits(first, index))
                ++first;
            firstShown_ = first;
        }
    }
    // It repaints even when the index is out of range.
    update();
}

void CKXTabCtrl::SetItemText(std::int32_t index, const QByteArray& text) {
    CheckIndex(index);
    items_[static_cast<std::size_t>(index)] = Measure(text);
    update();
}

// ---- Window

QRect CKXTabCtrl::LeftArrowRect() const {
    // 9 wide from R - 30, so the Windows-style right edge is R - 21.
    return QRect(width() - 30, kArrowTop, kArrowSize, kArrowSize);
}

QRect CKXTabCtrl::RightArrowRect() const {
    return QRect(width() - 20, kArrowTop, kArrowSize, kArrowSize);
}

void CKXTabCtrl::resizeEvent(QResizeEvent*) {
    update();
}

void CKXTabCtrl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int r = width();
    const QColor face = KXSysColor(15), light = KXSysColor(20), shadow = KXSysColor(16),
                 darkShadow = KXSysColor(21);
    // Fills the strip, then a 3-row face band along the top with a dark line on row 3.
    p.fillRect(rect(), kStripColour);
    p.fillRect(0, 0, r, 3, face);
    p.fillRect(0, 3, r, 1, darkShadow);
    // The last tab gets no separator on its right.
    const std::int32_t last = GetItemCount() - 1;
    ForEachShown([&](std::int32_t i, const QRect& tab) {
        const bool current = i == current_;
        if (current) {
            // Raised and joined to the face above: light left edge, dark right and bottom.
            p.fillRect(tab, face);
            p.fillRect(tab.left(), tab.top(), 1, tab.height(), light);
            // Row 3 over the current tab is filled with face, breaking the dark line so the tab
            // joins the band above.
            p.fillRect(tab.left(), 3, tab.width(), 1, face);
            p.fillRect(tab.right(), tab.top(), 1, tab.height(), darkShadow);
            p.fillRect(tab.left(), tab.bottom(), tab.width(), 1, darkShadow);
        } else if (i != last && i + 1 != current_) {
            p.fillRect(tab.right(), tab.top() + 2, 1, tab.height() - 4, shadow);
        }
        // Centred on one line, as the tab's own font measures it.
        const QString text = kx::FromCp936(items_[static_cast<std::size_t>(i)].text);
        const QFont& font = current ? boldFont_ : normalFont_;
        const QFontMetrics metrics(font);
        p.setFont(font);
        p.setPen(KXSysColor(current ? 23 : 18));
        // The text is centred with the metrics of the font it is drawn in, bold or normal.
        kx::DrawTextAt(p, tab.left() + (tab.width() - metrics.horizontalAdvance(text)) / 2,
                       tab.top() + (tab.height() - metrics.height()) / 2, text);
        return true;
    });
    DrawArrow(p, LeftArrowRect(), true);
    DrawArrow(p, RightArrowRect(), false);
}

void CKXTabCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    std::int32_t hit = -1;
    // Tabs are hit from y 0 down to the tab height, as far right as they are drawn.
    ForEachShown([&](std::int32_t i, const QRect& tab) {
        // The hit band starts at y 0, above the tab's top of 4, and reaches down to kTabHeight.
        if (pos.x() >= tab.left() && pos.x() <= tab.right() && pos.y() >= 0 && pos.y() < kTabHeight) {
            hit = i;
            return false;
        }
        return true;
    });
    if (hit >= 0) {
        // A click on the current tab changes nothing and does not call the sink.
        if (hit != current_) {
            current_ = hit;
            update();
            if (sink_)
                sink_->SelectSheet(hit);
        }
    } else if (LeftArrowRect().contains(pos)) {
        if (firstShown_ > 0) {
            --firstShown_;
            update();
        }
    } else if (RightArrowRect().contains(pos)) {
        // The right arrow stops at the last index, so the last tab can be shown alone.
        if (firstShown_ < GetItemCount() - 1) {
            ++firstShown_;
            update();
        }
    }
    // Taken here: the control behind the strip does nothing with it.
    event->accept();
}
