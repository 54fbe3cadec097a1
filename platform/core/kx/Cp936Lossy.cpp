/*
 * Converts between code page 936 and UTF-16 for callers that must always get text, writing "?"
 * wherever a character does not convert. Decoding uses DecodeAt and encoding reads EncodeTable
 * directly. The pointer forms do the work and return the end of what they wrote. The string forms
 * size a buffer to the worst case and then trim it to that end.
 */
#include "kx/Cp936Lossy.h"

#include "kx/Cp936.h"
#include "kx/Cp936Table.h"

namespace kx {

char16_t* Cp936LossyConverter::toUtf16(std::string_view bytes, char16_t* out) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
        const cp936::Decoded c = cp936::DecodeAt(p, end);
        if (c.length) {
            *out++ = c.unit;
            p += c.length;
        } else {
            // Not a character: "?" for the whole character of the walk, then on.
            *out++ = u'?';
            // Unlike Cp936Decoder, an invalid pair is skipped as a whole: 0x81 0x30 gives a single
            // "?". A lead byte at the very end gives "?" alone.
            p += IsCp936LeadByte(*p) && end - p >= 2 ? 2 : 1;
        }
    }
    return out;
}

void Cp936LossyConverter::toUtf16(std::string_view bytes, std::u16string& out) {
    // Each character consumes at least one byte and writes one unit, so this size bounds the
    // output before the trim.
    out.resize(bytes.size()); // never more UTF-16 units than bytes
    out.resize(static_cast<std::size_t>(toUtf16(bytes, out.data()) - out.data()));
}

std::u16string Cp936LossyConverter::toUtf16(std::string_view bytes) {
    std::u16string out;
    toUtf16(bytes, out);
    return out;
}

char* Cp936LossyConverter::fromUtf16(std::u16string_view text, char* out) {
    const std::uint16_t* const table = cp936::EncodeTable();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < 0x80) {
            *out++ = static_cast<char>(c);
        } else if (const std::uint16_t code = table[c]) {
            if (code > 0xFF)
                *out++ = static_cast<char>(code >> 8);
            *out++ = static_cast<char>(code & 0xFF);
        } else {
            // No code page 936 form: one "?" per character, a surrogate pair being one.
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                text[i + 1] <= 0xDFFF)
                ++i;
            *out++ = '?';
        }
    }
    return out;
}

std::string Cp936LossyConverter::fromUtf16(std::u16string_view text) {
    std::string out;
    appendFromUtf16(text, out);
    return out;
}

void Cp936LossyConverter::appendFromUtf16(std::u16string_view text, std::string& out) {
    const std::size_t at = out.size();
    // Makes room for the worst case after the existing contents, then trims to what was written;
    // the earlier contents are kept.
    out.resize(at + text.size() * 2); // two bytes a unit at the most
    out.resize(static_cast<std::size_t>(fromUtf16(text, out.data() + at) - out.data()));
}

} // namespace kx
