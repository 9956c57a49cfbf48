// `fleetdata ics`: the fleet's dated items as an iCalendar file (RFC 5545)
// that calendar programs and phones import: one all-day event per item with
// a real date, a reminder some days before (per item), and a UID that stays
// the same for a fleet's vehicle's item, so that a new import updates the
// event, and that differs between fleets, so that two fleets share a
// calendar.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "fleetdata/fleet_due.h"

namespace fleetdata {

// stamp: the time of writing in UTC, as YYYYMMDDTHHMMSSZ (the events'
// DTSTAMP); name: the fleet's name (UTF-8) in the UIDs and as the calendar's
// name, the folder's own name when empty. Exit code: 0 done, 1 no vehicle
// list or a vehicle not read.
int WriteCalendar(const std::string& folder, const WarningDays& remind, const std::string& name,
                  const std::string& stamp, std::ostream& out, std::ostream& err);
// The folder's own name (the last part of its absolute path), "fleet" for
// the root.
std::string FolderName(const std::string& folder);

// One content line with its CRLF, folded so that no line is longer than 75
// octets and no UTF-8 character is split.
std::string FoldedLine(std::string_view line);
// TEXT value escaping: backslash, semicolon, comma and line ends.
std::string EscapedText(std::string_view text);

}  // namespace fleetdata
