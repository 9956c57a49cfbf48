/*
 * Works out which deadlines of a fleet are overdue, not checkable or due within a warning window,
 * and writes them as text, CSV or JSON with a matching exit status. One pass judges the items of
 * each vehicle that could be read, keeps those worth reporting as compact entries and sorts them
 * by date. The entries become full items again one at a time during output, so the fleet and the
 * entry list must stay unchanged until then, and the same today must be used for both steps. The
 * remaining functions parse and describe warning windows and form the pieces of an output line.
 */
#include "fleetdata/fleet_due.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <deque>

#include "console/cp437.h"
#include "fleetdata/fleet_csv.h"
#include "fleetdata/fleet_writer.h"
#include "scan/vehicle_problems.h"
#include "support/conversions.h"

namespace fleetdata {

namespace {

// Accepts a whole number from 0 to most and nothing around it: "7 " fails because parsing stops
// before the end, "-1" because of the range. On false, value may already hold the rejected number,
// so callers must not use it.
bool ParseNumber(std::string_view text, int most, int& value) {
  // Six characters at most keep the number far inside int, and an empty text is no number.
  if (text.empty() || text.size() > 6) return false;
  const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), value);
  return failed == std::errc() && end == text.data() + text.size() && value >= 0 && value <= most;
}

// The vehicles whose items cannot be checked: fleetwatch skips them (one
// that several files match, one that cannot be read) or stops on them.
bool Unchecked(const FleetVehicle& vehicle) {
  return vehicle.State == DeadlineFileState::Unreadable ||
         vehicle.State == DeadlineFileState::Short || vehicle.State == DeadlineFileState::Several;
}

}  // namespace

// The column order is the one AppendItemCsv writes; change both together.
const char* const kDueCsvHeader = "vehicle,item,label,due,days,real date,state";

// Appends one JSON object without a separator or line end, so the caller places the commas between
// items. The vehicle, label and date go in as CP437 text and are converted on the way.
void AppendItemJson(std::string& out, std::string_view vehicle, int item, std::string_view label,
                    std::string_view date, const ItemJudgement& judged) {
  out += "{\"vehicle\":";
  AppendJsonCp437(out, vehicle);
  out += ",\"item\":";
  AppendNumber(out, item);
  out += ",\"label\":";
  AppendJsonCp437(out, label);
  out += ",\"due\":";
  AppendJsonCp437(out, date);
  out += ",\"days\":";
  if (judged.Days) {
    AppendNumber(out, *judged.Days);
  } else {
    // Without a real date there is no day count; null keeps the key present and cannot be mistaken
    // for 0, which means today.
    out += "null";
  }
  out += judged.RealDate ? ",\"real_date\":true,\"state\":" : ",\"real_date\":false,\"state\":";
  AppendJsonString(out, ItemStateName(judged.State));
  out += '}';
}

// Appends one row without its line end. The days field stays empty when the date is not a real
// one, so the row still has seven fields.
void AppendItemCsv(std::string& out, std::string_view vehicle, int item, std::string_view label,
                   std::string_view date, const ItemJudgement& judged) {
  std::string glyphs;
  // One buffer serves the three text fields, so it is cleared before each. The conversion comes
  // before the quoting, because AppendCsvField looks at the text as it will be written.
  const auto field = [&](std::string_view cp437) {
    glyphs.clear();
    AppendGlyphs(glyphs, cp437);
    AppendCsvField(out, glyphs, false);
  };
  field(vehicle);
  out += ',';
  AppendNumber(out, item);
  out += ',';
  field(label);
  out += ',';
  field(date);
  out += ',';
  if (judged.Days) AppendNumber(out, *judged.Days);
  out += judged.RealDate ? ",yes," : ",no,";
  out += ItemStateName(judged.State);
}

