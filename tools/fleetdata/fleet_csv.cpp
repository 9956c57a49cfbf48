#include "fleetdata/fleet_csv.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "console/cp437.h"
#include "console/files/names.h"
#include "fleetdata/fleet_folder.h"
#include "fleetdata/fleet_json.h"
#include "scan/deadline_items.h"
#include "support/conversions.h"

namespace fleetdata {

namespace {

struct CsvColumn {
  std::string_view Title;
  const scan::ItemDefinition* Item;  // nullptr for the name
  bool Label;
  bool IsDate() const { return Item != nullptr && !Label; }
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

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Splits one CSV line; false on an unclosed quote. Blanks outside quotes at
// a field's ends are trimmed; those inside quotes are the field's own.
bool SplitCsvLine(std::string_view line, char separator, std::vector<std::string>& fields) {
  fields.assign(1, {});
  bool quoted = false;
  bool started = false;   // the field has begun: a character or a quote
  std::size_t kept = 0;   // its bytes up to the end of its last quoted part
  const auto finish = [&] {
    std::string& field = fields.back();
    while (field.size() > kept && IsBlank(field.back())) field.pop_back();
  };
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
        kept = fields.back().size();
      } else {
        fields.back() += c;
      }
    } else if (c == separator) {
      finish();
      fields.emplace_back();
      started = false;
      kept = 0;
    } else if (c == '"') {
      quoted = started = true;
    } else if (!started && IsBlank(c)) {
      continue;
    } else {
      fields.back() += c;
      started = true;
    }
  }
  finish();
  return !quoted;
}

// The separator a line holds most often outside quotes; 0 for none.
char CountedSeparator(std::string_view line) {
  std::size_t counts[3] = {0, 0, 0};
  const char candidates[3] = {',', ';', '\t'};
  bool quoted = false;
  for (const char c : line) {
    if (c == '"') quoted = !quoted;
    for (int k = 0; k < 3; ++k) counts[k] += !quoted && c == candidates[k];
  }
  int best = 0;
  for (int k = 1; k < 3; ++k) {
    if (counts[k] > counts[best]) best = k;
  }
  return counts[best] == 0 ? 0 : candidates[best];
}

// D.M.YYYY, DD.MM.YYYY, YYYY-MM-DD and YYYY/MM/DD as DD.MM.YYYY when they
// name a day of the calendar. Form: the text has one of these shapes.
struct DateReading {
  bool Form = false;
  std::optional<std::string> Date;
};

DateReading ReadDateForms(std::string_view text) {
  std::vector<std::string_view> parts;
  char separator = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] < '0' || text[i] > '9') {
      parts.push_back(text.substr(start, i - start));
      if (i == text.size()) break;
      if (separator == 0) separator = text[i];
      if (text[i] != separator) return {};
      start = i + 1;
    }
  }
  if (parts.size() != 3 || (separator != '.' && separator != '-' && separator != '/')) return {};
  const bool year_first = separator != '.';
  const std::string_view year = year_first ? parts[0] : parts[2];
  const std::string_view month = parts[1];
  const std::string_view day = year_first ? parts[2] : parts[0];
  if (year.size() != 4 || month.empty() || month.size() > 2 || day.empty() || day.size() > 2) {
    return {};
  }
  const auto two = [](std::string_view digits) {
    return digits.size() == 1 ? "0" + std::string(digits) : std::string(digits);
  };
  DateReading reading;
  reading.Form = true;
  const std::string date = two(day) + "." + two(month) + "." + std::string(year);
  if (support::IsCalendarDate(date)) reading.Date = date;
  return reading;
}

// Windows-1252's bytes 128-159; 0 where it has none (read as Latin-1's).
constexpr char16_t kWindows1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::string Windows1252ToUtf8(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    char32_t code = byte;
    if (byte >= 0x80 && byte < 0xA0 && kWindows1252[byte - 0x80] != 0) {
      code = kWindows1252[byte - 0x80];
    }
    console::AppendUtf8(out, code);
  }
  return out;
}

