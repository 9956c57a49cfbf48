// The fleet at a glance: one entry per vehicle of the list with its next
// deadline and its standing today, judged as fleetwatch judges; sorting,
// the jump to a name's start, and the counts of the status line. Entries
// are small (a large fleet is held whole), the records are read again when
// a card opens.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/files/clock.h"
#include "console/files/file_replace.h"
#include "fleetdata/fleet_due.h"
#include "fleetdata/fleet_folder.h"
#include "scan/deadline_items.h"
#include "scan/fleet_files.h"
#include "support/conversions.h"

namespace fleetdata::editor {

// Warning days as fleetdata's --within gives them: 30, unless told.
inline const WarningDays kDefaultWarnings{30, {}};

// From the most urgent: the order of the deadline sort and of the colours.
enum class Standing : std::uint8_t {
  kOverdue,      // fleetwatch shows it today
  kUncheckable,  // no readable deadline file, or a date that is no real date
  kDueSoon,      // within the item's warning days
  kLater,
};

// One item judged on a day.
struct ItemJudgement {
  Standing State = Standing::kLater;
  bool Tested = false;        // fleetwatch tests it (items 5-9 only when dated)
  bool RealDate = false;      // a calendar date DD.MM.YYYY
  std::optional<int> Days;    // to the date, when it is a real one
};
ItemJudgement JudgeItem(const scan::ItemDefinition& item, std::string_view due,
                        const support::DateText& today, console::Date today_date, int warning);

struct ListEntry {
  scan::VehicleName Name;
  std::uint32_t Index = 0;  // its record in the list, from 0
  Standing State = Standing::kLater;
  DeadlineFileState File = DeadlineFileState::Read;
  bool Marked = false;      // something fleetwatch cannot judge by the calendar
  std::uint8_t Item = 0;    // the next deadline's item, 1 to 9; 0 when none
  support::LenString<13> Label;  // its label
  support::DateText Due;    // its date as stored
  std::int32_t Days = 0;    // to it, when HasDays
  bool HasDays = false;
};

// The entry of one vehicle from its read deadline file (or its problem).
ListEntry SummariseVehicle(const FleetVehicle& vehicle, console::Date today,
                           const WarningDays& warnings);

enum class SortOrder { kByName, kByDeadline };

struct Counts {
  std::size_t Vehicles = 0, Overdue = 0, DueSoon = 0, Uncheckable = 0;
};

struct FleetList {
  std::string Prefix;    // the folder with a closing "/"
  std::string ListPath;  // as found; empty when there is no list yet
  bool ListWritable = false;
  console::FileStamp ListStamp;  // the list as it was read: changes show
  std::vector<ListEntry> Entries;  // in list order
  std::vector<std::uint32_t> Order;  // indexes into Entries, as shown
  SortOrder Sorted = SortOrder::kByName;
  // Both orders, made with the list, so that the key that switches them
  // only copies one; the deadline order again at the next switch once an
  // entry changed (DeadlinesChanged).
  std::vector<std::uint32_t> ByName, ByDeadline;
  bool DeadlinesChanged = true;
  std::size_t IncompleteBytes = 0;
};

// Reads the vehicle list and every deadline file. False, with the reason
// (CP437, German), when there is a list that cannot be read; a folder
// without a list gives an empty fleet.
bool LoadFleet(const std::string& folder, console::Date today, const WarningDays& warnings,
               FleetList& fleet, std::string& reason);

void SortFleet(FleetList& fleet, SortOrder order);
// An entry read anew: its place in the deadline order may change.
void ReplaceEntry(FleetList& fleet, const ListEntry& entry);
Counts CountFleet(const FleetList& fleet);

// The first shown row, from row `from` on and then from the top, whose name
// starts with prefix in any letter case; nothing when none does.
std::optional<std::size_t> FindByPrefix(const FleetList& fleet, std::string_view prefix,
                                        std::size_t from);

// The row showing the vehicle of that list index, or nothing.
std::optional<std::size_t> RowOfIndex(const FleetList& fleet, std::uint32_t index);

}  // namespace fleetdata::editor
