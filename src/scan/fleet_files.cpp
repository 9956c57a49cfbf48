#include "scan/fleet_files.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string_view>
#include <type_traits>

#include "console/files/files.h"
#include "console/files/names.h"
#include "console/files/read_ahead.h"
#include "console/program_stop.h"
#include "scan/deadline_items.h"
#include "scan/driver.h"
#include "support/files.h"
#include "support/help_file.h"

namespace scan {

namespace {

template <std::size_t Capacity>
void EncodeText(const support::LenString<Capacity>& text, std::uint8_t* field) {
  field[0] = static_cast<std::uint8_t>(text.Length());
  std::copy_n(text.View().data(), text.Length(), reinterpret_cast<char*>(field + 1));
}

std::string RecordPlace(const char* action) {
  return std::string(action) + " " + fleetFilesState.List.Path;
}

// The stops, their texts formed here: the checks made for every vehicle
// then hold no text of their own. The help file's lookup, when it still
// waits, comes first, as it came at the start: its stop, if any, is shown.
[[noreturn]] void StopOnList(int error, const char* action) {
  support::SettleHelpFile();
  console::RuntimeError(error, RecordPlace(action));
}
[[noreturn]] void StopOnDeadlineFile(int error, const char* action, const std::string& name) {
  support::SettleHelpFile();
  console::RuntimeError(error, std::string(action) + " " + name);
}

[[noreturn]] void StopReadingRecord(int error, std::uint64_t position) {
  support::SettleHelpFile();
  console::RuntimeError(error, "reading record " + std::to_string(position / kVehicleRecordSize + 1) +
                                   " of " + fleetFilesState.List.Path);
}

void RequireListOpen(const char* action) {
  // An open that failed after the existence test shows at the next step.
  if (!fleetFilesState.List.Open) StopOnList(console::kErrorFileNotOpen, action);
}

VehicleKey KeyOf(const VehicleName& name) {
  VehicleKey key{};
  key[0] = static_cast<std::uint8_t>(name.Length());
  std::copy_n(name.View().data(), name.Length(), key.begin() + 1);
  return key;
}

VehicleKey KeyOfRecord(const std::string& list, std::size_t index) {
  return KeyOf(DecodeVehicleName(reinterpret_cast<const std::uint8_t*>(list.data()) + index * kVehicleRecordSize));
}

// The held list's bytes, whole.
std::string ReadWholeList(std::uint64_t length) {
  std::string bytes(static_cast<std::size_t>(length), '\0');
  if (const int error = console::ReadAt(fleetFilesState.List.Descriptor, 0, bytes.data(), bytes.size())) {
    StopOnList(error, "reading");
  }
  return bytes;
}

// The held list read block by block (through the list's block, which is
// left empty): a digest of its bytes, and visit(key) for each of its first
// records complete records.
template <typename Visit>
std::size_t DigestList(std::uint64_t length, std::size_t records, Visit&& visit) {
  VehicleListFile& list = fleetFilesState.List;
  list.BlockFill = 0;
  std::size_t digest = 0;
  for (std::uint64_t at = 0; at < length; at += list.Block.size()) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(list.Block.size(), length - at));
    if (const int error = console::ReadAt(list.Descriptor, at, list.Block.data(), count)) StopOnList(error, "reading");
    const std::string_view block(reinterpret_cast<const char*>(list.Block.data()), count);
    digest = (digest ^ std::hash<std::string_view>{}(block)) * 0x100000001B3u;
    for (std::size_t i = 0; i + kVehicleRecordSize <= count; i += kVehicleRecordSize) {
      if ((at + i) / kVehicleRecordSize >= records) break;
      visit(KeyOf(DecodeVehicleName(list.Block.data() + i)));
    }
  }
  return digest;
}

