/*
 * Computes the current local date-time as a day count plus the fraction of the day. Now() tries a
 * living FixedClock first, then the source installed by SetClockSource, then the system clock.
 * FixedClock saves the previous fixed value and restores it when it ends, so nested clocks must
 * end in the reverse order they were made.
 */
#include "kx/Clock.h"

#include "kx/DateText.h"

#include <cmath>
#include <ctime>

namespace kx {
namespace {
std::optional<double>& FixedNow() {
    static std::optional<double> fixed;
    return fixed;
}

double (*g_source)() = nullptr;
} // namespace

void SetClockSource(double (*source)()) {
    // Our own Now as the source would call itself for ever.
    g_source = source == &Now ? nullptr : source;
}

double EncodeDateTime(int year, int month, int day, int hour, int minute, int second) {
    // An invalid date gives no day count and is taken as day 0.
    const auto days = DayCountFromDate(year, month, day).value_or(0);
    return days + (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

double Now() {
    if (FixedNow())
        return *FixedNow();
    if (g_source)
        return g_source();
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    localtime_r(&ts.tv_sec, &tm);
    // The nanoseconds of the system time are added as a fraction of a day, giving sub-second
    // precision.
    return EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec) +
           ts.tv_nsec / 1e9 / 86400.0;
}

double Today() {
    return std::trunc(Now());
}

FixedClock::FixedClock(double now)
    : previous_(FixedNow()) {
    FixedNow() = now;
}
FixedClock::~FixedClock() {
    FixedNow() = previous_;
}

} // namespace kx
