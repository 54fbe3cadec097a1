/*
 * Converts automation text to code page 936 bytes and back. Text that is all ASCII is copied byte
 * for byte; anything else goes through the code page converter, and decoding reuses one decoder
 * per thread.
 */
#include "KXAutomationText.h"

#include "kx/Cp936.h"
#include "kx/EnteredText.h"
#include "kx/QtBytes.h"

#include <algorithm>
#include <stdexcept>

QByteArray BstrToCp936(const kxcom::Bstr& text) {
    // Empty text passes this test and yields an empty array. For example, u"Ab" becomes the two
    // bytes 0x41 0x62 without touching the converter.
    if (std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; })) {
        QByteArray ascii(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
        std::transform(text.begin(), text.end(), ascii.begin(),
                       [](char16_t c) { return static_cast<char>(c); });
        return ascii;
    }
    if (const std::optional<std::string> bytes = kx::Utf16ToCp936(text))
        return kx::ToQByteArray(*bytes);
    throw std::invalid_argument("文本含有无法保存的字符：" +
                                kx::FirstUnencodable(QString::fromStdU16String(text)).toStdString());
}

kxcom::Bstr Cp936ToBstr(QByteArrayView bytes) {
    thread_local kx::Cp936Decoder decoder;
    kxcom::Bstr out;
    decoder.decode(kx::View(bytes), out);
    return out;
}
