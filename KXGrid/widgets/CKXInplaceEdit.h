#pragma once
// The in-place edit: the multi-line box the grid view (CKXGridEditor) opens over one cell. It
// has no frame, no bars and no wrapping, scrolls to its caret both ways, and shows the cell's
// raw text with its line breaks. It exists only while the edit is open; the view creates it in
// BeginEdit and ends it in EndEdit (hidden, then deleteLater).
//
// Keys reach it first. Arrows that would leave the text (KeepsArrowKey false) go to the view,
// which ends the edit and moves; Escape does nothing (no host dialog closes); Tab and Backtab
// move the focus on, which ends the edit; Return starts a new line. Every loss of the focus is
// passed on to the view.
#include <QByteArray>
#include <QPlainTextEdit>

#include <optional>

class CKXGridEditor;

class CKXInplaceEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    // A child of the view's viewport at `rect` showing the code page 936 text, the caret at its
    // start. Not shown yet.
    CKXInplaceEdit(CKXGridEditor& view, const QRect& rect, const QByteArray& text, const QFont& font);

    // Whether the edit moves its own caret for the key (Qt::Key_Left … Qt::Key_Down,
    // Qt::Key_Return, Qt::Key_Enter): Left unless at the start, Right unless at the end, Up and
    // Down when there is a line above (below), Return and Enter always; any other key false.
    bool KeepsArrowKey(int key) const;

    // The text to store. Untouched: the bytes it was opened with, byte for byte. Edited: line
    // breaks as CR LF, encoded; no result (and the notice of kx::EncodeEnteredText shown) when a
    // character cannot be saved in code page 936.
    std::optional<QByteArray> TakeText() const;

    // The view is going away: no more calls into it.
    void DetachView() { view_ = nullptr; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Tab and Backtab: on from the view, as if they had been pressed there.
    bool focusNextPrevChild(bool next) override;

private:
    CKXGridEditor* view_;
    QByteArray original_;
};
