// The vehicle list "Fahrzeug.Dat" (9-byte name records) and each vehicle's
// ".Trm" deadline file (one 207-byte record). Read only, never written.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scan/deadline_items.h"
#include "support/conversions.h"
#include "support/len_string.h"

namespace scan {

inline constexpr std::size_t kVehicleRecordSize = 9;
inline constexpr std::size_t kDeadlineRecordSize = 207;
inline constexpr const char* kVehicleListName = "Fahrzeug.Dat";
inline constexpr const char* kDeadlineSuffix = ".Trm";
inline constexpr std::size_t kDeadlineBaseSize = 8 + 4;  // the longest name and the suffix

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
// The decode of a record whose 207 bytes were read into it as they lie on
// disk (the layouts are the same): each length byte kept to its field's
// capacity, so that no field reads into the next.
void KeepStoredLengths(DeadlineRecord& record);
std::array<std::uint8_t, kVehicleRecordSize> EncodeVehicleName(const VehicleName& name);
std::array<std::uint8_t, kDeadlineRecordSize> EncodeDeadlineRecord(const DeadlineRecord& record);

// The vehicle list while the scan has it open. Its length is asked at the
// open, and its records come from one block read, until the user was away at
// a key: then the list may have been edited, so it is opened anew by its name
// and its length asked again.
struct VehicleListFile {
  int Descriptor = -1;  // -1 when closed
  bool Open;
  std::uint64_t Position;  // read position in bytes
  std::string Path;
  std::uint64_t Length;
  int LengthError;
  bool Stale;
  std::array<std::uint8_t, 512 * kVehicleRecordSize> Block;
  std::uint64_t BlockStart;  // file position of the block's first byte
  std::size_t BlockFill;     // bytes of the block read
};

// A vehicle as the scan tells it from the others: its length byte and its
// characters, the bytes after them zero.
using VehicleKey = std::array<std::uint8_t, kVehicleRecordSize>;

// Where the scan stands in a list that may be edited while a notice waits.
// The rule: after a key wait the scan goes on with the first record of the
// list as it is then that it has not checked yet, in list order; the records
// it has checked are passed by wherever they now stand. So a vehicle removed
// before it was reached is not checked, one added (anywhere) is, and none is
// checked twice. A name that stands in the list several times is as many
// vehicles, matched by rank: a scan that has checked two records "A" counts
// the first two "A" of the new list as checked and a third as not.
// Kept from the first key wait on; a scan without one pays nothing for it.
struct ScanPlace {
  bool Kept;
  std::vector<VehicleKey> Checked;  // every record checked, the first SortedCount sorted
  std::size_t SortedCount;
  // The list as Done was worked out for it: its length and a digest of its
  // bytes, so that an unchanged list is known without a copy of it.
  std::uint64_t ListLength;
  std::size_t ListDigest;
  std::vector<bool> Done;  // per record of that list: checked already
};

struct FleetFilesState {
  VehicleListFile List;
  ScanPlace Place;
  std::string DeadlineName;  // DeadlineFileName's buffer
  std::array<char, kDeadlineBaseSize> DeadlineBase;  // DeadlineBaseName's
  // On a slow folder: the list position of the first record whose deadline
  // file is not asked for ahead yet.
  std::uint64_t AheadFrom;
  VehicleName CurrentVehicle;
  DeadlineRecord CurrentDeadlines;
};
extern FleetFilesState& fleetFilesState;
inline VehicleName& CurrentVehicle = fleetFilesState.CurrentVehicle;
inline DeadlineRecord& CurrentDeadlines = fleetFilesState.CurrentDeadlines;

// False for a name that cannot name a file in the data folder: one with
// "/" or NUL. Such a vehicle is skipped as missing. "." and ".." are names
// like any other ("..Trm", "...Trm").
bool NamesAFile(const VehicleName& name);
// The deadline file's name for a vehicle: DataDirectory + name + ".Trm".
// Built in one buffer of the state, which keeps the folder part while
// DataDirectory stays the same: valid until the next call.
const std::string& DeadlineFileName(const VehicleName& name);
// Its name in the data folder alone, name + ".Trm", in a buffer of the
// state: valid until the next call.
std::string_view DeadlineBaseName(const VehicleName& name);

void OpenVehicleList(const std::string& name);
// True when no record is left that the scan has not checked (ScanPlace).
bool VehicleListAtEnd();
void ReadNextVehicle();
void MoveVehicleListToEnd();
void CloseVehicleList();
// Reads the deadline file of CurrentVehicle into CurrentDeadlines. False
// when the existence test finds no such file (or the name can name none):
// CurrentDeadlines then keeps its content, and the vehicle is skipped.
bool LoadDeadlines();
// A key is about to be awaited: what the scan has checked so far is kept,
// so that after the wait it can tell the records it has not checked.
void KeepScanPlace();
// The user was away at a key: the vehicle list and the folder are read anew
// at their next use.
void FleetMayHaveChanged();

}  // namespace scan
