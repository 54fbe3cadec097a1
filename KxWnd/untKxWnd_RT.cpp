/*
 * Shows a fill-in document at a zoom in a scroll area and lets the user enter values into its
 * items. A click or a navigation key over a text item opens a panel over that item's rectangle,
 * made of an edit box and, for items with a picker, a small three-dot button. The typed text is
 * converted to code page 936 bytes and committed to the document when the editor closes.
 * EditorOpen and Editor describe the one open panel, and an application-wide event filter is
 * installed only while a panel is open. loadCount_ lets text that arrives late from a picker be
 * dropped after a reload. OpenEditor sets EditorOpen only after the panel has the focus, and
 * CommitEdit clears it before anything else.
 */
#include "untKxWnd_RT.h"

#include "untMessage.h"

#include "kx/QtBytes.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// The same grey that PaintTemplatePage uses outside the page.
const QColor kControlColor(0x80, 0x80, 0x80);

// nearbyint rounds halves to even under the default rounding mode.
int RoundInt(double v) {
    return static_cast<int>(std::nearbyint(v));
}

// Text as the edit box holds it, in code page 936 with CR LF line breaks; no result when a
// character has no code page 936 form, which badChar then names.
std::optional<QByteArray> EditorTextBytes(QString text, QString* badChar) {
    // A line separator, which the box inserts for Shift+Return since keyPressEvent lets that key
    // through, becomes a plain break. Then each \n becomes CR LF, so "a\nb" turns into "a\r\nb".
    text.replace(QChar(0x2028), QLatin1Char('\n'));
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    if (std::optional<QByteArray> bytes = kx::ToCp936(text))
        return bytes;
    if (badChar) {
        // Finds the first character that cannot be converted on its own, taking a surrogate pair
        // as one character.
        for (qsizetype i = 0; i < text.size(); ++i) {
            const qsizetype len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            const QString ch = text.mid(i, len);
            if (!kx::ToCp936(ch)) {
                *badChar = ch;
                break;
            }
            // Skips the low surrogate of a pair that has just been tested.
            i += len - 1;
        }
    }
    return std::nullopt;
}

QString UnsavableCharText(const QString& badChar) {
    return QStringLiteral("字符“%1”不能保存在模板中，请改用其他字符。").arg(badChar);
}

QFont EditorFont(double zoom, int points) {
    QFont font(QStringLiteral("宋体"));
    // The point size is scaled by the zoom and is at least 1: 9 points at zoom 1.5 give 13.5,
    // which rounds to 14.
    font.setPointSize(std::max(1, RoundInt(zoom * points)));
    return font;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TKxWndSpeedButton

TKxWndSpeedButton::TKxWndSpeedButton(QWidget* parent)
    : QAbstractButton(parent) {
    // A click on the button must not take the focus from the edit box, whose focus-out would close
    // the editor.
    setFocusPolicy(Qt::NoFocus);
}

void TKxWndSpeedButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QStyleOptionButton opt;
    opt.initFrom(this);
    opt.state |= isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
    style()->drawControl(QStyle::CE_PushButtonBevel, &opt, &p, this);
    // The dot size is an eighth of the width, but at least 1. Three dots sit 2·w apart around the
    // centre, one pixel up and left while the button is up, so pressing it moves them down and
    // right. At width 16, w is 2.
    const int w = width() < 8 ? 1 : width() / 8;
    const int shift = isDown() ? 0 : 1;
    const int cx = width() / 2 - shift;
    const int cy = height() / 2 - shift;
    for (int i = -1; i <= 1; ++i)
        p.fillRect(cx + i * 2 * w - w / 2, cy - w / 2, w, w, Qt::black);
}

// ---------------------------------------------------------------------------------------------
// TKxWndMaskEdit

