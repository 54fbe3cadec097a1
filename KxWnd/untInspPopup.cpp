/*
 * Shows a frameless popup holding a single-selection list, drawn with a one-pixel frame around it.
 * An entry is picked by a click or by Return/Enter; either way the popup closes first and only
 * then passes the entry's text to OnSelect. Esc closes the popup without a pick. Every close,
 * including Qt closing the popup on a click outside it, stores the current tick in the shared
 * LastPopupClose. The clock behind that tick can be swapped for the whole process.
 */
#include "untInspPopup.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>

#include <chrono>

namespace {

// Keeps only the low 32 bits of the millisecond count, so the tick wraps about every 49.7 days.
std::uint32_t SteadyTicks() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<std::uint32_t>(ms.count());
}

// Read by InspTickCount on every call; SetInspTickSource is the only place that changes it.
std::uint32_t (*g_tickSource)() = &SteadyTicks;

// Entries are 12 pixels high, less than a line of the font: the text sits low enough that
// underscores stay inside the entry.
class TPopupEntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        p->fillRect(option.rect, option.palette.color(selected ? QPalette::Highlight : QPalette::Base));
        p->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        const QFontMetrics fm(option.font);
        // The 2 subtracted from the width matches the 2-pixel left inset used below, so elided
        // text never runs past the right edge.
        const QString text = fm.elidedText(index.data().toString(), Qt::ElideRight, option.rect.width() - 2);
        // With a QPoint, drawText places the baseline rather than the top, so the text sits 2
        // pixels above the entry's bottom edge.
        p->drawText(QPoint(option.rect.left() + 2, option.rect.bottom() - 2), text);
    }
};

} // namespace

std::optional<std::uint32_t> LastPopupClose;

std::uint32_t InspTickCount() {
    return g_tickSource();
}

void SetInspTickSource(std::uint32_t (*source)()) {
    // A null argument brings back SteadyTicks, so g_tickSource is never null and InspTickCount can
    // call it without a check.
    g_tickSource = source ? source : &SteadyTicks;
}

TfrmInspPopup::TfrmInspPopup(QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmInspPopup"));
    setAttribute(Qt::WA_DeleteOnClose);
    if (parent)
        setFont(parent->font());
    LB = new QListWidget(this);
    LB->setObjectName(QStringLiteral("LB"));
    LB->setFrameShape(QFrame::NoFrame);
    LB->setUniformItemSizes(true);
    LB->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    LB->setSelectionMode(QAbstractItemView::SingleSelection);
    LB->setItemDelegate(new TPopupEntryDelegate(LB));
    // The filter sees the list's key presses before the list does, so Return, Enter and Esc act on
    // the popup.
    LB->installEventFilter(this);
    connect(LB, &QListWidget::itemClicked, this, &TfrmInspPopup::LBClick);
}

void TfrmInspPopup::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // One pixel of border around the list: the popup is entries x 12 + 2 high.
    LB->setGeometry(rect().adjusted(1, 1, -1, -1));
}

void TfrmInspPopup::LBClick(QListWidgetItem* item) {
    // The callback and the text are copied before close(), so the call afterwards reads nothing
    // from a popup that is already closing and set for deletion.
    const std::function<void(const QString&)> select = OnSelect;
    const QString text = item ? item->text() : QString();
    close();
    // A null item, for example Enter with no current entry, still closes the popup but calls
    // nothing.
    if (item && select)
        select(text);
}

void TfrmInspPopup::closeEvent(QCloseEvent* event) {
    // Stamped before the base handler on every close path: a pick, Esc, or a click outside.
    LastPopupClose = InspTickCount();
    QWidget::closeEvent(event);
}

bool TfrmInspPopup::eventFilter(QObject* watched, QEvent* event) {
    if (watched == LB && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            LBClick(LB->currentItem());
            // Returning true consumes the key, so the list does not act on it as well.
            return true;
        case Qt::Key_Escape:
            close();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmInspPopup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    // The rect is shrunk by one on the right and bottom because drawRect with a one-pixel pen
    // covers one pixel more than the rect's width and height.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
