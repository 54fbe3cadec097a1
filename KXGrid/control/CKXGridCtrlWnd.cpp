#include "CKXGridCtrlWnd.h"

#include "CKXGridCtrl.h"
#include "CKXGridEditor.h"
#include "CKXTabCtrl.h"
#include "KXSysColor.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

namespace {

constexpr int kTabsHeight = 28;

bool IsMovingKey(int key) {
    switch (key) {
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}

} // namespace

CKXGridCtrlWnd::CKXGridCtrlWnd(CKXGridCtrl* ctrl, bool userMode, QWidget* parent)
    : QWidget(parent)
    , ctrl_(ctrl)
    , userMode_(userMode) {
    setObjectName(QStringLiteral("KXGridCtrl"));
    if (!userMode_)
        return;
    // The tab strip first, then the view, as the control always made them.
    tabs_ = new CKXTabCtrl(this);
    tabs_->setObjectName(QStringLiteral("KXTabCtrl"));
    tabs_->SetEventSink(ctrl);
    view_ = new CKXGridEditor(this);
    view_->setObjectName(QStringLiteral("KXGridEditor"));
    view_->SetEventSink(ctrl);
    tabs_->installEventFilter(this);
    view_->installEventFilter(this);
}

CKXGridCtrlWnd::~CKXGridCtrlWnd() {
    // Qt deletes the window before the control was closed: no sheet may keep the view as owner.
    if (CKXGridCtrl* ctrl = ctrl_) {
        ctrl_ = nullptr;
        ctrl->WindowDestroyed();
    }
}

void CKXGridCtrlWnd::ForgetControl() {
    ctrl_ = nullptr;
    if (view_)
        view_->SetEventSink(nullptr);
    if (tabs_)
        tabs_->SetEventSink(nullptr);
}

QRect CKXGridCtrlWnd::ViewRect(int width, int height) {
    return QRect(1, 1, std::max(0, width - 2), std::max(0, height - 30));
}

QRect CKXGridCtrlWnd::TabsRect(int width, int height) {
    return QRect(1, height - 29, std::max(0, width - 2), kTabsHeight);
}

void CKXGridCtrlWnd::resizeEvent(QResizeEvent*) {
    if (userMode_) {
        const int before = tabs_->width();
        view_->setGeometry(ViewRect(width(), height()));
        tabs_->setGeometry(TabsRect(width(), height()));
        // Tabs added while the strip was narrower (or not laid out yet) scrolled it on: a wider
        // strip shows them from the first again, as far as the current one still fits.
        if (tabs_->width() > before && tabs_->GetItemCount() > 0)
            tabs_->EnsureVisible(0);
        if (tabs_->GetCurSel() >= 0)
            tabs_->EnsureVisible(tabs_->GetCurSel());
    }
    update();
}

void CKXGridCtrlWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width(), h = height();
    if (!userMode_) {
        p.fillRect(rect(), QColor(255, 0, 0));
        return;
    }
    const QColor shadow = KXSysColor(16);
    p.fillRect(0, 0, w, 1, shadow);
    p.fillRect(w - 1, 0, 1, h, shadow);
    p.fillRect(0, h - 1, w, 1, shadow);
    p.fillRect(0, 0, 1, h, shadow);
}

bool CKXGridCtrlWnd::eventFilter(QObject* watched, QEvent* event) {
    if (!userMode_ || (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress))
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (!IsMovingKey(key->key()))
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepted, the key comes as a key press instead of triggering a host's shortcut.
        event->accept();
        return true;
    }
    if (watched == view_)
        return false;
    QKeyEvent copy(QEvent::KeyPress, key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                   static_cast<ushort>(key->count()));
    QCoreApplication::sendEvent(view_, &copy);
    return true;
}
