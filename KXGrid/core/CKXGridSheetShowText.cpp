// The sheet: display text. A cell keeps its raw text; its number format makes what is shown:
// numbers with decimals, thousands commas, currency and negative layouts, percentages, and
// dates in ten layouts. Everything is code page 936 bytes.
#include "CKXGridSheet.h"

#include "KXInvalidArg.h"

#include "kx/DateText.h"
#include "kx/QtBytes.h"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>

namespace {

bool IsAsciiBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

QByteArrayView Trimmed(QByteArrayView text) {
    qsizetype b = 0, e = text.size();
    while (b < e && IsAsciiBlank(text[b]))
        ++b;
    while (e > b && IsAsciiBlank(text[e - 1]))
        --e;
    return text.sliced(b, e - b);
}

// The value of a text IsNumeric accepted, read locale-free: a text without digits is +0, "-0"
// is -0.0. No result when it overflows to infinity (the raw text shows then).
std::optional<double> NumericValue(QByteArrayView text) {
    const QByteArrayView t = Trimmed(text);
    qsizetype i = 0;
    const bool negative = !t.isEmpty() && t[0] == '-';
    if (!t.isEmpty() && (t[0] == '-' || t[0] == '+'))
        ++i;
    const QByteArrayView body = t.sliced(i);
    if (body.isEmpty() || body == ".")
        return 0.0;
    double v = 0;
    const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
    if (ec == std::errc::result_out_of_range) {
        // Too large, or too small to hold: any non-zero digit before the point says which.
        for (const char c : body) {
            if (c == '.')
                break;
            if (c != '0')
                return std::nullopt;
        }
        v = 0;
    } else if (ec != std::errc() || end != body.data() + body.size()) {
        return 0.0;
    }
    return negative ? -v : v;
}

// Negative widths show six decimals, as -1 asks; lower ones would build a broken format.
int Decimals(std::int16_t width) {
    return width < 0 ? 6 : width;
}

// Digit words 0-9 (○ is A1F0, not 〇) and the tens word 十.
const std::array<QByteArray, 10>& DigitWords() {
    static const std::array<QByteArray, 10> words = {
        QByteArray("\xA1\xF0"), QByteArray("\xD2\xBB"), QByteArray("\xB6\xFE"), QByteArray("\xC8\xFD"),
        QByteArray("\xCB\xC4"), QByteArray("\xCE\xE5"), QByteArray("\xC1\xF9"), QByteArray("\xC6\xDF"),
        QByteArray("\xB0\xCB"), QByteArray("\xBE\xC5")};
    return words;
}
constexpr char kTen[] = "\xCA\xAE";
constexpr char kYear[] = "\xC4\xEA";
constexpr char kMonth[] = "\xD4\xC2";
constexpr char kDay[] = "\xC8\xD5";

// Each decimal digit by its word; other characters (a sign) as they are.
QByteArray DigitByDigit(std::int32_t n) {
    QByteArray out;
    for (const char c : QByteArray::number(n))
        out += c >= '0' && c <= '9' ? DigitWords()[static_cast<std::size_t>(c - '0')] : QByteArray(1, c);
    return out;
}

// As spoken: 十, 十五, 二十, 二十三, 三十一; no trailing ○.
QByteArray SpokenNumber(std::int32_t n) {
    if (n < 0 || n > 99)
        return DigitByDigit(n);
    const auto& words = DigitWords();
    if (n < 10)
        return words[static_cast<std::size_t>(n)];
    QByteArray out = n / 10 == 1 ? QByteArray() : words[static_cast<std::size_t>(n / 10)];
    out += kTen;
    if (n % 10 != 0)
        out += words[static_cast<std::size_t>(n % 10)];
    return out;
}

QByteArray Num(int v) {
    return QByteArray::number(v);
}

QByteArray DateText(const kx::DateTimeParts& t, std::int16_t layout) {
    using S = CKXGridSheet;
    switch (layout) {
    case 0:
        return S::YearToChinese(t.year) + kYear + S::MonthToChinese(t.month) + kMonth +
               S::DayToChinese(t.day) + kDay;
    case 1:
        return S::YearToChinese(t.year) + kYear + S::MonthToChinese(t.month) + kMonth;
    case 2:
        return S::MonthToChinese(t.month) + kMonth + S::DayToChinese(t.day) + kDay;
    case 3:
        return Num(t.year) + kYear + Num(t.month) + kMonth + Num(t.day) + kDay;
    case 4:
        return Num(t.year) + kYear + Num(t.month) + kMonth;
    case 5:
        return Num(t.month) + kMonth + Num(t.day) + kDay;
    case 6:
        return Num(t.year) + '-' + Num(t.month) + '-' + Num(t.day);
    case 7:
        return Num(t.year) + '-' + Num(t.month);
    case 8:
        return Num(t.month) + '-' + Num(t.day);
    case 9: {
        // Minutes always have two digits ("0:00", never "0:0").
        QByteArray minutes = Num(t.minute).rightJustified(2, '0');
        return Num(t.year) + '-' + Num(t.month) + '-' + Num(t.day) + ' ' + Num(t.hour) + ':' + minutes;
    }
    default:
        return {};
    }
}

KXShowText NumberText(const QByteArray& raw, const CKXDataShowStyle::NumberPart& f) {
    if (!CKXGridSheet::IsNumeric(raw))
        return {raw};
    const std::optional<double> value = NumericValue(raw);
    if (!value)
        return {raw};
    const double v = *value;
    if (v == 0 && f.HideZero)
        return {};
    QByteArray t = QByteArray::number(v, 'f', Decimals(f.DecimalWidth));
    if (f.ThousandSplit) {
        qsizetype p = t.indexOf('.');
        if (p < 0)
            p = t.size();
        // With v <= 0 the first place may hold the sign.
        const qsizetype limit = v <= 0 ? 4 : 3;
        for (; p > limit; p -= 3)
            t.insert(p - 3, ',');
    }
    const QByteArray symbol = CKXGridSheet::CurSymbolText(f.CurSymbol);
    if (!(v < 0))
        return {symbol + t};
    const QByteArray unsigned_ = t.mid(1);
    switch (f.NegativeFmt) {
    case 0:
        return {'(' + symbol + unsigned_ + ')', true};
    case 1:
        return {'(' + symbol + unsigned_ + ')'};
    case 2:
        return {symbol + unsigned_, true};
    case 3:
        return {symbol + t};
    case 4:
        return {symbol + t, true};
    default:
        return {t};
    }
}

KXShowText PercentText(const QByteArray& raw, const CKXDataShowStyle::PercentPart& f) {
    if (!CKXGridSheet::IsNumeric(raw))
        return {raw};
    const std::optional<double> value = NumericValue(raw);
    if (!value || !std::isfinite(*value * 100))
        return {raw};
    const double v = *value * 100;
    if (v == 0 && f.HideZero)
        return {};
    return {QByteArray::number(v, 'f', Decimals(f.DecimalWidth)) + '%'};
}

} // namespace

