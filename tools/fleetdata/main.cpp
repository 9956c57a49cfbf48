// fleetdata: shows, makes, edits, checks and exports fleet folders for fleetwatch.
//
// Every command is one row of kCommands: its name, usage line, what it does,
// its arguments and options, and the function that runs it. The parser and
// the help read the table, so a new command or option is a row (and, for a
// command, a function) and nothing else.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "console/files/clock.h"
#include "fleetdata/editor/editor_command.h"
#include "fleetdata/fleet_calendar.h"
#include "fleetdata/fleet_check.h"
#include "fleetdata/fleet_csv.h"
#include "fleetdata/fleet_due.h"
#include "fleetdata/fleet_edit.h"
#include "fleetdata/fleet_folder.h"
#include "fleetdata/fleet_report.h"
#include "fleetdata/fleet_writer.h"
#include "scan/deadline_items.h"

namespace {

constexpr std::string_view kTryHelp = "Try 'fleetdata --help'.\n";

// A command's arguments as the parser found them: DIR apart (default: the
// current folder), the rest in order, and each option given with its value.
struct Invocation {
  std::string Command;
  std::string Folder = ".";
  std::vector<std::string> Arguments;
  std::map<std::string, std::string> Options;

  bool Has(const std::string& option) const { return Options.count(option) != 0; }
};

// A usage error: one line to stderr, the hint to the help, exit 2.
int UsageError(const std::string& what) {
  std::cerr << "fleetdata: " << what << "\n" << kTryHelp;
  return 2;
}

struct OptionRule {
  std::string_view Name;   // "--within"
  std::string_view Value;  // the value's name in the usage ("DAYS"); empty for a flag
  // The value stands in for the last argument (set's --label TEXT for DATE).
  bool ReplacesLastArgument = false;
};

// How a command tells an optional DIR from its other arguments.
enum class FolderRule {
  ByCount,          // one argument more than the command needs is DIR
  SecondIsNotDate,  // DIR is given when the second argument is no date (add's dates vary in number)
};

// One way of calling a command, as the help shows it.
struct Form {
  std::string Usage;    // after "fleetdata NAME "
  std::string Summary;  // what it does, "\n" between the help's lines
};

struct Command {
  std::string_view Name;
  std::vector<Form> Forms;
  std::vector<std::string_view> Arguments = {};  // needed after DIR, in order
  std::size_t MoreArguments = 0;                 // how many more may follow
  FolderRule Folder = FolderRule::ByCount;
  std::vector<OptionRule> Options = {};
  int (*Run)(const Invocation&) = nullptr;
};

// Days of a warning window, from 0 to most: a number, or a default and days
// per item ("14,4=90").
bool Days(const Invocation& call, const std::string& option, int fallback, int most,
          fleetdata::WarningDays& days) {
  const auto it = call.Options.find(option);
  if (it == call.Options.end()) {
    days = fleetdata::WarningDays{fallback, {}};
    return true;
  }
  std::string error;
  if (fleetdata::ParseWarningDays(it->second, fallback, most, days, error)) return true;
  UsageError(option + " " + error);
  return false;
}

// --csv, --json or the text for people.
bool Format(const Invocation& call, fleetdata::OutputFormat& format) {
  format = call.Has("--json")  ? fleetdata::OutputFormat::Json
           : call.Has("--csv") ? fleetdata::OutputFormat::Csv
                               : fleetdata::OutputFormat::Text;
  if (!call.Has("--json") || !call.Has("--csv")) return true;
  UsageError(call.Command + ": --csv or --json, not both");
  return false;
}

std::string UtcStamp() {
  using namespace std::chrono;
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss<seconds> time{now - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02u%02uT%02d%02d%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

// The items' numbers as the help and the errors name them.
int FirstBlankItem() {
  for (const scan::ItemDefinition& item : scan::kDeadlineItems) {
    if (item.BlankAllowed) return item.Number;
  }
  return scan::kItemCount + 1;
}

int FirstUserItem() {
  for (const scan::ItemDefinition& item : scan::kDeadlineItems) {
    if (item.UserItem != 0) return item.Number;
  }
  return scan::kItemCount + 1;
}

std::string ItemRange(int first, int last) {
  return std::to_string(first) + (first == last ? "" : "-" + std::to_string(last));
}

int RunEdit(const Invocation& call) {
  fleetdata::WarningDays within;
  if (!Days(call, "--within", 30, 36500, within)) return 2;
  return fleetdata::editor::EditFleet(call.Folder, within);
}

int RunShow(const Invocation& call) {
  fleetdata::WarningDays within;
  fleetdata::OutputFormat format;
  if (!Days(call, "--within", 30, 36500, within) || !Format(call, format)) return 2;
  return fleetdata::ShowFleet(call.Folder, console::Today(), within, format, std::cout, std::cerr);
}

int RunExport(const Invocation& call) {
  return fleetdata::ExportFleet(call.Folder, std::cout, std::cerr);
}

int RunCheck(const Invocation& call) {
  return fleetdata::CheckFleet(call.Folder, std::cout, std::cerr,
                               call.Has("--json") ? fleetdata::OutputFormat::Json
                                                  : fleetdata::OutputFormat::Text);
}

int RunDue(const Invocation& call) {
  fleetdata::WarningDays within;
  fleetdata::OutputFormat format;
  if (!Days(call, "--within", 30, 36500, within) || !Format(call, format)) return 2;
  return fleetdata::ShowDue(call.Folder, console::Today(), within, format, std::cout, std::cerr);
}

int RunIcs(const Invocation& call) {
  fleetdata::WarningDays remind;
  if (!Days(call, "--remind", 14, 3650, remind)) return 2;
  const std::string name = call.Has("--calendar") ? call.Options.at("--calendar") : "";
  if (call.Has("--calendar") && name.empty()) return UsageError("ics: --calendar needs a name");
  return fleetdata::WriteCalendar(call.Folder, remind, name, UtcStamp(), std::cout, std::cerr);
}

int WriteRows(const Invocation& call, const std::vector<fleetdata::VehicleRow>& rows) {
  std::string error;
  if (!fleetdata::WriteFleet(call.Folder, rows, error, /*flush=*/true)) {
    std::cerr << "fleetdata " << call.Command << ": " << error << "\n";
    return 1;
  }
  std::cout << "fleetdata " << call.Command << ": "
            << fleetdata::Counted(rows.size(), "vehicle", "vehicles") << " written to "
            << call.Folder << "\n";
  return 0;
}

int RunMake(const Invocation& call) {
  std::vector<fleetdata::VehicleRow> rows;
  std::string error;
  if (!fleetdata::ParseCsv(std::cin, rows, error)) {
    std::cerr << "fleetdata make: " << error << "; nothing written\n";
    return 1;
  }
  return WriteRows(call, rows);
}

int RunDemo(const Invocation& call) {
  // Its dates, relative to a today the dates cannot express, would be no real dates.
  if (fleetdata::UnjudgedToday(console::Today())) return 1;
  return WriteRows(call, fleetdata::DemoFleet(console::Today()));
}

// The choices of set, add and remove beyond their arguments.
fleetdata::EditOptions EditChoices(const Invocation& call) {
  fleetdata::EditOptions options;
  options.Force = call.Has("--force");
  options.KeepFile = call.Has("--keep-file");
  return options;
}

int RunSet(const Invocation& call) {
  const std::string& item = call.Arguments[1];
  const bool number = item.size() == 1 && item[0] >= '1' && item[0] - '0' <= scan::kItemCount;
  if (!number) {
    return UsageError("set: ITEM is a number from 1 to " + std::to_string(scan::kItemCount) +
                      ", not \"" + item + "\"");
  }
  fleetdata::ItemChange change;
  change.Item = item[0] - '0';
  if (call.Has("--label")) {
    change.Label = call.Options.at("--label");
  } else {
    change.Date = call.Arguments[2];
  }
  return fleetdata::SetItem(call.Folder, call.Arguments[0], change, std::cout, std::cerr,
                            EditChoices(call));
}

int RunAdd(const Invocation& call) {
  const std::vector<std::string> dates(call.Arguments.begin() + 1, call.Arguments.end());
  return fleetdata::AddVehicle(call.Folder, call.Arguments[0], dates, std::cout, std::cerr,
                               EditChoices(call));
}

int RunRemove(const Invocation& call) {
  return fleetdata::RemoveVehicle(call.Folder, call.Arguments[0], call.Has("--delete-file"),
                                  std::cout, std::cerr, EditChoices(call));
}

std::string AddUsage() {
  int needed = 0;
  for (const scan::ItemDefinition& item : scan::kDeadlineItems) needed += item.BlankAllowed ? 0 : 1;
  const std::string last = std::to_string(scan::kItemCount);
  return "[DIR] VEHICLE DATE1 ... DATE" + std::to_string(needed) + " [DATE" +
         std::to_string(needed + 1) + " ... DATE" + last + "]";
}

const std::vector<Command>& Commands() {
  static const std::vector<Command> commands{
      {.Name = "edit",
       .Forms = {{"[DIR] [--within DAYS]", "the fleet in a full screen: its list, each\n"
                                           "vehicle's card; saved as set, add, remove save"}},
       .Options = {{"--within", "DAYS"}},
       .Run = RunEdit},
      {.Name = "show",
       .Forms = {{"[DIR] [--within DAYS] [--csv | --json]",
                  "every vehicle of DIR (default: here) with its " +
                      std::to_string(scan::kItemCount) +
                      "\nitems and the state fleetwatch gives each today"}},
       .Options = {{"--within", "DAYS"}, {"--csv", ""}, {"--json", ""}},
       .Run = RunShow},
      {.Name = "export",
       .Forms = {{"[DIR]", "the fleet as make's CSV, on standard output"}},
       .Run = RunExport},
      {.Name = "make",
       .Forms = {{"[DIR] < fleet.csv", "write Fahrzeug.Dat and the .Trm files from a CSV"}},
       .Run = RunMake},
      {.Name = "demo",
       .Forms = {{"[DIR]", "write a small demo fleet, dates relative to today"}},
       .Run = RunDemo},
      {.Name = "set",
       .Forms = {{"[DIR] VEHICLE ITEM DATE", "change one item's date (\"-\": blank, items " +
                                                 ItemRange(FirstBlankItem(), scan::kItemCount) +
                                                 ")"},
                 {"[DIR] VEHICLE ITEM --label TEXT",
                  "change the label of item " + ItemRange(FirstUserItem(), scan::kItemCount)}},
       .Arguments = {"VEHICLE", "ITEM", "DATE"},
       .Options = {{"--label", "TEXT", /*ReplacesLastArgument=*/true}, {"--force", ""}},
       .Run = RunSet},
      {.Name = "add",
       .Forms = {{AddUsage(), "add a vehicle to the list with its deadline file"},
                 {"--keep-file [DIR] VEHICLE",
                  "list a vehicle whose deadline file is there, unlisted,\nwith the dates it holds"}},
       .Arguments = {"VEHICLE"},
       .MoreArguments = static_cast<std::size_t>(scan::kItemCount),
       .Folder = FolderRule::SecondIsNotDate,
       .Options = {{"--keep-file", ""}, {"--force", ""}},
       .Run = RunAdd},
      {.Name = "remove",
       .Forms = {{"[DIR] VEHICLE [--delete-file]",
                  "take a vehicle out of the list (its file is kept)"}},
       .Arguments = {"VEHICLE"},
       .Options = {{"--delete-file", ""}, {"--force", ""}},
       .Run = RunRemove},
      {.Name = "check",
       .Forms = {{"[DIR] [--json]", "what makes fleetwatch skip, stop or misjudge"}},
       .Options = {{"--json", ""}},
       .Run = RunCheck},
      {.Name = "due",
       .Forms = {{"[DIR] [--within DAYS] [--csv | --json]",
                  "what is overdue and due within DAYS (default 30);\nnothing at all when "
                  "nothing is"}},
       .Options = {{"--within", "DAYS"}, {"--csv", ""}, {"--json", ""}},
       .Run = RunDue},
      {.Name = "ics",
       .Forms = {{"[DIR] [--remind DAYS] [--calendar NAME]",
                  "the dated items as an iCalendar file on standard\noutput, a reminder DAYS "
                  "before (default 14); NAME\n(default: DIR's name) keeps fleets apart"}},
       .Options = {{"--remind", "DAYS"}, {"--calendar", "NAME"}},
       .Run = RunIcs},
  };
  return commands;
}

// The help's lines for one command: each form's usage, then what it does
// in a column of its own, below the usage when that is too wide.
void PrintCommandHelp(const Command& command, std::ostream& out) {
  constexpr std::size_t kColumn = 36;
  const std::string indent(kColumn, ' ');
  for (const Form& form : command.Forms) {
    std::string line = "  fleetdata " + std::string(command.Name) + " " + form.Usage;
    if (line.size() + 1 < kColumn) {
      line.resize(kColumn, ' ');
    } else {
      out << line << "\n";
      line = indent;
    }
    std::string_view summary = form.Summary;
    while (true) {
      const std::size_t end = summary.find('\n');
      out << line << summary.substr(0, end) << "\n";
      if (end == std::string_view::npos) break;
      summary.remove_prefix(end + 1);
      line = indent;
    }
  }
}

void PrintHelp(std::ostream& out) {
  out << "Usage:\n";
  for (const Command& command : Commands()) PrintCommandHelp(command, out);
  out << "  fleetdata --help | --version\n\n";
  std::string items = "ITEM is the number show prints:";
  for (const scan::ItemDefinition& item : scan::kDeadlineItems) {
    if (item.UserItem == 0) {
      items +=
          " " + std::to_string(item.Number) + " " + fleetdata::Cp437ToGlyphs(item.FixedLabel) + ",";
    }
  }
  // Broken before the word that would pass 76 bytes (the glyphs are UTF-8).
  const std::size_t space = items.rfind(' ', 76);
  out << items.substr(0, space) << "\n"
      << items.substr(space + 1) << " " << ItemRange(FirstUserItem(), scan::kItemCount)
      << R"( the user items. Dates are real calendar dates DD.MM.YYYY.
DAYS is a number, or a default and days per item: 14,4=90,5=60.
DIR is optional for every command (default: the current folder); set and
remove tell it by the number of arguments, add by its second argument being
no date. "--" ends the options, so that a vehicle named "-x" can be given.
Each command takes -h or --help for its own usage.

Names are matched as fleetwatch matches them: exactly, else in any letter case
(FAHRZEUG.DAT, AB1.TRM), and kept as found. set, add and remove lock the
folder (one edit at a time), write each file into a new file beside it,
flush it and rename it into place, keeping its owner, group, mode, ACLs and
attributes; a symbolic link, a hard-linked file and a file you may not write
are refused, and so is a file whose owner cannot be kept unless --force.

make and demo write only into a new or empty DIR, and nothing when any field
is refused. The CSV is UTF-8 (a byte-order mark is skipped), one line per
vehicle, fields separated by "," (";" when the first line has ";" and no ","),
quoted with "" when they hold the separator or a quote:
  name,liability,tax,emission test,roadworthiness,service,
  label 1,due 1,label 2,due 2,label 3,due 3,label 4,due 4
Dates 1-4 are needed; service and user dates may be empty. A line holding
only the name makes a vehicle without a deadline file. Blank lines, lines
starting with "#" and a first line whose first field is "name" are skipped.
Refused, with the line, the field and its text: a date that is not a real
calendar date, a name that is empty, longer than 8 characters, "." or "..",
or holds "/"; a label over 13 characters; a control character; a character
code page 437 does not have.

Exit codes: 0 done (check: clean; due: nothing in the window), 1 refused,
problems found, something overdue or not checkable, 2 wrong usage, 3 due:
something due within the window and nothing overdue.
)";
}

// The shape of a date in any form a date is written in (D.M.YYYY,
// YYYY-MM-DD, YYYY/MM/DD), or "-" for a blank one.
bool LooksLikeDate(const std::string& text) {
  if (text == "-") return true;
  std::size_t digits = 0, separators = 0;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.' || c == '-' || c == '/') {
      ++separators;
    } else {
      return false;
    }
  }
  return separators == 2 && digits >= 6 && text[0] != '.' && text[0] != '-' && text[0] != '/';
}

