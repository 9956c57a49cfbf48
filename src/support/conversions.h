// The inclusive range test, the date text DD.MM.YYYY, today's date and the
// fixed-point number text.
#pragma once

#include <cstdint>
#include <string_view>

#include "support/len_string.h"

namespace support {

using DateText = LenString<10>;

bool InRange(std::int16_t low, std::int16_t high, std::int16_t value);
DateText DateToText(std::int16_t day, std::int16_t month, std::int16_t year);
DateText TodayText();
LenString<79> RealToText(double value, std::uint8_t width, std::uint8_t decimals);

// True for exactly "DD.MM.YYYY" naming a day of the Gregorian calendar. The
// overdue test compares texts piecewise and cannot judge anything else, so
// this is what the reports and the companion's writer hold a date to.
bool IsCalendarDate(std::string_view text);

}  // namespace support
