// `fleetdata show`: every vehicle of a folder with its nine items and the
// state fleetwatch would give each on a given day, read with fleetwatch's
// own readers, one vehicle at a time.
#pragma once

#include <ostream>
#include <string>

#include "console/files/clock.h"
#include "fleetdata/fleet_due.h"
#include "fleetdata/fleet_json.h"

namespace fleetdata {

// Writes the listing (UTF-8) to out, problems to err; an item not overdue
// is "due" within its days of within, "not due" beyond. Exit code: 0 when
// the vehicle list was read, 1 when there is none or today cannot be judged.
int ShowFleet(const std::string& folder, console::Date today, const WarningDays& within,
              OutputFormat format, std::ostream& out, std::ostream& err);

}  // namespace fleetdata