bool IsUtf8(std::string_view text, bool& beyond_ascii) {
  beyond_ascii = false;
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const console::Utf8Char read = console::ReadUtf8(text.substr(i));
    if (read.status != console::Utf8Char::Status::kComplete) return false;
    beyond_ascii = true;
    i += read.length;
  }
  return true;
}

// The bytes make stores for one field's text (unquoted and trimmed), or
// why it refuses them. Export asks the same to learn what comes back.
std::optional<std::string> StoreField(const CsvColumn& column, const std::string& text,
                                      std::string& bytes) {
  // The field as messages show it, formed only for a refusal.
  const auto shown = [&] { return Escaped(text); };
  bool ascii = true;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) return shown() + " holds a control character";
    ascii = ascii && byte < 0x80;
  }
  if (ascii) {
    bytes.assign(text);  // ASCII, which code page 437 shares
  } else {
    auto cp437 = Utf8ToCp437(text);
    if (!cp437) return shown() + " is not text that code page 437 can hold";
    bytes = std::move(*cp437);
  }
  if (column.Item == nullptr) return CheckName(bytes) ? CheckName(bytes, shown()) : std::nullopt;
  if (column.Label) {
    return CheckLength(bytes, kLabelCapacity) ? CheckLength(bytes, kLabelCapacity, shown())
                                              : std::nullopt;
  }
  // A date in the stored form already, as nearly every one is.
  if (support::IsCalendarDate(bytes)) return std::nullopt;
  // A blank date is in no form ReadDateForms reads.
  const DateReading reading = IsBlankText(bytes) ? DateReading{} : ReadDateForms(bytes);
  if (reading.Date) bytes = *reading.Date;
  if (!CheckDate(*column.Item, bytes)) return std::nullopt;
  const std::string named = shown();
  auto e = CheckDate(*column.Item, bytes, named);
  if (reading.Form && !reading.Date) return named + " is not a day of the calendar";
  if (IsBlankText(bytes) && bytes.size() <= kDateCapacity) return e;
  return named + " is not a date DD.MM.YYYY (nor D.M.YYYY, YYYY-MM-DD, YYYY/MM/DD)";
}

// A first row whose date fields hold text and no date, or whose first
// field is the first column's title (a header of names alone).
bool IsHeaderRow(const std::vector<CsvColumn>& columns, const std::vector<std::string>& fields) {
  if (fields[0] == "name" || fields[0] == "Name" || fields[0] == "NAME") {
    for (std::size_t k = 1; k < fields.size() && k < columns.size(); ++k) {
      if (columns[k].IsDate() && (support::IsCalendarDate(fields[k]) || ReadDateForms(fields[k]).Date)) {
        return false;
      }
    }
    return true;
  }
  bool text = false;
  for (std::size_t k = 1; k < fields.size() && k < columns.size(); ++k) {
    if (!columns[k].IsDate() || fields[k].empty()) continue;
    if (support::IsCalendarDate(fields[k]) || ReadDateForms(fields[k]).Date) return false;
    text = true;
  }
  return text;
}

std::string JoinedShown(const std::vector<std::string>& fields) {
  std::string joined;
  for (const std::string& field : fields) {
    if (joined.size() > 200) return joined + ", \xE2\x80\xA6";
    joined += (joined.empty() ? "" : ", ") + Escaped(field, 20);
  }
  return joined;
}

std::string ReadFailure(int error_number) {
  return std::string("cannot read the input: ") + std::strerror(error_number);
}

}  // namespace

std::string CsvField(const std::string& text, bool first) {
  std::string out;
  AppendCsvField(out, text, first);
  return out;
}

