// Writes fleet folders: the vehicle list and one deadline file per vehicle.
// Rows hold CP437 bytes; the CSV reader turns UTF-8 into them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "console/files/clock.h"
#include "console/files/folder_build.h"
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

// The checks say why a text cannot be stored, or nothing when it can. The
// text is named as shown when given (make names its input as it was read),
// else as Quoted names stored bytes.
// Why a text does not fit.
std::optional<std::string> CheckLength(std::string_view text, std::size_t capacity,
                                       std::string_view shown = {});
// Why a name cannot be a vehicle's.
std::optional<std::string> CheckName(std::string_view name, std::string_view shown = {});
// Why a row cannot be stored.
std::optional<std::string> CheckRow(const VehicleRow& row);
// Why a date cannot be the item's: a real calendar date DD.MM.YYYY, or
// empty or blanks where the item allows a blank date.
std::optional<std::string> CheckDate(const scan::ItemDefinition& item, std::string_view date,
                                     std::string_view shown = {});
bool IsBlankText(std::string_view text);

scan::DeadlineRecord ToRecord(const VehicleRow& row);

// The name a vehicle's deadline file gets on disk: CP437 letters above 127
// are spelled in UTF-8, as a Linux folder shows them.
std::string DeadlineFileNameOnDisk(std::string_view vehicle_name);

// A new fleet, vehicle by vehicle, into a folder that is missing or empty:
// the files go into a build folder beside it and appear together when the
// build finishes (console/files/folder_build.h), so no failure, signal or
// crash leaves half a fleet. Each vehicle is checked as it comes, names
// equal in DOS spelling included (fleetwatch would read one deadline file
// for both); a refusal leaves nothing. Memory: the list's 9 bytes and one
// name a vehicle.
class FleetBuild {
 public:
  // place_word names where a row came from in messages ("line 4").
  explicit FleetBuild(std::string_view place_word = "line") : place_word_(place_word) {}
  ~FleetBuild() { Abandon(); }
  FleetBuild(const FleetBuild&) = delete;
  FleetBuild& operator=(const FleetBuild&) = delete;

  // Notes (waiting for the folder, a stopped build removed) go to notes,
  // each line after note_prefix.
  bool Start(const std::string& folder, std::ostream& notes, std::string_view note_prefix,
             std::string& error);
  // place is the row's line (or row) number, for messages.
  bool Add(const VehicleRow& row, std::size_t place, std::string& error);
  // A terminating signal waits: the caller abandons the build.
  bool StopRequested() const { return console::StopRequested(build_); }
  // Names equal in DOS spelling are refused here, then the list is written
  // last; with flush everything is on the disk before the fleet appears
  // (the command's write; test fixtures skip the wait).
  bool Finish(bool flush, std::string& error);
  void Abandon();
  std::size_t Count() const { return list_.size() / scan::kVehicleRecordSize; }

 private:
  // A name in DOS spelling with where it came from: 16 bytes a vehicle.
  struct NameKey {
    std::array<char, kNameCapacity> Folded;
    std::uint32_t Place;
    std::uint32_t Index;  // in the list
  };
  std::string place_word_;
  console::FolderBuild build_;
  bool started_ = false;
  std::string list_;
  std::vector<NameKey> names_;
};

// A whole fleet from rows through a FleetBuild; on false error says why
// (with the row's number) and nothing was written.
bool WriteFleet(const std::string& folder, const std::vector<VehicleRow>& rows, std::string& error,
                bool flush = false, std::ostream* notes = nullptr);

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
// The same appended to out, for output formed in one buffer.
void AppendGlyphs(std::string& out, std::string_view bytes);
// CP437 text as its glyphs, padded with blanks to width characters (one a
// byte), at least one.
void AppendGlyphsPadded(std::string& out, std::string_view bytes, std::size_t width);
// A number in decimal appended to out.
void AppendNumber(std::string& out, long long value);
// The same in quotes, as messages name a text.
std::string Quoted(std::string_view bytes);
// Text from outside (UTF-8 as read, or not) in quotes for a message: control
// characters, C1 controls and bytes that are not UTF-8 as \xNN, a quote
// and a backslash escaped, cut after most characters with "…".
std::string Escaped(std::string_view text, std::size_t most = 40);

// The demo fleet, its dates relative to today.
std::vector<VehicleRow> DemoFleet(console::Date today);

// Date arithmetic for the demo and for "due in N days".
std::string DateAfter(console::Date today, int days);
// The same into text (DD.MM.YYYY, 10 characters).
void DateAfterInto(console::Date today, int days, char (&text)[10]);
// Days from today to a DD.MM.YYYY text; nothing when it is not a date.
std::optional<int> DaysUntil(console::Date today, std::string_view date);

}  // namespace fleetdata