// The list differs from the one the scan stood in: each of its records is
// marked done when the scan has checked it, the records of one name by rank,
// and the scan goes on from the first record.
void FindScanPlace(std::string bytes) {
  ScanPlace& place = fleetFilesState.Place;
  std::vector<VehicleKey>& checked = place.Checked;
  std::sort(checked.begin() + static_cast<std::ptrdiff_t>(place.SortedCount), checked.end());
  std::inplace_merge(checked.begin(), checked.begin() + static_cast<std::ptrdiff_t>(place.SortedCount),
                     checked.end());
  place.SortedCount = checked.size();

  const std::size_t count = bytes.size() / kVehicleRecordSize;
  std::vector<std::pair<VehicleKey, std::size_t>> records(count);
  for (std::size_t i = 0; i < count; ++i) {
    records[i] = {KeyOfRecord(bytes, i), i};
  }
  std::sort(records.begin(), records.end());  // by name, each name's records in list order
  place.Done.assign(count, false);
  auto from = checked.begin();
  for (std::size_t i = 0; i < count;) {
    const VehicleKey& key = records[i].first;
    from = std::lower_bound(from, checked.end(), key);
    const auto times = static_cast<std::size_t>(std::upper_bound(from, checked.end(), key) - from);
    std::size_t k = 0;
    for (; i < count && records[i].first == key; ++i, ++k) {
      if (k < times) place.Done[records[i].second] = true;
    }
  }
  fleetFilesState.List.Position = 0;
}

// After a key wait: the list as it lies on disk now, also when an editor
// replaced it by a new file; when it cannot be opened anew, the one held
// serves on. An unchanged list is read on where it was.
void RefreshList() {
  VehicleListFile& list = fleetFilesState.List;
  list.Stale = false;
  list.BlockFill = 0;
  int descriptor = -1;
  if (console::OpenForReading(list.Path, descriptor) == 0) {
    const int old = list.Descriptor;
    list.Descriptor = descriptor;
    if (const int error = console::CloseFile(old)) StopOnList(error, "closing");
  }
  list.LengthError = console::FileLength(list.Descriptor, list.Length);
  ScanPlace& place = fleetFilesState.Place;
  if (list.LengthError != 0 || !place.Kept) return;
  const std::size_t digest = DigestList(list.Length, 0, [](const VehicleKey&) {});
  if (list.Length == place.ListLength && digest == place.ListDigest) return;
  place.ListLength = list.Length;
  place.ListDigest = digest;
  FindScanPlace(ReadWholeList(list.Length));
}

// Passes the records of the list that the scan checked before it changed.
void PassCheckedRecords() {
  VehicleListFile& list = fleetFilesState.List;
  const std::vector<bool>& done = fleetFilesState.Place.Done;
  while (list.Position / kVehicleRecordSize < done.size() && done[list.Position / kVehicleRecordSize]) {
    list.Position += kVehicleRecordSize;
  }
}

std::uint64_t ListLength(const char* action) {
  RequireListOpen(action);
  if (fleetFilesState.List.Stale) RefreshList();
  if (const int error = fleetFilesState.List.LengthError) StopOnList(error, action);
  return fleetFilesState.List.Length;
}

// Fills the block from position on with as many bytes as the list has there
// (up to a block); false when not even one record is left, so that the read
// of an incomplete last record fails as a read of its own.
bool FillListBlock(std::uint64_t position) {
  VehicleListFile& list = fleetFilesState.List;
  list.BlockFill = 0;
  if (list.LengthError != 0 || list.Length < position + kVehicleRecordSize) {
    return false;
  }
  const std::size_t count = static_cast<std::size_t>(
      std::min<std::uint64_t>(list.Block.size(), list.Length - position));
  if (const int error = console::ReadAt(list.Descriptor, position, list.Block.data(), count)) {
    StopReadingRecord(error, position);
  }
  list.BlockStart = position;
  list.BlockFill = count;
  return true;
}

// On a slow folder: the deadline files of the vehicle at from and of the
// next ones in the list's block (as the scan will reach them, the checked
// ones passed by) are asked for ahead, while the window has room.
void AskAhead(std::uint64_t from) {
  const VehicleListFile& list = fleetFilesState.List;
  if (!list.Open || list.Stale) return;
  const std::vector<bool>& done = fleetFilesState.Place.Done;
  std::uint64_t& at = fleetFilesState.AheadFrom;
  at = std::max(at, from);
  while (console::ReadAheadHasRoom() && at >= list.BlockStart &&
         at + kVehicleRecordSize <= list.BlockStart + list.BlockFill) {
    const auto index = static_cast<std::size_t>(at / kVehicleRecordSize);
    if (index >= done.size() || !done[index]) {
      const VehicleName name = DecodeVehicleName(list.Block.data() + (at - list.BlockStart));
      if (NamesAFile(name)) console::ReadAhead(DeadlineFileName(name), kDeadlineRecordSize, at);
    }
    at += kVehicleRecordSize;
  }
}

}  // namespace

VehicleName DecodeVehicleName(const std::uint8_t* record) {
  VehicleName name;
  name.AssignStored(record);
  return name;
}

