#include "scan/vehicle_problems.h"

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

// The strict decoding of one UTF-8 sequence at text[at]: its code point, or
// nothing for a malformed one.
std::optional<char32_t> DecodeAt(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t extra = 0;
  char32_t code = lead;
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, code = lead & 0x07;
  } else if (lead >= 0x80) {
    return std::nullopt;
  }
  if (extra > 0 && at + extra >= text.size()) return std::nullopt;
  for (std::size_t k = 1; k <= extra; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    code = (code << 6) | (next & 0x3F);
  }
  const char32_t least[] = {0, 0x80, 0x800, 0x10000};
  if (code < least[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
  at += 1 + extra;
  return code;
}

std::string Shown(const VehicleName& vehicle) { return console::Cp437ToGlyphText(vehicle.View()); }

const char* const kLineStart[kProblemKinds] = {
    "no deadline file, not checked: ",
    "deadline file cannot be read, not checked: ",
    "several files match the deadline file's name, not checked: ",
    "date not a real calendar date DD.MM.YYYY, judged by its text as before: ",
};

}  // namespace

std::string ShownName(std::string_view on_disk) {
  std::string out;
  for (std::size_t at = 0; at < on_disk.size();) {
    std::size_t next = at;
    const std::optional<char32_t> code = DecodeAt(on_disk, next);
    if (!code) return console::Cp437ToGlyphText(on_disk);
    const bool control = *code < 0x20 || (*code >= 0x7F && *code < 0xA0);
    if (control) {
      out += '?';
    } else {
      out.append(on_disk.substr(at, next - at));
    }
    at = next;
  }
  return out;
}

std::optional<VehicleProblem> DeadlineFileProblem(std::string_view folder, const VehicleName& vehicle) {
  if (!NamesAFile(vehicle)) return VehicleProblem{ProblemKind::NoDeadlineFile, {}};
  const console::FileCheck check =
      console::CheckFile(std::string(folder) + vehicle.Str() + kDeadlineSuffix);
  const auto entry = [&] { return ShownName(check.Entry); };
  switch (check.Outcome) {
    case console::FileCheck::Result::Opens:
      return std::nullopt;
    case console::FileCheck::Result::Missing:
      return VehicleProblem{ProblemKind::NoDeadlineFile, {}};
    case console::FileCheck::Result::NotRegular:
      return VehicleProblem{ProblemKind::UnreadableDeadlineFile, entry() + ": not a regular file"};
    case console::FileCheck::Result::NoAccess:
      return VehicleProblem{ProblemKind::UnreadableDeadlineFile, entry() + ": " + check.Reason};
    case console::FileCheck::Result::Several:
      break;
  }
  std::string names;
  for (const std::string& match : check.Matches) names += (names.empty() ? "" : ", ") + ShownName(match);
  return VehicleProblem{ProblemKind::SeveralDeadlineFiles, names};
}

std::vector<VehicleProblem> DateProblems(const DeadlineRecord& record) { return DateProblems(DeadlineItems(record)); }

std::vector<VehicleProblem> DateProblems(const std::array<DeadlineItem, kItemCount>& items) {
  std::vector<VehicleProblem> out;
  for (const DeadlineItem& item : items) {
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
  ++log.Count;
  if (log.First.size() >= kVehiclesNamed) return;
  log.First.push_back(Shown(vehicle) + (problem.Detail.empty() ? "" : " (" + problem.Detail + ")"));
}

bool CheckMissingVehicleList(const std::string& name) {
  const console::FileCheck check = console::CheckFile(name);
  std::string folder = DataDirectory;
  if (folder.size() > 1) folder.pop_back();
  const std::string where = std::string(kVehicleListName) + " in " + ShownName(folder);
  switch (check.Outcome) {
    case console::FileCheck::Result::Opens:
      return true;
    case console::FileCheck::Result::Missing:
      problemsState.ListNote = "no vehicle list " + where + ": nothing was checked";
      return false;
    case console::FileCheck::Result::Several: {
      std::string names;
      for (const std::string& match : check.Matches) names += (names.empty() ? "" : ", ") + ShownName(match);
      problemsState.ListNote = "several files match the vehicle list " + where + " (" + names +
                               "): nothing was checked";
      return false;
    }
    case console::FileCheck::Result::NotRegular:
      console::RuntimeError(console::kErrorAccessDenied,
                            "opening " + DataDirectory + check.Entry + ": not a regular file");
    case console::FileCheck::Result::NoAccess:
      console::RuntimeError(check.Error, "opening " + DataDirectory + check.Entry + ": " + check.Reason);
  }
  return false;
}

void AddProblemNotes() {
  if (!problemsState.ListNote.empty()) console::AddClosingNote("fleetwatch: " + problemsState.ListNote);
  // Today's text is "00.00.0000" then, which no due date compares below.
  if (!support::IsCalendarDate(support::TodayText().View())) {
    const console::Date today = console::Today();
    console::AddClosingNote("fleetwatch: today's date (year " + std::to_string(today.year) +
                            ") lies outside the years 1900 to 2099 that the dates can express: "
                            "no item could be judged, none was shown as overdue");
  }
  for (std::size_t kind = 0; kind < kProblemKinds; ++kind) {
    const ProblemLog& log = problemsState.Logs[kind];
    if (log.Count == 0) continue;
    std::string line = std::string("fleetwatch: ") + kLineStart[kind];
    for (std::size_t i = 0; i < log.First.size(); ++i) line += (i == 0 ? "" : ", ") + log.First[i];
    if (log.Count > log.First.size()) line += " and " + std::to_string(log.Count - log.First.size()) + " more";
    console::AddClosingNote(line);
  }
}

}  // namespace scan
