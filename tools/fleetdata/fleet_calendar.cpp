/*
 * Turns a fleet's records into one iCalendar text. WriteCalendar reads the vehicle list, walks the
 * vehicles, and forms an event with an alarm for each item that holds a real date. Content lines
 * pass through its line helper, which folds the long ones, into a shared buffer written out in
 * blocks. Text from the records is escaped before it is joined into a line, and folding comes
 * last, as it counts the finished octets. Problems go to err, so out holds calendar text only.
 */
#include "fleetdata/fleet_calendar.h"

#include <chrono>
#include <filesystem>

#include "console/cp437.h"
#include "fleetdata/fleet_folder.h"
#include "fleetdata/fleet_json.h"
#include "fleetdata/fleet_writer.h"
#include "scan/deadline_items.h"
#include "scan/overdue.h"
#include "scan/vehicle_problems.h"
#include "support/conversions.h"

namespace fleetdata {

namespace {

constexpr std::size_t kMostOctets = 75;

// DD.MM.YYYY, known to be a calendar date, as an iCalendar DATE, and the day after.
std::string CalendarDate(std::string_view date, int days_after) {
  // Reads digits at a fixed place without checking them, so the caller must have passed the date
  // through IsCalendarDate.
  const auto number = [&](std::size_t at, std::size_t digits) {
    unsigned value = 0;
    for (std::size_t i = at; i < at + digits; ++i)
      value = value * 10 + static_cast<unsigned>(date[i] - '0');
    return value;
  };
  // Adding in sys_days carries over month and year ends: 31.12.2024 with days_after 1 gives
  // 20250101.
  const std::chrono::year_month_day day{
      std::chrono::sys_days{std::chrono::year_month_day{
          std::chrono::year{static_cast<int>(number(6, 4))}, std::chrono::month{number(3, 2)},
          std::chrono::day{number(0, 2)}}} +
      std::chrono::days{days_after}};
  // The digits by hand: a calendar of a large fleet forms millions of dates.
  std::string text(8, '0');
  // Fills from the last digit backwards, so a short value keeps its leading zeros: put(4, 2, 3)
  // writes "03".
  const auto put = [&](std::size_t at, std::size_t digits, unsigned value) {
    for (std::size_t i = digits; i-- > 0; value /= 10) {
      text[at + i] = static_cast<char>('0' + value % 10);
    }
  };
  put(0, 4, static_cast<unsigned>(static_cast<int>(day.year())));
  put(4, 2, static_cast<unsigned>(day.month()));
  put(6, 2, static_cast<unsigned>(day.day()));
  return text;
}

// Two digits a byte, so a name with any bytes becomes plain ASCII without a hyphen, and the
// hyphens in a UID clearly part its fields.
std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return out;
}

}  // namespace

std::string EscapedText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t at = 0; at < text.size();) {
    // With no special character left, find_first_of gives npos, the largest value, and min turns
    // it into the text's end.
    const std::size_t special = std::min(text.find_first_of("\\;,\n\r", at), text.size());
    out.append(text.substr(at, special - at));
    if (special == text.size()) break;
    const char c = text[special];
    // A line feed becomes a backslash and the letter n, while a carriage return is dropped, so
    // CRLF gives one escaped line end and not two.
    if (c == '\n') {
      out += "\\n";
    } else if (c != '\r') {
      out += '\\';
      out += c;
    }
    at = special + 1;
  }
  return out;
}

std::string FoldedLine(std::string_view line) {
  std::string out;
  out.reserve(line.size() + line.size() / 64 * 3 + 2);
  std::size_t room = kMostOctets;
  // A line of exactly the room left stays whole. 200 ASCII bytes become pieces of 75, 74 and 51,
  // the later two each after a blank.
  while (line.size() > room) {
    std::size_t cut = room;
    // Never inside a UTF-8 character: back to the start of the one at cut.
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    out.append(line.substr(0, cut));
    out += "\r\n ";
    line.remove_prefix(cut);
    room = kMostOctets - 1;  // the leading blank counts
  }
  out.append(line);
  out += "\r\n";
  return out;
}

std::string FolderName(const std::string& folder) {
  std::filesystem::path path =
      std::filesystem::absolute(folder.empty() ? std::string(".") : folder).lexically_normal();
  // A trailing slash, as in "fleets/north/" or after normalizing ".", leaves an empty last part;
  // the parent path then ends in the real name.
  if (path.filename().empty()) path = path.parent_path();
  const std::string name = path.filename().string();
  return name.empty() || name == "/" ? std::string("fleet") : name;
}

