/*
 * Converts between Qt text and code page 936 bytes by going through UTF-16 with the converters of
 * Cp936.h.
 */
#include "kx/QtBytes.h"

#include "kx/Cp936.h"

namespace kx {

QString FromCp936(QByteArrayView bytes) {
    const std::u16string u = Cp936ToUtf16(View(bytes));
    return QString::fromUtf16(u.data(), static_cast<qsizetype>(u.size()));
}

std::optional<QByteArray> ToCp936(const QString& text) {
    // QString holds UTF-16 units, so its buffer is viewed in place as char16_t, with the length
    // counted in units.
    const std::u16string_view u(reinterpret_cast<const char16_t*>(text.utf16()),
                                static_cast<std::size_t>(text.size()));
    auto bytes = Utf16ToCp936(u);
    if (!bytes)
        return std::nullopt;
    return ToQByteArray(*bytes);
}

} // namespace kx
