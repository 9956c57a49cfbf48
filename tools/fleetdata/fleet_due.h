// `fleetdata due`: what fleetwatch shows today and what falls due within a
// number of days, sorted by date, for a look ahead or a daily cron mail.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "console/files/clock.h"
#include "fleetdata/fleet_folder.h"

namespace fleetdata {

struct DueItem {
  std::string Vehicle;      // CP437
  int Item = 0;             // 1 to 9
  std::string Label;        // CP437
  std::string Date;         // as stored
  std::optional<int> Days;  // from today; nothing when the date is not a real one
  bool Overdue = false;     // fleetwatch shows it today
};

// Every item fleetwatch shows today and every other one due within days,
// sorted by date (those without a real date first, as fleetwatch shows them
// at every run), then in list and item order.
std::vector<DueItem> DueItems(const Fleet& fleet, console::Date today, int within);

// Exit code: 0 nothing overdue, 1 something overdue or a vehicle that could
// not be read (said on err), or no vehicle list.
int ShowDue(const std::string& folder, console::Date today, int within, bool csv, std::ostream& out,
            std::ostream& err);

// "today", "in 1 day", "3 days past".
std::string DaysText(int days);

}  // namespace fleetdata