TKxWndMaskEdit::TKxWndMaskEdit(TKxWnd_RT* host, TKxInplaceEdit* panel)
    : QPlainTextEdit(panel)
    , Host(host)
    , Panel(panel) {
    setFrameStyle(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

bool TKxWndMaskEdit::focusNextPrevChild(bool) {
    // Tab and Shift+Tab reach keyPressEvent and go to the canvas.
    return false;
}

void TKxWndMaskEdit::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    // Shift+Return falls through to the box and makes a line break inside the text. Enter is
    // mapped to Return, so the host treats the two keys alike.
    if (((key == Qt::Key_Return || key == Qt::Key_Enter) && !shift) || key == Qt::Key_Escape ||
        key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        Host->HandleKey(key == Qt::Key_Enter ? Qt::Key_Return : key);
        return;
    }
    // F2 does what the ellipsis button does.
    if (key == Qt::Key_F2) {
        Panel->ButtonClick();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TKxWndMaskEdit::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    // A modal picker or a menu (the box's own context menu included) takes the focus for a
    // while; the editor stays open for it.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    // Any other loss of focus commits the text and closes the editor.
    Panel->EditExit();
}

void TKxWndMaskEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    // The base handler runs first, and the guard checks that this box still exists before Panel is
    // used.
    QPointer<TKxWndMaskEdit> self(this);
    QPlainTextEdit::mouseDoubleClickEvent(event);
    if (self)
        Panel->EditDblClick();
}

// ---------------------------------------------------------------------------------------------
// TKxInplaceEdit

TKxInplaceEdit::TKxInplaceEdit(TKxWnd_RT* host, TKxItem* item)
    : QWidget(host->viewport())
    , Host(host)
    , Item(item) {
    setAutoFillBackground(false);
}

TKxInplaceEdit::~TKxInplaceEdit() {
    // Through the proxy, the widget's own teardown would take the focus from the edit box and
    // run its focus-out handling on a panel half gone.
    setFocusProxy(nullptr);
}

void TKxInplaceEdit::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    QStyleOptionFocusRect opt;
    opt.initFrom(this);
    opt.rect = rect();
    // A white field with a focus frame. The edit box sits one pixel inside it, so the frame shows.
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &opt, &p, this);
}

