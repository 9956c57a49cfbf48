// `fleetdata check`: everything in a fleet folder that makes fleetwatch
// skip a vehicle, stop, or judge a date wrongly, one line per problem.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "fleetdata/fleet_folder.h"
#include "fleetdata/fleet_json.h"

namespace fleetdata {

struct FleetProblem {
  std::string Vehicle;  // CP437 bytes; empty for a problem of the list
  int Item = 0;         // 1 to 9, 0 for one of the vehicle or the list
  std::string Where;    // UTF-8: the vehicle and item, as a line starts
  std::string Text;     // UTF-8
};

std::vector<FleetProblem> FindProblems(const Fleet& fleet);
// The problems of one vehicle, added to problems.
void FindVehicleProblems(const FleetVehicle& vehicle, std::vector<FleetProblem>& problems);

// One line per problem (or a JSON document), the vehicles read one at a
// time. Exit code: 0 clean, 1 problems found (or no vehicle list, or today
// cannot be judged).
int CheckFleet(const std::string& folder, std::ostream& out, std::ostream& err,
               OutputFormat format = OutputFormat::Text);

}  // namespace fleetdata