void AppendCsvField(std::string& out, std::string_view text, bool first) {
  const bool plain = text.empty()
                         ? !first
                         : std::none_of(text.begin(), text.end(),
                                        [](char c) { return c == ',' || c == ';' || c == '"' || c == '\t'; }) &&
                               !IsBlank(text.front()) && !IsBlank(text.back()) &&
                               !(first && text.front() == '#');
  if (plain) {
    out.append(text);
    return;
  }
  out += '"';
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string PadTo(const std::string& text, std::size_t width) {
  std::size_t shown = 0;
  for (char c : text) shown += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return text + std::string(shown < width ? width - shown : 1, ' ');
}

std::string CsvHeader(char separator) {
  std::string header;
  for (const CsvColumn& column : CsvColumns()) {
    if (!header.empty()) header += separator;
    header += column.Title;
  }
  return header;
}

bool ReadCsv(const CsvLines& lines, const CsvVehicle& take, std::ostream& notes,
             std::string& error) {
  const std::vector<CsvColumn> columns = CsvColumns();
  enum class Encoding { kAscii, kUtf8, kWindows1252 } encoding = Encoding::kAscii;
  int utf8_line = 0;
  std::string raw, line;
  int number = 0;
  char separator = 0;
  bool data_seen = false;
  std::vector<std::string> fields;
  for (;;) {
    int error_number = 0;
    const console::LineRead got = lines(raw, error_number);
    if (got == console::LineRead::kEnd) return true;
    ++number;
    const std::string where = "line " + std::to_string(number);
    if (got == console::LineRead::kFailed) {
      error = ReadFailure(error_number) + " (at " + where + ")";
      return false;
    }
    if (got == console::LineRead::kStopped) {
      error = "stopped by a signal";
      return false;
    }
    if (got == console::LineRead::kTooLong) {
      error = where + " is longer than " + std::to_string(kMaxCsvLineBytes) +
              " bytes; no vehicle's line is that long";
      return false;
    }
    if (number == 1 && raw.rfind("\xEF\xBB\xBF", 0) == 0) raw.erase(0, 3);
    bool beyond_ascii = false;
    if (encoding == Encoding::kWindows1252) {
      line = Windows1252ToUtf8(raw);
    } else if (IsUtf8(raw, beyond_ascii)) {
      line = raw;
      if (beyond_ascii && encoding == Encoding::kAscii) {
        encoding = Encoding::kUtf8;
        utf8_line = number;
      }
    } else if (encoding == Encoding::kUtf8) {
      error = where + " is not UTF-8, though line " + std::to_string(utf8_line) +
              " was; an input is read in one encoding";
      return false;
    } else {
      encoding = Encoding::kWindows1252;
      notes << "fleetdata make: " << where
            << " is not UTF-8: the input is read as Windows-1252 (Latin-1)\n";
      line = Windows1252ToUtf8(raw);
    }
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    if (separator == 0) separator = CountedSeparator(line);
    if (!SplitCsvLine(line, separator == 0 ? ',' : separator, fields)) {
      error = where + ": a quoted field is not closed";
      return false;
    }
    // A spreadsheet fills rows to its widest with empty fields.
    while (fields.size() > 1 && fields.back().empty()) fields.pop_back();
    if (fields.size() == 1 && fields[0].empty()) continue;  // only separators
    if (fields.size() > columns.size()) {
      error = where + ": has " + std::to_string(fields.size()) + " fields; at most " +
              std::to_string(columns.size()) + " are read";
      return false;
    }
    if (!data_seen && IsHeaderRow(columns, fields)) {
      data_seen = true;
      notes << "fleetdata make: " << where << " read as the header and skipped: "
            << JoinedShown(fields) << "\n";
      continue;
    }
    data_seen = true;
    VehicleRow row;
    row.HasDeadlineFile = fields.size() > 1;
    for (std::size_t k = 0; k < columns.size(); ++k) {
      const std::string text = k < fields.size() ? fields[k] : std::string();
      std::string bytes;
      auto e = StoreField(columns[k], text, bytes);
      // A vehicle without a deadline file has no dates to check.
      if (e && (k == 0 || row.HasDeadlineFile)) {
        error = where + ", field " + std::to_string(k + 1) + " (" +
                std::string(columns[k].Title) + "): " + *e;
        return false;
      }
      FieldOf(row, columns[k]) = std::move(bytes);
    }
    if (!take(row, number, error)) return false;
  }
}

bool ParseCsv(std::istream& in, std::vector<VehicleRow>& rows, std::string& error) {
  rows.clear();
  const CsvLines lines = [&](std::string& line, int&) {
    line.clear();
    int c;
    while ((c = in.get()) != EOF && c != '\n' && c != '\r') {
      if (line.size() == kMaxCsvLineBytes) return console::LineRead::kTooLong;
      line += static_cast<char>(c);
    }
    if (c == '\r' && in.peek() == '\n') in.get();
    return c == EOF && line.empty() ? console::LineRead::kEnd : console::LineRead::kLine;
  };
  std::ostringstream notes;
  const bool ok = ReadCsv(
      lines, [&](const VehicleRow& row, int, std::string&) {
        rows.push_back(row);
        return true;
      },
      notes, error);
  if (!ok) rows.clear();
  return ok;
}

int MakeFleet(const std::string& folder, int input, std::ostream& out, std::ostream& err) {
  FleetBuild build;
  std::string error;
  if (!build.Start(folder, err, "fleetdata make: ", error)) {
    err << "fleetdata make: " << error << "\n";
    return 1;
  }
  console::LineInput source;
  source.Descriptor = input;
  source.Stop = [&] { return build.StopRequested(); };
  const CsvLines lines = [&](std::string& line, int& error_number) {
    return console::ReadLine(source, kMaxCsvLineBytes, line, error_number);
  };
  std::size_t without_file = 0;
  const CsvVehicle take = [&](const VehicleRow& row, int line, std::string& refusal) {
    without_file += !row.HasDeadlineFile;
    if (!build.Add(row, static_cast<std::size_t>(line), refusal)) {
      refusal = "line " + std::to_string(line) + ": " + refusal;
      return false;
    }
    if (build.StopRequested()) {
      refusal = "stopped by a signal";
      return false;
    }
    return true;
  };
  if (!ReadCsv(lines, take, err, error)) {
    build.Abandon();  // a held signal ends the program here
    err << "fleetdata make: " << error << "; nothing written\n";
    return 1;
  }
  if (build.Count() == 0) {
    build.Abandon();
    err << "fleetdata make: the input holds no vehicle; nothing written\n";
    return 1;
  }
  const std::size_t count = build.Count();
  if (!build.Finish(/*flush=*/true, error)) {
    err << "fleetdata make: " << error << "; nothing written\n";
    return 1;
  }
  out << "fleetdata make: " << Counted(count, "vehicle", "vehicles") << " written to " << folder;
  // fleetwatch skips these without a word; the count shows a row that lost its dates.
  if (without_file != 0) out << " (" << without_file << " without a deadline file)";
  out << "\n";
  return 0;
}

namespace {

// Stored bytes for a message: control bytes as \xNN, the others as the PC
// draws them.
std::string StoredShown(std::string_view bytes) {
  std::string out = "\"";
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02X", byte);
      out += code;
    } else {
      out += Cp437ToGlyphs(std::string_view(&c, 1));
    }
  }
  return out + "\"";
}