void TKxInplaceEdit::Setup() {
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    const TKxPicker picker = Item->Picker();
    const bool withButton = picker != TKxPicker::None;
    // An item that takes no text gets a bare panel with EditBox left null, which the methods below
    // check.
    if (!Item->TakesText())
        return;
    // The bytes are kept as they are, so an untouched box stores exactly the old value.
    original_ = ValueText(*Item);
    EditBox = new TKxWndMaskEdit(Host, this);
    // A press on the panel or its button (which takes no focus) gives the focus to the edit box,
    // also in a window that is not active yet; otherwise it would go to the canvas, the nearest
    // parent that takes it, and the editor would close.
    setFocusPolicy(Qt::ClickFocus);
    setFocusProxy(EditBox);
    // The font is 9 points with a button and 10 without, both scaled by the zoom.
    EditBox->setFont(EditorFont(Host->Zoom(), withButton ? 9 : 10));
    // setPlainText would make a lone CR a paragraph break of its own.
    EditBox->setPlainText(kx::FromCp936(original_).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // Cleared after setPlainText, so the box counts as untouched until the user types.
    EditBox->document()->setModified(false);
    EditBox->moveCursor(QTextCursor::End);
    if (picker == TKxPicker::Date)
        EditBox->setReadOnly(true); // a date changes only through the button event
    if (!withButton) {
        EditBox->setGeometry(inner);
        EditBox->show();
        EditBox->setFocus(Qt::OtherFocusReason);
        return;
    }
    EllipsisButton = new TKxWndSpeedButton(this);
    EditBox->EllipsisButton = EllipsisButton;
    connect(EllipsisButton, &QAbstractButton::clicked, this, &TKxInplaceEdit::ButtonClick);
    // The button is as wide as a scroll bar. With an inner width of 100 and b = 16, the box is 84
    // wide and the button starts at the inner left plus 84.
    const int b = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    if (inner.width() > b) {
        EditBox->setGeometry(inner.adjusted(0, 0, -b, 0));
        EllipsisButton->setGeometry(inner.right() + 1 - b, inner.top(), b, inner.height());
        EditBox->show();
        EllipsisButton->show();
        EditBox->setFocus(Qt::OtherFocusReason);
    } else {
        // Too narrow for both: the panel shows only its frame.
        EditBox->hide();
        EllipsisButton->hide();
    }
}

void TKxInplaceEdit::RunEvent(bool button) {
    // Copied: the handler may rebind the event, reload the canvas or close this editor.
    const std::function<void(TKxItem&, QString&)> handler =
        button ? Host->OnItemButtonClick : Host->OnItemEditDbClick;
    if (!handler || !EditBox)
        return;
    // Guarded, because the handler may destroy the canvas. The load count is taken beforehand, so
    // text picked across a reload is dropped by StorePickedText.
    QPointer<TKxWnd_RT> host(Host);
    TKxItem* item = Item;
    const std::uint64_t loads = Host->LoadCount();
    QString text = EditBox->toPlainText();
    const QString before = text;
    handler(*item, text);
    // This editor may be gone by now (closed while a picker ran): only host and item are used.
    if (host && text != before)
        host->StorePickedText(item, loads, text);
}

void TKxInplaceEdit::ButtonClick() {
    // An exception from the host's handler is shown as a message and goes no further.
    try {
        RunEvent(true);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

void TKxInplaceEdit::EditDblClick() {
    try {
        RunEvent(false);
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

void TKxInplaceEdit::EditExit() {
    Host->CommitEdit();
}

std::optional<QByteArray> TKxInplaceEdit::TextBytes(QString* badChar) const {
    // No box, or an untouched one, gives back the original bytes without converting anything.
    if (!EditBox || !EditBox->document()->isModified())
        return original_;
    return EditorTextBytes(EditBox->toPlainText(), badChar);
}

void TKxInplaceEdit::SetEditedText(const QString& text) {
    if (!EditBox)
        return;
    EditBox->setPlainText(text);
    // Marked modified, so that TextBytes converts this text instead of returning original_.
    EditBox->document()->setModified(true);
    EditBox->moveCursor(QTextCursor::End);
}

void TKxInplaceEdit::ShowStoredValue() {
    if (!EditBox)
        return;
    // After a store, the box shows what the item now holds and counts as untouched again.
    original_ = ValueText(*Item);
    EditBox->setPlainText(kx::FromCp936(original_).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    EditBox->document()->setModified(false);
    EditBox->moveCursor(QTextCursor::End);
}

// ---------------------------------------------------------------------------------------------
// TKxWnd_RT

TKxWnd_RT::TKxWnd_RT(QWidget* parent)
    : QAbstractScrollArea(parent)
    , PictureMenu(std::make_unique<QMenu>())
    , doc_(std::make_unique<TKxFillInDoc>()) {
    // StrongFocus lets the canvas take Tab and clicks.
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Qt does not clear the viewport before paintEvent, which paints the update rectangle itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kControlColor);
    setPalette(pal);
    doc_->SetItemOwner(this);
    // These callbacks capture this, so the destructor clears them. An item change repaints only
    // that item's pixels.
    doc_->OnItemChanged = [this](TKxItem& item) { InvalidateItem(item); };
    doc_->OnAllChanged = [this] { viewport()->update(); };
    // actionTriggered comes before the bar moves, so ScrollAction can still change where the bar
    // goes.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { RunGuarded([&] { ScrollAction(true, action); }); });
    connect(horizontalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this](int action) { RunGuarded([&] { ScrollAction(false, action); }); });
    // With an empty document this only disables both bars.
    Layout();
}

TKxWnd_RT::~TKxWnd_RT() {
    // The application outlives the canvas, so the filter must not stay installed.
    if (filtering_)
        qApp->removeEventFilter(this);
    // Closed without storing: the document goes with the canvas.
    EditorOpen = false;
    // EditorOpen is already false, so a focus-out reaching CommitEdit while the panel is deleted
    // returns at once.
    delete Editor.data();
    doc_->OnItemChanged = nullptr;
    doc_->OnAllChanged = nullptr;
    // Nothing the document does while it is torn down after this body can call back into the
    // canvas.
    doc_->SetItemOwner(nullptr);
}

// --- Mapping ---------------------------------------------------------------------------------

TKxViewMapping TKxWnd_RT::Mapping() const {
    // Built fresh on each call from the page size and the current zoom and scroll.
    return {doc_->PageWidth(), doc_->PageHeight(), zoom_, scrollX_, scrollY_};
}

double TKxWnd_RT::Scale() const {
    return Mapping().Scale();
}

QRect TKxWnd_RT::LogicalToDevice(const kx::LRect& r) const {
    return Mapping().LogicalToDevice(r);
}

QPoint TKxWnd_RT::DeviceToLogical(QPoint client) const {
    return Mapping().DeviceToLogical(client);
}

// --- Template --------------------------------------------------------------------------------

void TKxWnd_RT::AfterLoad(bool ok, const QString& message, QString* failure) {
    // Bumping the count makes StorePickedText drop text from a picker that began before this load.
    ++loadCount_;
    // The old picture belongs to the replaced document.
    MenuPicture = nullptr;
    scrollX_ = 0;
    scrollY_ = 0;
    CurrentInput = 0;
    Layout();
    viewport()->update();
    if (ok)
        return;
    // The failure text goes to the caller if it asked for it, and is shown otherwise.
    if (failure)
        *failure = message;
    else
        ShowPlainMessage(this, message);
}

bool TKxWnd_RT::LoadFromStream(QIODevice& device) {
    // A pending edit goes into the old document before it is replaced.
    CommitEdit();
    QString message;
    const bool ok = doc_->LoadFromStream(device, &message);
    AfterLoad(ok, message);
    return ok;
}

bool TKxWnd_RT::LoadFromStream(QByteArrayView data) {
    CommitEdit();
    QString message;
    const bool ok = doc_->LoadFromStream(data, &message);
    AfterLoad(ok, message);
    return ok;
}

bool TKxWnd_RT::LoadFromFile(const QString& fileName, QString* failure) {
    CommitEdit();
    QString message;
    const bool ok = doc_->LoadFromFile(fileName, &message);
    AfterLoad(ok, message, failure);
    return ok;
}

void TKxWnd_RT::Clear() {
    CommitEdit();
    doc_->Clear();
    ++loadCount_;
    MenuPicture = nullptr;
    CurrentInput = 0;
    Layout();
    viewport()->update();
}

bool TKxWnd_RT::SetZoom(double value) {
    // NaN, infinity, zero and negative values are refused, and nothing changes.
    if (!std::isfinite(value) || value <= 0)
        return false;
    // The open panel is placed in pixels of the old zoom, so it is closed first.
    CommitEdit();
    zoom_ = value;
    Layout();
    viewport()->update();
    return true;
}

void TKxWnd_RT::ClearValues() {
    CommitEdit();
    doc_->ClearValues();
}

void TKxWnd_RT::SetItemValues(const TKxPrintRecord& list) {
    CommitEdit();
    doc_->SetItemValues(list);
}

void TKxWnd_RT::InvalidateItem(const TKxItem& item) {
    // One pixel more on each side covers the rounding of the edges.
    viewport()->update(LogicalToDevice(item.GetRect()).adjusted(-1, -1, 1, 1));
}

void TKxWnd_RT::InvalidateDevice(const QRect& r, bool) {
    viewport()->update(r);
}

void TKxWnd_RT::UpdateNow() {}

void TKxWnd_RT::Repaint() {
    viewport()->update();
}

// --- Layout and scrolling --------------------------------------------------------------------

void TKxWnd_RT::Layout() {
    QScrollBar* v = verticalScrollBar();
    QScrollBar* h = horizontalScrollBar();
    // With no document the bars are disabled, and the scroll values stay as they were.
    if (doc_->Empty()) {
        DisableScrollBar(*v);
        DisableScrollBar(*h);
        return;
    }
    // A change of scroll or viewport size would leave the panel in the wrong place, so it is
    // closed first.
    CommitEdit();
    const TKxViewMapping m = Mapping();
    // For a viewport 600 pixels high at scale 1.5, 400 units are visible. With a page of 1123, the
    // range is 0..723.
    scrollY_ = PlaceScrollBar(*v, m.VisibleUnits(viewport()->height()), doc_->PageHeight(), scrollY_);
    scrollX_ = PlaceScrollBar(*h, m.VisibleUnits(viewport()->width()), doc_->PageWidth(), scrollX_);
}

void TKxWnd_RT::ScrollAction(bool vertical, int action) {
    QScrollBar* bar = vertical ? verticalScrollBar() : horizontalScrollBar();
    // value() is still the old position here; the slider position is where the action goes.
    if (doc_->Empty()) {
        // Keeps the bar where it was.
        bar->setSliderPosition(bar->value());
        return;
    }
    CommitEdit();
    // The panel stays fixed in viewport pixels, so the editor closes before the page moves under
    // it.
    bar->setSliderPosition(ScrollTarget(*bar, action));
}

void TKxWnd_RT::scrollContentsBy(int, int) {
    // The deltas are not used: the scroll origin is read back from both bars, and the whole
    // viewport is repainted.
    scrollX_ = horizontalScrollBar()->value();
    scrollY_ = verticalScrollBar()->value();
    viewport()->update();
}

void TKxWnd_RT::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The visible units depend on the viewport size.
    RunGuarded([&] { Layout(); });
}

void TKxWnd_RT::wheelEvent(QWheelEvent* event) {
    // Accepted even without a document, so the wheel never reaches a parent.
    event->accept();
    if (doc_->Empty())
        return;
    RunGuarded([&] {
        // A notch is 120. Smaller deltas from fine-grained wheels add up, and the remainder is
        // kept for the next event: two deltas of 60 make one step. Turning the wheel away moves
        // the page up.
        wheelAccum_ += event->angleDelta().y();
        while (wheelAccum_ >= 120) {
            wheelAccum_ -= 120;
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
        }
        while (wheelAccum_ <= -120) {
            wheelAccum_ += 120;
            verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        }
    });
}

// --- Painting --------------------------------------------------------------------------------

void TKxWnd_RT::paintEvent(QPaintEvent* event) {
    RunGuarded([&] {
        QPainter p(viewport());
        if (doc_->Empty()) {
            // With no document the viewport is grey, with the host's tip, if any, in dark red 18
            // pixels from the right edge and 12 from the bottom.
            p.fillRect(event->rect(), kControlColor);
            QString tip;
            if (OnGetTipInfo)
                OnGetTipInfo(tip);
            if (tip.isEmpty())
                return;
            QFont font(QStringLiteral("宋体"));
            font.setPixelSize(12);
            p.setFont(font);
            const QFontMetrics fm(font);
            const QSize size = fm.size(Qt::TextSingleLine, tip);
            const QRect r(viewport()->width() - size.width() - 18, viewport()->height() - size.height() - 12,
                          size.width(), size.height());
            p.setPen(QColor(128, 0, 0));
            p.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, tip);
            return;
        }
        const TKxViewMapping m = Mapping();
        p.setTransform(m.Transform());
        // Only the logical part that the damaged pixels cover is painted.
        doc_->PaintPage(p, m.UpdateRect(event->rect()));
    });
}

// --- Mouse -----------------------------------------------------------------------------------

void TKxWnd_RT::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        // Other buttons go to the base class. Right clicks reach contextMenuEvent.
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    RunGuarded([&] {
        // The canvas takes the focus and the open edit is stored before the clicked item is looked
        // at, so a click on another item first closes the current one.
        setFocus(Qt::MouseFocusReason);
        CommitEdit();
        if (!doc_->Empty())
            LeftClick(event->position().toPoint());
    });
}

void TKxWnd_RT::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double-click must not toggle a check again.
    event->accept();
}

