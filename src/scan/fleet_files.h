// The vehicle list "Fahrzeug.Dat" (9-byte name records) and each vehicle's
// ".Trm" deadline file (one 207-byte record). Read only, never written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "scan/deadline_items.h"
#include "support/conversions.h"
#include "support/len_string.h"

namespace scan {

inline constexpr std::size_t kVehicleRecordSize = 9;
inline constexpr std::size_t kDeadlineRecordSize = 207;
inline constexpr const char* kVehicleListName = "Fahrzeug.Dat";
inline constexpr const char* kDeadlineSuffix = ".Trm";

using VehicleName = support::LenString<8>;

struct DeadlineRecord {
  support::DateText LiabilityDue;
  support::DateText TaxDue;
  support::DateText EmissionTestDue;
  support::DateText RoadworthinessDue;
  support::DateText ServiceDue;
  std::array<std::uint8_t, kOtherDataSize> OtherData;
  std::array<support::LenString<13>, 4> UserLabel;  // [1]..[4] at 0..3
  std::array<support::DateText, 4> UserDue;
};

// The on-disk forms. A length byte above a field's capacity counts as the
// capacity; no byte outside the field is read.
VehicleName DecodeVehicleName(const std::uint8_t* record);  // 9 bytes
DeadlineRecord DecodeDeadlineRecord(const std::uint8_t* record);  // 207 bytes
// The same into a record that exists; every field is overwritten.
void DecodeDeadlineRecordInto(const std::uint8_t* record, DeadlineRecord& out);
std::array<std::uint8_t, kVehicleRecordSize> EncodeVehicleName(const VehicleName& name);
std::array<std::uint8_t, kDeadlineRecordSize> EncodeDeadlineRecord(const DeadlineRecord& record);

struct FleetFilesState {
  int VehicleListDescriptor = -1;  // -1 when closed
  bool VehicleListOpen;
  std::uint64_t VehicleListPosition;  // read position in bytes
  std::string VehicleListPath;
  std::string DeadlineName;  // DeadlineFileName's buffer
  // The list's length is asked at the open, and its records come from one
  // block read, until the user was away at a key: then the list may have
  // been edited, so it is opened anew by its name and its length asked again.
  std::uint64_t VehicleListLength;
  int VehicleListLengthError;
  bool VehicleListStale;
  std::array<std::uint8_t, 512 * kVehicleRecordSize> VehicleListBlock;
  std::uint64_t VehicleListBlockStart;  // file position of the block's first byte
  std::size_t VehicleListBlockFill;     // bytes of the block read
  VehicleName CurrentVehicle;
  DeadlineRecord CurrentDeadlines;
};
extern FleetFilesState& fleetFilesState;
inline VehicleName& CurrentVehicle = fleetFilesState.CurrentVehicle;
inline DeadlineRecord& CurrentDeadlines = fleetFilesState.CurrentDeadlines;

// False for a name that cannot name a file in the data folder: one with
// "/" or NUL, or "." and "..". Such a vehicle is skipped as missing.
bool NamesAFile(const VehicleName& name);
// The deadline file's name for a vehicle: DataDirectory + name + ".Trm".
// Built in one buffer of the state, which keeps the folder part while
// DataDirectory stays the same: valid until the next call.
const std::string& DeadlineFileName(const VehicleName& name);

void OpenVehicleList(const std::string& name);
bool VehicleListAtEnd();
void ReadNextVehicle();
void MoveVehicleListToEnd();
void CloseVehicleList();
// Reads the deadline file of CurrentVehicle into CurrentDeadlines. False
// when the existence test finds no such file (or the name can name none):
// CurrentDeadlines then keeps its content, and the vehicle is skipped.
bool LoadDeadlines();
// The user was away at a key: the vehicle list and the folder are read anew
// at their next use.
void FleetMayHaveChanged();

}  // namespace scan
