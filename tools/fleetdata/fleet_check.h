// `fleetdata check`: everything in a fleet folder that makes fleetwatch
// skip a vehicle, stop, or judge a date wrongly, one line per problem.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "fleetdata/fleet_folder.h"

namespace fleetdata {

struct FleetProblem {
  std::string Vehicle;  // CP437 bytes; empty for a problem of the list
  int Item = 0;         // 1 to 9, 0 for one of the vehicle or the list
  std::string Where;    // UTF-8: the vehicle and item, as a line starts
  std::string Text;     // UTF-8
};

std::vector<FleetProblem> FindProblems(const Fleet& fleet);

// Exit code: 0 clean, 1 problems found (or no vehicle list).
int CheckFleet(const std::string& folder, std::ostream& out, std::ostream& err);

}  // namespace fleetdata
