#include "fleetdata/fleet_check.h"

#include <algorithm>
#include <array>

#include "console/cp437.h"
#include "console/files/file_replace.h"
#include "console/files/folder_build.h"
#include "console/files/names.h"
#include "fleetdata/fleet_due.h"
#include "fleetdata/fleet_writer.h"
#include "scan/deadline_items.h"
#include "scan/overdue.h"
#include "scan/vehicle_problems.h"
#include "support/conversions.h"

namespace fleetdata {

namespace {

// The length byte of a text field when it claims more than the field holds;
// fleetwatch reads the field's capacity then.
void CheckLengthByte(std::uint8_t length, std::size_t capacity, const std::string& what,
                     std::vector<std::string>& found) {
  if (length > capacity) {
    found.push_back(what + " has the length byte " + std::to_string(length) + ", above its " +
                    std::to_string(capacity) + " characters");
  }
}

std::string ItemTitle(const FleetVehicle& vehicle, const scan::ItemDefinition& item) {
  const auto* label = scan::LabelField(vehicle.Record, item);
  const std::string_view text = label ? label->View() : item.FixedLabel;
  return "item " + std::to_string(item.Number) +
         (text.empty() ? "" : " (" + Cp437ToGlyphs(text) + ")");
}

void CheckItems(const FleetVehicle& vehicle, std::vector<FleetProblem>& problems) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(vehicle.Bytes.data());
  const auto tested_items = scan::DeadlineItems(vehicle.Record);
  for (const scan::ItemDefinition& item : scan::kDeadlineItems) {
    std::vector<std::string> found;
    if (item.UserItem != 0) {
      CheckLengthByte(bytes[item.LabelOffset], kLabelCapacity, "the label", found);
    }
    CheckLengthByte(bytes[item.DueOffset], kDateCapacity, "the date", found);
    // The scan's rule for its closing note on dates: a tested item whose date
    // is no calendar date.
    const scan::DeadlineItem& tested = tested_items[item.Number - 1];
    const std::string_view date = tested.DueDate;
    if (tested.Tested && !support::IsCalendarDate(date)) {
      found.push_back(
          date.empty()
              ? std::string("the date is empty, and fleetwatch shows it as due at every run")
              : Quoted(date) + " is not a real date DD.MM.YYYY, which fleetwatch cannot judge");
    }
    for (std::string& text : found) {
      problems.push_back(
          {vehicle.Name.Str(), item.Number,
           "vehicle " + Quoted(vehicle.Name.View()) + ", " + ItemTitle(vehicle, item),
           std::move(text)});
    }
  }
}

// The DOS spelling of a listed vehicle's deadline file name (at most eight
// characters and the suffix), zero-padded: one small key a vehicle to sort
// and search, not a string.
constexpr std::size_t kDeadlineKeySize = kNameCapacity + 4;
using DeadlineKey = std::array<char, kDeadlineKeySize>;

DeadlineKey KeyOf(std::string_view folded) {
  DeadlineKey key{};
  std::copy_n(folded.begin(), std::min(folded.size(), key.size()), key.begin());
  return key;
}

// A make killed while it moved its files into an existing folder leaves its
// build folder there, and often no vehicle list yet.
bool IsBuildFolder(std::string_view entry) {
  return entry.size() == console::kBuildFolderMark.size() + 6 &&
         entry.substr(0, console::kBuildFolderMark.size()) == console::kBuildFolderMark;
}

// With the list there the make had made its last move: the fleet is whole
// and what is left of the build folder is only in the way.
FleetProblem BuildFolderProblem(const Fleet& fleet, std::string_view entry, bool list_there) {
  const std::string where = fleet.Prefix + Cp437ToGlyphs(console::EntryNameAsCp437(entry));
  return {"", 0, where,
          list_there ? "the build folder of a make that was killed after its last move; the "
                       "fleet is whole, and the folder can be removed"
                     : "the build folder of a make that was killed; the next make of " +
                           fleet.Prefix + " removes it, with what it had moved in"};
}

// What edits can leave in a folder: a deadline file that no vehicle of the
// list names (an add cut off before it listed the vehicle, a remove that
// kept the file), which fleetwatch never reads, the temporary file of an
// edit that was killed outright, and the build folder of a killed make.
// named: the DOS spelling of every listed vehicle's deadline file name.
void FindLeftovers(const Fleet& fleet, std::vector<DeadlineKey>& named,
                   std::vector<FleetProblem>& problems) {
  std::sort(named.begin(), named.end());
  const std::string suffix = console::DosUpperCase(scan::kDeadlineSuffix);
  std::vector<FleetProblem> found;
  std::string error;
  console::ForEachEntry(
      fleet.Prefix,
      [&](std::string_view entry) {
        if (console::IsTemporaryName(entry)) {
          // Edits under the lock ask only for their fixed names; any other
          // (an earlier version's, or an edit's where the folder took no
          // lock) stays until someone removes it.
          const bool fixed = std::find(console::kFixedTemporaryNames.begin(),
                                       console::kFixedTemporaryNames.end(),
                                       entry) != console::kFixedTemporaryNames.end();
          found.push_back({"", 0, fleet.Prefix + Cp437ToGlyphs(console::EntryNameAsCp437(entry)),
                           fixed ? "the temporary file of an edit that was killed; the next set, "
                                   "add or remove removes it"
                                 : "the temporary file of an edit that was killed; it can be "
                                   "removed (the next edit removes it only where the folder "
                                   "cannot be locked)"});
          return;
        }
        if (IsBuildFolder(entry)) {
          found.push_back(BuildFolderProblem(fleet, entry, true));
          return;
        }
        const std::string name = console::EntryNameAsCp437(entry);
        const std::string folded = console::DosUpperCase(name);
        if (folded.size() <= suffix.size() ||
            folded.compare(folded.size() - suffix.size(), suffix.size(), suffix) != 0 ||
            (folded.size() <= kDeadlineKeySize &&
             std::binary_search(named.begin(), named.end(), KeyOf(folded)))) {
          return;
        }
        const std::string shown = Cp437ToGlyphs(name);
        found.push_back({"", 0, fleet.Prefix + shown,
                         "a deadline file that no vehicle of the list names, so fleetwatch "
                         "never reads it; fleetdata add --keep-file " + fleet.Prefix + " " +
                             shown.substr(0, shown.size() - suffix.size()) +
                             " lists its vehicle"});
      },
      error);
  // In the order of their names, as the listing does not keep one.
  std::sort(found.begin(), found.end(),
            [](const FleetProblem& a, const FleetProblem& b) { return a.Where < b.Where; });
  problems.insert(problems.end(), found.begin(), found.end());
}

}  // namespace

