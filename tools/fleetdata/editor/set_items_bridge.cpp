// Until fleetdata's edits change several items in one replace: each change
// through SetItem, after a compare of the record with the one the caller
// showed.
#include <sstream>

#include "fleetdata/fleet_edit.h"
#include "fleetdata/fleet_folder.h"
#include "fleetdata/fleet_writer.h"
#include "scan/fleet_files.h"

namespace fleetdata {

// Returns 0 when every change went through, 1 or kEditStale from the checks here, or else the code
// of the SetItem that failed. Without expected_record the comparison is skipped.
int SetItems(const std::string& folder, const std::string& vehicle,
             const std::vector<ItemChange>& changes,
             const std::optional<std::string>& expected_record, std::ostream& out,
             std::ostream& err) {
  if (expected_record) {
    Fleet fleet;
    std::string error;
    if (!ReadFleet(folder, fleet, error, true)) {
      err << "fleetdata set: " << error << "\n";
      return 1;
    }
    const auto name = Utf8ToCp437(vehicle);
    // A name that cannot be converted to code page 437 is treated like one that is not in the
    // list.
    const std::vector<std::size_t> found = name ? FindVehicle(fleet, *name) : std::vector<std::size_t>{};
    if (found.empty()) {
      err << "fleetdata set: no vehicle " << vehicle << " in " << fleet.ListPath << "\n";
      return 1;
    }
    FleetVehicle& read = fleet.Vehicles[found.front()];
    ReadDeadlineFile(fleet, read);
    // Only the first kDeadlineRecordSize bytes are compared, so bytes after the record do not
    // count as a change.
    if (read.State != DeadlineFileState::Read ||
        read.Bytes.compare(0, scan::kDeadlineRecordSize, *expected_record) != 0) {
      err << "fleetdata set: " << read.DeadlinePath
          << " changed since it was read; nothing changed\n";
      return kEditStale;
    }
  }
  for (const ItemChange& change : changes) {
    // The first failure ends the loop; changes before it are not taken back.
    if (const int code = SetItem(folder, vehicle, change, out, err); code != 0) return code;
  }
  return 0;
}

}  // namespace fleetdata
