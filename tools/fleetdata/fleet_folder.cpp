#include "fleetdata/fleet_folder.h"

#include "console/files/dos_files.h"
#include "console/files/file_replace.h"
#include "fleetdata/fleet_writer.h"

namespace fleetdata {

namespace {

char FoldLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Equal as DOS compares names: letters without regard to case.
bool SameDosName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldLetter(a[i]) != FoldLetter(b[i])) return false;
  }
  return true;
}

void ReadDeadlines(const std::string& prefix, FleetVehicle& vehicle) {
  vehicle.Bytes.clear();
  vehicle.DeadlinePath.clear();
  if (!scan::NamesAFile(vehicle.Name)) {
    vehicle.State = DeadlineFileState::BadName;
    vehicle.Problem = "the name cannot name a file";
    return;
  }
  const auto path = FindFleetFile(prefix, vehicle.Name.Str() + scan::kDeadlineSuffix);
  if (!path) {
    vehicle.State = DeadlineFileState::Missing;
    vehicle.Problem = "no deadline file " + Quoted(vehicle.Name.Str() + scan::kDeadlineSuffix);
    return;
  }
  vehicle.DeadlinePath = *path;
  if (!console::ReadWholeFile(*path, vehicle.Bytes, vehicle.Problem)) {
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
  return console::FindFile(prefix + name);
}

bool ReadFleet(const std::string& folder, Fleet& fleet, std::string& error, bool list_only) {
  fleet = Fleet{};
  fleet.Prefix = FolderPrefix(folder);
  const auto list = FindFleetFile(fleet.Prefix, scan::kVehicleListName);
  if (!list) {
    error = std::string("no ") + scan::kVehicleListName + " in " + fleet.Prefix;
    return false;
  }
  fleet.ListPath = *list;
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
  return FindFleetFile(fleet.Prefix, std::string(name) + scan::kDeadlineSuffix).has_value();
}

std::string Counted(std::size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace fleetdata
