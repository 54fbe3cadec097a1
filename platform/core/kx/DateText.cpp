/*
 * Converts between calendar dates and day counts since 1899-12-30, formats and splits date-time
 * values, and parses date and time text. DaysFromCivil and CivilFromDays convert whole days in the
 * proleptic Gregorian calendar with 1970-01-01 as day 0. kEpoch shifts those days to the
 * 1899-12-30 origin. ParseDate accepts only a four-digit year-month-day form. ParseOleDateTime
 * accepts a date, a time, or a date then blanks then a time, through ReadOleDate and ReadOleTime.
 * Code page 936 words are matched as byte strings.
 */
#include "kx/DateText.h"

#include <cmath>
#include <cstdio>

namespace kx {
namespace {

// Days from 1970-01-01 in the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // The year is counted from March, so the leap day is the last day of its year; January and
    // February belong to the year before.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // doy is the day of that March-based year: April 1 is (153 * 1 + 2) / 5 = 31.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years, or 146097 days, and the constant makes 1970-01-01 come out as 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

CivilDate CivilFromDays(std::int64_t z) {
    z += 719468;
    // Floors the division for negative counts so doe stays within 0..146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
    return {static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)};
}

// This is -25569, so 1970-01-01 has day count 25569.
const std::int64_t kEpoch = DaysFromCivil(1899, 12, 30);

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads 1..maxDigits digits at i.
bool ReadDigits(std::string_view s, std::size_t& i, std::size_t minDigits, std::size_t maxDigits,
                int& value) {
    const std::size_t start = i;
    value = 0;
    while (i < s.size() && IsDigit(s[i]) && i - start < maxDigits)
        value = value * 10 + (s[i++] - '0');
    // Fails when fewer than minDigits were read or when more digits follow: "12345" with at most 4
    // digits is rejected, not cut.
    return i - start >= minDigits && !(i < s.size() && IsDigit(s[i]));
}

bool IsAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

bool SkipBlanks(std::string_view s, std::size_t& i) {
    const std::size_t start = i;
    while (i < s.size() && IsBlank(s[i]))
        ++i;
    return i > start;
}

bool Take(std::string_view s, std::size_t& i, std::string_view word) {
    if (s.substr(i, word.size()) != word)
        return false;
    i += word.size();
    return true;
}

// Code page 936 bytes of the words dates and times are written with.
constexpr std::string_view kYearWord = "\xC4\xEA";          // 年
constexpr std::string_view kMonthWord = "\xD4\xC2";         // 月
constexpr std::string_view kDayWord = "\xC8\xD5";           // 日
constexpr std::string_view kMorning = "\xC9\xCF\xCE\xE7";   // 上午
constexpr std::string_view kAfternoon = "\xCF\xC2\xCE\xE7"; // 下午

bool TakeNoCase(std::string_view s, std::size_t& i, char upper1, char upper2) {
    if (i + 2 > s.size())
        return false;
    const auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    if (up(s[i]) != upper1 || up(s[i + 1]) != upper2)
        return false;
    i += 2;
    return true;
}

bool ReadOleDate(std::string_view s, std::size_t& i, DateTimeParts& out) {
    const std::size_t start = i;
    int y = 0, m = 0, d = 0;
    if (!ReadDigits(s, i, 1, 4, y))
        return false;
    const std::size_t yearDigits = i - start;
    // The same separator must appear twice: "2024/5/6" passes and "2024-5/6" fails.
    if (i < s.size() && (s[i] == '-' || s[i] == '/' || s[i] == '.')) {
        const char sep = s[i++];
        if (!ReadDigits(s, i, 1, 2, m) || i >= s.size() || s[i++] != sep || !ReadDigits(s, i, 1, 2, d))
            return false;
    } else if (!Take(s, i, kYearWord) || !ReadDigits(s, i, 1, 2, m) || !Take(s, i, kMonthWord) ||
               !ReadDigits(s, i, 1, 2, d) || !Take(s, i, kDayWord)) {
        return false;
    }
    // A one- or two-digit year below 30 falls in the 2000s, and otherwise in the 1900s: "29" is
    // 2029, "30" is 1930, "5" is 2005. A three- or four-digit year below 100, such as "0099", is
    // rejected.
    if (yearDigits <= 2)
        y += y < 30 ? 2000 : 1900;
    else if (y < 100)
        return false;
    if (!IsValidDate(y, m, d))
        return false;
    out.year = y;
    out.month = m;
    out.day = d;
    return true;
}

// The time runs to the end of the text.
bool ReadOleTime(std::string_view s, std::size_t i, DateTimeParts& out) {
    int half = 0; // 1 morning, 2 afternoon
    // i is a copy here, so a failed parse leaves the caller's position alone.
    if (Take(s, i, kMorning))
        half = 1;
    else if (Take(s, i, kAfternoon))
        half = 2;
    if (half != 0)
        SkipBlanks(s, i);
    int h = 0, n = 0, sec = 0;
    // Minutes and seconds need exactly two digits; the hour takes one or two.
    if (!ReadDigits(s, i, 1, 2, h) || i >= s.size() || s[i++] != ':' || !ReadDigits(s, i, 2, 2, n))
        return false;
    if (i < s.size() && s[i] == ':') {
        ++i;
        if (!ReadDigits(s, i, 2, 2, sec))
            return false;
    }
    // A suffix is tried only when there was no prefix. Blanks before it are optional, so "9:05pm"
    // and "9:05 PM" both pass. After a prefix, any remaining text fails the end check below.
    if (half == 0 && i < s.size()) {
        SkipBlanks(s, i);
        if (TakeNoCase(s, i, 'A', 'M'))
            half = 1;
        else if (TakeNoCase(s, i, 'P', 'M'))
            half = 2;
        else
            return false;
    }
    if (i != s.size() || n > 59 || sec > 59)
        return false;
    if (half == 0) {
        if (h > 23)
            return false;
    } else {
        if (h < 1 || h > 12)
            return false;
        // On a 12-hour clock, 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13.
        h = half == 1 ? h % 12 : h % 12 + 12;
    }
    out.hour = h;
    out.minute = n;
    out.second = sec;
    return true;
}

} // namespace