void FindVehicleProblems(const FleetVehicle& vehicle, std::vector<FleetProblem>& problems) {
  const auto add = [&](std::string text) {
    problems.push_back(
        {vehicle.Name.Str(), 0, "vehicle " + Quoted(vehicle.Name.View()), std::move(text)});
  };
  const auto length = static_cast<std::uint8_t>(vehicle.ListRecord[0]);
  if (length > kNameCapacity) {
    add("record " + std::to_string(vehicle.Index + 1) + " of the list has the length byte " +
        std::to_string(length) + ", above a name's 8 characters");
  }
  switch (vehicle.State) {
    case DeadlineFileState::BadName:
      add("the name cannot name a file: fleetwatch skips the vehicle");
      break;
    case DeadlineFileState::Missing:
    case DeadlineFileState::Several:
      add(vehicle.Problem + ": fleetwatch skips the vehicle");
      break;
    case DeadlineFileState::Unreadable:
      add(vehicle.Problem + ": fleetwatch skips the vehicle");
      break;
    case DeadlineFileState::Short:
      add(vehicle.Problem + ": fleetwatch stops there with error 100");
      break;
    case DeadlineFileState::Read:
      CheckItems(vehicle, problems);
      break;
  }
}

namespace {

std::optional<FleetProblem> ListProblem(const Fleet& fleet) {
  const std::size_t rest = fleet.IncompleteBytes();
  if (rest == 0) return std::nullopt;
  return FleetProblem{"", 0, "",
                      std::string(scan::kVehicleListName) + " ends in an incomplete record of " +
                          Counted(rest, "byte", "bytes") +
                          ": fleetwatch stops there with error 100"};
}

// Lines or JSON objects, as the problems come.
struct ProblemWriter {
  std::ostream& Out;
  OutputFormat Format;
  std::size_t Count = 0;

