#include "console/files/clock.h"

#include <ctime>

namespace console {

ClockState clockState{};

void ResetClockState() { clockState = ClockState{}; }

Date TodayConverted() {
  if (clockState.fixed_date) return *clockState.fixed_date;
  const std::time_t now = std::time(nullptr);
  if (clockState.converted_second == static_cast<long long>(now)) return clockState.converted_date;
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return {0, 0, 0};
  clockState.converted_second = static_cast<long long>(now);
  clockState.converted_date = {local.tm_mday, local.tm_mon + 1, local.tm_year + 1900};
  return clockState.converted_date;
}

void SetFixedDate(std::optional<Date> date) { clockState.fixed_date = date; }

}  // namespace console