// True when the count bytes at from are all zero: compared with a block of
// zeros, as the library compares memory.
bool AllZero(const std::uint8_t* from, std::size_t count) {
  static constexpr std::uint8_t kZeros[scan::kOtherDataSize] = {};
  static_assert(kLabelCapacity <= sizeof kZeros && kDateCapacity <= sizeof kZeros);
  return std::memcmp(from, kZeros, count) == 0;
}

// What make stores for a field that export writes as written, next to the
// bytes of the field as they lie in the record (length byte and capacity):
// the note when they differ, or nothing.
std::optional<std::string> FieldNote(const CsvColumn& column, std::string_view stored,
                                     const std::string& written, const std::uint8_t* area,
                                     std::size_t capacity) {
  if (area[0] > capacity) {
    return "its length byte says " + std::to_string(area[0]) + ", above its capacity of " +
           std::to_string(capacity) + "; the CSV holds the text up to the capacity";
  }
  // A calendar date comes back as it is stored, in either form written.
  if (!column.IsDate() || !support::IsCalendarDate(stored)) {
    std::string made;
    if (auto e = StoreField(column, written, made)) return "make refuses it: " + *e;
    if (made != stored) return "make stores it as " + StoredShown(made);
  }
  if (!AllZero(area + 1 + stored.size(), capacity - stored.size())) {
    return "the bytes after its text (to its capacity of " + std::to_string(capacity) +
           ") are not in the CSV; make writes zeros there";
  }
  return std::nullopt;
}