void TKxWnd_RT::LeftClick(QPoint client) {
    const QPoint lp = DeviceToLogical(client);
    TKxItem* item = doc_->ItemAt(lp);
    if (!item)
        return;
    if (item->Toggles()) {
        // A negative index becomes 0, which is the first input.
        CurrentInput = std::max(0, doc_->InputIndexOf(item));
        doc_->ToggleCheck(*item);
        doc_->Recalculate();
        return;
    }
    // Read-only and non-text items do nothing on a click.
    if (!item->TakesText() || item->IsReadOnly())
        return;
    if (item->HitsLimitColumn(lp)) {
        // The event hands the host the amount whose limitation it sets.
        if (OnCurrencyLimitFlagClick)
            OnCurrencyLimitFlagClick(static_cast<TKxCurrency&>(*item), client);
        return;
    }
    CurrentInput = std::max(0, doc_->InputIndexOf(item));
    OpenEditor(*item, LogicalToDevice(item->GetRect()));
}

bool TKxWnd_RT::eventFilter(QObject* watched, QEvent* event) {
    // Installed only while an editor is open, and the press is always passed on.
    if (EditorOpen && event->type() == QEvent::MouseButtonPress) {
        auto* w = qobject_cast<QWidget*>(watched);
        // A press on another control of this window closes the editor; a press in another
        // window (a picker) does not. Presses on the canvas are its own (a left click commits,
        // the panel keeps the editor), also when an ignored press travels up to the window.
        const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        // The test covers the whole scroll area in global coordinates, the bars included.
        if (w && w->window() == window() && !QRect(mapToGlobal(QPoint()), size()).contains(at))
            RunGuarded([&] { CommitEdit(); });
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

// --- Keys and focus --------------------------------------------------------------------------

bool TKxWnd_RT::event(QEvent* event) {
    return QAbstractScrollArea::event(event);
}

bool TKxWnd_RT::focusNextPrevChild(bool) {
    // Tab belongs to the canvas.
    return false;
}

void TKxWnd_RT::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Space:
        // Enter counts as Return. Any other key bypasses the scroll area.
        HandleKey(event->key() == Qt::Key_Enter ? Qt::Key_Return : event->key());
        return;
    default:
        // Not the scroll area's: it would scroll on the arrow and page keys.
        QWidget::keyPressEvent(event);
    }
}

