/*
 * Prints every vehicle of a fleet with its items judged against today, as text, CSV or JSON.
 * ShowFleet reads the list, writes the head of the output, then visits the vehicles one at a time,
 * so that one deadline record is held at once. Each item goes through JudgeItem, and its row is
 * gathered in an OutputBlock that shares the stream with the direct writes before and after it.
 * Problems go to err and leave the output's form whole.
 */
#include "fleetdata/fleet_report.h"

#include "console/cp437.h"
#include "fleetdata/fleet_csv.h"
#include "fleetdata/fleet_folder.h"
#include "fleetdata/fleet_writer.h"
#include "scan/fleet_files.h"
#include "scan/overdue.h"
#include "scan/vehicle_problems.h"

namespace fleetdata {

namespace {

// The vehicle's file as fleetwatch meets it: a word for scripts, the
// words for people.
struct FileState {
  const char* Key;
  const char* Text;
};

// Key is what JSON gives as "file"; Text goes to the CSV and text forms and is empty for a file
// that was read.
FileState StateOf(DeadlineFileState state) {
  switch (state) {
    case DeadlineFileState::BadName:
      return {"bad name", "name cannot name a file: skipped"};
    case DeadlineFileState::Missing:
      return {"missing", "no deadline file: skipped"};
    case DeadlineFileState::Several:
      return {"several", "several files match its name: skipped"};
    case DeadlineFileState::Unreadable:
      return {"unreadable", "deadline file cannot be read: skipped"};
    case DeadlineFileState::Short:
      return {"short", "deadline file unreadable: fleetwatch stops with error 100"};
    case DeadlineFileState::Read:
      break;
  }
  return {"read", ""};
}

// Days is dereferenced unchecked for Due and NotDue, and for the other dated states once RealDate
// holds, so the judgement must carry a day count in those cases.
void AppendStateText(std::string& out, const ItemJudgement& judged) {
  switch (judged.State) {
    case ItemState::NotTested:
      out += "not tested (blank)";
      return;
    case ItemState::Overdue:
      if (!judged.RealDate) {
        out += "overdue (not a real date)";
      } else if (*judged.Days == 0) {
        out += "overdue (due today)";
      } else {
        out += "overdue (";
        AppendDaysText(out, *judged.Days);
        out += ')';
      }
      return;
    case ItemState::Due:
      out += "due ";
      AppendDaysText(out, *judged.Days);
      return;
    case ItemState::NotDue:
      out += "not due (";
      AppendDaysText(out, *judged.Days);
      out += ')';
      return;
    case ItemState::NotCheckable:
      break;
  }
  if (!judged.RealDate) {
    out += "not checkable (not a real date)";
    return;
  }
  out += "not checkable (";
  AppendDaysText(out, *judged.Days);
  out += ')';
}

}  // namespace

int ShowFleet(const std::string& folder, console::Date today, const WarningDays& within,
              OutputFormat format, std::ostream& out, std::ostream& err) {
  // A today that cannot be judged does not stop the listing: it is told on err, shown in JSON as
  // today_judged false, and turns the exit code to 1 at the end.
  const std::optional<std::string> unjudged = UnjudgedToday(today);
  if (unjudged) err << "fleetdata show: " << *unjudged << "\n";
  Fleet fleet;
  std::string error;
  if (!ReadFleetList(folder, fleet, error)) {
    err << "fleetdata: " << error << "; fleetwatch would scan nothing there\n";
    // Scripts still get one complete JSON object when the list cannot be read; the other forms
    // leave out empty.
    if (format == OutputFormat::Json) {
      out << "{\"command\":\"show\",\"folder\":" << JsonString(console::ShownName(fleet.Prefix))
          << ",\"error\":" << JsonString(error) << "}\n";
    }
    return 1;
  }
  const support::DateText today_text = TodayDateText(today);
  const std::string shown_folder = console::ShownName(fleet.Prefix);
  switch (format) {
    case OutputFormat::Csv:
      out << kDueCsvHeader << "\n";
      break;
    case OutputFormat::Json:
      out << "{\"command\":\"show\",\"folder\":" << JsonString(shown_folder)
          << ",\"today\":" << JsonString(today_text.View())
          << ",\"today_judged\":" << (unjudged ? "false" : "true") << ",\"vehicles\":[";
      break;
    case OutputFormat::Text:
      out << "Fleet in " << shown_folder << ", today " << today_text.View() << ": "
          << Counted(fleet.VehicleCount(), "vehicle", "vehicles") << "\n";
      break;
  }
  const char* comma = "";
  // Made after the head went straight to out; from here to the final Write() only the block may
  // write there, or pieces would come out of order.
  OutputBlock block(out);
  std::string& text = block.Text;
  std::string glyphs;
  ForEachVehicle(fleet, [&](const FleetVehicle& vehicle) {
    const FileState state = StateOf(vehicle.State);
    const std::string_view name = vehicle.Name.View();
    std::array<scan::DeadlineItem, scan::kItemCount> items{};
    // Decoded only for Read, as Record may otherwise hold the dates of the vehicle visited before.
    if (vehicle.State == DeadlineFileState::Read) items = scan::DeadlineItems(vehicle.Record);
    const bool read = vehicle.State == DeadlineFileState::Read;
    if (format == OutputFormat::Csv && !read) {
      glyphs.clear();
      AppendGlyphs(glyphs, name);
      AppendCsvField(text, glyphs, false);
      // Six commas leave five fields empty between the name and the state text, which becomes the
      // seventh field.
      text += ",,,,,,";
      AppendCsvField(text, state.Text, false);
      text += '\n';
    } else if (format == OutputFormat::Json) {
      text += comma;
      text += "{\"vehicle\":";
      AppendJsonCp437(text, name);
      text += ",\"file\":";
      AppendJsonString(text, state.Key);
      text += ",\"problem\":";
      if (read) {
        text += "null";
      } else {
        AppendJsonString(text, vehicle.Problem);
      }
      text += ",\"items\":[";
      comma = ",";
    } else if (format == OutputFormat::Text) {
      AppendGlyphs(text, name);
      if (!read) text.append("  (").append(state.Text).append(")");
      text += '\n';
    }
    // Starts anew for each vehicle, while comma lives outside the visit and separates the
    // vehicles.
    const char* item_comma = "";
    // A vehicle whose file was not read skips the loop, so its JSON items stay an empty array.
    for (std::size_t i = 0; read && i < items.size(); ++i) {
      // Items are numbered from 1, so items[0] is item 1 both in the output and when within is
      // asked for its warning days.
      const int number = static_cast<int>(i) + 1;
      const scan::DeadlineItem& item = items[i];
      const ItemJudgement judged =
          JudgeItem(item, today_text.View(), today, within.For(number));
      switch (format) {
        case OutputFormat::Csv:
          AppendItemCsv(text, name, number, item.Label, item.DueDate, judged);
          text += '\n';
          break;
        case OutputFormat::Json:
          text += item_comma;
          AppendItemJson(text, name, number, item.Label, item.DueDate, judged);
          item_comma = ",";
          break;
        case OutputFormat::Text:
          text += "  ";
          AppendNumber(text, number);
          text += ' ';
          AppendGlyphsPadded(text, item.Label, 14);
          AppendGlyphsPadded(text, item.DueDate, 12);
          AppendStateText(text, judged);
          text += '\n';
          break;
      }
    }
    if (format == OutputFormat::Json) text += "]}";
    block.Pass();
  });
  // Writes what is left below a full block; it must come before the closing JSON text, which goes
  // to out directly.
  block.Write();
  const std::size_t rest = fleet.IncompleteBytes();
  if (format == OutputFormat::Json) out << "],\"list_incomplete_bytes\":" << rest << "}\n";
  if (rest != 0) {
    err << "fleetdata: " << scan::kVehicleListName << " ends in an incomplete record of "
        << Counted(rest, "byte", "bytes") << "; fleetwatch stops there with error 100\n";
  }
  // An incomplete list record is reported but does not change the exit code.
  return unjudged ? 1 : 0;
}

}  // namespace fleetdata
