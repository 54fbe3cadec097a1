#pragma once
#include <QByteArray>

// A cell's display text (code page 936 bytes) and whether it shows a negative number in one
// of the layouts that mark it (number formats 0, 2 and 4).
struct KXShowText {
    QByteArray text;
    bool negativeMark = false;
    friend bool operator==(const KXShowText&, const KXShowText&) = default;
};
