/*
 * Finds a fleet's list and deadline files and reads them as raw bytes; a failure on one deadline
 * file becomes a state and words on its vehicle, so the rest can still be read. ReadFleetList
 * comes first: it fills the prefix and the list bytes, from which TakeListRecord cuts a record and
 * decodes the name. That name leads ReadDeadlines to the file, through ReadRecord for the reading
 * commands or ReadWholeDeadlines for an edit.
 */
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

// Why the deadline file could not be opened, in the scan's own words as its
// closing notes give them. Asked only after the open failed.
void NoteOpenProblem(const std::string& prefix, const std::string& name, FleetVehicle& vehicle) {
  // ReadRecord passes no error code on, so the name is looked up anew: this check picks the state,
  // and DeadlineFileProblem gives the wording, which may be none.
  const console::FileCheck check = console::CheckFile(prefix + name);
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
    // Takes in a match that is no regular file or may not be read, and also one that checks as
    // opening by now although the open failed.
    default:
      vehicle.State = DeadlineFileState::Unreadable;
      vehicle.Problem = "deadline file " + (detail.empty() ? Quoted(name) : detail);
      break;
  }
}

void ShortProblem(std::size_t size, FleetVehicle& vehicle) {
  vehicle.State = DeadlineFileState::Short;
  vehicle.Problem = "deadline file has " + Counted(size, "byte", "bytes") +
                    ", less than a record of 207";
}

// The whole file, by its path: an edit keeps every byte of it.
void ReadWholeDeadlines(const std::string& prefix, FleetVehicle& vehicle) {
  const std::string name = vehicle.Name.Str() + scan::kDeadlineSuffix;
  const console::FileCheck check = console::CheckFile(prefix + name);
  if (check.Outcome != console::FileCheck::Result::Opens) return NoteOpenProblem(prefix, name, vehicle);
  // Built from the entry found, whose spelling may differ from name.
  vehicle.DeadlinePath = prefix + check.Entry;
  if (!console::ReadWholeFile(vehicle.DeadlinePath, vehicle.Bytes, vehicle.Problem)) {
    vehicle.State = DeadlineFileState::Unreadable;
    return;
  }
  if (vehicle.Bytes.size() < scan::kDeadlineRecordSize) return ShortProblem(vehicle.Bytes.size(), vehicle);
  vehicle.Size = vehicle.Bytes.size();
  vehicle.State = DeadlineFileState::Read;
}

// The record alone, as the scan reads it: one open, 207 bytes, the close;
// a file of any length costs the record. With sized, one byte more: only a
// file that goes on after the record is asked its length.
void ReadRecord(const std::string& prefix, FleetVehicle& vehicle, bool sized) {
  const std::string name = vehicle.Name.Str() + scan::kDeadlineSuffix;
  int descriptor = -1;
  if (console::OpenForReading(prefix + name, descriptor) != 0) {
    return NoteOpenProblem(prefix, name, vehicle);
  }
  // The entry the open matched is kept in shared state, so it is copied before another lookup can
  // replace it.
  vehicle.DeadlinePath.assign(prefix).append(console::filesState.Match.Entry);
  vehicle.Bytes.resize(scan::kDeadlineRecordSize + (sized ? 1 : 0));
  std::size_t got = 0;
  // On a local disk one request reads the record and tells whether a byte
  // follows it; a share is asked until it gives all or nothing.
  const auto read = console::namesState.Index.Local ? console::ReadOnce : console::ReadUpTo;
  const int error = read(descriptor, 0, vehicle.Bytes.data(), vehicle.Bytes.size(), got);
  std::uint64_t length = got;
  // With sized, a file of 500 bytes gives got = 208, so the open file is asked and length becomes
  // 500; one of 207 gives got = 207, which is its length already. If asking fails, known is false
  // and Size stays 0, but the record still counts as read.
  const bool known = got <= scan::kDeadlineRecordSize || console::FileLength(descriptor, length) == 0;
  console::CloseFile(descriptor);
  // Tested only after the close, so the descriptor is released on failure too.
  if (error != 0) {
    vehicle.State = DeadlineFileState::Unreadable;
    vehicle.Problem = "deadline file " + console::ShownName(vehicle.DeadlinePath) +
                      ": reading it failed with DOS error " + std::to_string(error);
    return;
  }
  // On this path Bytes keeps the size asked for, not the size got; its content counts only when
  // State is Read.
  if (got < scan::kDeadlineRecordSize) return ShortProblem(got, vehicle);
  vehicle.Bytes.resize(scan::kDeadlineRecordSize);
  vehicle.Size = sized && known ? length : 0;
  vehicle.State = DeadlineFileState::Read;
}