bool CKXGridSheet::IsNumeric(QByteArrayView text) {
    const QByteArrayView t = Trimmed(text);
    if (t.isEmpty())
        return false;
    qsizetype i = t[0] == '+' || t[0] == '-' ? 1 : 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        if (t[i] == '.' && !point)
            point = true;
        else if (t[i] < '0' || t[i] > '9')
            return false;
    }
    return true;
}

QByteArray CKXGridSheet::CurSymbolText(std::int32_t curSymbol) {
    switch (curSymbol) {
    case 1:
        return QByteArray("\xA3\xA4"); // ￥
    case 2:
        return QByteArray("$");
    case 3:
        return QByteArray("\x80"); // the euro sign of code page 936
    case 4:
        return QByteArray("USD");
    case 5:
        return QByteArray("EUR");
    default:
        return {};
    }
}

QByteArray CKXGridSheet::GetCurSymbol(std::int32_t col, std::int32_t row) const {
    return CurSymbolText(GetCellDataShowStyle(col, row).Number.CurSymbol);
}

QByteArray CKXGridSheet::YearToChinese(std::int32_t year) {
    return DigitByDigit(year);
}

QByteArray CKXGridSheet::MonthToChinese(std::int32_t month) {
    return SpokenNumber(month);
}

QByteArray CKXGridSheet::DayToChinese(std::int32_t day) {
    return SpokenNumber(day);
}

KXShowText CKXGridSheet::FormatShowText(const QByteArray& raw, const CKXDataShowStyle& style) {
    switch (style.ShowFormat) {
    case CKXDataShowStyle::kText:
        return {raw};
    case CKXDataShowStyle::kNumber:
        return NumberText(raw, style.Number);
    case CKXDataShowStyle::kPercent:
        return PercentText(raw, style.Percent);
    case CKXDataShowStyle::kDateTime: {
        const std::optional<kx::DateTimeParts> parts = kx::ParseOleDateTime(kx::View(raw));
        return {parts ? DateText(*parts, style.DataTimeFormat) : raw};
    }
    default:
        return {};
    }
}

KXShowText CKXGridSheet::GetCellShowText(std::int32_t col, std::int32_t row) const {
    CheckCell(col, row);
    return FormatShowText(GetCellText(col, row), GetCellDataShowStyle(col, row));
}
