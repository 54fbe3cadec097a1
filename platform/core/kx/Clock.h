#pragma once
// The one clock of the system: local date-time as a day count since 1899-12-30 plus the
// fraction of the day. Tests fix it.
#include <optional>

namespace kx {

// This module's FixedClock when one is alive, else the source set with SetClockSource, else the
// system clock.
double Now();
// Each module that links kxcore has its own clock: a host hands its Now to the modules it loads,
// so that the host's FixedClock reaches them. Null (or this module's own Now) removes the source.
void SetClockSource(double (*source)());
// The whole day of Now() as a day count.
double Today();
// Combines a date and a time of day into a date-time value (no range check on the date).
double EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// While alive, Now() returns the given value. Not thread-safe; for tests.
class FixedClock {
public:
    explicit FixedClock(double now);
    ~FixedClock();
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;

private:
    std::optional<double> previous_;
};

} // namespace kx
