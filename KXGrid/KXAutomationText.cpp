/*
 * Converts between automation strings (UTF-16 BSTRs) and code page 936 bytes. BstrToCp936 copies
 * pure ASCII unit by unit and converts anything else as a whole; on failure it throws
 * std::invalid_argument naming the first character that has no code page 936 form. Cp936ToBstr
 * decodes through one decoder kept per thread.
 */
#include "KXAutomationText.h"

#include "kx/Cp936.h"
#include "kx/QtBytes.h"

#include <algorithm>
#include <stdexcept>

QByteArray BstrToCp936(const kxcom::Bstr& text) {
    if (std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; })) {
        QByteArray ascii(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
        std::transform(text.begin(), text.end(), ascii.begin(),
                       [](char16_t c) { return static_cast<char>(c); });
        return ascii;
    }
    if (const std::optional<std::string> bytes = kx::Utf16ToCp936(text))
        return kx::ToQByteArray(*bytes);
    // Name the first character that has no code page 936 form (a surrogate pair whole).
    std::u16string_view rest(text);
    // Each character is tried alone; if every one converts alone, the message without a character
    // is thrown.
    while (!rest.empty()) {
        const std::size_t len =
            rest.size() > 1 && QChar::isHighSurrogate(rest[0]) && QChar::isLowSurrogate(rest[1]) ? 2 : 1;
        const std::u16string_view ch = rest.substr(0, len);
        if (!kx::Utf16ToCp936(ch))
            throw std::invalid_argument("文本含有无法保存的字符：" + kxcom::BstrToUtf8(ch));
        rest.remove_prefix(len);
    }
    throw std::invalid_argument("文本含有无法保存的字符");
}

kxcom::Bstr Cp936ToBstr(QByteArrayView bytes) {
    thread_local kx::Cp936Decoder decoder;
    kxcom::Bstr out;
    decoder.decode(kx::View(bytes), out);
    return out;
}
