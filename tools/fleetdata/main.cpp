// fleetdata: shows, makes and demonstrates fleet folders for fleetwatch.
#include <iostream>
#include <string>
#include <vector>

#include "console/files/clock.h"
#include "fleetdata/fleet_report.h"
#include "fleetdata/fleet_writer.h"

namespace {

constexpr const char* kUsage = R"(Usage:
  fleetdata show [DIR] [--csv]   list every vehicle of DIR (default: here) with its
                                 nine items and the state fleetwatch gives each today
  fleetdata make DIR < fleet.csv write Fahrzeug.Dat and the .Trm files from a CSV
  fleetdata demo DIR             write a small demo fleet, dates relative to today
  fleetdata --help               this text

make and demo write only into a new or empty DIR, and write nothing when any
row is refused.

The CSV of make is UTF-8; its text is stored as code page 437 bytes, so every
character must exist in code page 437 (umlauts and the PC's box characters
do). One line per vehicle, fields separated by ",", quoted with "" when they
hold a comma or a quote:
  name,liability,tax,emission test,roadworthiness,service,
  label 1,due 1,label 2,due 2,label 3,due 3,label 4,due 4
Dates are written DD.MM.YYYY; an empty service or user date is not tested.
Missing trailing fields are empty. A line holding only the name makes a
vehicle without a deadline file. Blank lines, lines starting with "#" and a
first line whose first field is "name" are skipped.
Refused: a name that is empty, longer than 8 characters, "." or "..", or
holds "/" or a control character; a label over 13 or a date over 10
characters; a control character in any field.
Deadline files of names with umlauts are written with UTF-8 names
(e.g. "Süd-3.Trm"); fleetwatch finds them as it finds names in any letter case.

show --csv writes one line per item: vehicle,item,label,due,state,days
(days: from today to the due date, negative when past).

Exit codes: 0 done, 1 refused or no vehicle list, 2 wrong usage.
)";

int Usage() {
  std::cerr << kUsage;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage();
  const std::string& command = args[0];
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << kUsage;
    return 0;
  }
  const console::Date today = console::Today();
  if (command == "show") {
    std::string folder = ".";
    bool csv = false;
    bool have_folder = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
      if (args[i] == "--csv") {
        csv = true;
      } else if (!have_folder && (args[i].empty() || args[i][0] != '-')) {
        folder = args[i];
        have_folder = true;
      } else {
        return Usage();
      }
    }
    return fleetdata::ShowFleet(folder, today, csv, std::cout, std::cerr);
  }
  if ((command == "make" || command == "demo") && args.size() == 2) {
    std::vector<fleetdata::VehicleRow> rows;
    std::string error;
    if (command == "make") {
      if (!fleetdata::ParseCsv(std::cin, rows, error)) {
        std::cerr << "fleetdata make: " << error << "; nothing written\n";
        return 1;
      }
    } else {
      rows = fleetdata::DemoFleet(today);
    }
    if (!fleetdata::WriteFleet(args[1], rows, error)) {
      std::cerr << "fleetdata " << command << ": " << error << "\n";
      return 1;
    }
    std::cout << "fleetdata " << command << ": " << rows.size() << " vehicles written to "
              << args[1] << "\n";
    return 0;
  }
  return Usage();
}