void TKxWnd_RT::HandleKey(int key) {
    RunGuarded([&] {
        if (doc_->Empty())
            return;
        // Tab, Shift+Tab and Return all move forward through the input order. They advance only
        // while an editor is open or the current input toggles. Otherwise the current input itself
        // opens, for instance the first one after a load. With 3 inputs and the editor open on
        // input 2, the index wraps to 0. An out-of-range index stays and nothing opens.
        const std::vector<TKxItem*>& order = doc_->InputOrderList();
        const int n = static_cast<int>(order.size());
        const bool valid = CurrentInput >= 0 && CurrentInput < n;
        switch (key) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Return: {
            if (n == 0)
                return;
            if (EditorOpen || (valid && order[static_cast<std::size_t>(CurrentInput)]->Toggles()))
                CurrentInput = valid ? (CurrentInput + 1) % n : CurrentInput;
            if (CurrentInput < 0 || CurrentInput >= n)
                return;
            TKxItem* target = order[static_cast<std::size_t>(CurrentInput)];
            // The edit is stored before the next item is opened.
            CommitEdit();
            if (target->Toggles())
                setFocus(Qt::OtherFocusReason);
            else
                OpenEditor(*target, LogicalToDevice(target->GetRect()));
            return;
        }
        case Qt::Key_Escape:
            // Escape closes the editor the same way as leaving it does, and gives the focus back
            // to the canvas.
            CommitEdit();
            setFocus(Qt::OtherFocusReason);
            return;
        case Qt::Key_Space:
            if (valid && order[static_cast<std::size_t>(CurrentInput)]->Toggles()) {
                doc_->ToggleCheck(*order[static_cast<std::size_t>(CurrentInput)]);
                // Recalculated like a click, so that what is recorded is what is shown.
                doc_->Recalculate();
            }
            return;
        default:
            return;
        }
    });
}

