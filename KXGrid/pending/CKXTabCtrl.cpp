/*
 * A widget holding tab labels as code page 936 bytes and a current index. paintEvent draws the
 * tabs left to right from x = 8, each as wide as its text plus 16 pixels. mousePressEvent measures
 * the same way, so a click selects the tab drawn under it and notifies the event sink. DeleteItem,
 * SetItemText and Item throw KXInvalidArg for an index out of range; SetCurSel ignores such an
 * index.
 */
#include "CKXTabCtrl.h"

#include "IKXGridEventSink.h"
#include "KXInvalidArg.h"

#include "kx/QtBytes.h"

#include <QMouseEvent>
#include <QPainter>

CKXTabCtrl::CKXTabCtrl(QWidget* parent)
    : QWidget(parent) {}

void CKXTabCtrl::CheckIndex(std::int32_t index) const {
    if (index < 0 || index >= GetItemCount())
        throw KXInvalidArg("标签序号超出范围");
}

void CKXTabCtrl::AddItem(const QByteArray& text) {
    // cx and cy are measured once, at insertion. Painting and hit testing recompute each width
    // from the current text. The new tab becomes current without the sink being told.
    items_.push_back({text, fontMetrics().horizontalAdvance(kx::FromCp936(text)), height()});
    current_ = GetItemCount() - 1;
    update();
}

void CKXTabCtrl::DeleteItem(std::int32_t index) {
    CheckIndex(index);
    items_.erase(items_.begin() + index);
    // The current tab is kept when an earlier tab is deleted: current 2, delete 0, gives 1.
    // Deleting the current last tab moves to the new last one, and deleting the only tab gives -1.
    // Deleting a current tab in the middle keeps the index, which now names the next tab.
    if (index < current_ || (index == current_ && current_ == GetItemCount()))
        --current_;
    update();
}

void CKXTabCtrl::DeleteAllItems() {
    items_.clear();
    current_ = -1;
    update();
}

// An index out of range leaves the selection as it is but still repaints.
void CKXTabCtrl::SetCurSel(std::int32_t index) {
    if (index >= 0 && index < GetItemCount())
        current_ = index;
    update();
}

void CKXTabCtrl::SetItemText(std::int32_t index, const QByteArray& text) {
    CheckIndex(index);
    items_[static_cast<std::size_t>(index)].text = text;
    update();
}

const TABCTRLITEM& CKXTabCtrl::Item(std::int32_t index) const {
    CheckIndex(index);
    return items_[static_cast<std::size_t>(index)];
}

void CKXTabCtrl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(247, 243, 233));
    int x = 8;
    for (std::int32_t i = 0; i < GetItemCount(); ++i) {
        const QString text = kx::FromCp936(items_[static_cast<std::size_t>(i)].text);
        const int w = fontMetrics().horizontalAdvance(text) + 16;
        if (i == current_)
            p.fillRect(x, 0, w, height() - 4, palette().button());
        p.drawRect(x, 0, w, height() - 4);
        p.drawText(QRect(x, 0, w, height() - 4), Qt::AlignCenter, text);
        x += w;
    }
}

void CKXTabCtrl::mousePressEvent(QMouseEvent* event) {
    int x = 8;
    for (std::int32_t i = 0; i < GetItemCount(); ++i) {
        const int w =
            fontMetrics().horizontalAdvance(kx::FromCp936(items_[static_cast<std::size_t>(i)].text)) + 16;
        // A click on the current tab, or past the last tab, does nothing. current_ is updated
        // before SelectSheet is called, so the sink reads the new selection.
        if (event->position().x() >= x && event->position().x() < x + w) {
            if (i != current_) {
                current_ = i;
                update();
                if (sink_)
                    sink_->SelectSheet(i);
            }
            return;
        }
        x += w;
    }
}
