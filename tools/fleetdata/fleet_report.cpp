#include "fleetdata/fleet_report.h"

#include <optional>
#include <vector>

#include "fleetdata/fleet_csv.h"
#include "fleetdata/fleet_due.h"
#include "fleetdata/fleet_folder.h"
#include "fleetdata/fleet_writer.h"
#include "scan/fleet_files.h"
#include "scan/overdue.h"
#include "support/conversions.h"

namespace fleetdata {

namespace {

struct ItemLine {
  int Order;
  std::string Label, Due, State;
  std::optional<int> Days;
};

std::vector<ItemLine> ItemLines(const scan::DeadlineRecord& record, console::Date today) {
  const support::DateText today_text = support::DateToText(static_cast<std::int16_t>(today.day),
                                                           static_cast<std::int16_t>(today.month),
                                                           static_cast<std::int16_t>(today.year));
  std::vector<ItemLine> lines;
  int order = 0;
  for (const scan::DeadlineItem& item : scan::DeadlineItems(record)) {
    ItemLine line{++order, Cp437ToGlyphs(item.Label), Cp437ToGlyphs(item.DueDate), "",
                  std::nullopt};
    if (!item.AlwaysTested && scan::IsBlankDate(item.DueDate)) {
      line.State = "not tested (blank)";
    } else if (scan::IsOverdueOn(today_text.View(), item.DueDate)) {
      line.State = "overdue";
      line.Days = DaysUntil(today, item.DueDate);
    } else if ((line.Days = DaysUntil(today, item.DueDate))) {
      line.State = "due " + DaysText(*line.Days);
    } else {
      line.State = "not due";
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace

int ShowFleet(const std::string& folder, console::Date today, bool csv, std::ostream& out,
              std::ostream& err) {
  Fleet fleet;
  std::string error;
  if (!ReadFleet(folder, fleet, error)) {
    err << "fleetdata: " << error << "; fleetwatch would scan nothing there\n";
    return 1;
  }
  if (csv) {
    out << "vehicle,item,label,due,state,days\n";
  } else {
    out << "Fleet in " << fleet.Prefix << ", today "
        << support::DateToText(static_cast<std::int16_t>(today.day),
                               static_cast<std::int16_t>(today.month),
                               static_cast<std::int16_t>(today.year))
               .View()
        << ": " << Counted(fleet.Vehicles.size(), "vehicle", "vehicles") << "\n";
  }
  for (const FleetVehicle& vehicle : fleet.Vehicles) {
    const std::string shown = Cp437ToGlyphs(vehicle.Name.View());
    std::string vehicle_state;
    std::vector<ItemLine> lines;
    switch (vehicle.State) {
      case DeadlineFileState::BadName:
        vehicle_state = "name cannot name a file: skipped";
        break;
      case DeadlineFileState::Missing:
        vehicle_state = "no deadline file: skipped";
        break;
      case DeadlineFileState::Several:
        vehicle_state = "several files match its name: skipped";
        break;
      case DeadlineFileState::Unreadable:
        vehicle_state = "deadline file cannot be read: skipped";
        break;
      case DeadlineFileState::Short:
        vehicle_state = "deadline file unreadable: fleetwatch stops with error 100";
        break;
      case DeadlineFileState::Read:
        lines = ItemLines(vehicle.Record, today);
        break;
    }
    if (csv) {
      if (lines.empty())
        out << CsvField(shown, false) << ",,,," << CsvField(vehicle_state, false) << ",\n";
      for (const ItemLine& line : lines) {
        out << CsvField(shown, false) << "," << line.Order << "," << CsvField(line.Label, false)
            << "," << CsvField(line.Due, false) << "," << CsvField(line.State, false) << ","
            << (line.Days ? std::to_string(*line.Days) : "") << "\n";
      }
    } else {
      out << shown << (vehicle_state.empty() ? "" : "  (" + vehicle_state + ")") << "\n";
      for (const ItemLine& line : lines) {
        std::string state = line.State;
        if (state == "overdue" && line.Days) {
          state += *line.Days == 0 ? " (due today)" : " (" + DaysText(*line.Days) + ")";
        }
        out << "  " << line.Order << " " << PadTo(line.Label, 14) << PadTo(line.Due, 12) << state
            << "\n";
      }
    }
  }
  if (const std::size_t rest = fleet.IncompleteBytes()) {
    err << "fleetdata: " << scan::kVehicleListName << " ends in an incomplete record of "
        << Counted(rest, "byte", "bytes") << "; fleetwatch stops there with error 100\n";
  }
  return 0;
}

}  // namespace fleetdata
