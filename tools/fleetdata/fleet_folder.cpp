#include "fleetdata/fleet_folder.h"

#include "console/cp437.h"
#include "console/files/file_replace.h"
#include "console/files/files.h"
#include "console/files/names.h"
#include "fleetdata/fleet_writer.h"
#include "scan/vehicle_problems.h"

namespace fleetdata {

namespace {

// Equal as DOS compares names: both upper-cased through the code page.
bool SameDosName(std::string_view a, std::string_view b) {
  return console::DosUpperCase(a) == console::DosUpperCase(b);
}

void ReadDeadlines(const std::string& prefix, FleetVehicle& vehicle) {
  vehicle.Bytes.clear();
  vehicle.DeadlinePath.clear();
  if (!scan::NamesAFile(vehicle.Name)) {
    vehicle.State = DeadlineFileState::BadName;
    vehicle.Problem = "the name cannot name a file";
    return;
  }
  const std::string name = vehicle.Name.Str() + scan::kDeadlineSuffix;
  const console::FileCheck check = console::CheckFile(prefix + name);
  if (check.Outcome != console::FileCheck::Result::Opens) {
    // In the scan's own words, as its closing notes give them.
    const auto problem = scan::DeadlineFileProblem(prefix, vehicle.Name);
    const std::string detail = problem ? problem->Detail : std::string();
    switch (check.Outcome) {
      case console::FileCheck::Result::Several:
        vehicle.State = DeadlineFileState::Several;
        vehicle.Problem =
            "several files match the deadline file's name " + Quoted(name) + " (" + detail + ")";
        break;
      case console::FileCheck::Result::Missing:
        vehicle.State = DeadlineFileState::Missing;
        vehicle.Problem = "no deadline file " + Quoted(name);
        break;
      default:
        vehicle.State = DeadlineFileState::Unreadable;
        vehicle.Problem = "deadline file " + detail;
        break;
    }
    return;
  }
  vehicle.DeadlinePath = prefix + check.Entry;
  if (!console::ReadWholeFile(vehicle.DeadlinePath, vehicle.Bytes, vehicle.Problem)) {
    vehicle.State = DeadlineFileState::Unreadable;
    return;
  }
  if (vehicle.Bytes.size() < scan::kDeadlineRecordSize) {
    vehicle.State = DeadlineFileState::Short;
    vehicle.Problem = "deadline file has " + Counted(vehicle.Bytes.size(), "byte", "bytes") +
                      ", less than a record of 207";
    return;
  }
  vehicle.State = DeadlineFileState::Read;
  scan::DecodeDeadlineRecordInto(reinterpret_cast<const std::uint8_t*>(vehicle.Bytes.data()),
                                 vehicle.Record);
}

}  // namespace

std::string FolderPrefix(const std::string& folder) {
  std::string prefix = folder.empty() ? "./" : folder;
  if (prefix.back() != '/') prefix += '/';
  return prefix;
}

std::optional<std::string> FindFleetFile(const std::string& prefix, const std::string& name) {
  const console::FileCheck check = console::CheckFile(prefix + name);
  if (check.Outcome != console::FileCheck::Result::Opens) return std::nullopt;
  return prefix + check.Entry;
}

bool AnswersTo(const std::string& prefix, const std::string& name) {
  return console::CheckFile(prefix + name).Outcome != console::FileCheck::Result::Missing;
}

bool ReadFleet(const std::string& folder, Fleet& fleet, std::string& error, bool list_only) {
  fleet = Fleet{};
  fleet.Prefix = FolderPrefix(folder);
  // A command may follow another in one process, and the folder changes.
  console::ForgetFolderContents();
  const console::FileCheck list = console::CheckFile(fleet.Prefix + scan::kVehicleListName);
  switch (list.Outcome) {
    case console::FileCheck::Result::Opens:
      break;
    case console::FileCheck::Result::Missing:
      error = std::string("no ") + scan::kVehicleListName + " in " + fleet.Prefix;
      return false;
    case console::FileCheck::Result::Several: {
      std::string names;
      for (const std::string& match : list.Matches) {
        names += (names.empty() ? "" : ", ") + console::ShownName(match);
      }
      error = std::string("several files match ") + scan::kVehicleListName + " in " + fleet.Prefix +
              " (" + names + ")";
      return false;
    }
    case console::FileCheck::Result::NotRegular:
      error = fleet.Prefix + console::ShownName(list.Entry) + " is not a regular file";
      fleet.ListRefused = true;
      return false;
    case console::FileCheck::Result::NoAccess:
      error = fleet.Prefix + console::ShownName(list.Entry) + ": " + list.Reason;
      fleet.ListRefused = true;
      return false;
  }
  fleet.ListPath = fleet.Prefix + list.Entry;
  if (!console::ReadWholeFile(fleet.ListPath, fleet.ListBytes, error)) return false;
  const std::size_t count = fleet.ListBytes.size() / scan::kVehicleRecordSize;
  fleet.Vehicles.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    FleetVehicle& vehicle = fleet.Vehicles[i];
    vehicle.Index = i;
    vehicle.ListRecord =
        fleet.ListBytes.substr(i * scan::kVehicleRecordSize, scan::kVehicleRecordSize);
    vehicle.Name =
        scan::DecodeVehicleName(reinterpret_cast<const std::uint8_t*>(vehicle.ListRecord.data()));
    if (!list_only) ReadDeadlines(fleet.Prefix, vehicle);
  }
  return true;
}

void ReadDeadlineFile(const Fleet& fleet, FleetVehicle& vehicle) {
  ReadDeadlines(fleet.Prefix, vehicle);
}

std::vector<std::size_t> FindVehicle(const Fleet& fleet, std::string_view name) {
  std::vector<std::size_t> exact, folded;
  for (const FleetVehicle& vehicle : fleet.Vehicles) {
    if (vehicle.Name.View() == name) exact.push_back(vehicle.Index);
    if (SameDosName(vehicle.Name.View(), name)) folded.push_back(vehicle.Index);
  }
  if (!exact.empty()) return exact;
  if (folded.size() == 1) return folded;
  return {};
}

bool NameTaken(const Fleet& fleet, std::string_view name) {
  for (const FleetVehicle& vehicle : fleet.Vehicles) {
    if (SameDosName(vehicle.Name.View(), name)) return true;
  }
  return AnswersTo(fleet.Prefix, std::string(name) + scan::kDeadlineSuffix);
}

std::string Counted(std::size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace fleetdata