// The names several vehicles have in DOS spelling, and the first vehicle of
// each as the list is walked in order. Found by sorting every name's folded
// bytes once (8 bytes a vehicle, freed before the walk): memory read in
// order, where a table of every name would be read at random, a miss of the
// caches a vehicle at a million.
class FirstOfName {
 public:
  explicit FirstOfName(const Fleet& fleet) : list_(fleet.ListBytes) {
    std::vector<std::uint64_t> keys(fleet.VehicleCount());
    for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = Folded(i);
    std::sort(keys.begin(), keys.end());
    for (std::size_t k = 1; k < keys.size(); ++k) {
      if (keys[k] == keys[k - 1] && (shared_.empty() || shared_.back() != keys[k])) shared_.push_back(keys[k]);
    }
    first_.assign(shared_.size(), kNone);
  }

  // The first vehicle before index whose name is index's in DOS spelling;
  // nothing when index is the first, which is then remembered.
  std::optional<std::size_t> Earlier(std::size_t index) {
    if (shared_.empty()) return std::nullopt;
    const std::uint64_t key = Folded(index);
    const auto found = std::lower_bound(shared_.begin(), shared_.end(), key);
    if (found == shared_.end() || *found != key) return std::nullopt;
    std::size_t& first = first_[static_cast<std::size_t>(found - shared_.begin())];
    if (first == kNone) {
      first = index;
      return std::nullopt;
    }
    return first;
  }

 private:
  static constexpr std::size_t kNone = ~std::size_t{0};

  // The eight bytes of the vehicle's name, DOS upper-cased, zero-padded.
  std::uint64_t Folded(std::size_t index) const {
    const scan::VehicleName name = scan::DecodeVehicleName(
        reinterpret_cast<const std::uint8_t*>(list_.data()) + index * scan::kVehicleRecordSize);
    const std::string_view bytes = name.View();
    std::uint64_t packed = 0;
    for (std::size_t k = 0; k < kNameCapacity; ++k) {
      packed = packed << 8 | (k < bytes.size() ? console::DosUpper(static_cast<std::uint8_t>(bytes[k])) : 0);
    }
    return packed;
  }

  const std::string& list_;
  std::vector<std::uint64_t> shared_;  // sorted
  std::vector<std::size_t> first_;     // of each shared name; kNone before it
};

