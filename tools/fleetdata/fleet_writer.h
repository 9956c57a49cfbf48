// Writes fleet folders: the vehicle list and one deadline file per vehicle.
// Rows hold CP437 bytes; the CSV reader turns UTF-8 into them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/files/clock.h"
#include "scan/deadline_items.h"
#include "scan/fleet_files.h"

namespace fleetdata {

// One vehicle in readable form, with the record's field names (the items
// table reaches its fields as it reaches the record's). Rows hold what they
// are given; the CSV reader and the editing commands hold dates to the
// calendar, the writer only to what the record can store.
struct VehicleRow {
  std::string Name;
  std::string LiabilityDue, TaxDue, EmissionTestDue, RoadworthinessDue, ServiceDue;
  std::array<std::string, 4> UserLabel;
  std::array<std::string, 4> UserDue;
  bool HasDeadlineFile = true;
};

inline constexpr std::size_t kNameCapacity = 8;
inline constexpr std::size_t kDateCapacity = 10;
inline constexpr std::size_t kLabelCapacity = 13;

// Why a text does not fit, or nothing when it does.
std::optional<std::string> CheckLength(std::string_view text, std::size_t capacity);
// Why a name cannot be a vehicle's, or nothing when it can.
std::optional<std::string> CheckName(std::string_view name);
// Why a row cannot be stored, or nothing when it can.
std::optional<std::string> CheckRow(const VehicleRow& row);
// Why a date cannot be the item's: a real calendar date DD.MM.YYYY, or
// empty or blanks where the item allows a blank date.
std::optional<std::string> CheckDate(const scan::ItemDefinition& item, std::string_view date);
bool IsBlankText(std::string_view text);

scan::DeadlineRecord ToRecord(const VehicleRow& row);

// The name a vehicle's deadline file gets on disk: CP437 letters above 127
// are spelled in UTF-8, as a Linux folder shows them.
std::string DeadlineFileNameOnDisk(std::string_view vehicle_name);

// Writes Fahrzeug.Dat and the deadline files into folder, creating it; the
// folder must be missing or empty. Everything is checked before the first
// byte is written: on false, error says why and nothing was written, or
// what a failing write had written is taken back. The list comes last, so
// it never names files that are not there; with flush the deadline files
// are on the disk before it and the list is flushed too (the command's
// write, which must survive a crash; test fixtures skip the wait).
bool WriteFleet(const std::string& folder, const std::vector<VehicleRow>& rows, std::string& error,
                bool flush = false);

// Raw writes, for data the checks refuse (tests of damaged files).
bool WriteBytes(const std::string& path, std::string_view bytes, std::string& error);
std::string EncodeVehicleList(const std::vector<std::string>& names);
std::string EncodeDeadlines(const VehicleRow& row);

// UTF-8 to CP437; nothing when a character has no CP437 byte or the text
// is not UTF-8.
std::optional<std::string> Utf8ToCp437(std::string_view text);
// Bytes below 128 stay as they are: the form of names on disk.
std::string Cp437ToUtf8(std::string_view bytes);
// Every byte as the PC draws it, bytes 0-31 and 127 included, for text read
// from a fleet and shown to people: nothing in a file can steer a terminal.
std::string Cp437ToGlyphs(std::string_view bytes);
// The same in quotes, as messages name a text.
std::string Quoted(std::string_view bytes);

// The demo fleet, its dates relative to today.
std::vector<VehicleRow> DemoFleet(console::Date today);

// Date arithmetic for the demo and for "due in N days".
std::string DateAfter(console::Date today, int days);
// Days from today to a DD.MM.YYYY text; nothing when it is not a date.
std::optional<int> DaysUntil(console::Date today, std::string_view date);

}  // namespace fleetdata
