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

}  // namespace console
