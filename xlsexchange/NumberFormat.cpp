/*
 * Turns a cell value and a number format code into display text, writes the General form of
 * numbers, parses cell text as numbers with a fast path for plain decimals, and maps format ids to
 * codes. NumberFormatter::format splits a code into ';' sections with SplitSections, tokenises
 * each with ParseSection and caches the result per code text. It then picks a section by its
 * conditions or by the value's sign and zero, and hands it to RenderDate or RenderNumber, which
 * passes fraction sections on to RenderFraction. FormatGeneralTo tries exact paths for whole
 * numbers and short decimals, then the shortest round-trip digits, then 15-digit rounding.
 * FormatCodeOf prefers codes held by id over the built-in table, except for ids 0, 14 and 22.
 */
#include "NumberFormat.h"

#include "kx/DateText.h"
#include "kx/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace kxxls {

namespace {

// One built-in number format: its id and the code that id stands for when the workbook holds no
// code of its own.
struct BuiltIn {
    int id;
    const char16_t* code;
};

// Searched linearly by BuiltInFormatCode; ids missing from the table have no built-in code, and
// several ids share the same code text.
const BuiltIn kBuiltIns[] = {
    {0, u"General"},
    {1, u"0"},
    {2, u"0.00"},
    {3, u"#,##0"},
    {4, u"#,##0.00"},
    {9, u"0%"},
    {10, u"0.00%"},
    {11, u"0.00E+00"},
    {12, u"# ?/?"},
    {13, u"# ?\?/??"},
    {14, u"yyyy-m-d"},
    {15, u"d-mmm-yy"},
    {16, u"d-mmm"},
    {17, u"mmm-yy"},
    {18, u"h:mm AM/PM"},
    {19, u"h:mm:ss AM/PM"},
    {20, u"h:mm"},
    {21, u"h:mm:ss"},
    {22, u"yyyy-m-d h:mm"},
    {27, u"yyyy\"年\"m\"月\""},
    {28, u"m\"月\"d\"日\""},
    {29, u"m\"月\"d\"日\""},
    {30, u"m-d-yy"},
    {31, u"yyyy\"年\"m\"月\"d\"日\""},
    {32, u"h\"时\"mm\"分\""},
    {33, u"h\"时\"mm\"分\"ss\"秒\""},
    {34, u"上午/下午h\"时\"mm\"分\""},
    {35, u"上午/下午h\"时\"mm\"分\"ss\"秒\""},
    {36, u"yyyy\"年\"m\"月\""},
    {37, u"#,##0 ;(#,##0)"},
    {38, u"#,##0 ;[Red](#,##0)"},
    {39, u"#,##0.00;(#,##0.00)"},
    {40, u"#,##0.00;[Red](#,##0.00)"},
    {45, u"mm:ss"},
    {46, u"[h]:mm:ss"},
    {47, u"mm:ss.0"},
    {48, u"##0.0E+0"},
    {49, u"@"},
    {50, u"yyyy\"年\"m\"月\""},
    {51, u"m\"月\"d\"日\""},
    {52, u"yyyy\"年\"m\"月\""},
    {53, u"m\"月\"d\"日\""},
    {54, u"m\"月\"d\"日\""},
    {55, u"上午/下午h\"时\"mm\"分\""},
    {56, u"上午/下午h\"时\"mm\"分\"ss\"秒\""},
    {57, u"yyyy\"年\"m\"月\""},
    {58, u"m\"月\"d\"日\""},
};

// Indexed by month - 1 in RenderDate: "mmm" takes the first three letters, "mmmm" the whole name,
// five or more m's the first letter.
const char16_t* const kMonths[] = {u"January",   u"February", u"March",    u"April",
                                   u"May",       u"June",     u"July",     u"August",
                                   u"September", u"October",  u"November", u"December"};
// Indexed by the weekday RenderDate derives, where 0 is Sunday.
const char16_t* const kDays[] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                 u"Thursday", u"Friday", u"Saturday"};

// ---- decimal digits

// |v| as at most 15 significant digits: v = 0.digits x 10^point.
struct Decimal {
    // At most 15 digits, because ToDecimal converts with 14 digits after the leading one.
    std::string digits; // no trailing zeros; empty for zero
    // Power of ten for the digits read as a fraction: 123.45 is digits "12345" with point 3,
    // 0.00123 is "123" with point -2.
    int point = 0;
};

// Rounds |v| to 15 significant digits through scientific to_chars, e.g. 123.45 gives
// "1.23450000000000e+02": exponent 2, digits stripped of the point and trailing zeros to "12345",
// point 3. Zero and non-finite values give empty digits and point 0.
Decimal ToDecimal(double v) {
    Decimal d;
    v = std::fabs(v);
    if (v == 0 || !std::isfinite(v))
        return d;
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
    std::string_view s(buf, r.ptr - buf);
    const auto e = s.find('e');
    int exp = 0;
    std::string_view es = s.substr(e + 1);
    // from_chars does not take a leading '+', so it is dropped; a '-' stays and is parsed as part
    // of the number.
    if (!es.empty() && es[0] == '+')
        es.remove_prefix(1);
    std::from_chars(es.data(), es.data() + es.size(), exp);
    for (char c : s.substr(0, e))
        if (c != '.')
            d.digits.push_back(c);
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    d.point = exp + 1;
    return d;
}

// Rounds half away from zero to `decimals` places: integer digits (no leading zeros) and
// exactly `decimals` fraction digits.
void RoundDecimal(Decimal d, int decimals, std::string& intPart, std::string& fracPart) {
    // Worked example: digits "12345", point 3, decimals 1 gives keep 4 and k "1234"; the next
    // digit '5' rounds up to "1235", so intPart is "123" and fracPart "5". A point below zero is
    // first turned into leading zeros so keep is never negative.
    if (d.point < 0) {
        d.digits.insert(0, static_cast<std::size_t>(-d.point), '0');
        d.point = 0;
    }
    const int keep = d.point + decimals;
    std::string k;
    k.reserve(keep + 1);
    for (int i = 0; i < keep; ++i)
        k.push_back(i < static_cast<int>(d.digits.size()) ? d.digits[i] : '0');
    int point = d.point;
    // Carry runs leftwards over nines; when every kept digit was 9 a '1' is prepended and the
    // point moves right: 9.96 to one place gives "99" then "00" then "100", i.e. "10" and "0".
    // With keep 0, e.g. 0.6 to no places, the loop is skipped and the result is "1".
    if (keep < static_cast<int>(d.digits.size()) && d.digits[keep] >= '5') {
        int i = keep - 1;
        for (; i >= 0; --i) {
            if (k[i] == '9') {
                k[i] = '0';
            } else {
                ++k[i];
                break;
            }
        }
        if (i < 0) {
            k.insert(k.begin(), '1');
            ++point;
        }
    }
    intPart = k.substr(0, point);
    fracPart = k.substr(point);
    // Leading zeros go, so a zero integer part comes back empty; IntEmitter then shows only what
    // the placeholders ask for.
    const auto nz = intPart.find_first_not_of('0');
    intPart = nz == std::string::npos ? std::string() : intPart.substr(nz);
}