void TKxWnd_RT::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    // Leaving the canvas stores the open edit, except right after OpenEditor, where EditorOpen is
    // still false.
    if (!doc_->Empty())
        RunGuarded([&] { CommitEdit(); });
}

// --- Editor ----------------------------------------------------------------------------------

void TKxWnd_RT::OpenEditor(TKxItem& item, const QRect& r) {
    // Only one editor at a time, and a second request is ignored.
    if (EditorOpen)
        return;
    // The panel is a child of the viewport, so it sits in viewport pixels and goes with it.
    auto* panel = new TKxInplaceEdit(this, &item);
    panel->setGeometry(r);
    Editor = panel;
    panel->show();
    // Setup gives the edit box the focus; the canvas's focus loss must not close this editor,
    // so EditorOpen is set only afterwards.
    panel->Setup();
    EditorOpen = true;
    // filtering_ records the filter, so that CommitEdit and the destructor remove it once.
    if (!filtering_) {
        qApp->installEventFilter(this);
        filtering_ = true;
    }
}

void TKxWnd_RT::CommitEdit() {
    if (!EditorOpen)
        return;
    // Cleared first, so that the focus changes below, which lead back here through focus-out,
    // return at once.
    EditorOpen = false;
    QPointer<TKxInplaceEdit> panel = Editor;
    Editor = nullptr;
    if (filtering_) {
        qApp->removeEventFilter(this);
        filtering_ = false;
    }
    if (!panel)
        return;
    TKxItem* item = panel->Item;
    QString badChar;
    // Read before the panel is hidden and scheduled for deletion.
    const std::optional<QByteArray> bytes = panel->TextBytes(&badChar);
    if (panel->EditBox && panel->EditBox->hasFocus())
        setFocus(Qt::OtherFocusReason);
    panel->hide();
    // Never deleted here: this may run inside the edit box's own handlers.
    panel->deleteLater();
    if (!bytes) {
        // The editor is already closed, so the typed text is not kept and the item keeps its
        // value.
        ShowPlainMessage(this, UnsavableCharText(badChar));
        return;
    }
    StoreValue(*item, *bytes);
}

