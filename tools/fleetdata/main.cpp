// fleetdata: shows, makes, edits, checks and exports fleet folders for fleetwatch.
//
// Every command is one row of Commands(): its name, usage lines, what it
// does, its arguments and options, and the function that runs it. The
// parser and the help (command_line.h) read the table, so a new command or
// option is a row (and, for a command, a function) and nothing else.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "console/files/clock.h"
#include "console/files/standard_streams.h"
#include "fleetdata/command_input.h"
#include "fleetdata/command_item.h"
#include "fleetdata/command_line.h"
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

using fleetdata::Command;
using fleetdata::FolderRule;
using fleetdata::Invocation;
using fleetdata::UsageError;

// Days of a warning window, from 0 to most: a number, or a default and days
// per item ("14,4=90").
bool Days(const Invocation& call, const std::string& option, int fallback, int most,
          fleetdata::WarningDays& days) {
  // False means the refusal has been said, and callers then return 2. Without the option every
  // item gets the fallback and none has days of its own.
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
  // With both options set format is Json here, but the call is refused below, so that value is not
  // used.
  format = call.Has("--json")  ? fleetdata::OutputFormat::Json
           : call.Has("--csv") ? fleetdata::OutputFormat::Csv
                               : fleetdata::OutputFormat::Text;
  if (!call.Has("--json") || !call.Has("--csv")) return true;
  UsageError(call.Command + ": --csv or --json, not both");
  return false;
}

// The time in UTC as iCalendar writes it: 9 March 2025, 07:05:02 gives 20250309T070502Z.
std::string UtcStamp() {
  using namespace std::chrono;
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date{day};
  // What is left after taking off the whole days is the time of day, which hh_mm_ss splits into
  // hours, minutes and seconds.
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
  // Table order decides. The help takes the items before this one as those that need a date, which
  // holds as long as the items that may be blank come last in the table.
  for (const scan::ItemDefinition& item : scan::kDeadlineItems) {
    if (item.BlankAllowed) return item.Number;
  }
  // One past the last item, so that the range of needed dates, which ends one before this, would
  // cover every item if none may be blank.
  return scan::kItemCount + 1;
}

int FirstUserItem() {
  for (const scan::ItemDefinition& item : scan::kDeadlineItems) {
    if (item.UserItem != 0) return item.Number;
  }
  return scan::kItemCount + 1;
}

// One item is written as a single number: 5 to 9 gives "5-9", 9 to 9 gives "9".
std::string ItemRange(int first, int last) {
  return std::to_string(first) + (first == last ? "" : "-" + std::to_string(last));
}

int RunEdit(const Invocation& call) {
  fleetdata::WarningDays within;
  // The default is 30 days and the most that is accepted 36500. The 2 is the exit code for wrong
  // usage, and the folder has not been touched by then.
  if (!Days(call, "--within", 30, 36500, within)) return 2;
  return fleetdata::editor::EditFleet(call.Folder, within);
}

int RunShow(const Invocation& call) {
  fleetdata::WarningDays within;
  fleetdata::OutputFormat format;
  // The || stops at the first refusal, so a call with two mistakes gets one message.
  if (!Days(call, "--within", 30, 36500, within) || !Format(call, format)) return 2;
  return fleetdata::ShowFleet(call.Folder, console::Today(), within, format, std::cout, std::cerr);
}

int RunExport(const Invocation& call) {
  return fleetdata::ExportFleet(call.Folder, std::cout, std::cerr);
}

// Looks at --json directly instead of going through Format, because check has no CSV form.
int RunCheck(const Invocation& call) {
  return fleetdata::CheckFleet(
      call.Folder, std::cout, std::cerr,
      call.Has("--json") ? fleetdata::OutputFormat::Json : fleetdata::OutputFormat::Text);
}

int RunDue(const Invocation& call) {
  fleetdata::WarningDays within;
  fleetdata::OutputFormat format;
  if (!Days(call, "--within", 30, 36500, within) || !Format(call, format)) return 2;
  // The result becomes the exit code unchanged, which lets due tell "overdue" (1) from "due within
  // the window" (3).
  return fleetdata::ShowDue(call.Folder, console::Today(), within, format, std::cout, std::cerr);
}