// ForEachVehicle hands in the same vehicle again and again, so what the last one left is cleared
// first. Record is not cleared: after a State other than Read it may still hold the former
// vehicle's dates.
void ReadDeadlines(const std::string& prefix, FleetVehicle& vehicle, bool whole, bool sized) {
  vehicle.Bytes.clear();
  vehicle.Size = 0;
  vehicle.DeadlinePath.clear();
  vehicle.Problem.clear();
  if (!scan::NamesAFile(vehicle.Name)) {
    vehicle.State = DeadlineFileState::BadName;
    vehicle.Problem = "the name cannot name a file";
    return;
  }
  if (whole) {
    ReadWholeDeadlines(prefix, vehicle);
  } else {
    ReadRecord(prefix, vehicle, sized);
  }
  // The decoder gets a pointer without a length; both readers set Read only once at least 207
  // bytes are there.
  if (vehicle.State == DeadlineFileState::Read) {
    scan::DecodeDeadlineRecordInto(reinterpret_cast<const std::uint8_t*>(vehicle.Bytes.data()),
                                   vehicle.Record);
  }
}

}  // namespace

// An empty folder is replaced first because back() needs a character. "." gives "./", "/data"
// gives "/data/", and "/data/" stays as it is.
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

bool ReadFleetList(const std::string& folder, Fleet& fleet, std::string& error) {
  // Resets Sized as well, so a caller that wants lengths sets it after this call and before
  // ReadVehicle.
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
  return console::ReadWholeFile(fleet.ListPath, fleet.ListBytes, error);
}

namespace {

// index must be below VehicleCount(), since the decoder is given no length and counts on a full
// record. With records of 9 bytes, index 2 takes bytes 18 to 26.
void TakeListRecord(const Fleet& fleet, std::size_t index, FleetVehicle& vehicle) {
  vehicle.Index = index;
  vehicle.ListRecord.assign(fleet.ListBytes, index * scan::kVehicleRecordSize,
                            scan::kVehicleRecordSize);
  vehicle.Name =
      scan::DecodeVehicleName(reinterpret_cast<const std::uint8_t*>(vehicle.ListRecord.data()));
}

}  // namespace

void ReadVehicle(const Fleet& fleet, std::size_t index, FleetVehicle& vehicle) {
  TakeListRecord(fleet, index, vehicle);
  ReadDeadlines(fleet.Prefix, vehicle, /*whole=*/false, fleet.Sized);
}

bool ReadFleet(const std::string& folder, Fleet& fleet, std::string& error, bool list_only) {
  if (!ReadFleetList(folder, fleet, error)) return false;
  // A list of 20 bytes gives 20 / 9 = 2 vehicles; the 2 bytes left over show up in
  // IncompleteBytes().
  fleet.Vehicles.resize(fleet.VehicleCount());
  for (std::size_t i = 0; i < fleet.Vehicles.size(); ++i) {
    if (list_only) {
      // State keeps its starting value Missing here, which says nothing about the file until
      // ReadDeadlineFile has run.
      TakeListRecord(fleet, i, fleet.Vehicles[i]);
    } else {
      ReadVehicle(fleet, i, fleet.Vehicles[i]);
    }
  }
  return true;
}

void ReadDeadlineFile(const Fleet& fleet, FleetVehicle& vehicle) {
  ReadDeadlines(fleet.Prefix, vehicle, /*whole=*/true, true);
}

// Searches Vehicles, so the fleet must come from ReadFleet. With "Bus1" and "BUS1" stored, "BUS1"
// finds the one exact match, while "bus1" equals both after folding and finds nothing: an
// ambiguous name is not guessed at.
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

// The list alone is not enough: a deadline file may lie in the folder unlisted, and even an entry
// that cannot be opened counts as taking the name.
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
