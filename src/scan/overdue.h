// The nine deadline items of a vehicle and the overdue test.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "console/files/clock.h"
#include "scan/deadline_items.h"
#include "scan/fleet_files.h"
#include "support/conversions.h"
#include "support/len_string.h"

namespace scan {

struct OverdueState {
  support::DateText DateUnderTest;
  support::LenString<30> ItemLabel;
  support::DateText ItemDueDate;
  // Today's text as the last test formed it, and the clock's second it was
  // formed in: the text is formed anew only in a new second.
  support::DateText TodayDate;
  support::StoredDate Today;  // TodayDate read as a stored date
  std::optional<long long> TodayDateSecond;
};
extern OverdueState& overdueState;
inline support::DateText& DateUnderTest = overdueState.DateUnderTest;
inline support::LenString<30>& ItemLabel = overdueState.ItemLabel;
inline support::DateText& ItemDueDate = overdueState.ItemDueDate;

struct DeadlineItem {
  std::string_view Label;    // the text of UserLabel for items 6 to 9
  std::string_view DueDate;  // the date field as stored
  bool AlwaysTested;
  bool Tested;  // whether the overdue test takes the item (IsTested)
};

// The nine items of a record, in the order of the items table.
std::array<DeadlineItem, kItemCount> DeadlineItems(const DeadlineRecord& record);

// The blank rule: not greater than a text of blanks of at least 10.
bool IsBlankDate(std::string_view date);
// Items 1 to 4 always, the others when their date is not blank.
bool IsTested(const ItemDefinition& item, std::string_view due);
// The piece-wise comparison: due today or earlier.
bool IsOverdueOn(std::string_view today, std::string_view due);

void TestOverdue();
void CheckVehicle();

}  // namespace scan