// Reads a window such as "30,2=14": the bare 30 becomes the default and 2=14 sets PerItem[1] to
// 14. The bare number may stand anywhere in the list or be absent, which leaves fallback in force.
// On false, error names the refused part and days may be partly filled.
bool ParseWarningDays(std::string_view text, int fallback, int most, WarningDays& days,
                      std::string& error) {
  days = WarningDays{};
  days.Default = fallback;
  const auto refuse = [&](std::string_view part) {
    error = "takes DAYS or DAYS,ITEM=DAYS,... (items 1 to " + std::to_string(scan::kItemCount) +
            ", days 0 to " + std::to_string(most) + "), not \"" + std::string(part) + "\"";
    return false;
  };
  if (text.empty()) return refuse(text);
  bool default_given = false;
  while (true) {
    const std::size_t comma = text.find(',');
    // With no comma left, substr takes the whole rest. After a trailing comma, as in "30,", the
    // next part is empty and is refused.
    const std::string_view part = text.substr(0, comma);
    const std::size_t equals = part.find('=');
    if (equals == std::string_view::npos) {
      // A second bare number is refused, so "30,14" cannot silently replace the default.
      if (default_given || !ParseNumber(part, most, days.Default)) return refuse(part);
      default_given = true;
    } else {
      int item = 0, value = 0;
      // The order of these tests matters: item is known to lie between 1 and kItemCount before it
      // indexes PerItem. The last test refuses an item given twice, as in "2=14,2=7".
      if (!ParseNumber(part.substr(0, equals), static_cast<int>(scan::kItemCount), item) ||
          item < 1 || !ParseNumber(part.substr(equals + 1), most, value) ||
          days.PerItem[static_cast<std::size_t>(item - 1)]) {
        return refuse(part);
      }
      days.PerItem[static_cast<std::size_t>(item - 1)] = value;
    }
    if (comma == std::string_view::npos) return true;
    text.remove_prefix(comma + 1);
  }
}

// Names the default first and then each item that has its own window in brackets, such as "(item
// 2: 14, item 5: 60)". The default must not be negative, since it is converted to an unsigned
// count.
std::string WarningDaysText(const WarningDays& days) {
  std::string text = Counted(static_cast<std::size_t>(days.Default), "day", "days");
  std::string items;
  for (std::size_t i = 0; i < days.PerItem.size(); ++i) {
    if (!days.PerItem[i]) continue;
    items += (items.empty() ? "" : ", ") + std::string("item ") + std::to_string(i + 1) + ": " +
             std::to_string(*days.PerItem[i]);
  }
  return items.empty() ? text : text + " (" + items + ")";
}

std::string_view ItemStateName(ItemState state) {
  switch (state) {
    case ItemState::NotTested:
      return "not tested";
    case ItemState::Overdue:
      return "overdue";
    case ItemState::Due:
      return "due";
    case ItemState::NotDue:
      return "not due";
    case ItemState::NotCheckable:
      // Leaves the switch for the return below it, which also gives any value outside the
      // enumeration a name.
      break;
  }
  return "not checkable";
}

// Judges one item. window is the number of days ahead that still counts as due: with 30, an item
// 30 days away is Due and one 31 days away is NotDue. An item that is not tested keeps the default
// judgement.
ItemJudgement JudgeItem(const scan::DeadlineItem& item, std::string_view today_text,
                        console::Date today, int window) {
  ItemJudgement judged;
  if (!item.Tested) return judged;
  judged.RealDate = support::IsCalendarDate(item.DueDate);
  if (judged.RealDate) judged.Days = DaysUntil(today, item.DueDate);
  // The overdue test works on the date texts and comes first, so even a date that is not in the
  // calendar can come out as Overdue.
  if (scan::IsOverdueOn(today_text, item.DueDate)) {
    judged.State = ItemState::Overdue;
  } else if (!judged.Days || *judged.Days <= 0) {
    // Two cases end here: a date without a day count, and a real date of today or earlier that the
    // text comparison did not call overdue. Calling the second one due or not due would hide that
    // contradiction.
    judged.State = ItemState::NotCheckable;
  } else {
    judged.State = *judged.Days <= window ? ItemState::Due : ItemState::NotDue;
  }
  return judged;
}

support::DateText TodayDateText(console::Date today) {
  return support::DateToText(static_cast<std::int16_t>(today.day),
                             static_cast<std::int16_t>(today.month),
                             static_cast<std::int16_t>(today.year));
}

// Returns the warning to show when today cannot be expressed as a date text, and nothing when it
// can. The check runs on the same text that the items are compared with.
std::optional<std::string> UnjudgedToday(console::Date today) {
  if (support::IsCalendarDate(TodayDateText(today).View())) return std::nullopt;
  char date[32];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", today.year, today.month, today.day);
  return std::string("today's date ") + date +
         " lies outside the years 1900 to 2099 that the dates can express: fleetwatch shows "
         "nothing as overdue, and no item can be judged";
}

std::string DaysText(int days) {
  std::string text;
  AppendDaysText(text, days);
  return text;
}

