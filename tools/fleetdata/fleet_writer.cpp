#include "fleetdata/fleet_writer.h"

#include <chrono>
#include <filesystem>
#include <set>

#include "console/cp437.h"
#include "console/files/file_replace.h"
#include "scan/deadline_items.h"
#include "support/conversions.h"

namespace fleetdata {

namespace {

using std::chrono::sys_days;
using std::chrono::year_month_day;

year_month_day ToYmd(console::Date date) {
  return year_month_day{std::chrono::year{date.year},
                        std::chrono::month{static_cast<unsigned>(date.month)},
                        std::chrono::day{static_cast<unsigned>(date.day)}};
}

}  // namespace

std::optional<std::string> CheckLength(std::string_view text, std::size_t capacity) {
  if (text.size() > capacity) {
    return Quoted(text) + " has " + std::to_string(text.size()) + " characters; at most " +
           std::to_string(capacity) + " fit";
  }
  return std::nullopt;
}

std::optional<std::string> CheckName(std::string_view name) {
  if (name.empty()) return std::string("a vehicle needs a name");
  if (auto e = CheckLength(name, kNameCapacity)) return e;
  if (name == "." || name == "..") return Quoted(name) + " cannot stand in a file name";
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // "/" and NUL cannot stand in a Linux file name; control bytes could,
    // but would make the folder unreadable to people.
    if (byte == '/' || byte < 32 || byte == 127) {
      return Quoted(name) + " holds a character that cannot stand in a file name";
    }
  }
  return std::nullopt;
}

std::optional<std::string> CheckRow(const VehicleRow& row) {
  if (auto e = CheckName(row.Name)) return "name " + *e;
  const std::string prefix = "vehicle " + Quoted(row.Name) + ", ";
  for (const scan::ItemDefinition& item : scan::kDeadlineItems) {
    if (const std::string* label = scan::LabelField(row, item)) {
      if (auto e = CheckLength(*label, kLabelCapacity)) {
        return prefix + std::string(item.LabelColumn) + ": " + *e;
      }
    }
    if (auto e = CheckLength(scan::DueField(row, item), kDateCapacity)) {
      return prefix + std::string(item.DueColumn) + ": " + *e;
    }
  }
  return std::nullopt;
}

bool IsBlankText(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

std::optional<std::string> CheckDate(const scan::ItemDefinition& item, std::string_view date) {
  if (support::IsCalendarDate(date)) return std::nullopt;
  if (item.BlankAllowed && IsBlankText(date)) return std::nullopt;
  if (IsBlankText(date)) {
    return "a date is needed: item " + std::to_string(item.Number) + " is always tested";
  }
  if (date.size() == 10 && date[2] == '.' && date[5] == '.') {
    return Quoted(date) + " is not a day of the calendar";
  }
  return Quoted(date) + " is not a date DD.MM.YYYY";
}

scan::DeadlineRecord ToRecord(const VehicleRow& row) {
  scan::DeadlineRecord record{};  // OtherData stays zero
  for (const scan::ItemDefinition& item : scan::kDeadlineItems) {
    scan::DueField(record, item) = scan::DueField(row, item);
    if (auto* label = scan::LabelField(record, item)) *label = *scan::LabelField(row, item);
  }
  return record;
}

std::string DeadlineFileNameOnDisk(std::string_view vehicle_name) {
  return Cp437ToUtf8(vehicle_name) + scan::kDeadlineSuffix;
}

std::string EncodeVehicleList(const std::vector<std::string>& names) {
  std::string bytes;
  for (const std::string& name : names) {
    const auto record = scan::EncodeVehicleName(scan::VehicleName(name));
    bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
  }
  return bytes;
}

std::string EncodeDeadlines(const VehicleRow& row) {
  const auto record = scan::EncodeDeadlineRecord(ToRecord(row));
  return std::string(reinterpret_cast<const char*>(record.data()), record.size());
}

bool WriteBytes(const std::string& path, std::string_view bytes, std::string& error) {
  return console::WriteWholeFile(path, bytes, error);
}

bool WriteFleet(const std::string& folder, const std::vector<VehicleRow>& rows,
                std::string& error, bool flush) {
  std::set<std::string> deadline_files;
  std::vector<std::string> names;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (auto e = CheckRow(rows[i])) {
      error = "row " + std::to_string(i + 1) + ": " + *e;
      return false;
    }
    names.push_back(rows[i].Name);
    if (rows[i].HasDeadlineFile &&
        !deadline_files.insert(DeadlineFileNameOnDisk(rows[i].Name)).second) {
      error = "row " + std::to_string(i + 1) + ": vehicle " + Quoted(rows[i].Name) +
              " has a deadline file already";
      return false;
    }
  }
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path dir(folder);
  if (fs::exists(dir, ec)) {
    if (!fs::is_directory(dir, ec)) {
      error = folder + " is not a folder";
      return false;
    }
    if (!fs::is_empty(dir, ec) || ec) {
      error = folder + " is not empty; fleet data is only written into a new or empty folder";
      return false;
    }
  } else if (!fs::create_directories(dir, ec) || ec) {
    error = "cannot create " + folder + ": " + ec.message();
    return false;
  }
  const std::string base = folder + "/";
  std::vector<std::string> written;
  const auto take_back = [&] {
    std::string ignored;
    for (const std::string& path : written) console::RemoveFile(path, ignored);
    error += "; nothing written";
    return false;
  };
  for (const VehicleRow& row : rows) {
    if (!row.HasDeadlineFile) continue;
    written.push_back(base + DeadlineFileNameOnDisk(row.Name));
    if (!WriteBytes(written.back(), EncodeDeadlines(row), error)) return take_back();
  }
  const std::string list = base + scan::kVehicleListName;
  if (flush) {
    if (!console::FlushFileSystemOf(folder, error) ||
        !console::CreateNewFile(list, EncodeVehicleList(names), error)) {
      return take_back();
    }
  } else {
    written.push_back(list);
    if (!WriteBytes(list, EncodeVehicleList(names), error)) return take_back();
  }
  return true;
}

