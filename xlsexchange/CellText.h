#pragma once
// Cell values to and from the code page 936 texts of the library's C interface: a value handed
// out through a caller's buffer (what a cell shows: its text, a number General or through its
// format code, a boolean or error), and a typed text taken in as a number, a date or a text.
// What is called for every cell of a read or write is inline here.
#include "NumberFormat.h"
#include "XlsBook.h"

#include "kx/Cp936Lossy.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kxxls {

// Code page 936 bytes (a null pointer reads as empty) as UTF-16, and back; what does not convert
// becomes "?".
inline std::u16string Utf16(const char* text) {
    return kx::Cp936LossyConverter().toUtf16(text ? std::string_view(text) : std::string_view());
}
inline std::string Cp936(std::u16string_view text) {
    return kx::Cp936LossyConverter().fromUtf16(text);
}

// At most max units, never half a surrogate pair.
inline std::u16string_view CutUnits(std::u16string_view s, std::size_t max) {
    if (s.size() > max) {
        std::size_t n = max;
        if (s[n - 1] >= 0xD800 && s[n - 1] <= 0xDBFF)
            --n;
        s = s.substr(0, n);
    }
    return s;
}

// How many of the code page 936 bytes fit in max bytes, never half a character.
std::size_t CutBytes(std::string_view bytes, std::size_t max);

// n bytes from src to dst without a library call for the short texts of most cells; never
// reads or writes outside the n bytes.
inline void CopyText(char* dst, const char* src, std::size_t n) {
    if (n >= 8 && n <= 16) {
        std::uint64_t a, b;
        std::memcpy(&a, src, 8);
        std::memcpy(&b, src + n - 8, 8);
        std::memcpy(dst, &a, 8);
        std::memcpy(dst + n - 8, &b, 8);
    } else if (n >= 4 && n < 8) {
        std::uint32_t a, b;
        std::memcpy(&a, src, 4);
        std::memcpy(&b, src + n - 4, 4);
        std::memcpy(dst, &a, 4);
        std::memcpy(dst + n - 4, &b, 4);
    } else if (n < 4) {
        for (std::size_t i = 0; i < n; ++i)
            dst[i] = src[i];
    } else {
        std::memcpy(dst, src, n);
    }
}

// The text buffer protocol: 0 and the text with its NUL when the buffer has room, else 1 and
// nothing written; *size becomes the text's length in bytes either way.
inline int32_t Deliver(std::string_view text, char* buffer, int32_t* size) {
    if (!size)
        return 1;
    const auto len = static_cast<std::int64_t>(text.size());
    int32_t result = 1;
    if (buffer && *size > len) {
        CopyText(buffer, text.data(), text.size());
        buffer[text.size()] = '\0';
        result = 0;
    }
    *size = static_cast<int32_t>(std::min<std::int64_t>(len, INT32_MAX));
    return result;
}

// The text of a cell's error code ("#N/A" for a code not known).
const char* ErrorText(std::uint8_t code);

// The number a typed text stands for, the whole text read, through `number` rather than a
// std::optional: GCC merges inlined optionals through memory, a stalled load per cell.

// Kind 0: [blanks][sign]digits within int32.
inline bool ParseInteger(std::string_view t, double& number) {
    std::size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t'))
        ++i;
    bool neg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        neg = t[i++] == '-';
    if (i == t.size())
        return false;
    std::int64_t v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9')
            return false;
        v = v * 10 + (t[i] - '0');
        if (v > std::int64_t{INT32_MAX} + 1)
            return false;
    }
    if (neg)
        v = -v;
    if (v < INT32_MIN || v > INT32_MAX)
        return false;
    number = static_cast<double>(v);
    return true;
}

// Kind 3: yyyy-m-d or yyyy-mm-dd, optionally a space and h:mm or h:mm:ss; years 1900-9999; the
// day serial.
std::optional<double> ParseDateTime(std::string_view t);

