/*
 * Turns typed text into code page 936 bytes through ToCp936. When that fails, it finds the first
 * character that cannot be held and shows the notice through Dialogs().
 */
#include "kx/EnteredText.h"

#include "kx/KxDialogService.h"
#include "kx/QtBytes.h"

#include <QApplication>

namespace kx {

QString FirstUnencodable(const QString& text) {
    for (qsizetype i = 0; i < text.size();) {
        // A high surrogate followed by a low one is tested as one character, so the reported
        // character is never half a pair; a lone surrogate is tested alone.
        const qsizetype len =
            (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ? 2 : 1;
        const QString ch = text.mid(i, len);
        if (!ToCp936(ch))
            return ch;
        i += len;
    }
    return {};
}

QString UnencodableTextMessage(const QString& text) {
    return QStringLiteral("输入的内容含有无法保存的字符：") + FirstUnencodable(text);
}

std::optional<QByteArray> EncodeEnteredText(const QString& text) {
    if (std::optional<QByteArray> bytes = ToCp936(text))
        return bytes;
    // As the designer's notice box shows it (ShowInfo).
    Dialogs().Message(QApplication::activeWindow(), QMessageBox::Information, QStringLiteral("提示"),
                      UnencodableTextMessage(text), QMessageBox::Ok, QMessageBox::Ok);
    return std::nullopt;
}

} // namespace kx
