// The inclusive range test, the date text DD.MM.YYYY, today's date and the
// fixed-point number text.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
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

// A date field read once for both questions the scan asks of it.
struct StoredDate {
  // Ten characters with a digit in each of the places of DD, MM and YYYY
  // (positions 1-2, 4-5, 7-10), whatever stands between them.
  bool Digits = false;
  // Digits: the number YYYYMMDD. For two such texts the piecewise text
  // comparison of year, month and day orders them as these numbers.
  std::uint32_t Number = 0;
  bool Calendar = false;  // IsCalendarDate
};
// Inline: the scan reads four or more dates of every vehicle so.
inline StoredDate ReadStoredDate(std::string_view text) {
  StoredDate out;
  if (text.size() != 10) return out;
  // A digit's value; any other byte gives more than 9.
  const auto digit = [&](std::size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(text[at])) - '0'; };
  const unsigned d1 = digit(0), d2 = digit(1), m1 = digit(3), m2 = digit(4);
  const unsigned y1 = digit(6), y2 = digit(7), y3 = digit(8), y4 = digit(9);
  if (std::max({d1, d2, m1, m2, y1, y2, y3, y4}) > 9) return out;
  out.Digits = true;
  const unsigned day = d1 * 10 + d2, month = m1 * 10 + m2;
  const unsigned year = ((y1 * 10 + y2) * 10 + y3) * 10 + y4;
  out.Number = (year * 100 + month) * 100 + day;
  if (text[2] != '.' || text[5] != '.' || month < 1 || month > 12 || day < 1 || year == 0) return out;
  constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  out.Calendar = day <= kDays[month - 1];
  // The year's value matters only for the 29th of February.
  if (!out.Calendar && month == 2 && day == 29) out.Calendar = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return out;
}

}  // namespace support
