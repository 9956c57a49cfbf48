/*
 * Pins the cut at the capacity and a comparison treating bytes as unsigned.
 */
#include <gtest/gtest.h>
#include "support/len_string.h"
TEST(LenString, KeepsFirstCapacityBytes) {
  support::LenString<3> s("abcdef");
  EXPECT_EQ(s.View(), "abc");
  EXPECT_LT(support::CompareText("ab", "abc"), 0);
  EXPECT_GT(support::CompareText("\x81", "z"), 0);
}