// Maps each byte to one UTF-16 unit, which suits the ASCII digit and General texts produced here.
std::u16string Widen(std::string_view s) {
    return std::u16string(s.begin(), s.end());
}

// ---- tokens

enum class Tok {
    // Adjacent literal text is merged into a single token by AddLiteral.
    Literal,
    Digit, // ch = '0' '#' '?'
    Point,
    Comma,
    Percent,
    Exp, // ch = '+' or '-'
    Slash,
    FixedDen, // text = digits
    Year,     // n = letters
    Month,    // n; becomes Minute when next to hours or seconds
    Minute,
    Day,
    Hour,
    Second,
    SubSec, // n = digits
    // Bracketed [h], [m] and [s] codes: n is the letter count, and the value shown is the total
    // elapsed count of that unit, not wrapped at a day or hour.
    ElapsedH,
    ElapsedM,
    ElapsedS,
    // The case of the first letter as written picks upper or lower case output.
    AmPm, // text = the token as written
    General,
    Text,
};

// One parsed piece of a section; ch, n and text carry what the comments on Tok give for each kind.
struct Token {
    Tok kind;
    char16_t ch = 0;
    int n = 0;
    std::u16string text;
};

// One ';'-separated part of a format code: its tokens plus flags gathered while parsing, which
// format uses to choose the section and the renderer.
struct Section {
    std::vector<Token> tokens;
    // Set from a bracketed comparison such as "[>=100]", giving condOp ">=" and condValue 100.
    bool hasCond = false;
    std::u16string condOp;
    double condValue = 0;
    bool isDate = false;
    bool hasDigits = false;
    bool hasText = false;
    bool hasGeneral = false;
    bool hasFraction = false;
    bool hasExp = false;
    bool grouping = false;
    // Number of '%' signs; RenderNumber moves the decimal point two places right for each.
    int percent = 0;
    int thousands = 0; // trailing commas, each divides by 1000
    // Most fraction-of-second digits in any SubSec token, at most 3; it sets the rounding unit in
    // RenderDate.
    int subSec = 0;
    // Set by any AM/PM marker; RenderDate then shows hours on a 12-hour clock.
    bool ampm = false;
};

bool IsDigitPh(char16_t c) {
    return c == u'0' || c == u'#' || c == u'?';
}
// Folds ASCII letters only; every other unit passes through unchanged.
char16_t Lower(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? c + 32 : c;
}

// Requires i <= s.size(), since the size difference is unsigned.
bool StartsWithNoCase(std::u16string_view s, std::size_t i, std::u16string_view what) {
    if (s.size() - i < what.size())
        return false;
    for (std::size_t k = 0; k < what.size(); ++k)
        if (Lower(s[i + k]) != Lower(what[k]))
            return false;
    return true;
}

// Joining literal runs keeps quoted text, escapes and plain characters that follow one another in
// one token.
void AddLiteral(Section& s, std::u16string_view text) {
    if (!s.tokens.empty() && s.tokens.back().kind == Tok::Literal)
        s.tokens.back().text.append(text);
    else
        s.tokens.push_back({Tok::Literal, 0, 0, std::u16string(text)});
}

// Reads an operator of '<', '>' and '=' characters followed by a number: ">=100" sets op ">=" and
// value 100. Fails, leaving s untouched, when there is no operator, a non-ASCII unit, or text
// from_chars does not consume entirely, so colour names such as "Red" fall through.
bool ParseCondition(std::u16string_view in, Section& s) {
    std::size_t i = 0;
    std::u16string op;
    while (i < in.size() && (in[i] == u'<' || in[i] == u'>' || in[i] == u'='))
        op.push_back(in[i++]);
    if (op.empty())
        return false;
    std::string num;
    for (; i < in.size(); ++i) {
        // A unit above 0x7F cannot be narrowed to char without loss, and cannot be part of a
        // number anyway.
        if (in[i] > 0x7F)
            return false;
        num.push_back(static_cast<char>(in[i]));
    }
    double v = 0;
    auto r = std::from_chars(num.data(), num.data() + num.size(), v);
    if (r.ec != std::errc() || r.ptr != num.data() + num.size())
        return false;
    s.hasCond = true;
    s.condOp = op;
    s.condValue = v;
    return true;
}

