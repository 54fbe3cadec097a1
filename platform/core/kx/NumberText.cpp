/*
 * Reads and writes decimal number text without the process locale. Scan trims blanks, checks the
 * grammar and splits the token into a sign, significant digits and a decimal-point position.
 * ParseNumber converts the trimmed token with strtod_l under a C locale. FormatFixed rounds on
 * Scan's digits directly and uses that conversion only to refuse overflow; the double overload
 * renders its shortest scientific form and sends it down the text path.
 */
#include "kx/NumberText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <locale.h>

namespace kx {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A number token split into its parts; value = sign * 0.digits... shifted so that the decimal
// point stands after `point` digits of `digits` (point may be negative or beyond the digits).
struct Decimal {
    bool negative = false;
    std::string digits; // no leading zeros; empty for zero
    std::int64_t point = 0;
    std::string_view token; // the number without blanks
};

std::optional<Decimal> Scan(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b]))
        ++b;
    while (e > b && IsBlank(text[e - 1]))
        --e;
    const std::string_view s = text.substr(b, e - b);
    Decimal d;
    d.token = s;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        d.negative = s[i++] == '-';
    std::size_t intDigits = 0, fracDigits = 0;
    std::string all;
    while (i < s.size() && IsDigit(s[i])) {
        all.push_back(s[i++]);
        ++intDigits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) {
            all.push_back(s[i++]);
            ++fracDigits;
        }
    }
    // A sign or "." alone has no digits and is refused, while "5." and ".5" pass.
    if (intDigits + fracDigits == 0)
        return std::nullopt;
    std::int64_t exp10 = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            expNegative = s[i++] == '-';
        if (i == s.size() || !IsDigit(s[i]))
            return std::nullopt;
        while (i < s.size() && IsDigit(s[i])) {
            // Saturate: such exponents are refused (or give zero) long before this matters.
            exp10 = std::min<std::int64_t>(exp10 * 10 + (s[i++] - '0'), 1'000'000'000);
        }
        if (expNegative)
            exp10 = -exp10;
    }
    if (i != s.size())
        return std::nullopt;
    // For example, "-0.0125e1" collects "00125" with intDigits 1 and exp10 1, so point starts at
    // 2. Dropping the two leading zeros leaves digits "125" and point 0, which is -0.125.
    d.point = static_cast<std::int64_t>(intDigits) + exp10;
    std::size_t lead = 0;
    while (lead < all.size() && all[lead] == '0')
        ++lead;
    d.digits = all.substr(lead);
    d.point -= static_cast<std::int64_t>(lead);
    return d;
}

// strtod honours the process locale; a private "C" locale keeps "." the decimal point.
double ToDouble(std::string_view token) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    // The token is copied because strtod_l needs a terminating NUL that the view need not have.
    const std::string s(token);
    return strtod_l(s.c_str(), nullptr, cLocale);
}

} // namespace

std::optional<double> ParseNumber(std::string_view text) {
    const auto d = Scan(text);
    if (!d)
        return std::nullopt;
    const double v = ToDouble(d->token);
    // An overflow such as "1e400" gives infinity and is refused; an underflow to zero or a
    // subnormal is accepted.
    if (!std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<std::string> FormatFixed(std::string_view text, int decimals) {
    const auto d = Scan(text);
    // The finiteness test also bounds point for nonzero digits, so the zero padding below stays at
    // a few hundred digits.
    if (!d || !std::isfinite(ToDouble(d->token)))
        return std::nullopt;
    decimals = std::clamp(decimals, 0, 18);

    // The integer N = round(|value| * 10^decimals), half away from zero, as digit text.
    std::string n;
    // For example, "1.005" at 2 decimals has digits "1005", point 1 and k 3. So n starts as "100",
    // the next digit 5 rounds it to "101", and it prints as "1.01".
    const std::int64_t k = d->point + decimals; // digits of `digits` that stand before the point of N
    // When k < 0 or there are no digits, n stays empty and the value rounds to zero; "0.0004" at 2
    // decimals has k -1.
    if (k >= 0 && !d->digits.empty()) {
        const auto len = static_cast<std::int64_t>(d->digits.size());
        n = d->digits.substr(0, static_cast<std::size_t>(std::min(k, len)));
        if (k > len)
            n.append(static_cast<std::size_t>(k - len), '0');
        const char next = k < len ? d->digits[static_cast<std::size_t>(k)] : '0';
        if (next >= '5') {
            std::size_t i = n.size();
            // The carry runs through trailing nines, and a carry out of every digit prepends a 1:
            // "9.996" at 2 goes from "999" to "1000", which prints as "10.00".
            while (i > 0 && n[i - 1] == '9')
                n[--i] = '0';
            if (i == 0)
                n.insert(n.begin(), '1');
            else
                ++n[i - 1];
        }
    }
    // The padding leaves at least one integer digit: "0.005" at 2 rounds to "1", which is padded
    // to "001" and prints as "0.01".
    if (n.size() < static_cast<std::size_t>(decimals) + 1)
        n.insert(0, static_cast<std::size_t>(decimals) + 1 - n.size(), '0');
    const bool zero = std::all_of(n.begin(), n.end(), [](char c) { return c == '0'; });
    std::string out;
    if (d->negative && !zero)
        out.push_back('-');
    out.append(n, 0, n.size() - static_cast<std::size_t>(decimals));
    if (decimals > 0) {
        out.push_back('.');
        out.append(n, n.size() - static_cast<std::size_t>(decimals));
    }
    return out;
}

std::string FormatFixed(double value, int decimals) {
    if (!std::isfinite(value))
        return {};
    std::array<char, 64> buf;
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific);
    // to_chars in scientific form without a precision writes the shortest round-trip digits. So
    // the double shown as 1.005 rounds up to "1.01" here, even though its binary value lies just
    // below 1.005.
    return FormatFixed(std::string_view(buf.data(), static_cast<std::size_t>(r.ptr - buf.data())), decimals)
        .value_or(std::string());
}

std::string FormatShortest(double value) {
    std::array<char, 400> buf;
    const double a = std::fabs(value);
    // Inside the plain range, fixed notation keeps the shortest round-trip digits without an
    // exponent. Elsewhere, to_chars picks the shorter of the fixed and scientific forms.
    const bool plain = a == 0 || (a >= 1e-5 && a < 1e15);
    const auto r = plain ? std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed)
                         : std::to_chars(buf.data(), buf.data() + buf.size(), value);
    return std::string(buf.data(), static_cast<std::size_t>(r.ptr - buf.data()));
}

} // namespace kx