  void Write(const FleetProblem& problem) {
    if (Format == OutputFormat::Json) {
      Out << (Count == 0 ? "" : ",") << "{\"vehicle\":"
          << (problem.Where.empty() ? std::string("null") : JsonCp437(problem.Vehicle))
          << ",\"item\":" << (problem.Item == 0 ? std::string("null") : std::to_string(problem.Item))
          << ",\"where\":" << JsonString(problem.Where) << ",\"text\":" << JsonString(problem.Text)
          << "}";
    } else {
      Out << problem.Where << (problem.Where.empty() ? "" : ": ") << problem.Text << "\n";
    }
    ++Count;
  }
};

}  // namespace

std::vector<FleetProblem> FindProblems(const Fleet& fleet) {
  std::vector<FleetProblem> problems;
  ForEachVehicle(fleet, [&](const FleetVehicle& vehicle) { FindVehicleProblems(vehicle, problems); });
  if (auto problem = ListProblem(fleet)) problems.push_back(std::move(*problem));
  return problems;
}

int CheckFleet(const std::string& folder, std::ostream& out, std::ostream& err,
               OutputFormat format) {
  Fleet fleet;
  std::string error;
  const bool json = format == OutputFormat::Json;
  if (!ReadFleetList(folder, fleet, error)) {
    const std::string text =
        error + (fleet.ListRefused ? ": fleetwatch stops there with run-time error 5"
                                   : ": fleetwatch scans nothing there");
    if (json) {
      out << "{\"command\":\"check\",\"folder\":" << JsonString(console::ShownName(fleet.Prefix))
          << ",\"error\":" << JsonString(text) << ",\"exit\":1}\n";
    } else {
      out << text << "\n";
      std::vector<std::string> builds;
      std::string listing_error;
      console::ForEachEntry(
          fleet.Prefix, [&](std::string_view entry) {
            if (IsBuildFolder(entry)) {
              const FleetProblem problem = BuildFolderProblem(fleet, entry, false);
              builds.push_back(problem.Where + ": " + problem.Text);
            }
          },
          listing_error);
      std::sort(builds.begin(), builds.end());
      for (const std::string& line : builds) out << line << "\n";
    }
    return 1;
  }
  if (json) {
    out << "{\"command\":\"check\",\"folder\":" << JsonString(console::ShownName(fleet.Prefix))
        << ",\"problems\":[";
  }
  ProblemWriter writer{out, format};
  if (const auto unjudged = UnjudgedToday(console::Today())) {
    err << "fleetdata check: " << *unjudged << "\n";
    writer.Write({"", 0, "", *unjudged});
  }
  std::vector<FleetProblem> found;
  std::vector<DeadlineKey> named;
  named.reserve(fleet.VehicleCount());
  ForEachVehicle(fleet, [&](const FleetVehicle& vehicle) {
    named.push_back(KeyOf(console::DosUpperCase(vehicle.Name.Str() + scan::kDeadlineSuffix)));
    found.clear();
    FindVehicleProblems(vehicle, found);
    for (const FleetProblem& problem : found) writer.Write(problem);
  });
  if (auto problem = ListProblem(fleet)) writer.Write(*problem);
  found.clear();
  FindLeftovers(fleet, named, found);
  for (const FleetProblem& problem : found) writer.Write(problem);
  const std::size_t problems = writer.Count;
  if (json) {
    out << "],\"vehicles\":" << fleet.VehicleCount() << ",\"exit\":" << (problems == 0 ? 0 : 1)
        << "}\n";
  }
  err << "fleetdata check: " << Counted(fleet.VehicleCount(), "vehicle", "vehicles") << ", "
      << (problems == 0 ? std::string("no problem") : Counted(problems, "problem", "problems"))
      << "\n";
  return problems == 0 ? 0 : 1;
}

}  // namespace fleetdata