// Scans the section once, deciding each token by its first character, then makes two passes: one
// turns "m" next to hours or seconds into minutes, the other, for non-date sections only, sorts
// commas into grouping, division by 1000 or plain text.
Section ParseSection(std::u16string_view c) {
    Section s;
    std::size_t i = 0;
    while (i < c.size()) {
        const char16_t ch = c[i];
        const char16_t lo = Lower(ch);
        // Quoted text is literal; an unterminated quote takes the rest of the section.
        if (ch == u'"') {
            const auto end = c.find(u'"', i + 1);
            const auto stop = end == std::u16string_view::npos ? c.size() : end;
            AddLiteral(s, c.substr(i + 1, stop - i - 1));
            i = stop + 1;
        } else if (ch == u'\\') {
            // A backslash makes the next character literal; a backslash at the end adds nothing.
            if (i + 1 < c.size())
                AddLiteral(s, c.substr(i + 1, 1));
            i += 2;
        } else if (ch == u'_') {
            // "_x" reserves the width of x, shown as one space; both characters are consumed.
            AddLiteral(s, u" ");
            i += 2;
        } else if (ch == u'*') {
            // "*x" repeats x to fill the cell; here both characters are dropped.
            i += 2;
        } else if (ch == u'[') {
            // An unclosed bracket takes the rest of the section.
            const auto end = c.find(u']', i + 1);
            const auto stop = end == std::u16string_view::npos ? c.size() : end;
            std::u16string_view in = c.substr(i + 1, stop - i - 1);
            i = stop + 1;
            // "[$text-suffix]" keeps the text between '$' and the first '-', or all of it when
            // there is no '-'; '$' is at index 0, so dash is at least 1.
            if (!in.empty() && in[0] == u'$') {
                const auto dash = in.find(u'-');
                AddLiteral(s, in.substr(1, dash == std::u16string_view::npos ? in.size() - 1 : dash - 1));
            } else if (ParseCondition(in, s)) {
            } else if (!in.empty() &&
                       std::all_of(in.begin(), in.end(),
                                   [&](char16_t x) { return Lower(x) == Lower(in[0]); }) &&
                       (Lower(in[0]) == u'h' || Lower(in[0]) == u'm' || Lower(in[0]) == u's')) {
                // Only a bracket holding one repeated h, m or s letter counts as elapsed time:
                // "[h]" gives ElapsedH with n 1, "[ss]" ElapsedS with n 2.
                const Tok k = Lower(in[0]) == u'h'   ? Tok::ElapsedH
                              : Lower(in[0]) == u'm' ? Tok::ElapsedM
                                                     : Tok::ElapsedS;
                s.tokens.push_back({k, 0, static_cast<int>(in.size()), {}});
                s.isDate = true;
            } // colours, locales and other bracket codes show nothing
        } else if (IsDigitPh(ch)) {
            // The placeholder character is kept: '0' shows zeros, '?' spaces and '#' nothing when
            // there are no digits left.
            s.tokens.push_back({Tok::Digit, ch, 0, {}});
            s.hasDigits = true;
            ++i;
        } else if (ch == u'.') {
            // j ends after the run of zeros following the point.
            std::size_t j = i + 1;
            while (j < c.size() && c[j] == u'0')
                ++j;
            // In a date section with no digit placeholders yet, ".00" after seconds is a
            // fractional-second token, e.g. "ss.00" gives SubSec n 2, capped at 3. isDate must
            // already be set, so the zeros must come after a date letter.
            if (s.isDate && j > i + 1 && !s.hasDigits) {
                s.tokens.push_back(
                    {Tok::SubSec, 0, static_cast<int>(std::min<std::size_t>(j - i - 1, 3)), {}});
                s.subSec = std::max(s.subSec, static_cast<int>(std::min<std::size_t>(j - i - 1, 3)));
                i = j;
            } else {
                s.tokens.push_back({Tok::Point, 0, 0, {}});
                ++i;
            }
        } else if (ch == u',') {
            // Commas stay Comma tokens here; the pass after the minute pass decides what each one
            // means.
            s.tokens.push_back({Tok::Comma, 0, 0, {}});
            ++i;
        } else if (ch == u'%') {
            // Each '%' also shows as a '%' character in RenderNumber.
            s.tokens.push_back({Tok::Percent, 0, 0, {}});
            ++s.percent;
            ++i;
        } else if (lo == u'e' && i + 1 < c.size() && (c[i + 1] == u'+' || c[i + 1] == u'-') && s.hasDigits) {
            s.tokens.push_back({Tok::Exp, c[i + 1], 0, std::u16string(1, ch)});
            s.hasExp = true;
            i += 2;
        } else if (ch == u'/' && s.hasDigits && !s.isDate) {
            s.tokens.push_back({Tok::Slash, 0, 0, {}});
            s.hasFraction = true;
            ++i;
            std::size_t j = i;
            // A fixed denominator must start with 1 to 9: "?/16" gives FixedDen "16", while in
            // "?/0" the '0' stays a digit placeholder.
            if (j < c.size() && c[j] >= u'1' && c[j] <= u'9')
                while (j < c.size() && c[j] >= u'0' && c[j] <= u'9')
                    ++j;
            if (j > i) {
                s.tokens.push_back({Tok::FixedDen, 0, 0, std::u16string(c.substr(i, j - i))});
                i = j;
            }
        } else if (lo == u'y' || lo == u'm' || lo == u'd' || lo == u'h' || lo == u's') {
            std::size_t j = i;
            while (j < c.size() && Lower(c[j]) == lo)
                ++j;
            const int n = static_cast<int>(j - i);
            const Tok k = lo == u'y'   ? Tok::Year
                          : lo == u'm' ? Tok::Month
                          : lo == u'd' ? Tok::Day
                          : lo == u'h' ? Tok::Hour
                                       : Tok::Second;
            s.tokens.push_back({k, 0, n, {}});
            s.isDate = true;
            i = j;
        } else if (StartsWithNoCase(c, i, u"am/pm")) {
            s.tokens.push_back({Tok::AmPm, 0, 0, std::u16string(c.substr(i, 5))});
            s.ampm = s.isDate = true;
            i += 5;
        } else if (StartsWithNoCase(c, i, u"a/p")) {
            s.tokens.push_back({Tok::AmPm, 0, 0, std::u16string(c.substr(i, 3))});
            s.ampm = s.isDate = true;
            i += 3;
        } else if (c.substr(i, 5) == u"上午/下午") {
            s.tokens.push_back({Tok::AmPm, 0, 0, u"上午/下午"});
            s.ampm = s.isDate = true;
            i += 5;
        } else if (StartsWithNoCase(c, i, u"general")) {
            s.tokens.push_back({Tok::General, 0, 0, {}});
            s.hasGeneral = true;
            i += 7;
        } else if (ch == u'@') {
            s.tokens.push_back({Tok::Text, 0, 0, {}});
            s.hasText = true;
            ++i;
        } else {
            // Any other character is literal text, one unit at a time, joined with its neighbours
            // by AddLiteral.
            AddLiteral(s, c.substr(i, 1));
            ++i;
        }
    }
    // m is minutes right after hours or right before seconds.
    int prev = -1;
    // prev is the index of the last token that is not text, comma, point or digit, so "h:mm" sees
    // Hour before Month despite the ':' between them.
    for (std::size_t k = 0; k < s.tokens.size(); ++k) {
        Token& t = s.tokens[k];
        if (t.kind == Tok::Literal || t.kind == Tok::Comma || t.kind == Tok::Point || t.kind == Tok::Digit)
            continue;
        // Only "m" and "mm" can be minutes; "mmm" and longer stay month names.
        if (t.kind == Tok::Month && t.n <= 2) {
            bool minute =
                prev >= 0 && (s.tokens[prev].kind == Tok::Hour || s.tokens[prev].kind == Tok::ElapsedH);
            // Looks at the first following token that is not text, comma or point: "mm:ss" becomes
            // minutes, "yyyy-mm-dd" keeps months. A digit placeholder there ends the search with
            // no minute.
            for (std::size_t q = k + 1; !minute && q < s.tokens.size(); ++q) {
                const Tok nk = s.tokens[q].kind;
                if (nk == Tok::Literal || nk == Tok::Comma || nk == Tok::Point)
                    continue;
                minute = nk == Tok::Second || nk == Tok::ElapsedS;
                break;
            }
            if (minute)
                t.kind = Tok::Minute;
        }
        prev = static_cast<int>(k);
    }
    // In date sections commas stay Comma tokens, shown as ','.
    if (s.isDate)
        return s;
    // Commas: between digit placeholders they group thousands; after the last one each divides by 1000.
    for (std::size_t k = 0; k < s.tokens.size(); ++k) {
        // Examples: "#,##0" sets grouping; "0," divides by 1000 and "0,," by a million; a comma
        // not after a placeholder stays a literal ','.
        if (s.tokens[k].kind != Tok::Comma)
            continue;
        const bool before = k > 0 && s.tokens[k - 1].kind == Tok::Digit;
        std::size_t q = k + 1;
        while (q < s.tokens.size() && s.tokens[q].kind == Tok::Comma)
            ++q;
        const bool after = q < s.tokens.size() && s.tokens[q].kind == Tok::Digit;
        // A grouping comma becomes empty text; IntEmitter inserts the separators itself.
        if (before && after) {
            s.grouping = true;
            s.tokens[k].kind = Tok::Literal; // emptied below
            s.tokens[k].text.clear();
        } else if (before) {
            // Every comma of the trailing run counts as a division by 1000 and shows nothing.
            for (std::size_t r = k; r < q; ++r) {
                ++s.thousands;
                s.tokens[r].kind = Tok::Literal;
                s.tokens[r].text.clear();
            }
            // Resumes after the run, since the loop increments k.
            k = q - 1;
        } else {
            s.tokens[k].kind = Tok::Literal;
            s.tokens[k].text.assign(1, u',');
        }
    }
    return s;
}

} // namespace