int RunIcs(const Invocation& call) {
  fleetdata::WarningDays remind;
  if (!Days(call, "--remind", 14, 3650, remind)) return 2;
  // An empty name stands for "not given" from here on, and the calendar is then named after DIR. A
  // --calendar with an empty value would look the same, so the next line refuses it.
  const std::string name = call.Has("--calendar") ? call.Options.at("--calendar") : "";
  if (call.Has("--calendar") && name.empty()) return UsageError("ics: --calendar needs a name");
  return fleetdata::WriteCalendar(call.Folder, remind, name, UtcStamp(), std::cout, std::cerr);
}

// The common end of make and demo. The fleet is flushed to the disk before it appears, and success
// is said only after that. The rows are numbered from 1 in errors.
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
  // The whole CSV is read before the folder is touched, so an error in its last line leaves no
  // trace on the disk.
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
  // One function serves all three commands. Only add offers --keep-file in its row, so KeepFile
  // stays false for set and remove.
  fleetdata::EditOptions options;
  options.Force = call.Has("--force");
  options.KeepFile = call.Has("--keep-file");
  return options;
}

// ITEM by number, or by a label: the fixed ones, and the user labels of
// the vehicle as its file holds them now. 0 with the number, else the exit
// code of the refusal that was said.
int FindItem(const Invocation& call, int& number) {
  const std::string& text = call.Arguments[1];
  // Digits alone are always taken as a number, before any file is read. A user label made only of
  // digits can therefore not be given as a label; its item has to be given by number.
  if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) {
    // A single digit is enough for the items there are. Longer input becomes 0, which is no item's
    // number, so "12" and "05" are refused and a very long number cannot overflow.
    number = text.size() == 1 ? text[0] - '0' : 0;
    if (scan::FindItem(number) != nullptr) return 0;
    return UsageError("set: ITEM is a number from 1 to " + std::to_string(scan::kItemCount) +
                      " or an item's label, not " + fleetdata::QuotedInput(text));
  }
  // Declared out here because record will point into its vehicles, and the label search at the end
  // still reads through that pointer.
  fleetdata::Fleet fleet;
  std::string unavailable;
  // Stays null when the vehicle's own labels cannot be had, with the reason in unavailable. The
  // search runs all the same, since the fixed labels need no record.
  const scan::DeadlineRecord* record = nullptr;
  const auto name = fleetdata::Utf8ToCp437(call.Arguments[0]);
  if (!name) {
    unavailable = "the vehicle's name is no text code page 437 can hold";
  } else if (fleetdata::ReadFleet(call.Folder, fleet, unavailable, /*list_only=*/true)) {
    // Only the list is read for the whole fleet; the one deadline file that matters follows below,
    // which keeps set quick on a large fleet.
    const std::vector<std::size_t> found = fleetdata::FindVehicle(fleet, *name);
    if (found.empty()) {
      unavailable = "no vehicle " + fleetdata::Quoted(*name) + " in " + fleet.ListPath;
    } else {
      // If several entries match, the labels come from the first.
      fleetdata::FleetVehicle& vehicle = fleet.Vehicles[found.front()];
      fleetdata::ReadDeadlineFile(fleet, vehicle);
      if (vehicle.State == fleetdata::DeadlineFileState::Read) {
        record = &vehicle.Record;
      } else {
        unavailable = vehicle.Problem;
      }
    }
  }
  std::string error;
  number = fleetdata::FindItemByLabel(text, record, unavailable, error);
  if (number != 0) return 0;
  // An unknown label ends with 1, a refusal, while a number out of range is wrong usage.
  std::cerr << "fleetdata set: " << error << "; nothing changed\n";
  return 1;
}

