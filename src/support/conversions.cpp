// Placeholder body until this module is written.
#include "support/conversions.h"
namespace support {
bool InRange(std::int16_t low, std::int16_t high, std::int16_t value) { return low <= value && value <= high; }
DateText DateToText(std::int16_t, std::int16_t, std::int16_t) { return "00.00.0000"; }
DateText TodayText() { return "00.00.0000"; }
LenString<79> RealToText(double, std::uint8_t, std::uint8_t) { return ""; }
}  // namespace support
