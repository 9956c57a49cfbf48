// `fleetdata show`: every vehicle of a folder with its nine items and the
// state fleetwatch would give each on a given day, read with fleetwatch's
// own readers.
#pragma once

#include <ostream>
#include <string>

#include "console/files/clock.h"

namespace fleetdata {

// Writes the listing (UTF-8) to out, problems to err. Exit code: 0 when
// the vehicle list was read, 1 when there is none.
int ShowFleet(const std::string& folder, console::Date today, bool csv, std::ostream& out,
              std::ostream& err);

}  // namespace fleetdata