int RunSet(const Invocation& call) {
  fleetdata::ItemChange change;
  // Any code but 0 means FindItem has already said why, so it is passed on without another
  // message.
  if (const int refused = FindItem(call, change.Item)) return refused;
  // --label takes the place of the DATE argument. With it there are only two arguments, and
  // Arguments[2] may be read only in the other branch.
  if (call.Has("--label")) {
    change.Label = call.Options.at("--label");
  } else {
    change.Date = call.Arguments[2];
  }
  return fleetdata::SetItem(call.Folder, call.Arguments[0], change, std::cout, std::cerr,
                            EditChoices(call));
}

int RunAdd(const Invocation& call) {
  // Everything after the vehicle's name is a date, in item order. With the name alone this is an
  // empty list, as in the --keep-file form.
  const std::vector<std::string> dates(call.Arguments.begin() + 1, call.Arguments.end());
  return fleetdata::AddVehicle(call.Folder, call.Arguments[0], dates, std::cout, std::cerr,
                               EditChoices(call));
}

int RunRemove(const Invocation& call) {
  return fleetdata::RemoveVehicle(call.Folder, call.Arguments[0], call.Has("--delete-file"),
                                  std::cout, std::cerr, EditChoices(call));
}

// Built from the items table, so the usage line follows it. If four of nine items need a date, it
// reads "[DIR] VEHICLE DATE1 ... DATE4 [DATE5 ... DATE9]". It expects the needed items to come
// first.
std::string AddUsage() {
  int needed = 0;
  for (const scan::ItemDefinition& item : scan::kDeadlineItems) needed += item.BlankAllowed ? 0 : 1;
  const std::string last = std::to_string(scan::kItemCount);
  return "[DIR] VEHICLE DATE1 ... DATE" + std::to_string(needed) + " [DATE" +
         std::to_string(needed + 1) + " ... DATE" + last + "]";
}

const std::vector<Command>& Commands() {
  // Built on the first call and kept to the end of the program, so the pointer that Run hands to
  // main stays valid. The help prints the rows in this order. Within a row the fields must keep
  // the order in which Command declares them. Edits marks the commands whose exit code main keeps
  // when their output is lost; a new command that writes to the folder on its own and reports
  // afterwards needs it.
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
       .Run = RunShow,
       .SaysUnjudgedToday = true},
      {.Name = "export",
       .Forms = {{"[DIR]", "the fleet as make's CSV, on standard output"}},
       .Run = RunExport},
      {.Name = "make",
       .Forms = {{"[DIR] < fleet.csv", "write Fahrzeug.Dat and the .Trm files from a CSV"}},
       .Run = RunMake,
       .Edits = true},
      {.Name = "demo",
       .Forms = {{"[DIR]", "write a small demo fleet, dates relative to today"}},
       .Run = RunDemo,
       .Edits = true},
      {.Name = "set",
       .Forms = {{"[DIR] VEHICLE ITEM DATE", "change one item's date (\"-\": blank, items " +
                                                 ItemRange(FirstBlankItem(), scan::kItemCount) +
                                                 ")"},
                 {"[DIR] VEHICLE ITEM --label TEXT",
                  "change the label of item " + ItemRange(FirstUserItem(), scan::kItemCount)}},
       .Arguments = {"VEHICLE", "ITEM", "DATE"},
       .Options = {{"--label", "TEXT", /*ReplacesLastArgument=*/true}, {"--force", ""}},
       .Run = RunSet,
       .Edits = true},
      {.Name = "add",
       .Forms =
           {{AddUsage(), "add a vehicle to the list with its deadline file"},
            {"--keep-file [DIR] VEHICLE",
             "list a vehicle whose deadline file is there, unlisted,\nwith the dates it holds"}},
       .Arguments = {"VEHICLE"},
       .MoreArguments = static_cast<std::size_t>(scan::kItemCount),
       .Folder = FolderRule::SecondIsNotDate,
       .Options = {{"--keep-file", ""}, {"--force", ""}},
       .Run = RunAdd,
       .Edits = true},
      {.Name = "remove",
       .Forms = {{"[DIR] VEHICLE [--delete-file]",
                  "take a vehicle out of the list (its file is kept)"}},
       .Arguments = {"VEHICLE"},
       .Options = {{"--delete-file", ""}, {"--force", ""}},
       .Run = RunRemove,
       .Edits = true},
      {.Name = "check",
       .Forms = {{"[DIR] [--json]", "what makes fleetwatch skip, stop or misjudge"}},
       .Options = {{"--json", ""}},
       .Run = RunCheck,
       .SaysUnjudgedToday = true},
      {.Name = "due",
       .Forms = {{"[DIR] [--within DAYS] [--csv | --json]",
                  "what is overdue and due within DAYS (default 30);\nnothing at all when "
                  "nothing is"}},
       .Options = {{"--within", "DAYS"}, {"--csv", ""}, {"--json", ""}},
       .Run = RunDue,
       .SaysUnjudgedToday = true},
      {.Name = "ics",
       .Forms = {{"[DIR] [--remind DAYS] [--calendar NAME]",
                  "the dated items as an iCalendar file on standard\noutput, a reminder DAYS "
                  "before (default 14); NAME\n(default: DIR's name) keeps fleets apart"}},
       .Options = {{"--remind", "DAYS"}, {"--calendar", "NAME"}},
       .Run = RunIcs,
       .SaysUnjudgedToday = true},
  };
  return commands;
}

