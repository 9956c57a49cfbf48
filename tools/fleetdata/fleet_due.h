// `fleetdata due`: what fleetwatch shows today and what falls due within a
// number of days, sorted by date, for a look ahead or a daily cron mail;
// and the judgement of one item that show and due share.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "console/files/clock.h"
#include "fleetdata/fleet_folder.h"
#include "fleetdata/fleet_json.h"
#include "scan/deadline_items.h"
#include "scan/overdue.h"

namespace fleetdata {

// Exit codes of due (and of every command for 0, 1 and 2).
inline constexpr int kNothingInWindow = 0;
inline constexpr int kOverdueOrUnchecked = 1;
inline constexpr int kDueInWindow = 3;

// Days of warning: a default and per item ("14,4=90,5=60": 14 days, the
// inspection 90, the service 60).
struct WarningDays {
  int Default = 0;
  std::array<std::optional<int>, scan::kItemCount> PerItem{};
  int For(int item) const { return PerItem[static_cast<std::size_t>(item - 1)].value_or(Default); }
  bool operator==(const WarningDays&) const = default;
};
// Parses "DAYS[,ITEM=DAYS]...", items by number 1 to 9, days 0 to most;
// false, with error, for anything else.
bool ParseWarningDays(std::string_view text, int fallback, int most, WarningDays& days,
                      std::string& error);
// "14 days" or "14 days (item 4: 90, item 5: 60)".
std::string WarningDaysText(const WarningDays& days);

enum class ItemState : std::uint8_t { NotTested, Overdue, Due, NotDue, NotCheckable };
// "not tested", "overdue", "due", "not due", "not checkable".
std::string_view ItemStateName(ItemState state);

// One item as fleetwatch judges it today, by the text of its date, and by
// the calendar: due within window days, or not checkable when its date is
// no real date (or lies past while fleetwatch does not show it, as when
// today cannot be judged).
struct ItemJudgement {
  ItemState State = ItemState::NotTested;
  std::optional<int> Days;  // from today; nothing when the date is no real date
  bool RealDate = false;
};
ItemJudgement JudgeItem(const scan::DeadlineItem& item, std::string_view today_text,
                        console::Date today, int window);

// Today's date as the date rules give it: "00.00.0000" when the year lies
// outside what they express.
support::DateText TodayDateText(console::Date today);
// Nothing when today can be judged; else the line every command writes on
// standard error (after "fleetdata COMMAND: ").
std::optional<std::string> UnjudgedToday(console::Date today);

// An item of due's list with its texts, as it is written (the list keeps
// its items packed and forms each anew for writing).
struct DueItem {
  scan::VehicleName Vehicle;
  std::uint8_t Item = 0;  // 1 to 9
  support::LenString<13> Label;
  support::DateText Date;  // as stored
  ItemJudgement Judged;
};

// Every item fleetwatch shows today, every other one due within its days and
// every one that cannot be checked, sorted by date (those without a real
// date first), then in list and item order.
std::vector<DueItem> DueItems(const Fleet& fleet, console::Date today, const WarningDays& within);

// The columns of show --csv and due --csv alike, and one item's row; an
// item as a JSON object of show and due alike.
// Both append to out (the vehicle, label and date as CP437 bytes).
extern const char* const kDueCsvHeader;
void AppendItemCsv(std::string& out, std::string_view vehicle, int item, std::string_view label,
                   std::string_view date, const ItemJudgement& judged);
void AppendItemJson(std::string& out, std::string_view vehicle, int item, std::string_view label,
                    std::string_view date, const ItemJudgement& judged);

// Writes the list in the form asked; the text form writes nothing at all
// when nothing is in the window. Exit code: kNothingInWindow, kDueInWindow,
// or kOverdueOrUnchecked when something is overdue, a date cannot be checked,
// a vehicle cannot be read, there is no readable list, or today cannot be
// judged.
int ShowDue(const std::string& folder, console::Date today, const WarningDays& within,
            OutputFormat format, std::ostream& out, std::ostream& err);

// "today", "in 1 day", "3 days past".
std::string DaysText(int days);
void AppendDaysText(std::string& out, int days);

}  // namespace fleetdata