void AppendDaysText(std::string& out, int days) {
  if (days == 0) {
    out += "today";
    return;
  }
  // Widened before the sign is turned, because the lowest int has no positive counterpart in int.
  const long long count = days > 0 ? days : -static_cast<long long>(days);
  // Gives "in 1 day" for 1, "in 12 days" for 12 and "3 days past" for -3.
  if (days > 0) out += "in ";
  AppendNumber(out, count);
  out += count == 1 ? " day" : " days";
  if (days < 0) out += " past";
}

namespace {

struct DueProblem {
  scan::VehicleName Vehicle;
  std::string Text;
};

// An item of the list as kept until it is written, 16 bytes: every item of
// a million vehicles fits the memory a reading command may take. The
// texts that cannot be formed again are kept in the list's Texts: a user
// item's label, a date that is no real date (a real one is today plus Days).
struct DueEntry {
  std::uint32_t Vehicle;  // the record's number in the list
  std::int32_t Days;      // kNoDays without a real date
  std::uint32_t Text;     // offset in Texts, or kNoText
  std::uint8_t Item;
  ItemState State;
};
// Three 32-bit fields, the item number and the state fill 14 bytes and are padded to 16. A
// four-byte ItemState would make it 20 and stop the build here.
static_assert(sizeof(DueEntry) == 16);
constexpr std::int32_t kNoDays = INT32_MIN;
constexpr std::uint32_t kNoText = UINT32_MAX;

struct DueList {
  std::deque<DueEntry> Entries;  // grows without copying what it holds
  std::string Texts;             // length-prefixed: label of a user item, then a date
};

// Stores the length in one byte before the text, so a text must not exceed 255 bytes; a longer one
// would make every later read from its offset wrong. "Tyres" is kept as the byte 5 and five
// characters.
void KeepText(std::string& texts, std::string_view text) {
  texts += static_cast<char>(text.size());
  texts.append(text);
}

// Returns the text at the offset and moves the offset to the one after it: from 0, "Tyres" leaves
// it at 6. The view points into texts and ends with any change to that string.
std::string_view TakeText(const std::string& texts, std::size_t& at) {
  // Read as unsigned so that lengths above 127 do not turn negative.
  const auto length = static_cast<unsigned char>(texts[at]);
  const std::string_view text(texts.data() + at + 1, length);
  at += 1 + length;
  return text;
}

// The date text of the days formed last: the list is sorted by date, so a
// run of items on one date forms it once.
struct DateMemo {
  // Starts at a value that no real date has, so the first dated entry forms its text.
  std::int32_t Days = kNoDays;
  char Text[10] = {};
};

// Rebuilds a full item from its entry. The name comes from the vehicle's record in the list bytes,
// a fixed label from the items table, and a real date from today plus the stored days.
DueItem Expand(const Fleet& fleet, const DueList& list, const DueEntry& entry,
               console::Date today, DateMemo& memo) {
  DueItem item;
  item.Vehicle = scan::DecodeVehicleName(reinterpret_cast<const std::uint8_t*>(
      fleet.ListBytes.data() + std::size_t{entry.Vehicle} * scan::kVehicleRecordSize));
  item.Item = entry.Item;
  const scan::ItemDefinition& definition = scan::kDeadlineItems[entry.Item - 1];
  // Holds kNoText for a fixed item with a real date, which reads nothing from Texts. A user item
  // without a real date takes two texts, label and then date, and the first read moves this offset
  // on to the second.
  std::size_t at = entry.Text;
  item.Label = definition.UserItem != 0 ? TakeText(list.Texts, at) : definition.FixedLabel;
  item.Judged.State = entry.State;
  item.Judged.RealDate = entry.Days != kNoDays;
  if (item.Judged.RealDate) {
    item.Judged.Days = entry.Days;
    if (memo.Days != entry.Days) {
      DateAfterInto(today, entry.Days, memo.Text);
      memo.Days = entry.Days;
    }
    // The length is given explicitly, as the ten characters have no terminator.
    item.Date = std::string_view(memo.Text, sizeof memo.Text);
  } else {
    item.Date = TakeText(list.Texts, at);
  }
  return item;
}

// One pass over the fleet: the items in the window, sorted, and the
// vehicles whose items cannot be checked.
DueList CollectDue(const Fleet& fleet, console::Date today, const WarningDays& within,
                   std::vector<DueProblem>* problems) {
  const support::DateText today_text = TodayDateText(today);
  DueList list;
  ForEachVehicle(fleet, [&](const FleetVehicle& vehicle) {
    // Problems are gathered only when the caller passes a list for them. A vehicle in another
    // state than Read that does not count as unchecked is passed over without a word.
    if (problems && Unchecked(vehicle)) problems->push_back({vehicle.Name, vehicle.Problem});
    if (vehicle.State != DeadlineFileState::Read) return;
    const auto listed = scan::DeadlineItems(vehicle.Record);
    for (const scan::ItemDefinition& definition : scan::kDeadlineItems) {
      const scan::DeadlineItem& item = listed[definition.Number - 1];
      const ItemJudgement judged =
          JudgeItem(item, today_text.View(), today, within.For(definition.Number));
      // Overdue and NotCheckable items stay whatever the window is; the window decides only
      // between Due and NotDue.
      if (judged.State == ItemState::NotTested || judged.State == ItemState::NotDue) continue;
      DueEntry entry{static_cast<std::uint32_t>(vehicle.Index),
                     judged.RealDate ? static_cast<std::int32_t>(*judged.Days) : kNoDays, kNoText,
                     static_cast<std::uint8_t>(definition.Number), judged.State};
      if (definition.UserItem != 0 || !judged.RealDate) {
        // The offset is taken before anything is added. The order label, then date must match the
        // one in which Expand reads them.
        entry.Text = static_cast<std::uint32_t>(list.Texts.size());
        if (definition.UserItem != 0) KeepText(list.Texts, item.Label);
        if (!judged.RealDate) KeepText(list.Texts, item.DueDate);
      }
      list.Entries.push_back(entry);
    }
  });
  // By date, those without a real one first (kNoDays is below every real
  // day), then in list and item order: a total order, so that no sort
  // buffer is needed for a stable one.
  std::sort(list.Entries.begin(), list.Entries.end(), [](const DueEntry& a, const DueEntry& b) {
    if (a.Days != b.Days) return a.Days < b.Days;
    return a.Vehicle != b.Vehicle ? a.Vehicle < b.Vehicle : a.Item < b.Item;
  });
  return list;
}

// Writes one line with aligned columns: date, distance in days, vehicle, item number, label and,
// where fleetwatch's view needs explaining, a note.
void AppendTextLine(std::string& out, const DueItem& item) {
  AppendGlyphsPadded(out, item.Date.View().empty() ? std::string_view("(empty)") : item.Date.View(), 12);
  const std::size_t when = out.size();
  const char* note = "";
  if (item.Judged.RealDate) {
    AppendDaysText(out, *item.Judged.Days);
    if (item.Judged.State == ItemState::NotCheckable) note = "; fleetwatch cannot judge it today";
  } else {
    out += "not a real date";
    note = item.Judged.State == ItemState::Overdue ? "; fleetwatch shows it today"
                                                   : "; fleetwatch does not show it today";
  }
  const std::size_t shown = out.size() - when;  // ASCII
  // Fills the column to 16 characters, or leaves one blank after a longer text: "in 12 days" has
  // 10 characters and gets 6 blanks.
  out.append(shown < 16 ? 16 - shown : 1, ' ');
  AppendGlyphsPadded(out, item.Vehicle.View(), 10);
  AppendNumber(out, item.Item);
  out += ' ';
  AppendGlyphs(out, item.Label.View());
  out += note;
  out += '\n';
}

}  // namespace