bool TKxWnd_RT::StoreValue(TKxItem& item, const QByteArray& text) {
    if (!item.TakesText())
        return false;
    try {
        // A conversion error is dropped silently, while an amount error is shown. Both give false.
        doc_->CommitValue(item, text);
        return true;
    } catch (const KxConvertError&) {
        // A text that is no number or date is dropped; the item keeps its value.
    } catch (const KxAmountError& e) {
        ShowPlainMessage(this, QString::fromUtf8(e.what()));
    }
    return false;
}

void TKxWnd_RT::StorePickedText(TKxItem* item, std::uint64_t loadCount, const QString& text) {
    const std::vector<std::unique_ptr<TKxItem>>& items = doc_->ItemList();
    // The text is dropped if a load or clear has happened since the handler began, or if the item
    // is no longer in the document, found by comparing pointers.
    if (loadCount != loadCount_ || doc_->Empty() ||
        std::none_of(items.begin(), items.end(), [&](const auto& p) { return p.get() == item; }))
        return;
    // With an editor open on the same item, the text goes through the box, so the box ends up
    // showing the stored value.
    TKxInplaceEdit* panel = EditorOpen ? Editor.data() : nullptr;
    if (panel && panel->Item == item && panel->EditBox) {
        panel->SetEditedText(text);
        const std::optional<QByteArray> bytes = panel->TextBytes(nullptr);
        if (bytes && StoreValue(*item, *bytes))
            panel->ShowStoredValue();
        // Otherwise the text stays in the box as typed: closing the editor says why or drops it.
        return;
    }
    QString badChar;
    // With no editor on the item, the text is converted and stored directly.
    const std::optional<QByteArray> bytes = EditorTextBytes(text, &badChar);
    if (!bytes) {
        ShowPlainMessage(this, UnsavableCharText(badChar));
        return;
    }
    StoreValue(*item, *bytes);
}

// --- Picture menu ----------------------------------------------------------------------------

void TKxWnd_RT::contextMenuEvent(QContextMenuEvent* event) {
    RunGuarded([&] {
        // The menu opens only over a picture.
        if (BuildPictureMenu(event->pos()))
            PictureMenu->popup(event->globalPos());
    });
}

bool TKxWnd_RT::BuildPictureMenu(QPoint clientPos) {
    // Reset first, so that a pointer from an earlier menu is never used.
    MenuPicture = nullptr;
    if (doc_->Empty())
        return false;
    MenuPicture = doc_->PictureAt(DeviceToLogical(clientPos));
    if (!MenuPicture)
        return false;
    // Rebuilt each time, so the check mark follows the picture under the cursor.
    PictureMenu->clear();
    PictureMenu->addAction(QStringLiteral("设置图片(&S)"), this,
                           [this] { RunGuarded([&] { SetPictureClick(); }); });
    PictureMenu->addAction(QStringLiteral("清除图片(&C)"), this,
                           [this] { RunGuarded([&] { ClearPictureClick(); }); });
    PictureMenu->addSeparator();
    QAction* scale = PictureMenu->addAction(QStringLiteral("自动缩放图片(&A)"), this,
                                            [this] { RunGuarded([&] { AutoScalePictureClick(); }); });
    scale->setCheckable(true);
    scale->setChecked(MenuPicture->Stretch != 0);
    return true;
}

void TKxWnd_RT::SetPictureClick() {
    if (!MenuPicture)
        return;
    TKxPicture* picture = MenuPicture;
    std::optional<QByteArray> data;
    try {
        data = ChoosePictureData(this);
    } catch (const std::runtime_error& e) {
        ShowPlainMessage(this, QString::fromUtf8(e.what()));
        return;
    }
    // The picker may have run a while: the picture must still be the menu's.
    if (!data || MenuPicture != picture)
        return;
    picture->SetData(*data);
    viewport()->update();
}

void TKxWnd_RT::ClearPictureClick() {
    if (!MenuPicture)
        return;
    // Empty data clears the picture.
    MenuPicture->SetData({});
    viewport()->update();
}

void TKxWnd_RT::AutoScalePictureClick() {
    if (!MenuPicture)
        return;
    // Stretch only ever takes 0 or 1 from here.
    MenuPicture->Stretch = MenuPicture->Stretch ? 0 : 1;
    viewport()->update();
}