DeadlineRecord DecodeDeadlineRecord(const std::uint8_t* record) {
  DeadlineRecord out;
  DecodeDeadlineRecordInto(record, out);
  return out;
}

// The record's fields lie in the decoded record as on disk, each a length
// byte and its characters, with nothing between them.
static_assert(std::is_trivially_copyable_v<DeadlineRecord> && std::is_standard_layout_v<DeadlineRecord> &&
              sizeof(DeadlineRecord) == kDeadlineRecordSize);
static_assert(offsetof(DeadlineRecord, TaxDue) == kDeadlineItems[1].DueOffset &&
              offsetof(DeadlineRecord, EmissionTestDue) == kDeadlineItems[2].DueOffset &&
              offsetof(DeadlineRecord, RoadworthinessDue) == kDeadlineItems[3].DueOffset &&
              offsetof(DeadlineRecord, ServiceDue) == kDeadlineItems[4].DueOffset &&
              offsetof(DeadlineRecord, OtherData) == kOtherDataOffset &&
              offsetof(DeadlineRecord, UserLabel) == kDeadlineItems[5].LabelOffset &&
              offsetof(DeadlineRecord, UserDue) == kDeadlineItems[5].DueOffset);

void KeepStoredLengths(DeadlineRecord& record) {
  for (support::DateText* date : DueFields(record)) date->KeepStoredLength();
  for (support::LenString<13>& label : record.UserLabel) label.KeepStoredLength();
}

void DecodeDeadlineRecordInto(const std::uint8_t* record, DeadlineRecord& out) {
  // One copy of the whole record, then each length kept to its field.
  std::memcpy(static_cast<void*>(&out), record, kDeadlineRecordSize);
  KeepStoredLengths(out);
}

std::array<std::uint8_t, kVehicleRecordSize> EncodeVehicleName(const VehicleName& name) {
  std::array<std::uint8_t, kVehicleRecordSize> out{};
  EncodeText(name, out.data());
  return out;
}

std::array<std::uint8_t, kDeadlineRecordSize> EncodeDeadlineRecord(const DeadlineRecord& record) {
  std::array<std::uint8_t, kDeadlineRecordSize> out{};
  for (const ItemDefinition& item : kDeadlineItems) {
    EncodeText(DueField(record, item), out.data() + item.DueOffset);
    if (const auto* label = LabelField(record, item)) EncodeText(*label, out.data() + item.LabelOffset);
  }
  std::copy(record.OtherData.begin(), record.OtherData.end(), out.begin() + kOtherDataOffset);
  return out;
}

bool NamesAFile(const VehicleName& name) {
  // One look at each of at most eight characters.
  for (const char c : name.View()) {
    if (c == '/' || c == '\0') return false;
  }
  return true;
}

const std::string& DeadlineFileName(const VehicleName& name) {
  std::string& out = fleetFilesState.DeadlineName;
  const std::string& directory = DataDirectory;
  const std::string_view vehicle = name.View();
  const std::string_view suffix = kDeadlineSuffix;
  // While the folder is the same, only the vehicle's part is written anew.
  if (!std::string_view(out).starts_with(directory)) out.assign(directory);
  out.resize(directory.size() + vehicle.size() + suffix.size());
  char* const part = out.data() + directory.size();
  std::copy(vehicle.begin(), vehicle.end(), part);
  std::copy(suffix.begin(), suffix.end(), part + vehicle.size());
  return out;
}

std::string_view DeadlineBaseName(const VehicleName& name) {
  std::array<char, kDeadlineBaseSize>& out = fleetFilesState.DeadlineBase;
  const std::string_view vehicle = name.View();
  const std::string_view suffix = kDeadlineSuffix;
  std::copy(vehicle.begin(), vehicle.end(), out.begin());
  std::copy(suffix.begin(), suffix.end(), out.begin() + static_cast<std::ptrdiff_t>(vehicle.size()));
  return {out.data(), vehicle.size() + suffix.size()};
}

void OpenVehicleList(const std::string& name) {
  CloseVehicleList();
  VehicleListFile& list = fleetFilesState.List;
  list = VehicleListFile{};
  fleetFilesState.Place = ScanPlace{};
  list.Path = name;
  list.Open = console::OpenForReading(name, list.Descriptor) == 0;
  if (list.Open) list.LengthError = console::FileLength(list.Descriptor, list.Length);
}

