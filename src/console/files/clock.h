// The system date, asked anew at every call.
#pragma once

#include <ctime>
#include <optional>

namespace console {

struct Date {
  int day, month, year;
};

// Tests fix the date; nullopt returns to the system clock.
void SetFixedDate(std::optional<Date> date);

struct ClockState {
  std::optional<Date> fixed_date;
  // The last second the clock gave and its local date: the clock is read at
  // every call, and only a new second is converted anew.
  std::optional<long long> converted_second;
  Date converted_date;
};
extern ClockState clockState;

// The date of a second not yet converted, or the fixed date.
Date TodayConverted();

// Inline: the overdue test asks it for every tested item, and nearly every
// call falls in the second converted last.
inline Date Today() {
  if (!clockState.fixed_date && clockState.converted_second == static_cast<long long>(std::time(nullptr))) {
    return clockState.converted_date;
  }
  return TodayConverted();
}
// Back to the system clock. The clock belongs to the machine, not to the
// program: the state reset leaves it alone, so a date a test has fixed
// holds for every run of that test.
void ResetClockState();

}  // namespace console
