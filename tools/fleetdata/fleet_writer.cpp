/*
 * Checks vehicle rows, encodes them as fixed-size records and writes them out as a whole folder,
 * with the text and date helpers that messages and output need. WriteFleet drives a FleetBuild:
 * Start opens the build, Add checks a row, writes its deadline file and appends its name to the
 * list in memory, and Finish looks for clashing names, writes the list and completes the folder.
 * Text in a row is CP437, one byte a character, and becomes UTF-8 only for file names and for
 * people. The list's bytes also give the vehicle count and the names in messages.
 */
#include "fleetdata/fleet_writer.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>

#include "console/cp437.h"
#include "console/files/file_replace.h"
#include "console/files/names.h"
#include "scan/deadline_items.h"
#include "support/conversions.h"

namespace fleetdata {

namespace {

using std::chrono::sys_days;
using std::chrono::year_month_day;

// Only repackages the three numbers: 31.02.2025 becomes a year_month_day whose ok() is false,
// which is how DaysUntil refuses it.
year_month_day ToYmd(console::Date date) {
  return year_month_day{std::chrono::year{date.year},
                        std::chrono::month{static_cast<unsigned>(date.month)},
                        std::chrono::day{static_cast<unsigned>(date.day)}};
}

}  // namespace

// Counts bytes, which are characters in CP437 text. Exactly capacity still fits: with 8, a name of
// 8 bytes passes and one of 9 is refused.
std::optional<std::string> CheckLength(std::string_view text, std::size_t capacity,
                                       std::string_view shown) {
  if (text.size() > capacity) {
    return (shown.empty() ? Quoted(text) : std::string(shown)) + " has " +
           std::to_string(text.size()) + " characters; at most " + std::to_string(capacity) +
           " fit";
  }
  return std::nullopt;
}

// Tests run from empty to too long to unfit characters, and the first that fails gives the
// message.
std::optional<std::string> CheckName(std::string_view name, std::string_view shown) {
  const auto named = [&] { return shown.empty() ? Quoted(name) : std::string(shown); };
  if (name.empty()) return std::string("a vehicle needs a name");
  // named() is never empty, so CheckLength takes it as it is and the name is quoted only once.
  if (name.size() > kNameCapacity) return CheckLength(name, kNameCapacity, named());
  for (char c : name) {
    // Without the cast, a signed char would make CP437 letters above 127 negative, so below 32,
    // and a name with an umlaut would be refused.
    const auto byte = static_cast<unsigned char>(c);
    // "/" and NUL cannot stand in a Linux file name ("." and ".." can: their
    // files are "..Trm" and "...Trm"); control bytes could, but would make
    // the folder unreadable to people.
    if (byte == '/' || byte < 32 || byte == 127) {
      return named() + " holds a character that cannot stand in a file name";
    }
  }
  return std::nullopt;
}

// Stops at the first refusal: the name, then each item's label and date in table order. A date is
// held to its length only, so 99.99.9999 passes here; the calendar is CheckDate's part.
std::optional<std::string> CheckRow(const VehicleRow& row) {
  if (auto e = CheckName(row.Name)) return "name " + *e;
  const std::string prefix = "vehicle " + Quoted(row.Name) + ", ";
  for (const scan::ItemDefinition& item : scan::kDeadlineItems) {
    // An item without a label of its own gives a null pointer, and only its date is tested.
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

// An empty text counts as blank too, since nothing but blanks is found in it; a tab does not.
bool IsBlankText(std::string_view text) {
  return text.find_first_not_of(' ') == std::string_view::npos;
}

std::optional<std::string> CheckDate(const scan::ItemDefinition& item, std::string_view date,
                                     std::string_view shown) {
  if (support::IsCalendarDate(date)) return std::nullopt;
  if (item.BlankAllowed && IsBlankText(date)) return std::nullopt;
  // Only items that must have a date get this far with a blank one.
  if (IsBlankText(date)) {
    return "a date is needed: item " + std::to_string(item.Number) + " is always tested";
  }
  const std::string named = shown.empty() ? Quoted(date) : std::string(shown);
  // Tells a wrong day from a wrong form: 31.02.2025 has its dots in place and is "not a day of the
  // calendar", while 2025-02-28 is "not a date DD.MM.YYYY".
  if (date.size() == 10 && date[2] == '.' && date[5] == '.') {
    return named + " is not a day of the calendar";
  }
  return named + " is not a date DD.MM.YYYY";
}

// Checks no lengths itself; FleetBuild::Add runs CheckRow on the row before it is encoded.
scan::DeadlineRecord ToRecord(const VehicleRow& row) {
  scan::DeadlineRecord record{};  // OtherData stays zero
  for (const scan::ItemDefinition& item : scan::kDeadlineItems) {
    scan::DueField(record, item) = scan::DueField(row, item);
    // Whether there is a label depends on the item alone, so a label field in the record means one
    // in the row, and the second pointer needs no test.
    if (auto* label = scan::LabelField(record, item)) *label = *scan::LabelField(row, item);
  }
  return record;
}

std::string DeadlineFileNameOnDisk(std::string_view vehicle_name) {
  return Cp437ToUtf8(vehicle_name) + scan::kDeadlineSuffix;
}

// Records follow each other without a separator, 9 bytes each, so vehicle k starts at k times the
// record size. Count and the messages of Finish rest on this.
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
  // The length is passed along because a record may hold zero bytes, at which a plain C string
  // would end.
  return std::string(reinterpret_cast<const char*>(record.data()), record.size());
}

bool WriteBytes(const std::string& path, std::string_view bytes, std::string& error) {
  return console::WriteWholeFile(path, bytes, error);
}

bool FleetBuild::Start(const std::string& folder, std::ostream& notes, std::string_view note_prefix,
                       std::string& error) {
  // A FleetBuild can be started again: an unfinished build is dropped first, and both lists are
  // emptied because Count is worked out from list_.
  Abandon();
  list_.clear();
  names_.clear();
  started_ = console::StartFolderBuild(folder, build_, notes, note_prefix, error);
  return started_;
}

// A refusal leaves list_ and names_ as they were but does not end the build; that is left to the
// caller or the destructor. Names that clash are not noticed here but in Finish, when all are
// known.
bool FleetBuild::Add(const VehicleRow& row, std::size_t place, std::string& error) {
  if (auto e = CheckRow(row)) {
    error = *e;
    return false;
  }
  if (row.HasDeadlineFile &&
      !console::AddBuildFile(build_, DeadlineFileNameOnDisk(row.Name), EncodeDeadlines(row), error)) {
    return false;
  }
  // The zero fill pads short names, so two keys compare equal over all 8 bytes when their names
  // do. The copy below has no bound of its own and relies on CheckRow having limited the name.
  NameKey key{};
  const std::string folded = console::DosUpperCase(row.Name);
  std::copy(folded.begin(), folded.end(), key.Folded.begin());
  key.Place = static_cast<std::uint32_t>(place);
  // Taken before the name is appended, so Count() is the position this name is about to get: 0 for
  // the first vehicle.
  key.Index = static_cast<std::uint32_t>(Count());
  names_.push_back(key);
  list_ += EncodeVehicleList({row.Name});
  return true;
}

bool FleetBuild::Finish(bool flush, std::string& error) {
  // Sorted, names equal in DOS spelling lie side by side, the earlier first.
  std::sort(names_.begin(), names_.end(), [](const NameKey& a, const NameKey& b) {
    return a.Folded != b.Folded ? a.Folded < b.Folded : a.Place < b.Place;
  });
  // The keys hold only the folded spelling, so the message takes the name as it was given from its
  // record in list_.
  const auto name_of = [&](const NameKey& key) {
    return Quoted(scan::DecodeVehicleName(reinterpret_cast<const std::uint8_t*>(list_.data()) +
                                          key.Index * scan::kVehicleRecordSize)
                      .View());
  };
  // Comparing neighbours is enough after the sort. With "ab1" at place 2 and "AB1" at place 5, the
  // message names place 5 first and place 2 as the earlier owner. With several clashes, the first
  // in sorted order is reported, not the first in the input.
  for (std::size_t k = 1; k < names_.size(); ++k) {
    if (names_[k].Folded != names_[k - 1].Folded) continue;
    error = place_word_ + " " + std::to_string(names_[k].Place) + ": vehicle " +
            name_of(names_[k]) + " has the name of " + place_word_ + " " +
            std::to_string(names_[k - 1].Place) + "'s " + name_of(names_[k - 1]) +
            " in DOS spelling, where fleetwatch would read one deadline file for both";
    Abandon();
    return false;
  }
  // Swapping with an empty vector gives the memory back before the list is written; clear() would
  // keep it.
  std::vector<NameKey>().swap(names_);
  if (!console::AddBuildFile(build_, std::string(scan::kVehicleListName), list_, error) ||
      !console::FinishFolderBuild(build_, flush, error)) {
    Abandon();
    return false;
  }
  // Without this the destructor would abandon a build that is already finished.
  started_ = false;
  return true;
}

// Does nothing when no build is open, so Start, Finish, a caller and the destructor may all call
// it, one after another.
void FleetBuild::Abandon() {
  if (started_) console::AbandonFolderBuild(build_);
  started_ = false;
}

bool WriteFleet(const std::string& folder, const std::vector<VehicleRow>& rows,
                std::string& error, bool flush, std::ostream* notes) {
  std::ostringstream unheard;
  FleetBuild build("row");
  if (!build.Start(folder, notes != nullptr ? *notes : unheard, "fleetdata: ", error)) return false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (!build.Add(rows[i], i + 1, error)) {
      // Add knows the reason but not the row. Errors from Finish get no such prefix, as a clash
      // already names both rows.
      error = "row " + std::to_string(i + 1) + ": " + error + "; nothing written";
      return false;
    }
    if (build.StopRequested()) {
      build.Abandon();  // the held signal ends the program here
      error = "stopped; nothing written";
      return false;
    }
  }
  if (!build.Finish(flush, error)) {
    error += "; nothing written";
    return false;
  }
  return true;
}

// One character that cannot be converted refuses the whole text; nothing is replaced or dropped.
// The two UTF-8 bytes of "Ö" become the single byte 0x99, so lengths are to be checked on the
// result, not on the input.
std::optional<std::string> Utf8ToCp437(std::string_view text) {
  // ASCII, which CP437 shares, as it is.
  std::size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  std::string out(text.substr(0, i));
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      out += text[i++];
      continue;
    }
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

std::string Cp437ToGlyphs(std::string_view bytes) {
  std::string out;
  AppendGlyphs(out, bytes);
  return out;
}

void AppendGlyphsPadded(std::string& out, std::string_view bytes, std::size_t width) {
  AppendGlyphs(out, bytes);
  // The width is counted from the CP437 bytes, not from what was appended, since a glyph can take
  // several UTF-8 bytes. At width 8, "K-LM7" gets three blanks, and a text of 8 or more gets one
  // to keep columns apart.
  out.append(bytes.size() < width ? width - bytes.size() : 1, ' ');
}

void AppendNumber(std::string& out, long long value) {
  // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
  // room and its error code needs no look.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

void AppendGlyphs(std::string& out, std::string_view bytes) {
  // Runs of printable ASCII, which code page 437 shares, go in whole.
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t end = at;
    while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] < 0x7F) ++end;
    // "S\x81d" goes in as the run "S", the glyph for 0x81 and the run "d". Where two special bytes
    // meet, the run between them is empty.
    out.append(bytes.data() + at, end - at);
    if (end == bytes.size()) break;
    console::AppendUtf8(out, console::Cp437ToUnicode(static_cast<std::uint8_t>(bytes[end])));
    at = end + 1;
  }
}

