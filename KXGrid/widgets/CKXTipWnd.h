#pragma once
// The small window that shows a size while the grid view resizes a column or row ("宽度 30
// 像素"). A frameless tool tip window with a 1-pixel black border of its own; it never takes the
// focus. The view owns it, moves it to the resize's start, sizes it to 0 and shows it when a
// resize starts, sets its text on every move and hides it when the resize ends.
#include <QFont>
#include <QString>
#include <QWidget>

class CKXTipWnd : public QWidget {
    Q_OBJECT

public:
    CKXTipWnd();

    // Keeps the text, grows the window to exactly text width + 8 by text height + 8 when it is
    // narrower or lower (never shrinks it; the top-left corner stays) and repaints.
    void SetTipText(const QString& text);
    const QString& TipText() const { return text_; }
    const QFont& TipFont() const { return font_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QFont font_; // "宋体" 12 pixels
};