// Returns the same items in the same order as ShowDue prints, but leaves out vehicles that cannot
// be checked without reporting them.
std::vector<DueItem> DueItems(const Fleet& fleet, console::Date today, const WarningDays& within) {
  const DueList list = CollectDue(fleet, today, within, nullptr);
  std::vector<DueItem> items;
  DateMemo memo;
  for (const DueEntry& entry : list.Entries) items.push_back(Expand(fleet, list, entry, today, memo));
  return items;
}

// Items go to out, while warnings and vehicles with problems go to err in every format. The return
// value is the exit status, which the JSON document repeats.
int ShowDue(const std::string& folder, console::Date today, const WarningDays& within,
            OutputFormat format, std::ostream& out, std::ostream& err) {
  const std::optional<std::string> unjudged = UnjudgedToday(today);
  if (unjudged) err << "fleetdata due: " << *unjudged << "\n";
  Fleet fleet;
  std::string error;
  if (!ReadFleetList(folder, fleet, error)) {
    err << "fleetdata due: " << error << "; nothing could be checked\n";
    // A reader of the output still gets a complete JSON object or a CSV header when the list
    // cannot be read; the text format writes nothing to out.
    if (format == OutputFormat::Json) {
      out << "{\"command\":\"due\",\"folder\":" << JsonString(console::ShownName(fleet.Prefix))
          << ",\"error\":" << JsonString(error) << ",\"exit\":" << kOverdueOrUnchecked << "}\n";
    } else if (format == OutputFormat::Csv) {
      out << kDueCsvHeader << "\n";
    }
    return kOverdueOrUnchecked;
  }
  std::vector<DueProblem> problems;
  const DueList list = CollectDue(fleet, today, within, &problems);
  const std::deque<DueEntry>& items = list.Entries;
  std::size_t overdue = 0, unchecked = 0;
  for (const DueEntry& entry : items) {
    overdue += entry.State == ItemState::Overdue;
    unchecked += entry.State == ItemState::NotCheckable;
  }
  OutputBlock block(out);
  std::string& text = block.Text;
  // Expands each entry just before it is written, so only one full item exists at a time. The memo
  // lasts for the whole run, where equal dates are neighbours.
  const auto each = [&](auto write) {
    DateMemo memo;
    for (const DueEntry& entry : items) {
      write(Expand(fleet, list, entry, today, memo));
      block.Pass();
    }
  };
  // The most serious finding wins. One vehicle that cannot be checked is enough for
  // kOverdueOrUnchecked, even when no item is listed; kDueInWindow means that every listed item is
  // merely Due.
  const int status = overdue + unchecked + problems.size() != 0 || unjudged ? kOverdueOrUnchecked
                     : items.empty()                                        ? kNothingInWindow
                                                                            : kDueInWindow;
  for (const DueProblem& problem : problems) {
    err << "fleetdata due: vehicle " << Quoted(problem.Vehicle.View()) << ": " << problem.Text
        << "; its items cannot be checked, see fleetdata check\n";
  }
  switch (format) {
    case OutputFormat::Csv:
      text += kDueCsvHeader;
      text += '\n';
      each([&](const DueItem& item) {
        AppendItemCsv(text, item.Vehicle.View(), item.Item, item.Label.View(), item.Date.View(),
                      item.Judged);
        text += '\n';
      });
      break;
    case OutputFormat::Json: {
      text += "{\"command\":\"due\",\"folder\":";
      AppendJsonString(text, console::ShownName(fleet.Prefix));
      text += ",\"today\":";
      AppendJsonString(text, TodayDateText(today).View());
      text += unjudged ? ",\"today_judged\":false" : ",\"today_judged\":true";
      text += ",\"within\":{\"default\":";
      AppendNumber(text, within.Default);
      // Items with their own window follow the default under their number, as in
      // {"default":30,"2":14}. The default is always written, so each of them can start with a
      // comma.
      for (std::size_t i = 0; i < within.PerItem.size(); ++i) {
        if (!within.PerItem[i]) continue;
        text += ",\"";
        AppendNumber(text, static_cast<long long>(i + 1));
        text += "\":";
        AppendNumber(text, *within.PerItem[i]);
      }
      text += "},\"items\":[";
      const char* comma = "";
      each([&](const DueItem& item) {
        text += comma;
        AppendItemJson(text, item.Vehicle.View(), item.Item, item.Label.View(), item.Date.View(),
                       item.Judged);
        comma = ",";
      });
      text += "],\"problems\":[";
      // Reset because the items loop may have left it as a comma, which would put one before the
      // first problem.
      comma = "";
      for (const DueProblem& problem : problems) {
        text += comma;
        text += "{\"vehicle\":";
        AppendJsonCp437(text, problem.Vehicle.View());
        text += ",\"text\":";
        AppendJsonString(text, problem.Text);
        text += '}';
        comma = ",";
      }
      text += "],\"exit\":";
      AppendNumber(text, status);
      text += "}\n";
      break;
    }
    case OutputFormat::Text:
      // Nothing in the window: no output at all, so that cron mails nothing.
      if (items.empty()) break;
      each([&](const DueItem& item) { AppendTextLine(text, item); });
      text += Counted(items.size(), "item", "items") + " overdue or due within " +
              WarningDaysText(within) + ": " + std::to_string(overdue) + " overdue" +
              (unchecked ? ", " + std::to_string(unchecked) + " not checkable" : "") + "\n";
      break;
  }
  block.Write();
  return status;
}

}  // namespace fleetdata
