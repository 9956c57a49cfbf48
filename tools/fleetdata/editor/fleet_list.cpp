/*
 * Turns the vehicle list and the deadline files of a folder into a FleetList and keeps it sorted,
 * counted and searchable. LoadFleet reads each vehicle, SummariseVehicle has JudgeItem judge its
 * items and keeps the most urgent one, and SortFleet then builds the row orders. Entries stay in
 * list order; ByName, ByDeadline and Order hold positions in Entries, so sorting never moves an
 * entry. After ReplaceEntry the shown order is unchanged until SortFleet runs again.
 */
#include "fleetdata/editor/fleet_list.h"

#include <algorithm>
#include <array>
#include <tuple>

#include "console/cp437.h"
#include "console/files/file_replace.h"
#include "console/files/files.h"
#include "console/files/names.h"
#include "fleetdata/fleet_writer.h"
#include "scan/overdue.h"

namespace fleetdata::editor {

namespace {

support::DateText TodayText(console::Date today) {
  return support::DateToText(static_cast<std::int16_t>(today.day),
                             static_cast<std::int16_t>(today.month),
                             static_cast<std::int16_t>(today.year));
}

// The sort key of the deadline order: most urgent first, and within one
// standing the dates fleetwatch cannot place before the others, as it shows
// them at every run.
auto Urgency(Standing state, bool has_days, int days) {
  // Tuples compare from left to right and smaller comes first. Overdue by 3 days gives (0, 1, -3),
  // which precedes overdue by 1 day, (0, 1, -1), and both precede due soon in 5 days, (2, 1, 5).
  // The values of Standing are thus part of the sort order.
  return std::make_tuple(static_cast<int>(state), has_days ? 1 : 0, days);
}

std::string Upper(std::string_view name) { return console::DosUpperCase(name); }

}  // namespace

// Takes the same day twice, as text for the overdue test and as a date for counting days; the two
// must agree. Days and RealDate are filled in even for an item that is not tested, whose State
// then stays kLater.
ItemJudgement JudgeItem(const scan::ItemDefinition& item, std::string_view due,
                        const support::DateText& today, console::Date today_date, int warning) {
  ItemJudgement judged;
  judged.Tested = scan::IsTested(item, due);
  judged.Days = DaysUntil(today_date, due);
  judged.RealDate = judged.Days.has_value();
  if (!judged.Tested) return judged;
  // The overdue test comes first, so a text that is no real date can still end up overdue; it
  // becomes uncheckable only when this test does not claim it.
  if (scan::IsOverdueOn(today.View(), due)) {
    judged.State = Standing::kOverdue;
  } else if (!judged.RealDate) {
    judged.State = Standing::kUncheckable;
  } else {
    // The limit itself counts as soon: with 30 warning days, 30 days left is kDueSoon and 31 is
    // kLater.
    judged.State = *judged.Days <= warning ? Standing::kDueSoon : Standing::kLater;
  }
  return judged;
}

// Keeps the tested item with the smallest Urgency. A vehicle with no tested item keeps the
// defaults: kLater, item 0 and no days.
ListEntry SummariseVehicle(const FleetVehicle& vehicle, console::Date today,
                           const WarningDays& warnings) {
  ListEntry entry;
  entry.Name = vehicle.Name;
  entry.Index = static_cast<std::uint32_t>(vehicle.Index);
  entry.File = vehicle.State;
  // Without a read record there is nothing to judge, and vehicle.Record must not be used.
  if (vehicle.State != DeadlineFileState::Read) {
    entry.State = Standing::kUncheckable;
    entry.Marked = true;
    return entry;
  }
  const support::DateText today_text = TodayText(today);
  const auto items = scan::DeadlineItems(vehicle.Record);
  // Needed because the default entry would itself give the key (3, 0, 0), which beats every kLater
  // item with a real date, such as (3, 1, 400).
  bool found = false;
  for (const scan::ItemDefinition& definition : scan::kDeadlineItems) {
    const scan::DeadlineItem& item = items[definition.Number - 1];
    const ItemJudgement judged = JudgeItem(definition, item.DueDate, today_text, today,
                                           warnings.For(definition.Number));
    if (!judged.Tested) continue;
    // Set before the comparison, so an item without a real date marks the vehicle even when
    // another item is shown as the next deadline.
    if (!judged.RealDate) entry.Marked = true;
    const int days = judged.Days.value_or(0);
    // With >=, a tie leaves the item met first in kDeadlineItems.
    if (found && Urgency(judged.State, judged.RealDate, days) >=
                     Urgency(entry.State, entry.HasDays, entry.Days)) {
      continue;
    }
    found = true;
    entry.State = judged.State;
    entry.Item = static_cast<std::uint8_t>(definition.Number);
    entry.Due = item.DueDate;
    entry.Label = item.Label;
    entry.HasDays = judged.RealDate;
    entry.Days = days;
  }
  return entry;
}

bool LoadFleet(const std::string& folder, console::Date today, const WarningDays& warnings,
               FleetList& fleet, std::string& reason) {
  // Starting from an empty list matters to SortFleet, which rebuilds the name order only when the
  // sizes differ; an old order of equal length would otherwise survive a reload.
  fleet = FleetList{};
  fleet.Prefix = FolderPrefix(folder);
  console::ForgetFolderContents();
  const console::FileCheck list = console::CheckFile(fleet.Prefix + scan::kVehicleListName);
  switch (list.Outcome) {
    case console::FileCheck::Result::Missing:
      // No list yet is no failure: the fleet stays empty, with an empty ListPath and ListWritable
      // false.
      return true;
    case console::FileCheck::Result::Several:
      reason = "Mehrere Dateien passen zu Fahrzeug.Dat; fleetwatch liest keine davon";
      return false;
    case console::FileCheck::Result::NotRegular:
      reason = "Fahrzeug.Dat ist keine gew\x94hnliche Datei";
      return false;
    case console::FileCheck::Result::Opens:
      fleet.ListWritable = true;
      break;
    case console::FileCheck::Result::NoAccess:
      break;  // read below when it can be read at all, and not written
  }
  fleet.ListPath = fleet.Prefix + list.Entry;
  // Taken before the read: a change meanwhile shows as one at the next look.
  fleet.ListStamp = console::StampOf(fleet.ListPath);
  std::string bytes, error;
  if (!console::ReadWholeFile(fleet.ListPath, bytes, error)) {
    reason = "Fahrzeug.Dat ist nicht lesbar: " + console::SystemTextToCp437(error);
    return false;
  }
  fleet.ListWritable = fleet.ListWritable && console::MayWrite(fleet.ListPath);
  // Only whole records count. Three records and 4 stray bytes give a count of 3 and
  // IncompleteBytes of 4.
  const std::size_t count = bytes.size() / scan::kVehicleRecordSize;
  fleet.IncompleteBytes = bytes.size() % scan::kVehicleRecordSize;
  fleet.Entries.reserve(count);
  Fleet shell;  // only the folder, for the deadline files' names
  shell.Prefix = fleet.Prefix;
  // One object serves all the records, so its state must be settled on every pass before
  // SummariseVehicle looks at it.
  FleetVehicle vehicle;
  std::array<std::uint8_t, scan::kDeadlineRecordSize> record{};
  for (std::size_t i = 0; i < count; ++i) {
    vehicle.Index = i;
    vehicle.Name = scan::DecodeVehicleName(
        reinterpret_cast<const std::uint8_t*>(bytes.data() + i * scan::kVehicleRecordSize));
    // The record as the scan reads it, in one step; whatever keeps that
    // from working is looked at again for its reason.
    console::FileRead read;
    // The name is tested first, so that one which cannot name a file never becomes part of a path.
    if (scan::NamesAFile(vehicle.Name) &&
        console::ReadIfExists(fleet.Prefix + vehicle.Name.Str() + scan::kDeadlineSuffix,
                              record.data(), record.size(), read) &&
        read.Error == 0) {
      vehicle.State = DeadlineFileState::Read;
      scan::DecodeDeadlineRecordInto(record.data(), vehicle.Record);
    } else {
      ReadDeadlineFile(shell, vehicle);
    }
    fleet.Entries.push_back(SummariseVehicle(vehicle, today, warnings));
  }
  SortFleet(fleet, SortOrder::kByName);
  return true;
}

// Builds what is out of date and then copies the wanted order into Order. The name order is redone
// when its size no longer matches Entries, the deadline order when DeadlinesChanged is set.
void SortFleet(FleetList& fleet, SortOrder order) {
  fleet.Sorted = order;
  if (fleet.ByName.size() != fleet.Entries.size()) {
    fleet.ByName.resize(fleet.Entries.size());
    for (std::size_t i = 0; i < fleet.ByName.size(); ++i) {
      fleet.ByName[i] = static_cast<std::uint32_t>(i);
    }
    // Upper-cased once, not at every comparison.
    std::vector<std::string> keys;
    keys.reserve(fleet.Entries.size());
    for (const ListEntry& entry : fleet.Entries) keys.push_back(Upper(entry.Name.View()));
    std::sort(fleet.ByName.begin(), fleet.ByName.end(), [&](std::uint32_t a, std::uint32_t b) {
      // The index breaks ties, so names that differ only in letter case keep their list order
      // although std::sort is not stable.
      return std::tie(keys[a], a) < std::tie(keys[b], b);
    });
    // ByDeadline starts as a copy of ByName, so a new name order makes it stale too.
    fleet.DeadlinesChanged = true;
  }
  if (fleet.DeadlinesChanged) {
    // Within one urgency the names' order stays.
    fleet.ByDeadline = fleet.ByName;
    std::stable_sort(fleet.ByDeadline.begin(), fleet.ByDeadline.end(),
                     [&](std::uint32_t a, std::uint32_t b) {
                       const ListEntry& x = fleet.Entries[a];
                       const ListEntry& y = fleet.Entries[b];
                       return Urgency(x.State, x.HasDays, x.Days) <
                              Urgency(y.State, y.HasDays, y.Days);
                     });
    fleet.DeadlinesChanged = false;
  }
  fleet.Order = order == SortOrder::kByName ? fleet.ByName : fleet.ByDeadline;
}

// entry.Index must be a valid position in Entries. The name should be the same as before, since
// ByName is not rebuilt while the size stays equal.
void ReplaceEntry(FleetList& fleet, const ListEntry& entry) {
  fleet.Entries[entry.Index] = entry;
  fleet.DeadlinesChanged = true;
}

// Each vehicle counts once, by its most urgent item: one overdue and one due-soon item add to
// Overdue alone. Vehicles that are kLater appear only in the total.
Counts CountFleet(const FleetList& fleet) {
  Counts counts;
  counts.Vehicles = fleet.Entries.size();
  for (const ListEntry& entry : fleet.Entries) {
    if (entry.State == Standing::kOverdue) ++counts.Overdue;
    if (entry.State == Standing::kDueSoon) ++counts.DueSoon;
    if (entry.State == Standing::kUncheckable) ++counts.Uncheckable;
  }
  return counts;
}

// Rows are positions in Order, so the answer holds for the current sorting. An empty prefix
// matches the first row tried.
std::optional<std::size_t> FindByPrefix(const FleetList& fleet, std::string_view prefix,
                                        std::size_t from) {
  const std::string wanted = Upper(prefix);
  const std::size_t rows = fleet.Order.size();
  for (std::size_t k = 0; k < rows; ++k) {
    // The remainder wraps the search: with 5 rows and from 3 the rows tried are 3, 4, 0, 1, 2. An
    // empty list never gets here, so rows is not zero.
    const std::size_t row = (from + k) % rows;
    const std::string name = Upper(fleet.Entries[fleet.Order[row]].Name.View());
    if (name.compare(0, wanted.size(), wanted) == 0) return row;
  }
  return std::nullopt;
}

// Finds a vehicle again by its list index, which sorting leaves alone while its row changes.
std::optional<std::size_t> RowOfIndex(const FleetList& fleet, std::uint32_t index) {
  for (std::size_t row = 0; row < fleet.Order.size(); ++row) {
    if (fleet.Entries[fleet.Order[row]].Index == index) return row;
  }
  return std::nullopt;
}

}  // namespace fleetdata::editor
