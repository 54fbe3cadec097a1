#pragma once
// Dates as day counts since 1899-12-30 (the serial date of the files), and as text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kx {

struct CivilDate {
    int year = 0;
    int month = 0;
    int day = 0;
};

constexpr std::int32_t kMinDayCount = -693593; // 0001-01-01
constexpr std::int32_t kMaxDayCount = 2958465; // 9999-12-31

bool IsValidDate(int year, int month, int day);
// No result outside 0001-01-01..9999-12-31 or for a date that does not exist.
std::optional<std::int32_t> DayCountFromDate(int year, int month, int day);
// No result for a day count outside kMinDayCount..kMaxDayCount.
std::optional<CivilDate> DateFromDayCount(std::int64_t dayCount);

// "yyyy-m-d" or "yyyy-mm-dd": a 4-digit year 0001-9999, 1-2 digit month and day, blanks
// (space, tab) around; the date must exist. Gives the day count.
std::optional<std::int32_t> ParseDate(std::string_view text);
// yyyy-mm-dd; "" outside the valid range.
std::string FormatDate(std::int64_t dayCount);
// A date-time value (day count plus fraction of the day) truncated towards zero to its day,
// as yyyy-mm-dd; "" when not finite or out of range.
std::string FormatDateOfValue(double dateTime);

// A date-time value as its day and its time of day, the time rounded to whole milliseconds (a
// value that rounds up to midnight is the next day at 00:00:00.000).
struct DateTimeSplit {
    std::int64_t dayCount = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};
// No result for a value that is not finite or whose day lies outside kMinDayCount..kMaxDayCount.
std::optional<DateTimeSplit> SplitDateTime(double dateTime);

// A date and time of day as read from text.
struct DateTimeParts {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
    friend bool operator==(const DateTimeParts&, const DateTimeParts&) = default;
};

// What a user types as a date and time, in code page 936 bytes, ASCII blanks (space, tab, CR,
// LF, VT, FF) around: DATE, DATE blanks TIME, or TIME alone (on 1899-12-30).
//   DATE  Y-M-D, Y/M/D or Y.M.D (one separator twice) or Y年M月D日. A year of 3-4 digits is
//         itself (100-9999); of 1-2 digits 0-29 is 2000-2029 and 30-99 is 1930-1999. Month and
//         day have 1-2 digits and must make a date that exists.
//   TIME  H:MM or H:MM:SS, H 0-23 of 1-2 digits, MM and SS 00-59; 上午/下午 before it or AM/PM
//         (any case) after it, blanks allowed between, need H 1-12 (12 AM is 0 h).
// Anything else gives no result: bare numbers, mixed separators, month names, full-width digits.
std::optional<DateTimeParts> ParseOleDateTime(std::string_view text);

} // namespace kx