bool VehicleListAtEnd() {
  const std::uint64_t length = ListLength("checking the end of");
  PassCheckedRecords();
  return fleetFilesState.List.Position >= length;
}

void ReadNextVehicle() {
  VehicleListFile& list = fleetFilesState.List;
  // The record in the block read last: the read of nearly every vehicle.
  if (list.Open && !list.Stale && list.Position >= list.BlockStart &&
      list.Position + kVehicleRecordSize <= list.BlockStart + list.BlockFill) {
    CurrentVehicle.AssignStored(list.Block.data() + (list.Position - list.BlockStart));
  } else {
    RequireListOpen("reading");
    if (list.Stale) {
      RefreshList();
      PassCheckedRecords();
    }
    const std::uint64_t position = list.Position;
    if (FillListBlock(position)) {
      CurrentVehicle.AssignStored(list.Block.data());
    } else {
      std::array<std::uint8_t, kVehicleRecordSize> record{};
      if (const int error = console::ReadAt(list.Descriptor, position, record.data(), record.size())) {
        StopReadingRecord(error, position);
      }
      CurrentVehicle.AssignStored(record.data());
    }
  }
  list.Position += kVehicleRecordSize;
  if (fleetFilesState.Place.Kept) fleetFilesState.Place.Checked.push_back(KeyOf(CurrentVehicle));
}

void MoveVehicleListToEnd() {
  const std::uint64_t length = ListLength("moving to the end of");
  fleetFilesState.List.Position = length / kVehicleRecordSize * kVehicleRecordSize;
}

void CloseVehicleList() {
  VehicleListFile& list = fleetFilesState.List;
  if (!list.Open) return;
  list.Open = false;
  const int descriptor = list.Descriptor;
  list.Descriptor = -1;
  if (const int error = console::CloseFile(descriptor)) {
    StopOnList(error, "closing");
  }
}

bool LoadDeadlines() {
  // The existence test, the open, the read and the close in one step: the
  // open of the test is the one that reads. The record is read straight into
  // CurrentDeadlines, whose layout is the record's: a file not found leaves
  // it as it was, and one read only in part stops the run.
  console::FileRead read;
  bool found = false;
  if (console::ReadAheadSuits(DataDirectory)) {
    if (!NamesAFile(CurrentVehicle)) return false;
    // The record just read: the list position before the read one. What was
    // read ahead lands in a buffer of its own, kept only for a file found.
    const std::uint64_t place = fleetFilesState.List.Position - kVehicleRecordSize;
    AskAhead(place);
    std::array<std::uint8_t, kDeadlineRecordSize> ahead;
    found = console::ReadAheadOrNow(DeadlineFileName(CurrentVehicle), place, ahead.data(), ahead.size(), read);
    if (found) std::memcpy(static_cast<void*>(&CurrentDeadlines), ahead.data(), ahead.size());
  } else {
    // A name that cannot name a file in the folder is not found.
    found = console::ReadIfExistsIn(DataDirectory, DeadlineBaseName(CurrentVehicle), &CurrentDeadlines,
                                    kDeadlineRecordSize, read);
  }
  // The help file's lookup waited for the folder's listing: now it is there.
  if (support::helpState.Pending && console::FolderListed()) support::SettleHelpFile();
  if (!found) return false;
  if (read.Error != 0) {
    StopOnDeadlineFile(read.Error, read.AtClose ? "closing" : "reading", DeadlineFileName(CurrentVehicle));
  }
  KeepStoredLengths(CurrentDeadlines);
  return true;
}

void KeepScanPlace() {
  ScanPlace& place = fleetFilesState.Place;
  const VehicleListFile& list = fleetFilesState.List;
  std::uint64_t length = 0;
  if (place.Kept || !list.Open || console::FileLength(list.Descriptor, length) != 0) return;
  // The records before the read position are those the scan has checked:
  // the list was read in order from this open file.
  place.Checked.reserve(static_cast<std::size_t>(std::min(list.Position, length) / kVehicleRecordSize));
  place.ListDigest = DigestList(length, static_cast<std::size_t>(list.Position / kVehicleRecordSize),
                                [&](const VehicleKey& key) { place.Checked.push_back(key); });
  place.ListLength = length;
  place.SortedCount = 0;
  place.Kept = true;
}

void FleetMayHaveChanged() {
  fleetFilesState.List.Stale = fleetFilesState.List.Open;
  fleetFilesState.AheadFrom = 0;
  console::FolderMayHaveChanged();
}

}  // namespace scan
