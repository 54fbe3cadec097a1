#pragma once
// The one place where Qt's byte and text types meet kxcore's byte views.
#include "kx/LRect.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QRect>
#include <QString>

#include <optional>
#include <string_view>

namespace kx {

inline std::string_view View(QByteArrayView b) {
    return {b.data(), static_cast<std::size_t>(b.size())};
}
inline QByteArray ToQByteArray(std::string_view s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// Code page 936 bytes for display; undecodable bytes show as U+FFFD.
QString FromCp936(QByteArrayView bytes);
// Entered text to code page 936; no result when a character has no code page 936 form.
std::optional<QByteArray> ToCp936(const QString& text);

// LRect excludes right and bottom, as QRect's width and height do.
inline QRect ToQRect(const LRect& r) {
    return QRect(r.left, r.top, static_cast<int>(r.width()), static_cast<int>(r.height()));
}

} // namespace kx