std::string_view FileNameOf(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int ExportFleet(const std::string& folder, std::ostream& out, std::ostream& err,
                const ExportOptions& options) {
  Fleet fleet;
  std::string error;
  if (!ReadFleetList(folder, fleet, error)) {
    err << "fleetdata export: " << error << "\n";
    return 1;
  }
  fleet.Sized = true;
  const std::vector<CsvColumn> columns = CsvColumns();
  const char separator = options.Separator;
  int status = 0;
  std::size_t other_data = 0;
  if (options.ByteOrderMark) out << "\xEF\xBB\xBF";
  out << CsvHeader(separator) << "\n";
  const auto note = [&](const FleetVehicle& vehicle, const std::string& what) {
    err << "fleetdata export: vehicle " << Quoted(vehicle.Name.View()) << ": " << what << "\n";
  };
  if (FileNameOf(fleet.ListPath) != scan::kVehicleListName) {
    err << "fleetdata export: the list is named " << FileNameOf(fleet.ListPath)
        << "; make names it " << scan::kVehicleListName << "\n";
  }
  if (fleet.VehicleCount() == 0) {
    err << "fleetdata export: the list names no vehicle; make refuses a CSV without one\n";
  }
  FirstOfName first_of_name(fleet);
  OutputBlock block(out);
  std::string& text = block.Text;
  std::string name, name_made, written;
  // What one field's bytes in the record (its length byte and its text to
  // its capacity) give: the CSV's separator and field, and what export says
  // of them. Each column keeps the last bytes it formed: most records repeat
  // them from the vehicle before (an unused item, a label every vehicle
  // has, dates of one day). (README, Quality: fleetdata's reading commands.)
  struct FieldForm {
    std::string Area;  // empty before the first vehicle
    std::string Csv;
    std::optional<std::string> Note;
  };
  std::vector<FieldForm> forms(columns.size());
  ForEachVehicle(fleet, [&](const FleetVehicle& vehicle) {
    name.clear();
    AppendGlyphs(name, vehicle.Name.View());
    AppendCsvField(text, name, true);
    const auto record_made = [&] {
      const auto made = scan::EncodeVehicleName(scan::VehicleName(name_made));
      return std::string_view(reinterpret_cast<const char*>(made.data()), made.size()) ==
             vehicle.ListRecord;
    };
    if (auto e = StoreField(columns[0], name, name_made)) {
      note(vehicle, "make refuses the name: " + *e);
    } else if (name_made != vehicle.Name.View()) {
      note(vehicle, "make stores the name as " + StoredShown(name_made));
    } else if (!record_made()) {
      note(vehicle, "its record in " + std::string(scan::kVehicleListName) +
                        " holds bytes after the name that the CSV does not carry");
    }
    if (const auto earlier = first_of_name.Earlier(vehicle.Index)) {
      note(vehicle, "make refuses it: the same name in DOS spelling as vehicle " +
                        std::to_string(*earlier + 1));
    }
    switch (vehicle.State) {
      case DeadlineFileState::Unreadable:
      case DeadlineFileState::Short:
        note(vehicle, vehicle.Problem + "; written as a vehicle without a deadline file");
        status = 1;
        break;
      case DeadlineFileState::Several:
        note(vehicle, "several files answer to its name; written as a vehicle without a "
                      "deadline file, as fleetwatch reads none of them");
        break;
      default:
        break;
    }
    if (vehicle.State != DeadlineFileState::Read) {
      text += '\n';
      block.Pass();
      return;
    }
    if (FileNameOf(vehicle.DeadlinePath) != DeadlineFileNameOnDisk(vehicle.Name.View())) {
      note(vehicle, "its deadline file is named " + std::string(FileNameOf(vehicle.DeadlinePath)) +
                        "; make names it " + DeadlineFileNameOnDisk(vehicle.Name.View()));
    }
    const scan::DeadlineRecord& record = vehicle.Record;
    const char* bytes = vehicle.Bytes.data();
    for (std::size_t k = 1; k < columns.size(); ++k) {
      const scan::ItemDefinition& item = *columns[k].Item;
      const std::size_t capacity = columns[k].Label ? kLabelCapacity : kDateCapacity;
      const std::string_view area(bytes + (columns[k].Label ? item.LabelOffset : item.DueOffset), capacity + 1);
      FieldForm& form = forms[k];
      if (form.Area != area) {
        form.Area.assign(area);
        const std::string_view stored = columns[k].Label ? scan::LabelField(record, item)->View()
                                                         : scan::DueField(record, item).View();
        written.clear();
        if (options.IsoDates && columns[k].IsDate() && support::IsCalendarDate(stored)) {
          written.append(stored.substr(6, 4)).append("-").append(stored.substr(3, 2)).append("-").append(stored.substr(0, 2));
        } else {
          AppendGlyphs(written, stored);
        }
        form.Csv.assign(1, separator);
        AppendCsvField(form.Csv, written, false);
        form.Note.reset();
        const auto* start = reinterpret_cast<const std::uint8_t*>(area.data());
        if (auto what = FieldNote(columns[k], stored, written, start, capacity)) {
          form.Note = std::string(columns[k].Title) + " " + StoredShown(stored) + ": " + *what;
        }
      }
      text += form.Csv;
      if (form.Note) note(vehicle, *form.Note);
    }
    text += '\n';
    block.Pass();
    if (!AllZero(record.OtherData.data(), record.OtherData.size())) ++other_data;
    if (vehicle.Size > scan::kDeadlineRecordSize) {
      note(vehicle, "its deadline file holds " +
                        Counted(static_cast<std::size_t>(vehicle.Size - scan::kDeadlineRecordSize), "byte", "bytes") +
                        " after the record, which the CSV does not carry");
    }
  });
  block.Write();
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
