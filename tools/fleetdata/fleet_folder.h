// A fleet folder as the companion reads it: the vehicle list and every
// vehicle's deadline file as raw bytes, found by the names fleetwatch
// looks for (exactly, else in the DOS spelling of the folder's files), so
// that an edit can keep every byte it does not change. The reading commands
// take the vehicles one at a time (ReadFleetList, ReadVehicle): a fleet of
// any size costs its list and one vehicle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scan/fleet_files.h"

namespace fleetdata {

enum class DeadlineFileState {
  Read,        // Bytes hold the file, at least one record
  BadName,     // the name cannot name a file: fleetwatch skips the vehicle
  Missing,     // no file answers to the name: fleetwatch skips the vehicle
  Several,     // several files answer, none exactly: fleetwatch skips the vehicle
  Unreadable,  // a file answers but cannot be read
  Short,       // shorter than a record: fleetwatch stops with error 100
};

struct FleetVehicle {
  std::size_t Index = 0;   // the record's number in the list, from 0
  std::string ListRecord;  // its 9 bytes as stored
  scan::VehicleName Name;  // as fleetwatch reads it
  DeadlineFileState State = DeadlineFileState::Missing;
  std::string DeadlinePath;       // the file found, when one was
  // The record as read (its 207 bytes), or the whole file for an edit
  // (ReadDeadlineFile).
  std::string Bytes;
  // The file's length when State is Read and it was asked for (Fleet's
  // Sized, and every whole read); 0 otherwise.
  std::uint64_t Size = 0;
  std::string Problem;            // why it could not, in words
  scan::DeadlineRecord Record{};  // decoded, when State is Read
};

struct Fleet {
  std::string Prefix;    // the folder with a closing "/"
  std::string ListPath;  // the vehicle list found
  std::string ListBytes;
  std::vector<FleetVehicle> Vehicles;  // empty after ReadFleetList
  // The list is there but is no regular file or may not be read: fleetwatch
  // stops on it with run-time error 5 instead of scanning nothing.
  bool ListRefused = false;
  // ReadVehicle also learns each deadline file's length (Size): it reads one
  // byte past the record, and asks the open file its length only when that
  // byte is there. Export names a tail after the record.
  bool Sized = false;
  // Bytes after the last complete record: fleetwatch stops on them.
  std::size_t IncompleteBytes() const { return ListBytes.size() % scan::kVehicleRecordSize; }
  std::size_t VehicleCount() const { return ListBytes.size() / scan::kVehicleRecordSize; }
};

// The folder as text for names in it: "" and "." are the current folder.
std::string FolderPrefix(const std::string& folder);

// False, with error, when the folder has no readable vehicle list. With
// list_only the deadline files are left to ReadDeadlineFile: an edit of one
// vehicle need not read a large fleet's every file.
bool ReadFleet(const std::string& folder, Fleet& fleet, std::string& error, bool list_only = false);
// The whole deadline file of a vehicle of the list, for an edit.
void ReadDeadlineFile(const Fleet& fleet, FleetVehicle& vehicle);

// The vehicle list alone, Vehicles left empty; then ReadVehicle for each
// index below VehicleCount(): the vehicle as ReadFleet gives it, its record
// read with one open, into vehicle (whose room is used again).
bool ReadFleetList(const std::string& folder, Fleet& fleet, std::string& error);
void ReadVehicle(const Fleet& fleet, std::size_t index, FleetVehicle& vehicle);
// Every vehicle in list order: those ReadFleet read, else each read in turn.
template <class Visit>
void ForEachVehicle(const Fleet& fleet, Visit&& visit) {
  if (!fleet.Vehicles.empty()) {
    for (const FleetVehicle& vehicle : fleet.Vehicles) visit(vehicle);
    return;
  }
  FleetVehicle vehicle;
  for (std::size_t i = 0; i < fleet.VehicleCount(); ++i) {
    ReadVehicle(fleet, i, vehicle);
    visit(static_cast<const FleetVehicle&>(vehicle));
  }
}

// The file fleetwatch opens for a name in the folder (prefix + name), or
// nothing when it opens none; AnswersTo is true when any entry answers,
// also one that several match or that is no readable file.
std::optional<std::string> FindFleetFile(const std::string& prefix, const std::string& name);
bool AnswersTo(const std::string& prefix, const std::string& name);

// The vehicles a name given by the user means: those stored with exactly
// these bytes, else the one whose name is equal after DOS upper-casing.
// Several with exactly this name are all returned.
std::vector<std::size_t> FindVehicle(const Fleet& fleet, std::string_view name);

// True when some vehicle of the list or some file of the folder already
// answers to name in any DOS spelling.
bool NameTaken(const Fleet& fleet, std::string_view name);

// "1 vehicle", "2 vehicles".
std::string Counted(std::size_t count, std::string_view one, std::string_view many);

}  // namespace fleetdata
