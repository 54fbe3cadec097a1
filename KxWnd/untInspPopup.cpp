#include "untInspPopup.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QVBoxLayout>

#include <chrono>

namespace {

std::uint32_t SteadyTicks() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<std::uint32_t>(ms.count());
}

std::uint32_t (*g_tickSource)() = &SteadyTicks;

} // namespace

std::optional<std::uint32_t> LastPopupClose;

std::uint32_t InspTickCount() {
    return g_tickSource();
}

void SetInspTickSource(std::uint32_t (*source)()) {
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
    LB->installEventFilter(this);
    connect(LB, &QListWidget::itemClicked, this, &TfrmInspPopup::LBClick);
    // One pixel of border around the list: the popup is entries x 12 + 2 high.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    layout->addWidget(LB);
}

void TfrmInspPopup::LBClick(QListWidgetItem* item) {
    const std::function<void(const QString&)> select = OnSelect;
    const QString text = item ? item->text() : QString();
    close();
    if (item && select)
        select(text);
}

void TfrmInspPopup::closeEvent(QCloseEvent* event) {
    LastPopupClose = InspTickCount();
    QWidget::closeEvent(event);
}

bool TfrmInspPopup::eventFilter(QObject* watched, QEvent* event) {
    if (watched == LB && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            LBClick(LB->currentItem());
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
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