const OptionRule* FindOption(const Command& command, std::string_view name) {
  for (const OptionRule& option : command.Options) {
    if (option.Name == name) return &option;
  }
  return nullptr;
}

// GNU conventions: "--name=value" or "--name value", "--" ends the options,
// a lone "-" is an argument (the blank date), -h and --help anywhere give
// the command's usage. Options and arguments may come in any order.
int RunCommand(const Command& command, const std::vector<std::string>& args) {
  Invocation call;
  call.Command = std::string(command.Name);
  const std::string name = call.Command + ": ";
  std::vector<std::string> positional;
  bool options_ended = false;
  std::size_t replaced = 0;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      std::cout << "Usage:\n";
      PrintCommandHelp(command, std::cout);
      return 0;
    }
    const std::size_t equals = arg.find('=');
    const std::string option = arg.substr(0, equals);
    const OptionRule* rule = arg.starts_with("--") ? FindOption(command, option) : nullptr;
    if (rule == nullptr) return UsageError(name + "unknown option " + option);
    if (rule->Value.empty()) {
      if (equals != std::string::npos) return UsageError(name + option + " takes no value");
      call.Options[option] = "";
    } else if (equals != std::string::npos) {
      call.Options[option] = arg.substr(equals + 1);
    } else if (i + 1 == args.size()) {
      return UsageError(name + option + " needs a value");
    } else {
      call.Options[option] = args[++i];
    }
    if (rule->ReplacesLastArgument) replaced = 1;
  }

  const std::size_t needed = command.Arguments.size() - replaced;
  const std::size_t most = needed + command.MoreArguments;
  const bool folder = command.Folder == FolderRule::ByCount
                          ? positional.size() > most
                          : positional.size() >= 2 && !LooksLikeDate(positional[1]);
  const std::size_t given = positional.size() - (folder ? 1 : 0);
  if (given < needed) {
    std::string missing;
    for (std::size_t i = given; i < needed; ++i) {
      missing += std::string(i == given        ? ""
                             : i + 1 == needed ? " or "
                                               : ", ") +
                 std::string(command.Arguments[i]);
    }
    return UsageError(name + missing + " is missing");
  }
  if (given > most) return UsageError(name + "too many arguments");
  if (folder) call.Folder = positional[0];
  call.Arguments.assign(positional.begin() + (folder ? 1 : 0), positional.end());
  // A clock the dates cannot express; show, due, check and ics say so with their results.
  if (const auto unjudged = fleetdata::UnjudgedToday(console::Today());
      unjudged && command.Run != RunShow && command.Run != RunDue && command.Run != RunCheck &&
      command.Run != RunIcs) {
    std::cerr << "fleetdata " << call.Command << ": " << *unjudged << "\n";
  }
  return command.Run(call);
}

int Run(const std::vector<std::string>& args) {
  if (args.empty()) return UsageError("no command given");
  const std::string& name = args[0];
  if (name == "--help" || name == "-h" || name == "help") {
    PrintHelp(std::cout);
    return 0;
  }
  if (name == "--version") {
    std::cout << "fleetdata " FLEETWATCH_VERSION "\n";
    return 0;
  }
  for (const Command& command : Commands()) {
    if (command.Name == name) return RunCommand(command, args);
  }
  return UsageError("unknown command \"" + name + "\"");
}

}  // namespace

int main(int argc, char** argv) {
  // Output in large writes: a calendar of a large fleet is hundreds of megabytes.
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int code = Run(args);
  // An export or calendar that did not reach its file must not look written;
  // an edit that was made is made, whether or not its message was read.
  if (!std::cout.flush()) {
    std::cerr << "fleetdata: cannot write to standard output\n";
    const bool edit = !args.empty() && (args[0] == "set" || args[0] == "add" || args[0] == "remove");
    return edit ? code : 1;
  }
  return code;
}
