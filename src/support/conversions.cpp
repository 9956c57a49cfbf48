#include "support/conversions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "console/files/clock.h"

namespace support {

bool InRange(std::int16_t low, std::int16_t high, std::int16_t value) {
  return low <= value && value <= high;
}

namespace {

LenString<2> TwoDigits(std::int16_t value) {
  if (value >= 1 && value <= 9) {
    LenString<2> text("0");
    text.Append(RealToText(value, 1, 0).View());
    return text;
  }
  return LenString<2>(RealToText(value, 2, 0).View());
}

}  // namespace

DateText DateToText(std::int16_t day, std::int16_t month, std::int16_t year) {
  if (!InRange(1, 31, day) || !InRange(1, 12, month) || !InRange(1900, 2099, year)) {
    return "00.00.0000";
  }
  DateText text(TwoDigits(day).View());
  text.Append(".");
  text.Append(TwoDigits(month).View());
  text.Append(".");
  text.Append(RealToText(year, 4, 0).View());
  return text;
}

DateText TodayText() {
  const console::Date today = console::Today();
  // A year outside 16 bits must not wrap into the valid range.
  const auto clamp = [](int v) {
    return static_cast<std::int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
  };
  return DateToText(clamp(today.day), clamp(today.month), clamp(today.year));
}

namespace {

// A whole number below 2^63 is its integer's digits, then the point and
// zeros: exact, so the long expansion below is needed only for fractions
// and the largest numbers.
LenString<79> WholeToText(double value, std::uint8_t width, std::uint8_t decimals) {
  char digits[24];
  std::size_t count = 0;
  auto magnitude = static_cast<std::uint64_t>(std::fabs(value));
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  const std::size_t length = (value < 0 ? 1 : 0) + count + (decimals > 0 ? 1u + decimals : 0u);
  // Blanks in front, the sign, the digits, the point and the zeros; the
  // result keeps its first 79 characters.
  char text[LenString<79>::kCapacity];
  std::size_t at = 0;
  const auto put = [&](char c) {
    if (at < sizeof text) text[at] = c;
    ++at;
  };
  for (std::size_t i = length; i < width; ++i) put(' ');
  if (value < 0) put('-');
  while (count > 0) put(digits[--count]);
  if (decimals > 0) {
    put('.');
    for (std::uint8_t i = 0; i < decimals; ++i) put('0');
  }
  return LenString<79>(std::string_view(text, std::min(at, sizeof text)));
}

}  // namespace

LenString<79> RealToText(double value, std::uint8_t width, std::uint8_t decimals) {
  if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 0x1p63) {
    return WholeToText(value, width, decimals);
  }
  std::string text;
  if (!std::isfinite(value)) {
    text = std::isnan(value) ? "NAN" : (value < 0 ? "-INF" : "INF");
  } else {
    // The exact decimal expansion of the double, so that a true half is
    // seen as one and rounded away from zero.
    const double magnitude = std::fabs(value);
    const int precision = decimals + 1100;
    std::vector<char> buffer(static_cast<std::size_t>(precision) + 400);
    std::snprintf(buffer.data(), buffer.size(), "%.*f", precision, magnitude);
    std::string digits(buffer.data());
    const std::size_t point = digits.find('.');
    std::string whole = digits.substr(0, point);
    std::string fraction = digits.substr(point + 1, decimals);
    const bool round_up = digits[point + 1 + decimals] >= '5';
    std::string kept = whole + fraction;
    if (round_up) {
      std::size_t i = kept.size();
      while (i > 0) {
        --i;
        if (kept[i] == '9') {
          kept[i] = '0';
        } else {
          ++kept[i];
          break;
        }
        if (i == 0) kept.insert(kept.begin(), '1');
      }
    }
    const std::size_t whole_digits = kept.size() - decimals;
    if (value < 0) text.push_back('-');
    text.append(kept, 0, whole_digits);
    if (decimals > 0) {
      text.push_back('.');
      text.append(kept, whole_digits);
    }
  }
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return LenString<79>(text);
}

bool IsCalendarDate(std::string_view text) { return ReadStoredDate(text).Calendar; }

}  // namespace support
