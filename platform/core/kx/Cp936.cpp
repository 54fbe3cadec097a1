/*
 * Converts between code page 936 bytes and UTF-16 or UTF-8 using the constant tables: DecodeAt for
 * decoding and the lazily built EncodeTable for encoding. The decoders replace each byte that does
 * not start a character with U+FFFD and go on. The encoders give no result at the first character
 * the code page lacks. The character-walk helpers split text by lead bytes alone, without checking
 * the trail byte.
 */
#include "kx/Cp936.h"

#include "kx/Cp936Table.h"
#include "kx/Utf8.h"

#include <array>

namespace kx {
namespace cp936 {

// Inverts kPairs into one code per UTF-16 unit, filled the first time any encoder needs it.
const std::uint16_t* EncodeTable() {
    struct Table {
        std::array<std::uint16_t, 0x10000> code{};
        Table() {
            for (unsigned c = 0; c < 0x80; ++c)
                code[c] = static_cast<std::uint16_t>(c);
            // U+20AC is the only unit at or above 0x80 that encodes to a single byte.
            code[0x20AC] = 0x80;
            for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
                for (unsigned trail = 0x40; trail <= 0xFE; ++trail)
                    if (const char16_t c = kPairs[(lead - 0x81) * 191 + (trail - 0x40)])
                        code[c] = static_cast<std::uint16_t>(lead << 8 | trail);
        }
    };
    // A function-local static is built once, on first use, and C++ makes that initialization safe
    // across threads.
    static const Table table;
    return table.code.data();
}

} // namespace cp936

namespace {

const unsigned char* Bytes(std::string_view s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// Appends the code page 936 bytes of c; false when the code page has no such character.
inline bool AppendCode(char16_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
        return true;
    }
    const std::uint16_t code = cp936::Encode(c);
    if (code == 0)
        return false;
    // Any code above 0xFF is a lead and trail pair, written lead first; below that, only the
    // single byte 0x80 reaches here.
    if (code > 0xFF)
        out.push_back(static_cast<char>(code >> 8));
    out.push_back(static_cast<char>(code & 0xFF));
    return true;
}

} // namespace

void Cp936Decoder::decode(std::string_view bytes, std::u16string& out) {
    // Every decoded character consumes at least one byte and yields one unit, so this size bounds
    // the output, and the final resize trims it.
    out.resize(bytes.size()); // one UTF-16 unit at most per byte
    char16_t* q = out.data();
    for (const unsigned char *p = Bytes(bytes), *end = p + bytes.size(); p < end;) {
        const cp936::Decoded c = cp936::DecodeAt(p, end);
        // A byte that does not decode becomes U+FFFD and decoding goes on after it.
        *q++ = c.length ? c.unit : u'\uFFFD';
        p += c.length ? c.length : 1;
    }
    out.resize(static_cast<std::size_t>(q - out.data()));
}

std::u16string Cp936ToUtf16(std::string_view bytes) {
    std::u16string out;
    Cp936Decoder().decode(bytes, out);
    return out;
}

std::string Cp936ToUtf8(std::string_view bytes) {
    // One BMP unit takes at most three UTF-8 bytes, and each unit consumes at least one input
    // byte.
    std::string out(bytes.size() * 3, '\0'); // three bytes at most per byte (U+FFFD for one)
    char* q = out.data();
    for (const unsigned char *p = Bytes(bytes), *end = p + bytes.size(); p < end;) {
        const cp936::Decoded d = cp936::DecodeAt(p, end);
        const char16_t c = d.length ? d.unit : u'\uFFFD';
        p += d.length ? d.length : 1;
        q = WriteUtf8(c, q);
    }
    out.resize(static_cast<std::size_t>(q - out.data()));
    return out;
}

std::optional<std::string> Utf16ToCp936(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    // A surrogate has no code page 936 form, paired or not.
    for (char16_t c : text)
        if (!AppendCode(c, out))
            return std::nullopt;
    return out;
}

std::optional<std::string> Utf8ToCp936(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const auto cont = [&](std::size_t i) { return i < text.size() && (byte(i) & 0xC0) == 0x80; };
    for (std::size_t i = 0; i < text.size();) {
        const std::uint8_t b = byte(i);
        char16_t c;
        if (b < 0x80) {
            c = b;
            i += 1;
        } else if (b >= 0xC2 && b <= 0xDF && cont(i + 1)) {
            c = static_cast<char16_t>((b & 0x1F) << 6 | (byte(i + 1) & 0x3F));
            i += 2;
        } else if (b >= 0xE0 && b <= 0xEF && cont(i + 1) && cont(i + 2)) {
            // For the bytes E4 B8 AD this gives 0x4000 | 0x38 << 6 | 0x2D = 0x4E2D.
            c = static_cast<char16_t>((b & 0x0F) << 12 | (byte(i + 1) & 0x3F) << 6 | (byte(i + 2) & 0x3F));
            if (c < 0x800) // overlong
                return std::nullopt;
            i += 3;
        } else {
            // Malformed, or a character beyond U+FFFF, none of which code page 936 holds.
            return std::nullopt;
        }
        if (!AppendCode(c, out)) // surrogates included
            return std::nullopt;
    }
    return out;
}

std::size_t Cp936CharLength(std::string_view text, std::size_t pos) {
    // A lead byte needs a byte after it to be a pair, but that byte is not checked as a trail.
    if (pos + 1 < text.size() && IsCp936LeadByte(static_cast<std::uint8_t>(text[pos])))
        return 2;
    return 1;
}

std::size_t Cp936CharCount(std::string_view text) {
    std::size_t n = 0;
    // "A" 0x81 0x40 counts as 2 characters; so does "A" 0x81, since a lead byte at the end stands
    // alone.
    for (std::size_t i = 0; i < text.size(); i += Cp936CharLength(text, i))
        ++n;
    return n;
}

std::vector<std::string_view> Cp936SplitChars(std::string_view text) {
    std::vector<std::string_view> chars;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = Cp936CharLength(text, i);
        chars.push_back(text.substr(i, len));
        i += len;
    }
    return chars;
}

} // namespace kx