// Item numbers, labels, column names and limits are put in from the table and the constants, and
// these parts are wrapped at 76 columns because their length can change. The raw strings are
// printed as they stand, so their lines have to be broken by hand.
void PrintHelp(std::ostream& out) {
  out << "Usage:\n";
  for (const Command& command : Commands()) fleetdata::PrintCommandHelp(command, out);
  out << "  fleetdata COMMAND -h | --help     that command's usage\n"
         "  fleetdata --help | --version\n\n";
  std::string items = "ITEM is the number show prints:";
  for (const scan::ItemDefinition& item : scan::kDeadlineItems) {
    // User items have no fixed label to show; they follow as one range after the loop.
    if (item.UserItem == 0) {
      items +=
          " " + std::to_string(item.Number) + " " + fleetdata::Cp437ToGlyphs(item.FixedLabel) + ",";
    }
  }
  items += " " + ItemRange(FirstUserItem(), scan::kItemCount) +
           " the user items; or an item's label in any letter case, umlauts also written out "
           "(T\xC3\xBCv, tuev, T\xC3\x9CV), the vehicle's own user labels included. Dates are "
           "real calendar dates DD.MM.YYYY.";
  out << fleetdata::Wrapped(items, 76) << R"(
DAYS is a number, or a default and days per item: 14,4=90,5=60.
DIR is optional for every command (default: the current folder); set and
remove tell it by the number of arguments, add by its second argument being
no date. Options take their value as --within=5 or --within 5; "--" ends
the options, so that a vehicle named "-x" can be given.

Names are matched as fleetwatch matches them: exactly, else in any letter case
(FAHRZEUG.DAT, AB1.TRM), and kept as found. set, add and remove lock the
folder (one edit at a time), write each file into a new file beside it,
flush it and rename it into place, keeping its owner, group, mode, ACLs and
attributes; a symbolic link, a hard-linked file and a file you may not write
are refused, and so is a file whose owner cannot be kept unless --force.

)";
  // The CSV's columns from the items table, the user items' on a line of their own.
  std::string columns = "  name,";
  // Gives the columns in item order, the label before the date where an item has one. The last
  // item gets no comma, and the break before the first user item is only for reading; in the CSV
  // it is all one line.
  for (const scan::ItemDefinition& item : scan::kDeadlineItems) {
    if (item.Number == FirstUserItem()) columns += "\n  ";
    if (!item.LabelColumn.empty()) columns += std::string(item.LabelColumn) + ",";
    columns += std::string(item.DueColumn) + (item.Number == scan::kItemCount ? "" : ",");
  }
  // The items before the first that may be blank: if that is item 5, this reads "1-4".
  const std::string needed = ItemRange(1, FirstBlankItem() - 1);
  out << fleetdata::Wrapped(
             "make and demo write only into a new or empty DIR, and nothing when any field "
             "is refused. The CSV is UTF-8 (a byte-order mark is skipped), one line per "
             "vehicle, fields separated by \",\" (\";\" when the first line has \";\" and no "
             "\",\"), quoted with \"\" when they hold the separator or a quote:",
             76)
      << "\n"
      << columns << "\n"
      << fleetdata::Wrapped(
             "Dates " + needed +
                 " are needed; service and user dates may be empty. A line holding only the "
                 "name makes a vehicle without a deadline file. Blank lines, lines starting "
                 "with \"#\" and a first line whose first field is \"name\" are skipped. "
                 "Refused, with the line, the field and its text: a date that is not a real "
                 "calendar date, a name that is empty, longer than " +
                 std::to_string(fleetdata::kNameCapacity) +
                 " characters, \".\" or \"..\", or holds \"/\"; a label over " +
                 std::to_string(fleetdata::kLabelCapacity) +
                 " characters; a control character; a character code page 437 does not "
                 "have.",
             76)
      << R"(