std::string Quoted(std::string_view bytes) {
  std::string out = "\"";
  AppendGlyphs(out, bytes);
  out += '"';
  return out;
}

std::string Escaped(std::string_view text, std::size_t most) {
  std::string out = "\"";
  const auto hex = [&](unsigned char byte) {
    char code[8];
    std::snprintf(code, sizeof code, "\\x%02X", byte);
    out += code;
  };
  std::size_t shown = 0;
  for (std::size_t i = 0; i < text.size(); ++shown) {
    // Tested before the next character is read, so a text of exactly most characters ends without
    // the "…". An escaped character counts as one, however long its escape is.
    if (shown == most) {
      out += "\xE2\x80\xA6";  // …
      break;
    }
    const console::Utf8Char read = console::ReadUtf8(text.substr(i));
    if (read.status != console::Utf8Char::Status::kComplete) {
      hex(static_cast<unsigned char>(text[i]));
      // Goes on by a single byte, so valid characters after a broken one are still shown as
      // themselves.
      ++i;
      continue;
    }
    const char32_t c = read.code_point;
    // Controls, and the invisible marks that turn or hide text around them.
    const bool hidden = c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0x200B && c <= 0x200F) ||
                        (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) ||
                        c == 0xFEFF;
    if (hidden) {
      // Each byte of the character is escaped: U+202E comes out as \xE2\x80\xAE.
      for (std::size_t k = 0; k < read.length; ++k) hex(static_cast<unsigned char>(text[i + k]));
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else {
      out.append(text.substr(i, read.length));
    }
    i += read.length;
  }
  return out + "\"";
}

