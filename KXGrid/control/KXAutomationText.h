#pragma once
// Automation strings (UTF-16) and the grid's code page 936 bytes. Reading a whole sheet crosses
// here once per cell, so decoding keeps one converter per thread.
#include "kx/kxcom.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The text as code page 936 bytes. A character the code page cannot hold is refused with
// std::invalid_argument "文本含有无法保存的字符：" and that character (the automation
// invalid-argument error); nothing is converted then.
QByteArray BstrToCp936(const kxcom::Bstr& text);
// Bytes that do not decode become U+FFFD.
kxcom::Bstr Cp936ToBstr(QByteArrayView bytes);
// A path as the file system takes it (QFile::encodeName of the QString), never code page 936.
inline QString BstrToPath(const kxcom::Bstr& text) {
    return QString::fromStdU16String(text);
}
