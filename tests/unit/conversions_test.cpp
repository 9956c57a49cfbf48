#include "support/conversions.h"

#include <gtest/gtest.h>

#include <string>

#include "console/files/clock.h"

namespace {

using support::DateToText;
using support::InRange;
using support::RealToText;

TEST(InRange, BoundsAreInclusiveAndSigned) {
  EXPECT_TRUE(InRange(1, 31, 31));
  EXPECT_TRUE(InRange(1, 31, 1));
  EXPECT_FALSE(InRange(1, 31, 0));
  EXPECT_FALSE(InRange(1, 31, 32));
  EXPECT_FALSE(InRange(0, 15, -1));
  EXPECT_TRUE(InRange(-32768, 32767, -32768));
  EXPECT_FALSE(InRange(5, 1, 3));  // low above high holds nothing
}

TEST(DateToText, FormsAndRejects) {
  struct Case {
    int day, month, year;
    const char* text;
  };
  const Case cases[] = {
      {5, 3, 2024, "05.03.2024"},  {31, 12, 1999, "31.12.1999"}, {1, 1, 1900, "01.01.1900"},
      {31, 2, 2099, "31.02.2099"}, {10, 10, 2010, "10.10.2010"}, {9, 9, 2009, "09.09.2009"},
      {0, 3, 2024, "00.00.0000"},  {32, 3, 2024, "00.00.0000"},  {5, 13, 2024, "00.00.0000"},
      {5, 0, 2024, "00.00.0000"},  {5, 3, 1899, "00.00.0000"},  {5, 3, 2100, "00.00.0000"},
      {-5, 3, 2024, "00.00.0000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateToText(static_cast<std::int16_t>(c.day), static_cast<std::int16_t>(c.month),
                         static_cast<std::int16_t>(c.year))
                  .Str(),
              c.text)
        << c.day << "." << c.month << "." << c.year;
  }
}

TEST(TodayText, FollowsTheClockAtEveryCall) {
  console::SetFixedDate(console::Date{5, 3, 2024});
  EXPECT_EQ(support::TodayText().Str(), "05.03.2024");
  console::SetFixedDate(console::Date{6, 3, 2024});
  EXPECT_EQ(support::TodayText().Str(), "06.03.2024");
  console::SetFixedDate(console::Date{1, 1, 2100});
  EXPECT_EQ(support::TodayText().Str(), "00.00.0000");
  console::SetFixedDate(console::Date{1, 1, 67536});  // would wrap to 2000 in 16 bits
  EXPECT_EQ(support::TodayText().Str(), "00.00.0000");
  console::SetFixedDate(std::nullopt);
}

TEST(RealToText, FixedPointRoundedHalfAwayFromZeroAndPadded) {
  struct Case {
    double value;
    int width, decimals;
    const char* text;
  };
  const Case cases[] = {
      {5, 1, 0, "5"},
      {12, 2, 0, "12"},
      {25, 3, 0, " 25"},
      {7, 3, 0, "  7"},
      {1234, 2, 0, "1234"},  // longer than width: not cut
      {0, 0, 0, "0"},
      {-12, 5, 0, "  -12"},
      {2.5, 0, 0, "3"},
      {-2.5, 0, 0, "-3"},
      {0.125, 0, 2, "0.13"},  // an exact half in binary
      {1.005, 0, 2, "1.00"},  // just below the half in binary
      {99.5, 0, 0, "100"},
      {9.96, 6, 1, "  10.0"},
      {3.14159, 0, 3, "3.142"},
      {-0.75, 0, 1, "-0.8"},
      // Whole numbers, with and without decimals, on both sides of 2^63.
      {-0.0, 0, 0, "0"},
      {-7, 6, 2, " -7.00"},
      {1e15, 0, 0, "1000000000000000"},
      {0x1p63 - 1024, 0, 1, "9223372036854774784.0"},
      {0x1p63, 0, 0, "9223372036854775808"},
      {-0x1p64, 0, 0, "-18446744073709551616"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RealToText(c.value, static_cast<std::uint8_t>(c.width),
                         static_cast<std::uint8_t>(c.decimals))
                  .Str(),
              c.text)
        << c.value << ":" << c.width << ":" << c.decimals;
  }
}

TEST(RealToText, HoldsAtMost79Characters) {
  const std::string big = RealToText(1e100, 0, 0).Str();
  EXPECT_EQ(big.size(), 79u);
  EXPECT_EQ(big.substr(0, 4), "1000");
  EXPECT_EQ(RealToText(1, 100, 0).Str(), std::string(79, ' '));
  EXPECT_EQ(RealToText(-5, 0, 90).Str(), "-5." + std::string(76, '0'));
  EXPECT_EQ(RealToText(-5, 80, 0).Str(), std::string(78, ' ') + "-");
}

TEST(IsCalendarDate, OnlyRealDaysInTheStoredForm) {
  struct Case {
    std::string_view text;
    bool real;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"01.03.2024", true}, {"29.02.2024", true}, {"29.02.2000", true},
           {"31.12.9999", true}, {"31.01.0001", true},
           {"29.02.2023", false}, {"29.02.1900", false}, {"31.02.2024", false},
           {"31.04.2024", false}, {"00.01.2024", false}, {"01.00.2024", false},
           {"01.13.2024", false}, {"01.01.0000", false}, {"1.3.2024", false},
           {"01-03-2024", false}, {"01.03.24", false}, {"01.03.2024 ", false},
           {"0a.03.2024", false}, {"", false}, {"00.00.0000", false},
           // the bytes next to the digits, and one above 127
           {"/1.03.2024", false}, {"1:.03.2024", false}, {"01.03.2\xB0" "24", false},
           // each place in turn, and a fault below a good digit or above one
           {"\xB1" "1.03.2024", false}, {"01.03.20/4", false}, {"01.03.202:", false},
           {"01/03.2024", false}, {"01.03\xAE" "2024", false}, {std::string_view("01.0\0" "3.2024", 10), false},
           {std::string_view("\0" "1.03.2024", 10), false}, {"01.03.\xFF" "024", false}, {"0\xFF.03.2024", false}}) {
    EXPECT_EQ(support::IsCalendarDate(c.text), c.real) << c.text;
  }
  // Every byte at every place of a good date: only a digit for a digit
  // keeps it good (each such date of June 2024 is a real day or not by its
  // day and month alone).
  for (std::size_t at = 0; at < 10; ++at) {
    for (int byte = 0; byte < 256; ++byte) {
      std::string text = "15.06.2024";
      text[at] = static_cast<char>(byte);
      const bool digit_place = at != 2 && at != 5;
      bool real = digit_place ? byte >= '0' && byte <= '9' : byte == '.';
      if (real && at <= 1) real = text.substr(0, 2) != "00" && text.substr(0, 2) <= "30";
      if (real && at == 3) real = byte == '0';
      if (real && at == 4) real = byte != '0';
      EXPECT_EQ(support::IsCalendarDate(text), real) << at << " " << byte;
    }
  }
}

}  // namespace