// Kind 0 and 3 above, kind 1 a decimal (ParseCellNumber); kind 2 is a text.
inline bool ParseTypedText(int kind, std::string_view t, double& number) {
    if (kind == 0)
        return ParseInteger(t, number);
    if (kind != 1 && kind != 3)
        return false;
    const std::optional<double> v = kind == 1 ? ParseCellNumber(t) : ParseDateTime(t);
    if (v)
        number = *v;
    return v.has_value();
}

// A code page 936 text converted straight into the table's arena (at most 32767 units) and
// interned; its id.
inline std::uint32_t InternText(StringTable& strings, std::string_view text) {
    char16_t* room = strings.appendRoom(text.size());
    const char16_t* end = kx::Cp936LossyConverter::toUtf16(text, room);
    return strings.internWritten(CutUnits({room, static_cast<std::size_t>(end - room)}, 32767).size());
}

// What a cell shows, by the text buffer protocol. Keeps, per cell format of the book, whether its
// numbers show as General, and a scratch text; forgetFormats() when the book is replaced.
class CellText {
public:
    // An absent cell shows as empty. Forced inline into GetCellValue: a call per cell shows in
    // a column walk, and GCC leaves a body this size out of line.
    [[gnu::always_inline]] int32_t deliver(const Book& book, const Cell* c, char* buffer, int32_t* size) {
        if (!c)
            return Deliver({}, buffer, size);
        switch (c->type) {
        case CellType::Blank:
            return Deliver({}, buffer, size);
        case CellType::Text:
            return deliverText(book.strings.get(c->str), buffer, size);
        case CellType::Bool:
            return Deliver(c->small ? "TRUE" : "FALSE", buffer, size);
        case CellType::Error:
            return Deliver(ErrorText(c->small), buffer, size);
        case CellType::Number:
            if (showsGeneral(book, *c)) {
                char text[kGeneralChars];
                return Deliver(std::string_view(text, FormatGeneralTo(c->num, text) - text), buffer, size);
            }
            return Deliver(formattedNumber(book, *c), buffer, size);
        }
        return 1;
    }

    // A cell text converted to code page 936 straight into the buffer when it has room for two
    // bytes a unit (no copy of the text is kept), else through the scratch text.
    int32_t deliverText(std::u16string_view text, char* buffer, int32_t* size) {
        if (buffer && size && *size > 0 && static_cast<std::size_t>(*size) > 2 * text.size()) {
            char* end = kx::Cp936LossyConverter::fromUtf16(text, buffer);
            *end = '\0';
            *size = static_cast<int32_t>(end - buffer);
            return 0;
        }
        return deliverThroughScratch(text, buffer, size);
    }

    // Whether numbers of the cell show as General (the cell format's code, kept per format).
    bool showsGeneral(const Book& book, const Cell& c) {
        if (c.xf < xfGeneral_.size() && xfGeneral_[c.xf])
            return xfGeneral_[c.xf] == 1;
        const Xf& xf = book.xfOf(&c);
        const std::u16string_view code = FormatCodeOf(xf.fmt, book.formats);
        const bool general = code.empty() || code == u"General" || code == u"@";
        if (c.xf < book.xfs.size()) {
            if (xfGeneral_.size() < book.xfs.size())
                xfGeneral_.resize(book.xfs.size(), 0);
            xfGeneral_[c.xf] = general ? 1 : 2;
        }
        return general;
    }

    // The text of a number under its cell format's code, valid until the next call.
    std::string_view formattedNumber(const Book& book, const Cell& c);

    void forgetFormats() { xfGeneral_.clear(); }

private:
    int32_t deliverThroughScratch(std::u16string_view text, char* buffer, int32_t* size);

    NumberFormatter formatter_;
    std::string scratch_; // a number shown through a format code, a text for a small buffer
    // Per cell format: 1 shows numbers as General, 2 through a format code, 0 not known yet.
    std::vector<std::uint8_t> xfGeneral_;
};

} // namespace kxxls
