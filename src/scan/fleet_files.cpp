#include "scan/fleet_files.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "console/files/files.h"
#include "console/files/names.h"
#include "console/program_stop.h"
#include "scan/deadline_items.h"
#include "scan/driver.h"
#include "support/files.h"

namespace scan {

namespace {

template <std::size_t Capacity>
void EncodeText(const support::LenString<Capacity>& text, std::uint8_t* field) {
  field[0] = static_cast<std::uint8_t>(text.Length());
  std::copy_n(text.View().data(), text.Length(), reinterpret_cast<char*>(field + 1));
}

std::string RecordPlace(const char* action) {
  return std::string(action) + " " + fleetFilesState.VehicleListPath;
}

// The stops, their texts formed here: the checks made for every vehicle
// then hold no text of their own.
[[noreturn]] void StopOnList(int error, const char* action) {
  console::RuntimeError(error, RecordPlace(action));
}
[[noreturn]] void StopOnDeadlineFile(int error, const char* action, const std::string& name) {
  console::RuntimeError(error, std::string(action) + " " + name);
}

[[noreturn]] void StopReadingRecord(int error, std::uint64_t position) {
  console::RuntimeError(error, "reading record " + std::to_string(position / kVehicleRecordSize + 1) +
                                   " of " + fleetFilesState.VehicleListPath);
}

void RequireListOpen(const char* action) {
  // An open that failed after the existence test shows at the next step.
  if (!fleetFilesState.VehicleListOpen) StopOnList(console::kErrorFileNotOpen, action);
}

// After a key wait: the list as it lies on disk now, also when an editor
// replaced it by a new file; when it cannot be opened anew, the one held
// serves on. The read position stays.
void RefreshList() {
  FleetFilesState& list = fleetFilesState;
  list.VehicleListStale = false;
  list.VehicleListBlockFill = 0;
  int descriptor = -1;
  if (console::OpenForReading(list.VehicleListPath, descriptor) == 0) {
    const int old = list.VehicleListDescriptor;
    list.VehicleListDescriptor = descriptor;
    if (const int error = console::CloseFile(old)) StopOnList(error, "closing");
  }
  list.VehicleListLengthError = console::FileLength(list.VehicleListDescriptor, list.VehicleListLength);
}

std::uint64_t ListLength(const char* action) {
  RequireListOpen(action);
  if (fleetFilesState.VehicleListStale) RefreshList();
  if (const int error = fleetFilesState.VehicleListLengthError) StopOnList(error, action);
  return fleetFilesState.VehicleListLength;
}

// Fills the block from position on with as many bytes as the list has there
// (up to a block); false when not even one record is left, so that the read
// of an incomplete last record fails as a read of its own.
bool FillListBlock(std::uint64_t position) {
  FleetFilesState& list = fleetFilesState;
  list.VehicleListBlockFill = 0;
  if (list.VehicleListLengthError != 0 || list.VehicleListLength < position + kVehicleRecordSize) {
    return false;
  }
  const std::size_t count = static_cast<std::size_t>(
      std::min<std::uint64_t>(list.VehicleListBlock.size(), list.VehicleListLength - position));
  if (const int error =
          console::ReadAt(list.VehicleListDescriptor, position, list.VehicleListBlock.data(), count)) {
    StopReadingRecord(error, position);
  }
  list.VehicleListBlockStart = position;
  list.VehicleListBlockFill = count;
  return true;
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

void DecodeDeadlineRecordInto(const std::uint8_t* record, DeadlineRecord& out) {
  // One copy of the whole record, then each length kept to its field (a
  // length above the capacity counts as the capacity, so a damaged record
  // never reads into the next field): the scan decodes one record per vehicle.
  std::memcpy(static_cast<void*>(&out), record, kDeadlineRecordSize);
  for (const ItemDefinition& item : kDeadlineItems) {
    DueField(out, item).KeepStoredLength();
    if (auto* label = LabelField(out, item)) label->KeepStoredLength();
  }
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
  const std::string_view text = name.View();
  if (text == "." || text == "..") return false;
  return text.find('/') == std::string_view::npos && text.find('\0') == std::string_view::npos;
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

void OpenVehicleList(const std::string& name) {
  CloseVehicleList();
  fleetFilesState.VehicleListPath = name;
  fleetFilesState.VehicleListPosition = 0;
  fleetFilesState.VehicleListLength = 0;
  fleetFilesState.VehicleListLengthError = 0;
  fleetFilesState.VehicleListStale = false;
  fleetFilesState.VehicleListBlockStart = 0;
  fleetFilesState.VehicleListBlockFill = 0;
  int descriptor = -1;
  fleetFilesState.VehicleListOpen = console::OpenForReading(name, descriptor) == 0;
  fleetFilesState.VehicleListDescriptor = descriptor;
  if (fleetFilesState.VehicleListOpen) {
    fleetFilesState.VehicleListLengthError =
        console::FileLength(descriptor, fleetFilesState.VehicleListLength);
  }
}

bool VehicleListAtEnd() {
  return fleetFilesState.VehicleListPosition >= ListLength("checking the end of");
}

void ReadNextVehicle() {
  FleetFilesState& list = fleetFilesState;
  const std::uint64_t position = list.VehicleListPosition;
  // The record in the block read last: the read of nearly every vehicle.
  if (list.VehicleListOpen && !list.VehicleListStale && position >= list.VehicleListBlockStart &&
      position + kVehicleRecordSize <= list.VehicleListBlockStart + list.VehicleListBlockFill) {
    CurrentVehicle.AssignStored(list.VehicleListBlock.data() + (position - list.VehicleListBlockStart));
    list.VehicleListPosition = position + kVehicleRecordSize;
    return;
  }
  RequireListOpen("reading");
  if (list.VehicleListStale) RefreshList();
  if (FillListBlock(position)) {
    CurrentVehicle.AssignStored(list.VehicleListBlock.data());
  } else {
    std::array<std::uint8_t, kVehicleRecordSize> record{};
    if (const int error =
            console::ReadAt(list.VehicleListDescriptor, position, record.data(), record.size())) {
      StopReadingRecord(error, position);
    }
    CurrentVehicle.AssignStored(record.data());
  }
  list.VehicleListPosition = position + kVehicleRecordSize;
}

void MoveVehicleListToEnd() {
  const std::uint64_t length = ListLength("moving to the end of");
  fleetFilesState.VehicleListPosition = length / kVehicleRecordSize * kVehicleRecordSize;
}

void CloseVehicleList() {
  if (!fleetFilesState.VehicleListOpen) return;
  fleetFilesState.VehicleListOpen = false;
  const int descriptor = fleetFilesState.VehicleListDescriptor;
  fleetFilesState.VehicleListDescriptor = -1;
  if (const int error = console::CloseFile(descriptor)) {
    StopOnList(error, "closing");
  }
}

bool LoadDeadlines() {
  if (!NamesAFile(CurrentVehicle)) return false;
  const std::string& name = DeadlineFileName(CurrentVehicle);
  // The existence test, the open, the read and the close in one step: the
  // open of the test is the one that reads.
  std::array<std::uint8_t, kDeadlineRecordSize> record;  // read whole, or the run stops
  console::FileRead read;
  if (!console::ReadIfExists(name, record.data(), record.size(), read)) return false;
  if (read.Error != 0) StopOnDeadlineFile(read.Error, read.AtClose ? "closing" : "reading", name);
  DecodeDeadlineRecordInto(record.data(), CurrentDeadlines);
  return true;
}

void FleetMayHaveChanged() {
  fleetFilesState.VehicleListStale = fleetFilesState.VehicleListOpen;
  console::ForgetFolderContents();
}

}  // namespace scan
