/*
 * Maps a Windows system-colour index to the colour of a palette role. QGuiApplication::palette()
 * is read on each call, so a palette change applies to the next lookup, and an unknown index falls
 * back to black.
 */
#include "KXSysColor.h"

#include <QGuiApplication>
#include <QPalette>

QColor KXSysColor(int index) {
    const QPalette palette = QGuiApplication::palette();
    switch (index) {
    case 5:
        return palette.color(QPalette::Base);
    case 8:
        return palette.color(QPalette::Text);
    case 15:
        return palette.color(QPalette::Button);
    case 16:
        return palette.color(QPalette::Dark);
    case 18:
        return palette.color(QPalette::ButtonText);
    case 20:
        return palette.color(QPalette::Light);
    case 21:
        return palette.color(QPalette::Shadow);
    case 23:
        return palette.color(QPalette::ToolTipText);
    case 24:
        return palette.color(QPalette::ToolTipBase);
    default:
        return QColor(Qt::black);
    }
}
