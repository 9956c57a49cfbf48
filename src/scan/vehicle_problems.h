// What keeps a vehicle's deadlines from being checked as meant, found by the
// same rules the scan reads the files by, so that the scan's closing notes
// and the companion's check cannot tell different stories. After the
// terminal is given back the scan writes one line per kind of problem to
// standard error, naming the first few vehicles.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scan/fleet_files.h"
#include "scan/overdue.h"

namespace scan {

enum class ProblemKind {
  NoDeadlineFile,        // no file matches the vehicle's name
  UnreadableDeadlineFile,  // one matches, but is no regular file or may not be read
  SeveralDeadlineFiles,  // more than one matches, none exactly
  MalformedDate,         // a tested item's date is no calendar day DD.MM.YYYY
  Count                  // the number of kinds above
};
inline constexpr std::size_t kProblemKinds = static_cast<std::size_t>(ProblemKind::Count);

struct VehicleProblem {
  ProblemKind Kind;
  // UTF-8, never a control character: the file and the reason, the files
  // that match, or the item's label and its stored date in quotes.
  std::string Detail;
};

// Why the deadline file of vehicle in folder (with its closing "/") would
// not be read; nothing when it opens. Costs a lookup and, for a file found,
// an open: ask it only for a vehicle whose existence test failed.
std::optional<VehicleProblem> DeadlineFileProblem(std::string_view folder, const VehicleName& vehicle);
// The items the overdue test takes whose date is not a real calendar date,
// in item order. The text comparison still decides their notices.
std::vector<VehicleProblem> DateProblems(const DeadlineRecord& record);
// The same for the record's items already formed.
std::vector<VehicleProblem> DateProblems(const std::array<DeadlineItem, kItemCount>& items);
// The problem of one such item, by its label and date; the scan asks it
// while it takes the items, only for a date IsCalendarDate turned down.
VehicleProblem DateProblem(std::string_view label, std::string_view date);

// The scan's collection, turned into closing notes at its end.
struct ProblemLog {
  std::size_t Count;
  std::vector<std::string> First;  // "vehicle (detail)" of the first few
};
struct ProblemsState {
  std::array<ProblemLog, kProblemKinds> Logs;
  std::string ListNote;  // the line about a missing vehicle list
};
extern ProblemsState& problemsState;

void NoteVehicleProblem(const VehicleName& vehicle, const VehicleProblem& problem);
// The vehicle list did not pass the existence test: a missing or ambiguous
// list is noted ("nothing was checked"); one that exists but cannot be
// opened stops the run with run-time error 5 naming the file and the reason.
// True when the list opens after all (it was made in between).
bool CheckMissingVehicleList(const std::string& name);
// Hands the notes to the program stop, one line per kind of problem, and
// one when today lies outside what the dates can express.
void AddProblemNotes();

}  // namespace scan
