// The system date, asked anew at every call.
#pragma once

#include <optional>

namespace console {

struct Date {
  int day, month, year;
};

// Tests fix the date; nullopt returns to the system clock.
void SetFixedDate(std::optional<Date> date);

struct ClockState {
  std::optional<Date> fixed_date;
};
extern ClockState clockState;

// Today's local date, or the fixed date.
Date Today();
// The system clock's second: what depends on the date alone may be kept
// while it stays the same. nullopt while the date is fixed, which a test
// may change at any moment.
std::optional<long long> ClockSecond();
// Back to the system clock. The clock belongs to the machine, not to the
// program: the state reset leaves it alone, so a date a test has fixed
// holds for every run of that test.
void ResetClockState();

}  // namespace console
