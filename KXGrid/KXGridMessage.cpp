/*
 * Reads the caption for the grid's message boxes from QGuiApplication on every call.
 */
#include "KXGridMessage.h"

#include <QGuiApplication>

QString KXGridMessageCaption() {
    return QGuiApplication::applicationDisplayName();
}
