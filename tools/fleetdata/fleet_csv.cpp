#include "fleetdata/fleet_csv.h"

#include <algorithm>

#include "fleetdata/fleet_folder.h"
#include "scan/deadline_items.h"

namespace fleetdata {

namespace {

struct CsvColumn {
  std::string_view Title;
  const scan::ItemDefinition* Item;  // nullptr for the name
  bool Label;
};

std::vector<CsvColumn> CsvColumns() {
  std::vector<CsvColumn> columns{{"name", nullptr, false}};
  for (const scan::ItemDefinition& item : scan::kDeadlineItems) {
    if (item.UserItem != 0) columns.push_back({item.LabelColumn, &item, true});
    columns.push_back({item.DueColumn, &item, false});
  }
  return columns;
}

std::string& FieldOf(VehicleRow& row, const CsvColumn& column) {
  if (column.Item == nullptr) return row.Name;
  return column.Label ? *scan::LabelField(row, *column.Item) : scan::DueField(row, *column.Item);
}

// Splits one CSV line; false on an unclosed quote.
bool SplitCsvLine(std::string_view line, char separator, std::vector<std::string>& fields) {
  fields.assign(1, {});
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == separator) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return !quoted;
}

bool IsHeaderName(const std::string& field) {
  return field == "name" || field == "Name" || field == "NAME";
}

// Why one field cannot be stored, or nothing.
std::optional<std::string> CheckCsvField(const CsvColumn& column, const std::string& bytes) {
  if (column.Item == nullptr) return CheckName(bytes);
  if (column.Label) return CheckLength(bytes, kLabelCapacity);
  if (auto e = CheckLength(bytes, kDateCapacity)) return e;
  return CheckDate(*column.Item, bytes);
}

}  // namespace

std::string CsvField(const std::string& text, bool first) {
  const bool plain = text.empty()
                         ? !first
                         : text.find_first_of(",;\"") == std::string::npos && text.front() != ' ' &&
                               text.back() != ' ' && !(first && text.front() == '#');
  if (plain) return text;
  std::string out = "\"";
  for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

std::string PadTo(const std::string& text, std::size_t width) {
  std::size_t shown = 0;
  for (char c : text) shown += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return text + std::string(shown < width ? width - shown : 1, ' ');
}

std::string CsvHeader() {
  std::string header;
  for (const CsvColumn& column : CsvColumns()) {
    if (!header.empty()) header += ',';
    header += column.Title;
  }
  return header;
}

bool ParseCsv(std::istream& in, std::vector<VehicleRow>& rows, std::string& error) {
  rows.clear();
  const std::vector<CsvColumn> columns = CsvColumns();
  std::string line;
  int number = 0;
  char separator = ',';
  std::vector<std::string> fields;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (number == 1) {
      if (line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
      if (line.find(';') != std::string::npos && line.find(',') == std::string::npos)
        separator = ';';
    }
    if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') continue;
    const std::string where = "line " + std::to_string(number);
    if (!SplitCsvLine(line, separator, fields)) {
      error = where + ": a quoted field is not closed";
      return false;
    }
    if (number == 1 && IsHeaderName(fields[0])) continue;
    if (fields.size() > columns.size()) {
      error = where + ": has " + std::to_string(fields.size()) + " fields; at most " +
              std::to_string(columns.size()) + " are read";
      return false;
    }
    VehicleRow row;
    row.HasDeadlineFile = fields.size() > 1;
    for (std::size_t k = 0; k < columns.size(); ++k) {
      const std::string text = k < fields.size() ? fields[k] : std::string();
      const std::string field_place =
          where + ", field " + std::to_string(k + 1) + " (" + std::string(columns[k].Title) + ")";
      if (std::any_of(text.begin(), text.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; })) {
        error = field_place + ": \"" + text + "\" holds a control character";
        return false;
      }
      auto bytes = Utf8ToCp437(text);
      if (!bytes) {
        error = field_place + ": \"" + text + "\" is not UTF-8 text that code page 437 can hold";
        return false;
      }
      // A vehicle without a deadline file has no dates to check.
      if (k == 0 || row.HasDeadlineFile) {
        if (auto e = CheckCsvField(columns[k], *bytes)) {
          error = field_place + ": " + *e;
          return false;
        }
      }
      FieldOf(row, columns[k]) = std::move(*bytes);
    }
    rows.push_back(std::move(row));
  }
  return true;
}

int ExportFleet(const std::string& folder, std::ostream& out, std::ostream& err) {
  Fleet fleet;
  std::string error;
  if (!ReadFleetList(folder, fleet, error)) {
    err << "fleetdata export: " << error << "\n";
    return 1;
  }
  const std::vector<CsvColumn> columns = CsvColumns();
  int status = 0;
  std::size_t other_data = 0;
  out << CsvHeader() << "\n";
  ForEachVehicle(fleet, [&](const FleetVehicle& vehicle) {
    const std::string shown = Quoted(vehicle.Name.View());
    out << CsvField(Cp437ToGlyphs(vehicle.Name.View()), true);
    if (auto e = CheckName(vehicle.Name.View())) {
      err << "fleetdata export: vehicle " << shown << ": make refuses the name: " << *e << "\n";
    }
    if (vehicle.State == DeadlineFileState::Unreadable ||
        vehicle.State == DeadlineFileState::Short) {
      err << "fleetdata export: vehicle " << shown << ": " << vehicle.Problem
          << "; written as a vehicle without a deadline file\n";
      status = 1;
    }
    if (vehicle.State != DeadlineFileState::Read) {
      out << "\n";
      return;
    }
    VehicleRow row;
    const scan::DeadlineRecord& record = vehicle.Record;
    for (const scan::ItemDefinition& item : scan::kDeadlineItems) {
      scan::DueField(row, item) = scan::DueField(record, item).View();
      if (auto* label = scan::LabelField(row, item))
        *label = scan::LabelField(record, item)->View();
    }
    for (std::size_t k = 1; k < columns.size(); ++k) {
      const std::string& bytes = FieldOf(row, columns[k]);
      out << "," << CsvField(Cp437ToGlyphs(bytes), false);
      const bool refused = CheckCsvField(columns[k], bytes).has_value();
      const bool zero = bytes.find('\0') != std::string::npos;
      if (refused || zero) {
        err << "fleetdata export: vehicle " << shown << ", " << columns[k].Title << " "
            << Quoted(bytes) << ": " << (zero ? "byte 0 reads back as a blank" : "make refuses it")
            << "\n";
      }
    }
    out << "\n";
    if (std::any_of(record.OtherData.begin(), record.OtherData.end(),
                    [](auto b) { return b != 0; })) {
      ++other_data;
    }
  });
  if (other_data != 0) {
    err << "fleetdata export: " << Counted(other_data, "vehicle keeps", "vehicles keep")
        << " other data at bytes 55-106 of the deadline file, which the CSV does not carry\n";
  }
  if (fleet.IncompleteBytes() != 0) {
    err << "fleetdata export: " << scan::kVehicleListName << " ends in an incomplete record of "
        << Counted(fleet.IncompleteBytes(), "byte", "bytes") << ", not in the CSV\n";
  }
  return status;
}

}  // namespace fleetdata
