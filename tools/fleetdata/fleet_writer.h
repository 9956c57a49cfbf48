// Writes fleet folders: the vehicle list and one deadline file per vehicle.
// Rows hold CP437 bytes; the CSV reader turns UTF-8 into them.
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/files/clock.h"
#include "scan/fleet_files.h"

namespace fleetdata {

// One vehicle in readable form. Dates are stored as given (DD.MM.YYYY is
// expected but not required).
struct VehicleRow {
  std::string Name;
  std::string LiabilityDue, TaxDue, EmissionTestDue, RoadworthinessDue, ServiceDue;
  std::array<std::string, 4> UserLabel;
  std::array<std::string, 4> UserDue;
  bool HasDeadlineFile = true;
};

// Why a row cannot be written, or nothing when it can.
std::optional<std::string> CheckRow(const VehicleRow& row);

scan::DeadlineRecord ToRecord(const VehicleRow& row);

// The name a vehicle's deadline file gets on disk: CP437 letters above 127
// are spelled in UTF-8, as a Linux folder shows them.
std::string DeadlineFileNameOnDisk(std::string_view vehicle_name);

// Writes Fahrzeug.Dat and the deadline files into folder, creating it; the
// folder must be missing or empty. Everything is checked before the first
// byte is written: on false, error says why and nothing was written.
bool WriteFleet(const std::string& folder, const std::vector<VehicleRow>& rows,
                std::string& error);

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

// The CSV of `fleetdata make`: one line per vehicle, UTF-8, fields
//   name, liability, tax, emission test, roadworthiness, service,
//   label 1, due 1, label 2, due 2, label 3, due 3, label 4, due 4.
// Missing trailing fields are empty; a line holding the name alone makes a
// vehicle without a deadline file. Fields may be quoted ("" for a quote).
// Blank lines and lines starting with "#" are skipped, and so is a first
// line whose first field is "name".
bool ParseCsv(std::istream& in, std::vector<VehicleRow>& rows, std::string& error);

// The demo fleet, its dates relative to today.
std::vector<VehicleRow> DemoFleet(console::Date today);

// Date arithmetic for the demo and for "due in N days".
std::string DateAfter(console::Date today, int days);
// Days from today to a DD.MM.YYYY text; nothing when it is not a date.
std::optional<int> DaysUntil(console::Date today, std::string_view date);

}  // namespace fleetdata
