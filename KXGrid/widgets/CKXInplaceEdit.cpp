#include "CKXInplaceEdit.h"

#include "CKXGridEditor.h"
#include "KXSysColor.h"

#include "kx/EnteredText.h"
#include "kx/QtBytes.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QTextDocument>

CKXInplaceEdit::CKXInplaceEdit(CKXGridEditor& view, const QRect& rect, const QByteArray& text,
                               const QFont& font)
    : QPlainTextEdit(view.viewport())
    , view_(&view)
    , original_(text) {
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setContextMenuPolicy(Qt::NoContextMenu);
    setTabChangesFocus(true);
    document()->setDocumentMargin(0);
    setFont(font);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, KXSysColor(5));
    colours.setColor(QPalette::Text, KXSysColor(8));
    setPalette(colours);
    setGeometry(rect);
    // setPlainText breaks lines at CR too; a final line break stays an empty last line.
    QString shown = kx::FromCp936(text);
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    setPlainText(shown);
    document()->setModified(false);
    moveCursor(QTextCursor::Start);
}

bool CKXInplaceEdit::KeepsArrowKey(int key) const {
    const QTextCursor caret = textCursor();
    const int blocks = document()->blockCount();
    switch (key) {
    case Qt::Key_Left:
        return caret.position() != 0;
    case Qt::Key_Right:
        return caret.position() != document()->characterCount() - 1;
    case Qt::Key_Up:
        return blocks > 1 && caret.blockNumber() != 0;
    case Qt::Key_Down:
        return blocks > 1 && caret.blockNumber() != blocks - 1;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    default:
        return false;
    }
}

std::optional<QByteArray> CKXInplaceEdit::TakeText() const {
    // Bytes that do not decode survive an edit that changed nothing.
    if (!document()->isModified())
        return original_;
    QString text = toPlainText();
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return kx::EncodeEnteredText(text);
}

bool CKXInplaceEdit::event(QEvent* event) {
    // The moving keys stay ours, as the view keeps them from the host's shortcuts.
    if (event->type() == QEvent::ShortcutOverride &&
        CKXGridEditor::IsMovingKey(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QPlainTextEdit::event(event);
}

void CKXInplaceEdit::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        // Taken and ignored: unaccepted, it would close a host dialog.
        event->accept();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (!KeepsArrowKey(event->key()) && view_) {
            // The view ends the edit (this box goes away later) and moves the focus cell.
            view_->EditKeyPress(event);
            return;
        }
        break;
    default:
        break;
    }
    QPlainTextEdit::keyPressEvent(event);
    // Every other key stays here, those the box does nothing with too (a modifier alone, F2):
    // passed on, the view would take them as its own and end the edit.
    event->accept();
}

bool CKXInplaceEdit::focusNextPrevChild(bool next) {
    if (!view_)
        return QPlainTextEdit::focusNextPrevChild(next);
    return view_->EditTabOut(next);
}

void CKXInplaceEdit::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    if (view_)
        view_->EditFocusOut(event->reason());
}
