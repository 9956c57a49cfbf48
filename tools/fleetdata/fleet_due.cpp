#include "fleetdata/fleet_due.h"

#include <algorithm>

#include "fleetdata/fleet_csv.h"
#include "fleetdata/fleet_writer.h"
#include "scan/deadline_items.h"
#include "scan/overdue.h"
#include "support/conversions.h"

namespace fleetdata {

std::string DaysText(int days) {
  if (days == 0) return "today";
  if (days > 0) return "in " + Counted(static_cast<std::size_t>(days), "day", "days");
  return Counted(static_cast<std::size_t>(-days), "day", "days") + " past";
}

std::vector<DueItem> DueItems(const Fleet& fleet, console::Date today, int within) {
  const support::DateText today_text = support::DateToText(static_cast<std::int16_t>(today.day),
                                                           static_cast<std::int16_t>(today.month),
                                                           static_cast<std::int16_t>(today.year));
  std::vector<DueItem> items;
  for (const FleetVehicle& vehicle : fleet.Vehicles) {
    if (vehicle.State != DeadlineFileState::Read) continue;
    const auto listed = scan::DeadlineItems(vehicle.Record);
    for (const scan::ItemDefinition& definition : scan::kDeadlineItems) {
      const scan::DeadlineItem& item = listed[definition.Number - 1];
      if (!item.AlwaysTested && scan::IsBlankDate(item.DueDate)) continue;
      DueItem due{vehicle.Name.Str(),
                  definition.Number,
                  std::string(item.Label),
                  std::string(item.DueDate),
                  DaysUntil(today, item.DueDate),
                  scan::IsOverdueOn(today_text.View(), item.DueDate)};
      if (due.Overdue || (due.Days && *due.Days <= within)) items.push_back(std::move(due));
    }
  }
  std::stable_sort(items.begin(), items.end(), [](const DueItem& a, const DueItem& b) {
    if (a.Days.has_value() != b.Days.has_value()) return !a.Days.has_value();
    return a.Days.value_or(0) < b.Days.value_or(0);
  });
  return items;
}

int ShowDue(const std::string& folder, console::Date today, int within, bool csv, std::ostream& out,
            std::ostream& err) {
  Fleet fleet;
  std::string error;
  if (!ReadFleet(folder, fleet, error)) {
    err << "fleetdata due: " << error << "\n";
    return 1;
  }
  bool damaged = false;
  for (const FleetVehicle& vehicle : fleet.Vehicles) {
    if (vehicle.State == DeadlineFileState::Unreadable ||
        vehicle.State == DeadlineFileState::Short) {
      err << "fleetdata due: vehicle " << Quoted(vehicle.Name.View()) << ": " << vehicle.Problem
          << "; see fleetdata check\n";
      damaged = true;
    }
  }
  const std::vector<DueItem> items = DueItems(fleet, today, within);
  const auto overdue = static_cast<std::size_t>(
      std::count_if(items.begin(), items.end(), [](const DueItem& i) { return i.Overdue; }));
  if (csv) out << "vehicle,item,label,due,days,state\n";
  for (const DueItem& item : items) {
    const std::string vehicle = Cp437ToGlyphs(item.Vehicle);
    const std::string label = Cp437ToGlyphs(item.Label);
    const std::string date = Cp437ToGlyphs(item.Date);
    if (csv) {
      out << CsvField(vehicle, false) << "," << item.Item << "," << CsvField(label, false) << ","
          << CsvField(date, false) << "," << (item.Days ? std::to_string(*item.Days) : "") << ","
          << (item.Overdue ? "overdue" : "due") << "\n";
    } else {
      const std::string when = item.Days ? DaysText(*item.Days) : "not a date: shown at every run";
      out << PadTo(item.Date.empty() ? "(empty)" : date, 12) << PadTo(when, 16)
          << PadTo(vehicle, 10) << item.Item << " " << label << "\n";
    }
  }
  if (!csv) {
    out << Counted(items.size(), "item", "items") << " overdue or due within "
        << Counted(static_cast<std::size_t>(within), "day", "days") << ", " << overdue
        << " overdue\n";
  }
  return overdue != 0 || damaged ? 1 : 0;
}

}  // namespace fleetdata