// Sections in the order they appear in the code; held by the formatter's cache through unique_ptr.
struct ParsedFormat {
    std::vector<Section> sections;
};

namespace {

// Splits on ';' outside quotes, escapes and brackets, so `0;"a;b"` gives two sections. There is
// always at least one piece; an empty code gives one empty section.
std::vector<std::u16string_view> SplitSections(std::u16string_view c) {
    std::vector<std::u16string_view> out;
    std::size_t start = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < c.size(); ++i) {
        const char16_t ch = c[i];
        if (quoted) {
            if (ch == u'"')
                quoted = false;
        } else if (ch == u'"') {
            quoted = true;
        } else if (ch == u'\\' || ch == u'_' || ch == u'*') {
            // Skips the escaped or reserved character so it cannot end a quote or split a section.
            ++i;
        } else if (ch == u'[') {
            // Jumps to the closing bracket, which the loop increment passes; an unclosed bracket
            // ends the scan.
            const auto end = c.find(u']', i);
            i = end == std::u16string_view::npos ? c.size() : end;
        } else if (ch == u';') {
            out.push_back(c.substr(start, i - start));
            start = i + 1;
        }
    }
    out.push_back(c.substr(start));
    return out;
}

// Compares v with the section's condition; the operator is the raw run ParseCondition collected,
// so "=", or any run not matched here, compares for equality.
bool CondHolds(const Section& s, double v) {
    const auto& op = s.condOp;
    const double c = s.condValue;
    if (op == u"<")
        return v < c;
    if (op == u"<=" || op == u"=<")
        return v <= c;
    if (op == u">")
        return v > c;
    if (op == u">=" || op == u"=>")
        return v >= c;
    if (op == u"<>")
        return v != c;
    return v == c;
}

// Pads with leading zeros to width: (7, 2) gives "07"; a width not above the digit count adds
// nothing.
void AppendInt(std::u16string& out, long long v, int width) {
    std::string s = std::to_string(v);
    while (static_cast<int>(s.size()) < width)
        s.insert(s.begin(), '0');
    out += Widen(s);
}

// Reads v as a day serial; in the 1904 system 1462 days are added to reach the same day count. The
// value is rounded once to units of 1/scale second, so 0.99999999 with no fraction digits gives
// 86400 seconds: day 1 at 00:00:00, never a 60th second.
std::u16string RenderDate(const Section& s, double v, bool date1904) {
    // Scale follows the most fraction-of-second digits in the section: none gives whole seconds,
    // three gives milliseconds.
    const long long scale = s.subSec == 0 ? 1 : s.subSec == 1 ? 10 : s.subSec == 2 ? 100 : 1000;
    const double serial = date1904 ? v + 1462 : v;
    const long long perDay = 86400LL * scale;
    // format passes only v in [0, 2958466), so total and the divisions below are non-negative.
    // Example: 1.5 with scale 1 gives total 129600, days 1, rem 43200, hour 12.
    const long long total = static_cast<long long>(std::round(serial * static_cast<double>(perDay)));
    const long long days = total / perDay;
    const long long rem = total % perDay;
    const long long sub = rem % scale;
    const long long secs = rem / scale;
    const int hour = static_cast<int>(secs / 3600), minute = static_cast<int>(secs / 60 % 60),
              second = static_cast<int>(secs % 60);
    const auto date = kx::DateFromDayCount(days);
    // When kx::DateFromDayCount gives no date, the fields default to 1899-12-30.
    const int year = date ? date->year : 1899, month = date ? date->month : 12, day = date ? date->day : 30;
    // Day count 1 gives index 0, Sunday, in kDays.
    const int wday = static_cast<int>((days + 6) % 7);
    std::u16string out;
    for (const Token& t : s.tokens) {
        switch (t.kind) {
        case Tok::Literal:
            out += t.text;
            break;
        case Tok::Year:
            // "y" and "yy" show the last two digits, anything longer four digits.
            if (t.n <= 2)
                AppendInt(out, year % 100, 2);
            else
                AppendInt(out, year, 4);
            break;
        case Tok::Month:
            if (t.n <= 2)
                AppendInt(out, month, t.n);
            else if (t.n == 3)
                out += std::u16string_view(kMonths[month - 1]).substr(0, 3);
            else if (t.n == 4)
                out += kMonths[month - 1];
            else
                out += std::u16string_view(kMonths[month - 1]).substr(0, 1);
            break;
        case Tok::Minute:
            AppendInt(out, minute, std::min(t.n, 2));
            break;
        case Tok::Day:
            // "d" and "dd" show the day number, "ddd" the short weekday, four or more d's the full
            // name.
            if (t.n <= 2)
                AppendInt(out, day, t.n);
            else if (t.n == 3)
                out += std::u16string_view(kDays[wday]).substr(0, 3);
            else
                out += kDays[wday];
            break;
        case Tok::Hour: {
            int h = hour;
            // 12-hour clock: hour 0 shows 12 and hour 13 shows 1.
            if (s.ampm)
                h = h % 12 == 0 ? 12 : h % 12;
            AppendInt(out, h, std::min(t.n, 2));
            break;
        }
        case Tok::Second:
            AppendInt(out, second, std::min(t.n, 2));
            break;
        case Tok::SubSec: {
            out += u'.';
            long long d = sub;
            // Cuts the sub-second count down to the token's digits: scale 1000, n 1 and sub 456
            // gives drop 100, so ".4".
            const long long drop = scale / (t.n == 1 ? 10 : t.n == 2 ? 100 : 1000);
            AppendInt(out, d / std::max(drop, 1LL), t.n);
            break;
        }
        // Elapsed units count from the serial's start: 1.5 days under "[h]" shows 36.
        case Tok::ElapsedH:
            AppendInt(out, total / (3600 * scale), t.n);
            break;
        case Tok::ElapsedM:
            AppendInt(out, total / (60 * scale), t.n);
            break;
        case Tok::ElapsedS:
            AppendInt(out, total / scale, t.n);
            break;
        case Tok::AmPm: {
            const bool pm = hour >= 12;
            // Five units is "AM/PM"; otherwise the token is "A/P" and one letter is written.
            if (t.text == u"上午/下午") {
                out += pm ? u"下午" : u"上午";
            } else if (t.text.size() == 5) {
                const bool lower = t.text[0] == u'a' || t.text[0] == u'p';
                out += pm ? (lower ? u"pm" : u"PM") : (lower ? u"am" : u"AM");
            } else {
                const bool lower = t.text[0] == u'a' || t.text[0] == u'p';
                out += pm ? (lower ? u'p' : u'P') : (lower ? u'a' : u'A');
            }
            break;
        }
        // General and '@' inside a date section show the General form of v.
        case Tok::General:
        case Tok::Text:
            out += Widen(FormatGeneral(v));
            break;
        case Tok::Comma:
            out += u',';
            break;
        case Tok::Point:
            out += u'.';
            break;
        case Tok::Percent:
            out += u'%';
            break;
        default:
            break;
        }
    }
    return out;
}

