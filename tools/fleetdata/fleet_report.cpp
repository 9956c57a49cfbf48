#include "fleetdata/fleet_report.h"

#include <array>
#include <iomanip>
#include <optional>
#include <sstream>
#include <vector>

#include "console/files/dos_files.h"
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

std::string CsvField(const std::string& text) {
  const bool plain = text.find_first_of(",\"") == std::string::npos &&
                     (text.empty() || (text.front() != ' ' && text.back() != ' '));
  if (plain) return text;
  std::string out = "\"";
  for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// Characters, not bytes, so that umlauts keep the columns.
std::string PadTo(const std::string& text, std::size_t width) {
  std::size_t shown = 0;
  for (char c : text) shown += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return text + std::string(shown < width ? width - shown : 1, ' ');
}

std::vector<ItemLine> ItemLines(const scan::DeadlineRecord& record, console::Date today) {
  const support::DateText today_text = support::DateToText(
      static_cast<std::int16_t>(today.day), static_cast<std::int16_t>(today.month),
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
  std::string prefix = folder.empty() ? "./" : folder;
  if (prefix.back() != '/') prefix += '/';
  const std::string list_name = prefix + scan::kVehicleListName;
  int list = -1;
  if (console::OpenForReading(list_name, list) != 0) {
    err << "fleetdata: no readable " << scan::kVehicleListName << " in " << prefix
        << "; fleetwatch would scan nothing there\n";
    return 1;
  }
  std::uint64_t length = 0;
  console::FileLength(list, length);
  const std::uint64_t count = length / scan::kVehicleRecordSize;

  if (csv) {
    out << "vehicle,item,label,due,state,days\n";
  } else {
    out << "Fleet in " << prefix << ", today "
        << support::DateToText(static_cast<std::int16_t>(today.day),
                               static_cast<std::int16_t>(today.month),
                               static_cast<std::int16_t>(today.year))
               .View()
        << ": " << Counted(count, "vehicle", "vehicles") << "\n";
  }
  for (std::uint64_t i = 0; i < count; ++i) {
    std::array<std::uint8_t, scan::kVehicleRecordSize> bytes{};
    if (const int error =
            console::ReadAt(list, i * scan::kVehicleRecordSize, bytes.data(), bytes.size())) {
      err << "fleetdata: reading record " << i + 1 << " failed with error " << error << "\n";
      break;
    }
    const scan::VehicleName name = scan::DecodeVehicleName(bytes.data());
    const std::string shown = Cp437ToGlyphs(name.View());
    std::string vehicle_state;
    std::vector<ItemLine> lines;
    int deadlines = -1;
    if (!scan::NamesAFile(name)) {
      vehicle_state = "name cannot name a file: skipped";
    } else if (console::OpenForReading(prefix + name.Str() + scan::kDeadlineSuffix, deadlines) !=
               0) {
      vehicle_state = "no deadline file: skipped";
    } else {
      std::array<std::uint8_t, scan::kDeadlineRecordSize> record{};
      const int error = console::ReadAt(deadlines, 0, record.data(), record.size());
      console::CloseFile(deadlines);
      if (error != 0) {
        vehicle_state = "deadline file unreadable: fleetwatch stops with error " +
                        std::to_string(error);
      } else {
        lines = ItemLines(scan::DecodeDeadlineRecord(record.data()), today);
      }
    }
    if (csv) {
      if (lines.empty()) out << CsvField(shown) << ",,,," << CsvField(vehicle_state) << ",\n";
      for (const ItemLine& line : lines) {
        out << CsvField(shown) << "," << line.Order << "," << CsvField(line.Label) << ","
            << CsvField(line.Due) << "," << CsvField(line.State) << ","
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
  if (const std::uint64_t rest = length % scan::kVehicleRecordSize) {
    err << "fleetdata: " << scan::kVehicleListName << " ends in an incomplete record of "
        << Counted(rest, "byte", "bytes") << "; fleetwatch stops there with error 100\n";
  }
  console::CloseFile(list);
  return 0;
}

}  // namespace fleetdata
