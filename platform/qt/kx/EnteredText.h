#pragma once
// Text a user typed, on its way into the code page 936 models. Every window that takes typed
// text (the designer's dialogs, the grid's in-place edit and paste) refuses a character code
// page 936 cannot hold with the same notice.
#include <QByteArray>
#include <QString>

#include <optional>

namespace kx {

// The text as code page 936 bytes. When a character cannot be saved in code page 936, tells the
// user which one (the notice "提示" with UnencodableTextMessage, through the dialog service) and
// gives no result.
std::optional<QByteArray> EncodeEnteredText(const QString& text);
// "输入的内容含有无法保存的字符：" and the first character (a whole surrogate pair) of the text
// that code page 936 cannot hold.
QString UnencodableTextMessage(const QString& text);
// That first character alone (empty when code page 936 holds the whole text).
QString FirstUnencodable(const QString& text);

} // namespace kx
