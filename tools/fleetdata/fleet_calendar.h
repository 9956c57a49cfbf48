// `fleetdata ics`: the fleet's dated items as an iCalendar file (RFC 5545)
// that calendar programs and phones import: one all-day event per item with
// a real date, a reminder some days before, and a UID that stays the same
// for a vehicle's item, so that a new import updates the event.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace fleetdata {

// stamp: the time of writing in UTC, as YYYYMMDDTHHMMSSZ (the events'
// DTSTAMP). Exit code: 0 done, 1 no vehicle list or a vehicle not read.
int WriteCalendar(const std::string& folder, int remind_days, const std::string& stamp,
                  std::ostream& out, std::ostream& err);

// One content line with its CRLF, folded so that no line is longer than 75
// octets and no UTF-8 character is split.
std::string FoldedLine(std::string_view line);
// TEXT value escaping: backslash, semicolon, comma and line ends.
std::string EscapedText(std::string_view text);

}  // namespace fleetdata
