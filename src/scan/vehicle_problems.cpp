/*
 * Sorts what keeps a vehicle's deadlines from being checked into kinds and turns the findings into
 * closing notes. DeadlineFileProblem and DateProblems only return what they find;
 * NoteVehicleProblem and CheckMissingVehicleList write to the shared problemsState, which
 * AddProblemNotes reads. AddProblemNotes therefore has to come after the last vehicle is noted,
 * since a later entry would reach no note. Vehicle names, item labels and dates pass through
 * Cp437ToGlyphText before they enter a note.
 */
#include "scan/vehicle_problems.h"

#include <iterator>

#include "console/cp437.h"
#include "console/files/files.h"
#include "console/files/names.h"
#include "console/program_stop.h"
#include "scan/driver.h"
#include "scan/overdue.h"
#include "support/conversions.h"

namespace scan {

namespace {

// Vehicles named in a line before "and N more".
constexpr std::size_t kVehiclesNamed = 5;

// The files that match a name, for a closing note.
std::string ShownNames(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + console::ShownName(name);
  return out;
}

std::string Shown(const VehicleName& vehicle) { return console::Cp437ToGlyphText(vehicle.View()); }

// Each kind's line, in the order of ProblemKind.
const char* const kLineStart[] = {
    "no deadline file, not checked: ",
    "deadline file cannot be read, not checked: ",
    "several files match the deadline file's name, not checked: ",
    "date not a real calendar date DD.MM.YYYY, judged by its text as before: ",
};
// A kind added without its line stops the build. A wrong order does not, so keep the array and
// ProblemKind in step by hand.
static_assert(std::size(kLineStart) == kProblemKinds);

}  // namespace

std::optional<VehicleProblem> DeadlineFileProblem(std::string_view folder, const VehicleName& vehicle) {
  // A name that NamesAFile refuses counts as having no file, and no lookup is made.
  if (!NamesAFile(vehicle)) return VehicleProblem{ProblemKind::NoDeadlineFile, {}};
  const console::FileCheck check =
      console::CheckFile(std::string(folder) + vehicle.Str() + kDeadlineSuffix);
  // A lambda, so the shown name is formed only in the two cases that use it.
  const auto entry = [&] { return console::ShownName(check.Entry); };
  switch (check.Outcome) {
    case console::FileCheck::Result::Opens:
      return std::nullopt;
    case console::FileCheck::Result::Missing:
      return VehicleProblem{ProblemKind::NoDeadlineFile, {}};
    case console::FileCheck::Result::NotRegular:
      return VehicleProblem{ProblemKind::UnreadableDeadlineFile, entry() + ": not a regular file"};
    case console::FileCheck::Result::NoAccess:
      return VehicleProblem{ProblemKind::UnreadableDeadlineFile, entry() + ": " + check.Reason};
    // Goes on to the return after the switch, the one case that lists several names.
    case console::FileCheck::Result::Several:
      break;
  }
  return VehicleProblem{ProblemKind::SeveralDeadlineFiles, ShownNames(check.Matches)};
}

std::vector<VehicleProblem> DateProblems(const DeadlineRecord& record) { return DateProblems(DeadlineItems(record)); }

std::vector<VehicleProblem> DateProblems(const std::array<DeadlineItem, kItemCount>& items) {
  std::vector<VehicleProblem> out;
  for (const DeadlineItem& item : items) {
    // An item the overdue test does not take is passed over even when its date is malformed.
    if (item.Tested && !support::IsCalendarDate(item.DueDate)) {
      out.push_back(DateProblem(item.Label, item.DueDate));
    }
  }
  return out;
}

VehicleProblem DateProblem(std::string_view label, std::string_view date) {
  return {ProblemKind::MalformedDate,
          console::Cp437ToGlyphText(label) + " \"" + console::Cp437ToGlyphText(date) + "\""};
}

void NoteVehicleProblem(const VehicleName& vehicle, const VehicleProblem& problem) {
  ProblemLog& log = problemsState.Logs[static_cast<std::size_t>(problem.Kind)];
  // Counted before the limit is tested, so Count covers every call while First stops at five
  // texts. Two bad dates of one vehicle count as two.
  ++log.Count;
  if (log.First.size() >= kVehiclesNamed) return;
  log.First.push_back(Shown(vehicle) + (problem.Detail.empty() ? "" : " (" + problem.Detail + ")"));
}

bool CheckMissingVehicleList(const std::string& name) {
  const console::FileCheck check = console::CheckFile(name);
  std::string folder = DataDirectory;
  // Drops the closing separator for display. A folder of one character, such as "/", stays whole,
  // and an empty one is not touched.
  if (folder.size() > 1) folder.pop_back();
  const std::string where = std::string(kVehicleListName) + " in " + console::ShownName(folder);
  switch (check.Outcome) {
    case console::FileCheck::Result::Opens:
      return true;
    case console::FileCheck::Result::Missing:
      problemsState.ListNote = "no vehicle list " + where + ": nothing was checked";
      return false;
    case console::FileCheck::Result::Several:
      problemsState.ListNote = "several files match the vehicle list " + where + " (" +
                               ShownNames(check.Matches) + "): nothing was checked";
      return false;
    case console::FileCheck::Result::NotRegular:
      // RuntimeError ends the run, so control does not go on into the case below.
      console::RuntimeError(console::kErrorAccessDenied,
                            "opening " + DataDirectory + check.Entry + ": not a regular file");
    case console::FileCheck::Result::NoAccess:
      console::RuntimeError(check.Error, "opening " + DataDirectory + check.Entry + ": " + check.Reason);
  }
  return false;
}

// Hands over the list note first, then the one about today's date, then the kinds in enum order.
// The logs are not emptied, so a second call would hand over the same lines again.
void AddProblemNotes() {
  const std::string prefix = std::string(kProgramName) + ": ";
  if (!problemsState.ListNote.empty()) console::AddClosingNote(prefix + problemsState.ListNote);
  // Today's text is "00.00.0000" then, which no due date compares below.
  if (!support::IsCalendarDate(support::TodayText().View())) {
    const console::Date today = console::Today();
    console::AddClosingNote(prefix + "today's date (year " + std::to_string(today.year) +
                            ") lies outside the years 1900 to 2099 that the dates can express: "
                            "no item could be judged, none was shown as overdue");
  }
  for (std::size_t kind = 0; kind < kProblemKinds; ++kind) {
    const ProblemLog& log = problemsState.Logs[kind];
    if (log.Count == 0) continue;
    std::string line = prefix + kLineStart[kind];
    for (std::size_t i = 0; i < log.First.size(); ++i) line += (i == 0 ? "" : ", ") + log.First[i];
    // With seven problems noted, First holds five and the line ends in " and 2 more"; with five or
    // fewer nothing is added.
    if (log.Count > log.First.size()) line += " and " + std::to_string(log.Count - log.First.size()) + " more";
    console::AddClosingNote(line);
  }
}

}  // namespace scan
