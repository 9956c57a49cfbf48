// fleetdata: shows, makes, edits, checks and exports fleet folders for fleetwatch.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "console/files/clock.h"
#include "fleetdata/fleet_calendar.h"
#include "fleetdata/fleet_check.h"
#include "fleetdata/editor/editor_command.h"
#include "fleetdata/fleet_csv.h"
#include "fleetdata/fleet_due.h"
#include "fleetdata/fleet_edit.h"
#include "fleetdata/fleet_folder.h"
#include "fleetdata/fleet_report.h"
#include "fleetdata/fleet_writer.h"

namespace {

constexpr const char* kUsage = R"(Usage:
  fleetdata edit [DIR]              the fleet in a full screen: list, cards, saving
  fleetdata show [DIR] [--csv]      every vehicle of DIR (default: here) with its nine
                                    items and the state fleetwatch gives each today
  fleetdata export [DIR]            the fleet as make's CSV, on standard output
  fleetdata make DIR < fleet.csv    write Fahrzeug.Dat and the .Trm files from a CSV
  fleetdata demo DIR                write a small demo fleet, dates relative to today
  fleetdata set DIR VEHICLE ITEM DATE         change one item's date ("-": blank, items 5-9)
  fleetdata set DIR VEHICLE ITEM --label TEXT change the label of item 6 to 9
  fleetdata add DIR VEHICLE DATE1 ... DATE4 [DATE5 ... DATE9]
                                    add a vehicle to the list with its deadline file
  fleetdata remove DIR VEHICLE [--delete-file]
                                    take a vehicle out of the list (its file is kept)
  fleetdata check [DIR]             what makes fleetwatch skip, stop or misjudge
  fleetdata due [DIR] [--within DAYS] [--csv]
                                    what is overdue and due within DAYS (default 30)
  fleetdata ics [DIR] [--remind DAYS]
                                    the dated items as an iCalendar file on standard
                                    output, a reminder DAYS before (default 14)
  fleetdata --help | --version

ITEM is the number show prints: 1 Haftplicht, 2 KFZ-Steuer, 3 Asu, 4 Tüv,
5 Inspektion, 6-9 the user items. Dates are real calendar dates DD.MM.YYYY.
Names are matched as fleetwatch matches them: exactly, else in any letter case
(FAHRZEUG.DAT, AB1.TRM), and kept as found. set, add and remove write each
file whole into a new file beside it, flush it and rename it into place.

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

Exit codes: 0 done (check: clean; due: nothing overdue), 1 refused, problems
found or something overdue, 2 wrong usage.
)";

int UsageError(const std::string& what) {
  std::cerr << "fleetdata: " << what << "\n" << kUsage;
  return 2;
}

struct Arguments {
  std::vector<std::string> Positional;
  std::map<std::string, std::string> Options;
};

// Options named in with_value take the next argument; the others are flags.
// A lone "-" is an argument (the blank date).
bool SplitArguments(const std::vector<std::string>& args, const std::vector<std::string>& flags,
                    const std::vector<std::string>& with_value, Arguments& parsed,
                    std::string& error) {
  const auto known = [](const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& n : names) {
      if (n == name) return true;
    }
    return false;
  };
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') {
      parsed.Positional.push_back(arg);
    } else if (known(flags, arg)) {
      parsed.Options[arg] = "";
    } else if (known(with_value, arg)) {
      if (i + 1 == args.size()) {
        error = args[0] + ": " + arg + " needs a value";
        return false;
      }
      parsed.Options[arg] = args[++i];
    } else {
      error = args[0] + ": unknown option " + arg;
      return false;
    }
  }
  return true;
}

bool Count(const Arguments& parsed, std::size_t least, std::size_t most, const std::string& what,
           std::string& error) {
  const std::size_t n = parsed.Positional.size();
  if (n >= least && n <= most) return true;
  error = what + (n < least ? " is missing" : ": too many arguments");
  return false;
}

bool Days(const Arguments& parsed, const std::string& option, int fallback, int most, int& days,
          std::string& error) {
  days = fallback;
  const auto it = parsed.Options.find(option);
  if (it == parsed.Options.end()) return true;
  const std::string& text = it->second;
  const bool digits = !text.empty() && text.size() <= 6 &&
                      text.find_first_not_of("0123456789") == std::string::npos;
  if (!digits || std::stoi(text) > most) {
    error = option + " takes a number of days from 0 to " + std::to_string(most) + ", not \"" +
            text + "\"";
    return false;
  }
  days = std::stoi(text);
  return true;
}