std::optional<std::string> Utf8ToCp437(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const console::Utf8Char read = console::ReadUtf8(text.substr(i));
    if (read.status != console::Utf8Char::Status::kComplete) return std::nullopt;
    const auto byte = console::UnicodeToCp437(read.code_point);
    if (!byte) return std::nullopt;
    out += static_cast<char>(*byte);
    i += read.length;
  }
  return out;
}

std::string Cp437ToUtf8(std::string_view bytes) { return console::Cp437NameToUtf8(bytes); }

std::string Cp437ToGlyphs(std::string_view bytes) { return console::Cp437ToGlyphText(bytes); }

std::string Quoted(std::string_view bytes) { return "\"" + Cp437ToGlyphs(bytes) + "\""; }

std::string DateAfter(console::Date today, int days) {
  const year_month_day date{sys_days{ToYmd(today)} + std::chrono::days{days}};
  char text[16];
  std::snprintf(text, sizeof text, "%02u.%02u.%04d", static_cast<unsigned>(date.day()),
                static_cast<unsigned>(date.month()), static_cast<int>(date.year()));
  return text;
}

std::optional<int> DaysUntil(console::Date today, std::string_view date) {
  if (date.size() != 10 || date[2] != '.' || date[5] != '.') return std::nullopt;
  int parts[3] = {0, 0, 0};
  const std::pair<std::size_t, std::size_t> spans[3] = {{0, 2}, {3, 2}, {6, 4}};
  for (int p = 0; p < 3; ++p) {
    for (std::size_t k = 0; k < spans[p].second; ++k) {
      const char c = date[spans[p].first + k];
      if (c < '0' || c > '9') return std::nullopt;
      parts[p] = parts[p] * 10 + (c - '0');
    }
  }
  const year_month_day due = ToYmd({parts[0], parts[1], parts[2]});
  if (!due.ok()) return std::nullopt;
  return static_cast<int>((sys_days{due} - sys_days{ToYmd(today)}).count());
}

std::vector<VehicleRow> DemoFleet(console::Date today) {
  const auto in = [&](int days) { return DateAfter(today, days); };
  std::vector<VehicleRow> fleet;
  // One overdue item: the technical inspection, ten days past.
  fleet.push_back({"HH-AB12", in(120), in(200), in(300), in(-10), "", {}, {}, true});
  // Liability due today, a user item three days past, another ahead.
  fleet.push_back({"M-XY99",
                   in(0),
                   in(90),
                   in(400),
                   in(250),
                   in(60),
                   {"Reifen", "Fahrtenbuch", "", ""},
                   {in(20), in(-3), "", ""},
                   true});
  // Nothing due; a user item with an umlaut in its label.
  fleet.push_back({"K-LM7",
                   in(30),
                   in(45),
                   in(500),
                   in(365),
                   "",
                   {"\x99lwechsel", "", "", ""},
                   {in(45), "", "", ""},
                   true});
  // A vehicle without a deadline file: skipped without a word.
  fleet.push_back({"F-NEU1", "", "", "", "", "", {}, {}, false});
  // An umlaut in the name; the emission test a month past, service blank.
  fleet.push_back({"S\x81" "d-3", in(150), in(10), in(-31), in(700), "          ", {}, {}, true});
  return fleet;
}

}  // namespace fleetdata