int WriteCalendar(const std::string& folder, const WarningDays& remind, const std::string& name,
                  const std::string& stamp, std::ostream& out, std::ostream& err) {
  // Only a warning: the events take their dates from the records, so the exit code stays as it is.
  if (const auto unjudged = UnjudgedToday(console::Today())) {
    err << "fleetdata ics: " << *unjudged << "; the events keep their real dates\n";
  }
  Fleet fleet;
  std::string error;
  if (!ReadFleetList(folder, fleet, error)) {
    err << "fleetdata ics: " << error << "\n";
    return 1;
  }
  const std::string fleet_name = console::ShownName(name.empty() ? FolderName(folder) : name);
  // Part of every UID: another fleet name, or a renamed folder when no name is given, makes a new
  // import add events instead of updating them.
  const std::string fleet_id = Hex(fleet_name);
  int status = 0;
  std::size_t undated = 0;
  // Events are formed in one buffer and written a block at a time.
  OutputBlock block(out);
  std::string& buffer = block.Text;
  std::string scratch, summary;
  const auto line = [&](std::string_view content) {
    if (content.size() <= kMostOctets) {
      buffer.append(content).append("\r\n");
    } else {
      buffer += FoldedLine(content);
    }
  };
  line("BEGIN:VCALENDAR");
  line("VERSION:2.0");
  line("PRODID:-//fleetwatch//fleetdata " FLEETWATCH_VERSION "//EN");
  line("CALSCALE:GREGORIAN");
  line("METHOD:PUBLISH");
  line("X-WR-CALNAME:" + EscapedText(fleet_name));
  ForEachVehicle(fleet, [&](const FleetVehicle& vehicle) {
    // These vehicles make the exit code 1, but the walk goes on with the rest. Vehicles in the
    // other states that are not Read are passed over silently below.
    if (vehicle.State == DeadlineFileState::Unreadable ||
        vehicle.State == DeadlineFileState::Short) {
      err << "fleetdata ics: vehicle " << Quoted(vehicle.Name.View()) << ": " << vehicle.Problem
          << "; its items are not in the calendar\n";
      status = 1;
    }
    if (vehicle.State != DeadlineFileState::Read) return;
    const auto items = scan::DeadlineItems(vehicle.Record);
    // The vehicle's texts once, escaped: the events of a large fleet are millions of lines.
    const std::string vehicle_name = EscapedText(Cp437ToGlyphs(vehicle.Name.View()));
    // Built from the stored name, not its escaped form. Item 3 of vehicle "A1" gets a UID starting
    // "3-4131-".
    std::string uid_end = "-";
    uid_end.append(Hex(vehicle.Name.View())).append("-").append(fleet_id).append("@fleetdata.fleetwatch");
    for (const scan::ItemDefinition& definition : scan::kDeadlineItems) {
      const scan::DeadlineItem& item = items[definition.Number - 1];
      // A blank date usually means an unused item and is not counted; for an AlwaysTested item it
      // goes on to the date test.
      if (!item.AlwaysTested && scan::IsBlankDate(item.DueDate)) continue;
      if (!support::IsCalendarDate(item.DueDate)) {
        ++undated;
        continue;
      }
      const std::string number = std::to_string(definition.Number);
      const std::string label = EscapedText(Cp437ToGlyphs(item.Label));
      summary.assign(vehicle_name).append(": ");
      if (label.empty()) summary.append("item ");
      summary.append(label.empty() ? number : label);
      // The parts are views, some of them into temporary strings that live just until the call
      // ends, so they are copied into scratch and used at once.
      const auto add = [&](std::initializer_list<std::string_view> parts) {
        scratch.clear();
        for (const std::string_view part : parts) scratch.append(part);
        line(scratch);
      };
      line("BEGIN:VEVENT");
      add({"UID:", number, uid_end});
      add({"DTSTAMP:", stamp});
      add({"DTSTART;VALUE=DATE:", CalendarDate(item.DueDate, 0)});
      // DTEND is exclusive in iCalendar, so a one-day event ends on the following day.
      add({"DTEND;VALUE=DATE:", CalendarDate(item.DueDate, 1)});
      add({"SUMMARY:", summary});
      // The fixed commas and semicolon carry their backslashes here, since vehicle_name and label
      // are already escaped and escaping the whole would double theirs.
      add({"DESCRIPTION:Vehicle ", vehicle_name, "\\, item ", number,
           label.empty() ? "" : " (", label, label.empty() ? "" : ")", "\\, due ",
           item.DueDate, "\\; fleetwatch shows it from that day on."});
      line("TRANSP:TRANSPARENT");
      line("BEGIN:VALARM");
      line("ACTION:DISPLAY");
      add({"DESCRIPTION:", summary});
      const int remind_days = remind.For(definition.Number);
      // Zero days puts the alarm at the event's start; 7 gives "-P7D", a week before it.
      if (remind_days == 0) {
        line("TRIGGER:PT0S");
      } else {
        add({"TRIGGER:-P", std::to_string(remind_days), "D"});
      }
      line("END:VALARM");
      line("END:VEVENT");
      block.Pass();
    }
  });
  line("END:VCALENDAR");
  // Must follow the last line, which is added after the final Pass and would otherwise stay in the
  // buffer.
  block.Write();
  // Undated items are reported but leave the exit code alone.
  if (undated != 0) {
    err << "fleetdata ics: " << Counted(undated, "item has", "items have")
        << " no real date and no event; fleetdata check lists them\n";
  }
  return status;
}

}  // namespace fleetdata