std::string Folder(const Arguments& parsed) {
  return parsed.Positional.empty() ? "." : parsed.Positional[0];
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

int Run(const std::vector<std::string>& args) {
  if (args.empty()) return UsageError("no command given");
  const std::string& command = args[0];
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << kUsage;
    return 0;
  }
  if (command == "--version") {
    std::cout << "fleetdata " FLEETWATCH_VERSION "\n";
    return 0;
  }
  const console::Date today = console::Today();
  Arguments parsed;
  std::string error;
  const auto split = [&](const std::vector<std::string>& flags,
                         const std::vector<std::string>& with_value) {
    return SplitArguments(args, flags, with_value, parsed, error);
  };
  if (command == "edit") return fleetdata::editor::RunEditCommand(args);
  if (command == "show") {
    if (!split({"--csv"}, {}) || !Count(parsed, 0, 1, "show: DIR", error)) return UsageError(error);
    return fleetdata::ShowFleet(Folder(parsed), today, parsed.Options.count("--csv") != 0,
                                std::cout, std::cerr);
  }
  if (command == "export" || command == "check") {
    if (!split({}, {}) || !Count(parsed, 0, 1, command + ": DIR", error)) return UsageError(error);
    return command == "export" ? fleetdata::ExportFleet(Folder(parsed), std::cout, std::cerr)
                               : fleetdata::CheckFleet(Folder(parsed), std::cout, std::cerr);
  }
  if (command == "due") {
    int within = 0;
    if (!split({"--csv"}, {"--within"}) || !Count(parsed, 0, 1, "due: DIR", error) ||
        !Days(parsed, "--within", 30, 36500, within, error)) {
      return UsageError(error);
    }
    return fleetdata::ShowDue(Folder(parsed), today, within, parsed.Options.count("--csv") != 0,
                              std::cout, std::cerr);
  }
  if (command == "ics") {
    int remind = 0;
    if (!split({}, {"--remind"}) || !Count(parsed, 0, 1, "ics: DIR", error) ||
        !Days(parsed, "--remind", 14, 3650, remind, error)) {
      return UsageError(error);
    }
    return fleetdata::WriteCalendar(Folder(parsed), remind, UtcStamp(), std::cout, std::cerr);
  }
  if (command == "make" || command == "demo") {
    if (!split({}, {}) || !Count(parsed, 1, 1, command + ": DIR", error)) return UsageError(error);
    std::vector<fleetdata::VehicleRow> rows;
    if (command == "make") {
      if (!fleetdata::ParseCsv(std::cin, rows, error)) {
        std::cerr << "fleetdata make: " << error << "; nothing written\n";
        return 1;
      }
    } else {
      rows = fleetdata::DemoFleet(today);
    }
    if (!fleetdata::WriteFleet(parsed.Positional[0], rows, error, /*flush=*/true)) {
      std::cerr << "fleetdata " << command << ": " << error << "\n";
      return 1;
    }
    std::cout << "fleetdata " << command << ": "
              << fleetdata::Counted(rows.size(), "vehicle", "vehicles") << " written to "
              << parsed.Positional[0] << "\n";
    return 0;
  }
  if (command == "set") {
    if (!split({}, {"--label"})) return UsageError(error);
    const bool label = parsed.Options.count("--label") != 0;
    const std::size_t wanted = label ? 3 : 4;
    if (!Count(parsed, wanted, wanted,
               label ? "set: DIR, VEHICLE or ITEM" : "set: DIR, VEHICLE, ITEM or DATE", error)) {
      return UsageError(error);
    }
    const std::string& item = parsed.Positional[2];
    if (item.size() != 1 || item[0] < '1' || item[0] > '9') {
      return UsageError("set: ITEM is a number from 1 to 9, not \"" + item + "\"");
    }
    fleetdata::ItemChange change;
    change.Item = item[0] - '0';
    if (label) {
      change.Label = parsed.Options["--label"];
    } else {
      change.Date = parsed.Positional[3];
    }
    return fleetdata::SetItem(parsed.Positional[0], parsed.Positional[1], change, std::cout,
                              std::cerr);
  }
  if (command == "add") {
    if (!split({}, {}) || !Count(parsed, 2, 11, "add: DIR or VEHICLE", error))
      return UsageError(error);
    const std::vector<std::string> dates(parsed.Positional.begin() + 2, parsed.Positional.end());
    return fleetdata::AddVehicle(parsed.Positional[0], parsed.Positional[1], dates, std::cout,
                                 std::cerr);
  }
  if (command == "remove") {
    if (!split({"--delete-file"}, {}) || !Count(parsed, 2, 2, "remove: DIR or VEHICLE", error)) {
      return UsageError(error);
    }
    return fleetdata::RemoveVehicle(parsed.Positional[0], parsed.Positional[1],
                                    parsed.Options.count("--delete-file") != 0, std::cout,
                                    std::cerr);
  }
  return UsageError("unknown command \"" + command + "\"");
}

}  // namespace

int main(int argc, char** argv) {
  const int code = Run(std::vector<std::string>(argv + 1, argv + argc));
  // An export or calendar that did not reach its file must not look written.
  if (!std::cout.flush()) {
    std::cerr << "fleetdata: cannot write to standard output\n";
    return 1;
  }
  return code;
}