// Digits into placeholders, right-aligned; extra digits go in front of the first one.
struct IntEmitter {
    // Integer digits with no leading zeros, empty for zero; the reference must outlive the
    // emitter.
    const std::string& digits;
    // Number of placeholders in this group; seen counts those already handled.
    int placeholders;
    bool grouping;
    int seen = 0;
    bool emitted = false;
    // pos is the digit's place from the right, 0 for units; with grouping a ',' follows each digit
    // whose place is a positive multiple of 3, so "1234" gives "1,234".
    void emitDigit(std::u16string& out, char d, int pos) {
        out += static_cast<char16_t>(d);
        emitted = true;
        if (grouping && pos > 0 && pos % 3 == 0)
            out += u',';
    }
    void place(std::u16string& out, char16_t ph) {
        const int len = static_cast<int>(digits.size());
        // Before the first placeholder, digits beyond the placeholder count are written in front:
        // "12345" under "#,##0" writes "1" here, then the four placeholders give "2,345".
        if (seen == 0)
            for (int j = 0; j < len - placeholders; ++j)
                emitDigit(out, digits[j], len - 1 - j);
        const int pos = placeholders - 1 - seen; // from the right
        ++seen;
        // Placeholders past the digits left show '0' for '0', a space for '?' and nothing for '#',
        // so zero under "#,##0" gives "0".
        if (pos < len) {
            emitDigit(out, digits[len - 1 - pos], pos);
        } else if (ph == u'0') {
            emitDigit(out, '0', pos);
        } else if (ph == u'?') {
            out += u' ';
            // A blank '?' in a grouped number also blanks the separator so columns stay aligned.
            if (grouping && pos > 0 && pos % 3 == 0)
                out += u' ';
        }
    }
};

// Writes a >= 0 as whole part, numerator and denominator. The numerator is the run of digit
// placeholders directly before the slash; earlier placeholders hold the whole part. "# ?/?" gives
// one placeholder each: 2.3 under "# ?/8" shows "2 2/8".
std::u16string RenderFraction(const Section& s, double a) {
    // Placeholder groups: the last group before the slash is the numerator; earlier ones the integer.
    std::size_t slash = 0;
    for (; slash < s.tokens.size() && s.tokens[slash].kind != Tok::Slash; ++slash) {
    }
    std::size_t numStart = slash;
    while (numStart > 0 && s.tokens[numStart - 1].kind == Tok::Digit)
        --numStart;
    int intPh = 0, numPh = 0, denPh = 0;
    long long fixedDen = 0;
    for (std::size_t k = 0; k < s.tokens.size(); ++k) {
        const Token& t = s.tokens[k];
        if (t.kind == Tok::Digit)
            (k < numStart ? intPh : k < slash ? numPh : denPh)++;
    }
    // Fixed denominators are read as decimal and capped at 1000000.
    for (const Token& t : s.tokens)
        if (t.kind == Tok::FixedDen)
            for (char16_t c : t.text)
                fixedDen = std::min<long long>(fixedDen * 10 + (c - u'0'), 1000000);
    const bool hasInt = intPh > 0;
    std::string wholeDigits, numDigits, denDigits;
    bool blankFraction = false;
    long long maxDen = 1;
    for (int k = 0; k < std::min(denPh, 4); ++k)
        maxDen *= 10;
    maxDen = std::max<long long>(maxDen - 1, 1);
    const double largestDen = static_cast<double>(fixedDen > 0 ? fixedDen : maxDen);
    auto digitsOf = [](double v) {
        std::string intPart, fracPart;
        RoundDecimal(ToDecimal(v), 0, intPart, fracPart);
        return intPart.empty() ? std::string("0") : intPart;
    };
    // Values too large for 15 significant digits, or whose numerator would reach them, skip the
    // denominator search.
    if (a >= 1e15 || (!hasInt && a * largestDen >= 1e15)) {
        // Beyond 15 significant digits no fraction is left to show (and the counts would not fit
        // an integer): the whole number from its 15-digit form with a blank fraction, or over 1
        // (over the fixed denominator) when there is no integer part.
        if (hasInt) {
            wholeDigits = digitsOf(a);
            numDigits.assign(1, '0');
            blankFraction = true;
        } else {
            numDigits = digitsOf(fixedDen > 0 ? a * static_cast<double>(fixedDen) : a);
        }
        denDigits = fixedDen > 0 ? std::to_string(fixedDen) : "1";
    } else {
        // Without placeholders for a whole part the whole value goes into the numerator: 1.5 under
        // "?/?" gives 3/2.
        double whole = hasInt ? std::floor(a) : 0;
        const double frac = a - whole;
        long long num = 0, den = 1;
        if (fixedDen > 0) {
            den = fixedDen;
            num = static_cast<long long>(std::round(frac * static_cast<double>(den)));
        } else {
            double best = 2;
            // Tries every denominator in order and keeps only a strictly smaller error, so the
            // smallest denominator wins ties: 0.5 gives 1/2.
            for (long long d = 1; d <= maxDen; ++d) {
                const long long n = static_cast<long long>(std::round(frac * static_cast<double>(d)));
                const double err = std::fabs(frac - static_cast<double>(n) / static_cast<double>(d));
                if (err < best) {
                    best = err;
                    num = n;
                    den = d;
                }
            }
        }
        // A fraction that rounds to a whole moves into the whole part: 0.99 under "# ?/?" finds
        // 1/1, so whole becomes 1 with numerator 0.
        if (hasInt && num == den) {
            whole += 1;
            num = 0;
        }
        // A zero fraction beside a whole part is shown as spaces of the same layout: 3 under "#
        // ?/?" gives "3" followed by four spaces.
        blankFraction = hasInt && num == 0;
        wholeDigits = whole >= 1 ? std::to_string(static_cast<long long>(whole)) : std::string();
        numDigits = num == 0 && !blankFraction && !hasInt ? "0" : std::to_string(num);
        denDigits = std::to_string(den);
    }
    // Zero with a blank fraction still shows "0" where a '#' placeholder would show nothing.
    if (blankFraction && wholeDigits.empty())
        wholeDigits.assign(1, '0');
    std::u16string out;
    IntEmitter ie{wholeDigits, intPh, s.grouping};
    IntEmitter ne{numDigits, numPh, false};
    int denSeen = 0;
    for (std::size_t k = 0; k < s.tokens.size(); ++k) {
        const Token& t = s.tokens[k];
        if (t.kind == Tok::Literal) {
            // When the fraction is blank, literal text from the numerator on is replaced by spaces
            // of equal length.
            out += (blankFraction && k > numStart) ? std::u16string(t.text.size(), u' ') : t.text;
        } else if (t.kind == Tok::Digit) {
            if (k < numStart) {
                ie.place(out, t.ch);
            } else if (k < slash) {
                if (blankFraction)
                    out += u' ';
                else
                    ne.place(out, t.ch);
            } else {
                if (blankFraction) {
                    out += u' ';
                } else {
                    if (denSeen == 0)
                        out += Widen(denDigits);
                    else if (denSeen >= static_cast<int>(denDigits.size()) && t.ch == u'?')
                        out += u' ';
                }
                ++denSeen;
            }
        } else if (t.kind == Tok::Slash) {
            out += blankFraction ? u' ' : u'/';
        } else if (t.kind == Tok::FixedDen) {
            // denDigits holds the fixed denominator's digits here.
            out += blankFraction ? std::u16string(t.text.size(), u' ') : Widen(denDigits);
        } else if (t.kind == Tok::Percent) {
            out += u'%';
        }
    }
    return out;
}

