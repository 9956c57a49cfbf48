// The system date, asked anew at every call.
#pragma once

#include <optional>

namespace console {

struct Date {
  int day, month, year;
};

Date Today();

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
// Back to the system clock; ResetConsoleState() does this too.
void ResetClockState();

}  // namespace console
