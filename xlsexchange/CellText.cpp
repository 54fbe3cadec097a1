/*
 * Implements the cell text helpers that are not inline: parsing a typed date-time into a day
 * serial, cutting code page 936 bytes on character boundaries, mapping error codes to texts, and
 * the two CellText paths that build their text in scratch_ before handing it to the caller.
 */
#include "CellText.h"

#include "kx/DateText.h"

namespace kxxls {

std::optional<double> ParseDateTime(std::string_view t) {
    std::size_t i = 0;
    // Takes minLen to maxLen digits and fails if another digit follows, so a five-digit year such
    // as "12345-1-1" is rejected rather than read as 1234.
    auto digits = [&](int minLen, int maxLen, int& out) {
        int n = 0;
        out = 0;
        while (i < t.size() && n < maxLen && t[i] >= '0' && t[i] <= '9') {
            out = out * 10 + (t[i] - '0');
            ++i;
            ++n;
        }
        return n >= minLen && !(i < t.size() && t[i] >= '0' && t[i] <= '9');
    };
    auto expect = [&](char c) {
        if (i < t.size() && t[i] == c) {
            ++i;
            return true;
        }
        return false;
    };
    int y, m, d;
    if (!digits(4, 4, y) || !expect('-') || !digits(1, 2, m) || !expect('-') || !digits(1, 2, d))
        return std::nullopt;
    // Years before 1900 are rejected before the day count is computed; four digits already cap the
    // year at 9999.
    if (y < 1900)
        return std::nullopt;
    const auto days = kx::DayCountFromDate(y, m, d);
    // An empty day count means the year, month and day form no date, so the text is not a date.
    if (!days)
        return std::nullopt;
    double value = *days;
    if (i == t.size())
        return value;
    int h, mi, s = 0;
    if (!expect(' ') || !digits(1, 2, h) || !expect(':') || !digits(2, 2, mi))
        return std::nullopt;
    // Seconds are read only when text remains after the minutes; anything other than ":ss" there
    // rejects the whole text.
    if (i < t.size() && (!expect(':') || !digits(2, 2, s)))
        return std::nullopt;
    if (i != t.size() || h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    // The time is added as a fraction of a day: "7:05" gives (7*3600 + 5*60) / 86400 = 25500 /
    // 86400 ≈ 0.2951.
    return value + (h * 3600 + mi * 60 + s) / 86400.0;
}

std::size_t CutBytes(std::string_view bytes, std::size_t max) {
    std::size_t len = 0;
    while (len < bytes.size()) {
        const std::size_t step =
            (static_cast<unsigned char>(bytes[len]) >= 0x81 && len + 1 < bytes.size()) ? 2 : 1;
        if (len + step > max)
            break;
        len += step;
    }
    return len;
}

const char* ErrorText(std::uint8_t code) {
    switch (code) {
    case 0x00:
        return "#NULL!";
    case 0x07:
        return "#DIV/0!";
    case 0x0F:
        return "#VALUE!";
    case 0x17:
        return "#REF!";
    case 0x1D:
        return "#NAME?";
    case 0x24:
        return "#NUM!";
    case 0x2A:
        return "#N/A";
    default:
        return "#N/A";
    }
}

std::string_view CellText::formattedNumber(const Book& book, const Cell& c) {
    const Xf& xf = book.xfOf(&c);
    std::u16string shown = formatter_.format(c.num, FormatCodeOf(xf.fmt, book.formats), book.date1904);
    // Code page 936 has no U+00A5; the yuan sign it has is the full-width one.
    std::replace(shown.begin(), shown.end(), u'\u00A5', u'\uFFE5');
    // The returned view points into scratch_, so the next formattedNumber or deliverThroughScratch
    // call overwrites it.
    scratch_.clear();
    kx::Cp936LossyConverter().appendFromUtf16(shown, scratch_);
    return scratch_;
}

int32_t CellText::deliverThroughScratch(std::u16string_view text, char* buffer, int32_t* size) {
    // The scratch gets two bytes a unit, the same room deliverText requires for the direct path,
    // and is then cut to the bytes actually written.
    scratch_.resize(2 * text.size());
    scratch_.resize(static_cast<std::size_t>(kx::Cp936LossyConverter::fromUtf16(text, scratch_.data()) -
                                             scratch_.data()));
    return Deliver(scratch_, buffer, size);
}

} // namespace kxxls
