/*
 * Answers date queries from the system clock unless clockState holds a fixed date, which both
 * readers check first.
 */
#include "console/files/clock.h"

#include <ctime>

namespace console {

ClockState clockState{};

void ResetClockState() { clockState = ClockState{}; }

Date Today() {
  if (clockState.fixed_date) return *clockState.fixed_date;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // A failed conversion gives day, month and year 0, which is no real date.
  if (localtime_r(&now, &local) == nullptr) return {0, 0, 0};
  // tm counts months from 0 and years from 1900: 0 and 124 become January 2024.
  return {local.tm_mday, local.tm_mon + 1, local.tm_year + 1900};
}

std::optional<long long> ClockSecond() {
  if (clockState.fixed_date) return std::nullopt;
  return static_cast<long long>(std::time(nullptr));
}

void SetFixedDate(std::optional<Date> date) { clockState.fixed_date = date; }

}  // namespace console