Exit codes: 0 done (check: clean; due: nothing in the window), 1 refused,
problems found, something overdue or not checkable, or output that could not
be written, 2 wrong usage, 3 due: something due within the window, nothing
overdue. An edit that was made exits 0 even when its message is lost.
)";
}

// The exit code; ran is the command whose function ran, if one did.
int Run(const std::vector<std::string>& args, const Command*& ran) {
  // Leaves ran untouched unless a command's own function was called. For help, the version and
  // wrong usage it stays null, and main then treats lost output as a failure.
  if (args.empty()) return UsageError("no command given");
  const std::string& name = args[0];
  // "help COMMAND" is "COMMAND --help".
  if (name == "help" && args.size() > 1) return Run({args[1], "--help"}, ran);
  if (name == "--help" || name == "-h" || name == "help") {
    PrintHelp(std::cout);
    return 0;
  }
  if (name == "--version") {
    std::cout << "fleetdata " FLEETWATCH_VERSION "\n";
    return 0;
  }
  for (const Command& command : Commands()) {
    if (command.Name == name) {
      bool function_ran = false;
      const int code = fleetdata::RunCommand(command, args, function_ran);
      // "set --help" does not get here, as set's function has not run. Its help text, if it cannot
      // be written, is therefore a failed output and not an edit that was made.
      if (function_ran) ran = &command;
      return code;
    }
  }
  return UsageError("unknown command " + fleetdata::QuotedInput(name));
}

}  // namespace

// Runs one command and settles the exit code afterwards, since only the final flush shows whether
// the output arrived. A command marked Edits keeps its own code; for all others a failed output
// turns any code into 1, including the 3 of due.
int main(int argc, char** argv) {
  // Output in large writes: a calendar of a large fleet is hundreds of megabytes.
  std::ios::sync_with_stdio(false);
  const Command* command = nullptr;
  // The program's own name is left out, so args[0] is the command.
  const std::vector<std::string> args(argv + 1, argv + argc);
  // A closed pipe on standard output is a failed write, said below, not an
  // end without a word (and for an edit, not an exit that looks refused);
  // output to a closed standard output is output that could not be written.
  if (console::PrepareStandardStreams().Output) std::cout.setstate(std::ios::badbit);
  const int code = Run(args, command);
  // Brings out what is still in the buffer, so a full disk may show only now. The stream also
  // remembers an earlier failed write, and the bad state set above makes this fail as well.
  if (std::cout.flush()) return code;
  // An edit keeps its own exit code: one that was made is made, exit 0,
  // whether or not its message was read.
  if (command != nullptr && command->Edits) {
    // Any other code comes with a message of its own on standard error, so only a successful edit
    // needs this one.
    if (code == 0) {
      std::cerr << "fleetdata " << command->Name
                << ": done, but cannot write to standard output (its message is lost)\n";
    }
    return code;
  }
  // Output that did not reach its file (an export, a calendar, a list)
  // must not look delivered.
  std::cerr << "fleetdata: cannot write to standard output\n";
  return 1;
}
