#include "fleetdata/fleet_writer.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

#include "console/cp437.h"

namespace fleetdata {

namespace {

constexpr std::size_t kNameCapacity = 8;
constexpr std::size_t kDateCapacity = 10;
constexpr std::size_t kLabelCapacity = 13;

std::string Shown(std::string_view bytes) {
  std::string shown(1, '"');
  shown += Cp437ToGlyphs(bytes);
  shown += '"';
  return shown;
}

std::optional<std::string> CheckField(std::string_view what, std::string_view text,
                                      std::size_t capacity) {
  if (text.size() > capacity) {
    return std::string(what) + " " + Shown(text) + " has " + std::to_string(text.size()) +
           " characters; at most " + std::to_string(capacity) + " fit";
  }
  return std::nullopt;
}

using std::chrono::sys_days;
using std::chrono::year_month_day;

year_month_day ToYmd(console::Date date) {
  return year_month_day{std::chrono::year{date.year},
                        std::chrono::month{static_cast<unsigned>(date.month)},
                        std::chrono::day{static_cast<unsigned>(date.day)}};
}

}  // namespace

std::optional<std::string> CheckRow(const VehicleRow& row) {
  const std::string_view name = row.Name;
  if (name.empty()) return std::string("a vehicle has an empty name");
  if (auto e = CheckField("name", name, kNameCapacity)) return e;
  if (name == "." || name == "..") {
    return "name " + Shown(name) + " cannot stand in a file name";
  }
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // "/" and NUL cannot stand in a Linux file name; control bytes could,
    // but would make the folder unreadable to people.
    if (byte == '/' || byte < 32 || byte == 127) {
      return "name " + Shown(name) + " holds a character that cannot stand in a file name";
    }
  }
  const std::string prefix = "vehicle " + Shown(name) + ": ";
  const std::pair<const char*, const std::string*> dates[] = {
      {"liability date", &row.LiabilityDue},
      {"tax date", &row.TaxDue},
      {"emission test date", &row.EmissionTestDue},
      {"roadworthiness date", &row.RoadworthinessDue},
      {"service date", &row.ServiceDue},
      {"user date 1", &row.UserDue[0]},
      {"user date 2", &row.UserDue[1]},
      {"user date 3", &row.UserDue[2]},
      {"user date 4", &row.UserDue[3]}};
  for (const auto& [what, text] : dates) {
    if (auto e = CheckField(what, *text, kDateCapacity)) return prefix + *e;
  }
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string what = "user label " + std::to_string(i + 1);
    if (auto e = CheckField(what, row.UserLabel[i], kLabelCapacity)) return prefix + *e;
  }
  return std::nullopt;
}

scan::DeadlineRecord ToRecord(const VehicleRow& row) {
  scan::DeadlineRecord record{};  // OtherData stays zero
  record.LiabilityDue = row.LiabilityDue;
  record.TaxDue = row.TaxDue;
  record.EmissionTestDue = row.EmissionTestDue;
  record.RoadworthinessDue = row.RoadworthinessDue;
  record.ServiceDue = row.ServiceDue;
  for (std::size_t i = 0; i < 4; ++i) {
    record.UserLabel[i] = row.UserLabel[i];
    record.UserDue[i] = row.UserDue[i];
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
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

bool WriteFleet(const std::string& folder, const std::vector<VehicleRow>& rows,
                std::string& error) {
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
      error = "row " + std::to_string(i + 1) + ": vehicle " + Shown(rows[i].Name) +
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
  if (!WriteBytes(base + scan::kVehicleListName, EncodeVehicleList(names), error)) return false;
  for (const VehicleRow& row : rows) {
    if (!row.HasDeadlineFile) continue;
    if (!WriteBytes(base + DeadlineFileNameOnDisk(row.Name), EncodeDeadlines(row), error)) {
      return false;
    }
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

namespace {

// Splits one CSV line; false on an unclosed quote.
bool SplitCsvLine(std::string_view line, std::vector<std::string>& fields) {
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
    } else if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return !quoted;
}

}  // namespace

bool ParseCsv(std::istream& in, std::vector<VehicleRow>& rows, std::string& error) {
  rows.clear();
  std::string line;
  int number = 0;
  std::vector<std::string> fields;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') continue;
    const std::string where = "line " + std::to_string(number) + ": ";
    if (!SplitCsvLine(line, fields)) {
      error = where + "a quoted field is not closed";
      return false;
    }
    if (rows.empty() && number == 1 && fields[0].size() == 4 &&
        (fields[0] == "name" || fields[0] == "Name" || fields[0] == "NAME")) {
      continue;
    }
    if (fields.size() > 14) {
      error = where + "has " + std::to_string(fields.size()) + " fields; at most 14 are read";
      return false;
    }
    std::vector<std::string> bytes;
    for (const std::string& field : fields) {
      for (char c : field) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127) {
          error = where + "holds a control character";
          return false;
        }
      }
      auto converted = Utf8ToCp437(field);
      if (!converted) {
        error = where + "\"" + field + "\" is not UTF-8 text that code page 437 can hold";
        return false;
      }
      bytes.push_back(std::move(*converted));
    }
    bytes.resize(14);
    VehicleRow row;
    row.Name = bytes[0];
    row.HasDeadlineFile = fields.size() > 1;
    row.LiabilityDue = bytes[1];
    row.TaxDue = bytes[2];
    row.EmissionTestDue = bytes[3];
    row.RoadworthinessDue = bytes[4];
    row.ServiceDue = bytes[5];
    for (std::size_t i = 0; i < 4; ++i) {
      row.UserLabel[i] = bytes[6 + 2 * i];
      row.UserDue[i] = bytes[7 + 2 * i];
    }
    if (auto e = CheckRow(row)) {
      error = where + *e;
      return false;
    }
    rows.push_back(std::move(row));
  }
  return true;
}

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
