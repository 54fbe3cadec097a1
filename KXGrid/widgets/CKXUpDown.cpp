/*
 * Builds the grid dialogs' up-down control and the number-edit helpers that go with it. The
 * constructor stacks two auto-repeating arrow buttons in a margin-free column, fixes the control's
 * height to the buddy edit's hint and turns clicks into Stepped(+1) or Stepped(-1). An event
 * filter on the buddy turns its Up and Down keys into the same signal. KXNewNumberEdit makes an
 * edit that accepts typed digits only, KXNumberOf reads such text with saturation, and
 * KXArrowNumber gives the value a dialog adds a step to.
 */
#include "CKXUpDown.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

namespace {

QToolButton* ArrowButton(Qt::ArrowType arrow, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setArrowType(arrow);
    // While a button is held, clicked fires first after 400 ms and then every 80 ms, and each
    // repeat becomes one Stepped signal.
    b->setAutoRepeat(true);
    b->setAutoRepeatDelay(400);
    b->setAutoRepeatInterval(80);
    b->setFocusPolicy(Qt::NoFocus);
    // Half the edit's height each, however small that makes them.
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
    // A minimum height of 1 lets the Ignored vertical policy squeeze each button to half of even a
    // low buddy.
    b->setMinimumSize(16, 1);
    b->setFixedWidth(16);
    b->setIconSize(QSize(7, 7));
    return b;
}

} // namespace

CKXUpDown::CKXUpDown(QLineEdit* buddy, QWidget* parent)
    : QWidget(parent)
    , buddy_(buddy)
    , up_(ArrowButton(Qt::UpArrow, this))
    , down_(ArrowButton(Qt::DownArrow, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(up_);
    layout->addWidget(down_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Without a buddy the height is left free, and sizeHint falls back to 22.
    if (buddy_)
        setFixedHeight(buddy_->sizeHint().height());
    connect(up_, &QToolButton::clicked, this, [this] { emit Stepped(1); });
    connect(down_, &QToolButton::clicked, this, [this] { emit Stepped(-1); });
    if (buddy_)
        buddy_->installEventFilter(this);
}

QSize CKXUpDown::sizeHint() const {
    return QSize(16, buddy_ ? buddy_->sizeHint().height() : 22);
}

bool CKXUpDown::eventFilter(QObject* watched, QEvent* event) {
    if (watched == buddy_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            emit Stepped(key == Qt::Key_Up ? 1 : -1);
            // Returning true consumes the key, so the edit never handles it as cursor movement.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QLineEdit* KXNewNumberEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    return edit;
}

std::optional<std::int32_t> KXNumberOf(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    std::int64_t v = 0;
    for (const QChar ch : text) {
        if (ch < u'0' || ch > u'9')
            return std::nullopt;
        // Saturating after each digit keeps v at or below INT_MAX, so v * 10 + 9 always fits in 64
        // bits. For example, "99999999999" stops at 2147483647.
        v = std::min<std::int64_t>(v * 10 + (ch.unicode() - u'0'), std::numeric_limits<std::int32_t>::max());
    }
    return static_cast<std::int32_t>(v);
}

std::int32_t KXArrowNumber(const QLineEdit& edit) {
    return KXNumberOf(edit.text()).value_or(0);
}