// a is |v|; format adds the minus sign.
std::u16string RenderNumber(const Section& s, double a) {
    if (s.hasFraction)
        return RenderFraction(s, a);
    Decimal d = ToDecimal(a);
    // Each '%' moves the point two places right and each thousands comma three places left: 0.125
    // under "0.0%" becomes 12.5 and shows "12.5%"; 1234567 under "0," becomes 1234.567 and shows
    // "1235".
    if (!d.digits.empty())
        d.point += 2 * s.percent - 3 * s.thousands;
    int intPh = 0, fracPh = 0, expPh = 0;
    bool intHash = false;
    int part = 0; // 0 integer, 1 fraction, 2 exponent
    // Counts placeholders per part; only the first point starts the fraction, and the exponent
    // part starts at the Exp token.
    for (const Token& t : s.tokens) {
        if (t.kind == Tok::Point && part == 0)
            part = 1;
        else if (t.kind == Tok::Exp)
            part = 2;
        else if (t.kind == Tok::Digit) {
            if (part == 0) {
                ++intPh;
                intHash |= t.ch == u'#';
            } else if (part == 1) {
                ++fracPh;
            } else {
                ++expPh;
            }
        }
    }
    std::string intDigits, fracDigits;
    long long exponent = 0;
    if (s.hasExp) {
        int shown = std::max(intPh, 1);
        if (!d.digits.empty()) {
            // A mantissa can round up to one digit too many; the second attempt raises the
            // exponent by one. 9.99 under "0.0E+00" first gives "10.0", then "1.0" with exponent
            // 1.
            for (int attempt = 0; attempt < 2; ++attempt) {
                const int x = d.point - 1 + attempt;
                long long e;
                // Several integer placeholders led by '#' make the exponent a multiple of their
                // count: 12345 under "##0.0E+0" gives x 4, e 3, two digits shown, "12.3E+3".
                // Negative x rounds down: -2 gives e -3.
                if (intHash && intPh > 1) {
                    e = (x >= 0 ? x / intPh : -((-x + intPh - 1) / intPh)) * intPh;
                    shown = x - static_cast<int>(e) + 1;
                } else {
                    shown = std::max(intPh, 1);
                    e = x - (shown - 1);
                }
                Decimal m = d;
                m.point = d.point - static_cast<int>(e);
                RoundDecimal(m, fracPh, intDigits, fracDigits);
                exponent = e;
                if (static_cast<int>(intDigits.size()) <= shown)
                    break;
            }
        } else {
            // Zero under an exponent format shows exponent 0.
            RoundDecimal(d, fracPh, intDigits, fracDigits);
        }
    } else {
        RoundDecimal(d, fracPh, intDigits, fracDigits);
    }
    // Trailing '#' fraction places drop zeros; '?' ones show spaces.
    std::u16string out;
    IntEmitter ie{intDigits, intPh, s.grouping};
    // Exponent digits go into the exponent placeholders like integer digits, without grouping.
    const std::string expDigits = std::to_string(exponent < 0 ? -exponent : exponent);
    IntEmitter ee{expDigits, expPh, false};
    int fracSeen = 0;
    part = 0;
    // How many fraction digits are significant (for '#'/'?' at the end).
    int lastNonZero = -1;
    // Fraction places after the last nonzero digit show nothing for '#' and a space for '?': 1.5
    // under "0.0#" shows "1.5".
    for (int k = 0; k < static_cast<int>(fracDigits.size()); ++k)
        if (fracDigits[k] != '0')
            lastNonZero = k;
    for (const Token& t : s.tokens) {
        switch (t.kind) {
        case Tok::Literal:
            out += t.text;
            break;
        case Tok::Point:
            if (part == 0) {
                // With no integer placeholders the integer digits are written before the point as
                // they are: 1.25 under ".00" shows "1.25" and 0.25 shows ".25".
                if (intPh == 0)
                    out += Widen(intDigits);
                out += u'.';
                part = 1;
            } else {
                out += u'.';
            }
            break;
        case Tok::Digit:
            if (part == 0) {
                ie.place(out, t.ch);
            } else if (part == 1) {
                // RoundDecimal returns exactly fracPh fraction digits, and this pass counts
                // fraction placeholders the way the counting pass did, so the index stays in
                // range.
                const char digit = fracDigits[fracSeen];
                if (fracSeen <= lastNonZero || t.ch == u'0')
                    out += static_cast<char16_t>(digit);
                else if (t.ch == u'?')
                    out += u' ';
                ++fracSeen;
            } else {
                ee.place(out, t.ch);
            }
            break;
        case Tok::Exp:
            out += t.text;
            // '-' is written for any negative exponent; '+' only when the code wrote "E+".
            if (exponent < 0)
                out += u'-';
            else if (t.ch == u'+')
                out += u'+';
            part = 2;
            break;
        case Tok::Percent:
            out += u'%';
            break;
        case Tok::General:
        case Tok::Text:
            out += Widen(FormatGeneral(a));
            break;
        default:
            break;
        }
    }
    return out;
}

} // namespace

// Returns an empty view for ids not in the table.
std::u16string_view BuiltInFormatCode(int id) {
    for (const auto& b : kBuiltIns)
        if (b.id == id)
            return b.code;
    return {};
}

namespace {
// Ids 0, 14 and 22 always use the table's code: FormatCodeOf ignores held codes for them and
// NeedsFormatRecord never asks a record for them.
bool FixedForGood(int id) {
    return id == 0 || id == 14 || id == 22;
}
} // namespace

