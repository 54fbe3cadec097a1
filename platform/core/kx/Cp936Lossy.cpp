#include "kx/Cp936Lossy.h"

#include "kx/Cp936.h"
#include "kx/Cp936Table.h"

namespace kx {

std::u16string Cp936LossyConverter::toUtf16(std::string_view bytes) {
    std::u16string out(bytes.size(), u'\0'); // never more UTF-16 units than bytes
    std::size_t n = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        if (b < 0x80) {
            out[n++] = b;
            ++i;
        } else if (b == 0x80) {
            out[n++] = u'\u20AC';
            ++i;
        } else if (const char16_t c = i + 1 < bytes.size()
                                          ? cp936::DecodePair(b, static_cast<std::uint8_t>(bytes[i + 1]))
                                          : char16_t{0}) {
            out[n++] = c;
            i += 2;
        } else {
            // Not a character: "?" for the whole character of the walk, then on.
            out[n++] = u'?';
            i += Cp936CharLength(bytes, i);
        }
    }
    out.resize(n);
    return out;
}

std::string Cp936LossyConverter::fromUtf16(std::u16string_view text) {
    std::string out;
    appendFromUtf16(text, out);
    return out;
}

void Cp936LossyConverter::appendFromUtf16(std::u16string_view text, std::string& out) {
    out.reserve(out.size() + text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        if (const std::uint16_t code = cp936::Encode(c)) {
            if (code > 0xFF)
                out.push_back(static_cast<char>(code >> 8));
            out.push_back(static_cast<char>(code & 0xFF));
            continue;
        }
        // No code page 936 form: one "?" per character, a surrogate pair being one.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
            ++i;
        out.push_back('?');
    }
}

} // namespace kx
