#pragma once
// Dialog units of a widget's font, as the designs size their dialogs: a horizontal unit is a
// quarter of the font's average character width, a vertical one an eighth of its height.
#include <QFontMetrics>
#include <QSize>
#include <QWidget>

inline QSize KXDialogUnits(const QWidget& widget, int x, int y) {
    const QFontMetrics fm(widget.font());
    // The average of the 52 Latin letters, as the platform measures a dialog font.
    const int avg =
        (fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) + 26) /
        52;
    return QSize((x * avg + 2) / 4, (y * fm.height() + 4) / 8);
}