// A non-empty held code for the id wins; otherwise the built-in code. The range check comes before
// narrowing the id to 16 bits.
std::u16string_view FormatCodeOf(int id, const std::map<std::uint16_t, std::u16string>& held) {
    if (!FixedForGood(id) && id >= 0 && id <= 0xFFFF) {
        auto it = held.find(static_cast<std::uint16_t>(id));
        if (it != held.end() && !it->second.empty())
            return it->second;
    }
    return BuiltInFormatCode(id);
}

std::optional<double> ParseCellNumber(std::string_view text) {
    // Powers of ten up to 10^15 are exact doubles, and so is a mantissa of at most 15 digits:
    // their quotient is rounded once, as strtod rounds the decimal.
    static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    // Fast path for an optional sign, up to 15 digits and at most one point: "-12.50" gives
    // mantissa 1250 with 2 places, 1250 / 100 = 12.5, then -12.5.
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    std::uint64_t mantissa = 0;
    int digits = 0, fraction = -1;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
            // A 16th digit could make the mantissa inexact, so the text goes to kx::ParseNumber
            // instead.
            if (++digits > 15)
                return kx::ParseNumber(text);
            if (fraction >= 0)
                ++fraction;
        } else if (c == '.' && fraction < 0) {
            // A second point is not taken here and falls to the general parser below.
            fraction = 0;
        } else {
            return kx::ParseNumber(text); // blanks, exponents and anything else
        }
    }
    // A sign or point with no digits, and empty text, are left to kx::ParseNumber.
    if (digits == 0)
        return kx::ParseNumber(text);
    // fraction is at most 15 since digits are, so the index is within kPow10; "12." has 0 places
    // and divides by 1.
    const double value = static_cast<double>(mantissa) / kPow10[fraction > 0 ? fraction : 0];
    return negative ? -value : value;
}

// True when the code differs from the table's code for the id, so it must be written out; ids 0,
// 14 and 22 never need a record.
bool NeedsFormatRecord(int id, std::u16string_view code) {
    return !FixedForGood(id) && code != BuiltInFormatCode(id);
}

namespace {

// General through the shortest decimal that reads back as v: when it has at most 15 significant
// digits, rounding v to 15 digits gives those same digits (a normal v lies far closer to them than
// half a step of the 15th digit), so the text is built from them without a rounded conversion.
// Returns the end of what it wrote at out, or null.
char* ShortGeneral(double v, char* out) {
    // Without a precision, scientific to_chars gives the shortest digits that read back as v.
    char buf[48];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const char* p = buf;
    const bool neg = *p == '-';
    p += neg;
    char digits[20];
    int n = 0;
    for (; p < r.ptr && *p != 'e'; ++p)
        if (*p != '.') {
            // More than 15 significant digits returns null, leaving the caller's 15-digit
            // rounding: 0.1 + 0.2 needs 17 and so comes out as "0.3" there.
            if (n == 15)
                return nullptr;
            digits[n++] = *p;
        }
    int exp = 0;
    // No exponent in the text also gives null.
    if (p == r.ptr)
        return nullptr;
    ++p;
    const bool expNeg = *p == '-';
    p += (*p == '-' || *p == '+');
    std::from_chars(p, r.ptr, exp);
    if (expNeg)
        exp = -exp;
    while (n > 1 && digits[n - 1] == '0')
        --n;
    if (neg)
        *out++ = '-';
    // Exponents below -4 or from 15 up are written in E form with at least two exponent digits:
    // 1e-5 gives "1E-05", 1.5e20 gives "1.5E+20".
    if (exp < -4 || exp >= 15) {
        *out++ = digits[0];
        if (n > 1) {
            *out++ = '.';
            out = std::copy(digits + 1, digits + n, out);
        }
        *out++ = 'E';
        *out++ = exp < 0 ? '-' : '+';
        const int a = exp < 0 ? -exp : exp;
        if (a >= 100)
            *out++ = static_cast<char>('0' + a / 100);
        *out++ = static_cast<char>('0' + a / 10 % 10);
        *out++ = static_cast<char>('0' + a % 10);
    } else if (exp < 0) {
        *out++ = '0';
        *out++ = '.';
        // Small numbers get zeros after the point: exponent -4 and digits "123" give "0.000123".
        out = std::fill_n(out, -exp - 1, '0');
        out = std::copy(digits, digits + n, out);
    } else {
        // Digits up to the point, padded with zeros, then any rest after a point: digits "12345"
        // with exponent 2 give "123.45".
        for (int i = 0; i <= exp; ++i)
            *out++ = i < n ? digits[i] : '0';
        if (n > exp + 1) {
            *out++ = '.';
            out = std::copy(digits + exp + 1, digits + n, out);
        }
    }
    return out;
}

// N / 10^k written out, trailing zeros of the fraction dropped (N not 0, 1 <= k <= 6).
char* Decimal(std::int64_t n, int k, char* out, char* end) {
    // Example: n 12340, k 3 writes "12", leaves 340, drops the zero to 34 with k 2, and writes
    // ".34", giving "12.34".
    static constexpr std::uint64_t kTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    // Negation happens in signed 64-bit arithmetic before the cast to unsigned; with |n| within 15
    // digits it cannot overflow.
    std::uint64_t a = n < 0 ? static_cast<std::uint64_t>(-n) : static_cast<std::uint64_t>(n);
    if (n < 0)
        *out++ = '-';
    out = std::to_chars(out, end, a / kTen[k]).ptr;
    a %= kTen[k];
    while (k > 0 && a % 10 == 0) {
        a /= 10;
        --k;
    }
    if (k > 0) {
        *out++ = '.';
        // Fraction digits are filled right to left into the k places reserved after the point.
        for (int i = k - 1; i >= 0; --i, a /= 10)
            out[i] = static_cast<char>('0' + a % 10);
        out += k;
    }
    return out;
}

} // namespace

