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

} // namespace kx