std::string DateAfter(console::Date today, int days) {
  char text[10];
  DateAfterInto(today, days, text);
  return std::string(text, sizeof text);
}

// Counts in days since the epoch, so month ends and leap years carry over: 28.02.2024 and 2 days
// give 01.03.2024. No terminating zero is written; DateAfter passes the length for that reason.
void DateAfterInto(console::Date today, int days, char (&text)[10]) {
  const year_month_day date{sys_days{ToYmd(today)} + std::chrono::days{days}};
  const auto put = [&](std::size_t at, std::size_t digits, unsigned value) {
    // Fills from the right, which gives leading zeros: day 7 becomes "07".
    for (std::size_t i = digits; i-- > 0; value /= 10) text[at + i] = static_cast<char>('0' + value % 10);
  };
  put(0, 2, static_cast<unsigned>(date.day()));
  text[2] = '.';
  put(3, 2, static_cast<unsigned>(date.month()));
  text[5] = '.';
  put(6, 4, static_cast<unsigned>(static_cast<int>(date.year())));
}

// Today gives 0, a past date a negative number. From 28.02.2024, "01.03.2024" gives 2.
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
  // Digits alone let 31.02. or month 13 through; they are refused here and not rolled over into
  // another day.
  if (!due.ok()) return std::nullopt;
  return static_cast<int>((sys_days{due} - sys_days{ToYmd(today)}).count());
}

// The values follow VehicleRow's field order: name, liability, tax, emission test, roadworthiness,
// service, user labels, user dates, deadline file. Text is given in CP437 bytes. The last name is
// split after \x81 because the "d" would otherwise be read as part of the hex escape.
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