// Writes at most kGeneralChars characters at out and returns the end. The order matters: each path
// is taken only when its result matches the value's 15-digit form.
char* FormatGeneralTo(double v, char* out) {
    char* const end = out + kGeneralChars;
    // Non-finite values show "#NUM!", zero shows "0".
    if (v == 0 || !std::isfinite(v)) {
        const std::string_view s = std::isfinite(v) ? "0" : "#NUM!";
        return std::copy(s.begin(), s.end(), out);
    }
    if (std::fabs(v) < 1e15 && v == std::trunc(v)) // whole numbers of up to 15 digits as they are
        return std::to_chars(out, end, static_cast<std::int64_t>(v)).ptr;
    // Decimals of up to 6 places: when v is the double nearest N / 10^k (what N / 10^k gives, both
    // exact) for a whole N of up to 15 digits, v lies within a part in 10^16 of N / 10^k, which is
    // on the grid of 15 significant digits: %.15g shows N / 10^k with its fraction's trailing
    // zeros dropped. One test at the most places that keep N within 15 digits covers the fewer
    // places (N x 10^j comes out whole there), and so does it for amounts in cents when v x 100
    // comes out whole.
    if (const double a = std::fabs(v); a >= 1e-4 && a < 1e14) {
        static constexpr double kTen[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
        int k = 6;
        // Lowers the places until |v| x 10^k stays below 10^15, keeping N within 15 digits: a =
        // 1e10 gives k 4.
        while (a * kTen[k] >= 1e15)
            --k;
        const double n = std::nearbyint(v * kTen[k]);
        // Example: 0.1 gives k 6 and n 100000, and 100000 / 1e6 equals 0.1, so the text is "0.1".
        if (n / kTen[k] == v)
            return Decimal(static_cast<std::int64_t>(n), k, out, end);
        if (const double cents = v * 100; k >= 2 && cents == std::nearbyint(cents))
            return Decimal(static_cast<std::int64_t>(cents), 2, out, end);
    }
    // Subnormal values skip the shortest-digits path and go to the 15-digit rounding.
    if (std::fabs(v) >= std::numeric_limits<double>::min())
        if (char* e = ShortGeneral(v, out))
            return e;
    // Rounding to 15 significant digits: scientific with 14 places after the first digit, then the
    // exponent read with its sign.
    char buf[48];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
    std::string_view s(buf, r.ptr - buf);
    const auto e = s.find('e');
    int exp = 0;
    std::string_view es = s.substr(e + 1);
    const bool expNeg = !es.empty() && es[0] == '-';
    if (!es.empty() && (es[0] == '+' || es[0] == '-'))
        es.remove_prefix(1);
    std::from_chars(es.data(), es.data() + es.size(), exp);
    if (expNeg)
        exp = -exp;
    // Trailing zeros and a bare point are dropped only when there is a point, so "100" keeps its
    // zeros.
    auto trimmed = [](std::string_view t) {
        if (t.find('.') != std::string_view::npos) {
            while (t.back() == '0')
                t.remove_suffix(1);
            if (t.back() == '.')
                t.remove_suffix(1);
        }
        return t;
    };
    // Same exponent limits and E form as ShortGeneral.
    if (exp < -4 || exp >= 15) {
        const std::string_view mant = trimmed(s.substr(0, e));
        out = std::copy(mant.begin(), mant.end(), out);
        *out++ = 'E';
        *out++ = exp < 0 ? '-' : '+';
        const int a = exp < 0 ? -exp : exp;
        if (a >= 100)
            *out++ = static_cast<char>('0' + a / 100);
        *out++ = static_cast<char>('0' + a / 10 % 10);
        *out++ = static_cast<char>('0' + a % 10);
        return out;
    }
    // 14 - exp places keep 15 significant digits: 0.30000000000000004 has exponent -1, so 15
    // places give "0.300000000000000", trimmed to "0.3".
    r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 14 - exp);
    const std::string_view fixed = trimmed(std::string_view(buf, r.ptr - buf));
    if (fixed == "-0") {
        *out++ = '0';
        return out;
    }
    return std::copy(fixed.begin(), fixed.end(), out);
}

void FormatGeneralTo(double v, std::string& out) {
    // The buffer holds the longest text FormatGeneralTo writes.
    char buf[kGeneralChars];
    out.assign(buf, FormatGeneralTo(v, buf));
}

std::string FormatGeneral(double v) {
    std::string out;
    FormatGeneralTo(v, out);
    return out;
}

// Defined here, where ParsedFormat is a complete type, so the cache's owning pointers can be
// created and destroyed.
NumberFormatter::NumberFormatter() = default;
NumberFormatter::~NumberFormatter() = default;

// Parses each distinct code once and keeps it in cache_, keyed by the code text; later calls with
// the same code reuse the parsed sections.
std::u16string NumberFormatter::format(double v, std::u16string_view code, bool date1904) {
    if (!std::isfinite(v)) // a file's NUMBER record can hold these; no format shows them
        return u"#NUM!";
    auto it = cache_.find(std::u16string(code));
    if (it == cache_.end()) {
        auto p = std::make_unique<ParsedFormat>();
        for (auto sec : SplitSections(code))
            p->sections.push_back(ParseSection(sec));
        it = cache_.emplace(std::u16string(code), std::move(p)).first;
    }
    const auto& secs = it->second->sections;
    // A trailing section holding '@' is for texts only.
    std::size_t count = secs.size();
    // A last section of '@' with no digit placeholders is dropped when other sections exist; at
    // most four sections take part.
    if (count > 1 && secs[count - 1].hasText && !secs[count - 1].hasDigits)
        --count;
    if (count > 4)
        count = 4;
    const Section* sec = &secs[0];
    // When false the chosen section writes its own sign, so the magnitude is shown with no '-'.
    bool autoMinus = true;
    const bool anyCond =
        std::any_of(secs.begin(), secs.begin() + count, [](const Section& s) { return s.hasCond; });
    if (anyCond) {
        // With conditions: the first section if its condition holds, else the second if its
        // condition holds, else the third when there is one, else a condition-free second section,
        // else the first.
        if (secs[0].hasCond && CondHolds(secs[0], v)) {
            sec = &secs[0];
        } else if (count > 1 && secs[1].hasCond && CondHolds(secs[1], v)) {
            sec = &secs[1];
        } else if (count > 2) {
            sec = &secs[2];
        } else if (count == 2 && !secs[1].hasCond) {
            sec = &secs[1];
        } else {
            sec = &secs[0];
        }
        // A chosen section whose condition is "<" or "<=" against a value not above 0 only ever
        // gets values up to 0 and writes its own sign: under [<0]"neg "0;0 the value -5 shows "neg
        // 5".
        if (sec->hasCond && (sec->condOp == u"<" || sec->condOp == u"<=" || sec->condOp == u"=<") &&
            sec->condValue <= 0)
            autoMinus = false;
    } else if (count >= 2 && v < 0) {
        // Without conditions the second section takes negatives without a minus sign: -5 under
        // "0;(0)" shows "(5)"; the third, when there is one, takes zero.
        sec = &secs[1];
        autoMinus = false;
    } else if (count >= 3 && v == 0) {
        sec = &secs[2];
    }
    // "@" alone, or the General keyword: the General form.
    if ((sec->hasText && !sec->hasDigits && !sec->isDate && sec->tokens.size() == 1) ||
        (sec->hasGeneral && !sec->hasDigits && !sec->isDate && sec->tokens.size() == 1))
        return Widen(FormatGeneral(autoMinus ? v : std::fabs(v)));
    // Date sections show values outside [0, 2958466) as General text.
    if (sec->isDate) {
        if (!(v >= 0 && v < 2958466))
            return Widen(FormatGeneral(v));
        return RenderDate(*sec, v, date1904);
    }
    // Numbers render from |v|; the minus is prefixed only when the section does not handle the
    // sign itself.
    std::u16string body = RenderNumber(*sec, std::fabs(v));
    if (v < 0 && autoMinus)
        body.insert(body.begin(), u'-');
    return body;
}

} // namespace kxxls