bool IsValidDate(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 1900 is not a leap year and 2000 is, so 2000-02-29 is valid and 1900-02-29 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::optional<std::int32_t> DayCountFromDate(int year, int month, int day) {
    if (!IsValidDate(year, month, day))
        return std::nullopt;
    return static_cast<std::int32_t>(
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpoch);
}

std::optional<CivilDate> DateFromDayCount(std::int64_t dayCount) {
    if (dayCount < kMinDayCount || dayCount > kMaxDayCount)
        return std::nullopt;
    return CivilFromDays(dayCount + kEpoch);
}

std::optional<std::int32_t> ParseDate(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    int y = 0, m = 0, d = 0;
    // Only spaces and tabs may surround the date, and the year needs exactly four digits. An
    // impossible day such as 2024-2-30 is rejected by DayCountFromDate.
    if (!ReadDigits(text, i, 4, 4, y) || i >= text.size() || text[i++] != '-')
        return std::nullopt;
    if (!ReadDigits(text, i, 1, 2, m) || i >= text.size() || text[i++] != '-')
        return std::nullopt;
    if (!ReadDigits(text, i, 1, 2, d))
        return std::nullopt;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    if (i != text.size())
        return std::nullopt;
    return DayCountFromDate(y, m, d);
}

std::optional<DateTimeParts> ParseOleDateTime(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && IsAsciiSpace(text[b]))
        ++b;
    while (e > b && IsAsciiSpace(text[e - 1]))
        --e;
    const std::string_view s = text.substr(b, e - b);
    DateTimeParts parts;
    std::size_t i = 0;
    // A date must be the whole text or be followed by blanks, so "2024-01-02T10:00" fails. When no
    // date is read at all, the whole text is parsed as a time.
    if (ReadOleDate(s, i, parts)) {
        if (i == s.size())
            return parts;
        if (!SkipBlanks(s, i))
            return std::nullopt;
    } else {
        i = 0;
    }
    if (!ReadOleTime(s, i, parts))
        return std::nullopt;
    return parts;
}

std::string FormatDate(std::int64_t dayCount) {
    const auto date = DateFromDayCount(dayCount);
    if (!date)
        return {};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", date->year, date->month, date->day);
    return buf;
}

std::string FormatDateOfValue(double dateTime) {
    if (!std::isfinite(dateTime))
        return {};
    // Truncates toward zero, so -1.25 formats as day -1.
    const double day = std::trunc(dateTime);
    if (day < kMinDayCount || day > kMaxDayCount)
        return {};
    return FormatDate(static_cast<std::int64_t>(day));
}

std::optional<DateTimeSplit> SplitDateTime(double dateTime) {
    if (!std::isfinite(dateTime))
        return std::nullopt;
    // Floors instead, so -1.25 splits into day -2 and 0.75 of a day, which is 18:00.
    double day = std::floor(dateTime);
    if (day < kMinDayCount || day > kMaxDayCount)
        return std::nullopt;
    long long ms = std::llround((dateTime - day) * 86400000.0);
    // Rounding to the millisecond can reach a full day: a fraction of 0.99999999 rounds to
    // 86400000 ms and becomes 00:00:00.000 of the next day.
    if (ms >= 86400000LL) {
        day += 1;
        ms -= 86400000LL;
    }
    DateTimeSplit out;
    out.dayCount = static_cast<std::int64_t>(day);
    out.millisecond = static_cast<int>(ms % 1000);
    out.second = static_cast<int>(ms / 1000 % 60);
    out.minute = static_cast<int>(ms / 60000 % 60);
    out.hour = static_cast<int>(ms / 3600000);
    return out;
}

} // namespace kx
