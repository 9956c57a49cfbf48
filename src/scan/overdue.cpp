#include "scan/overdue.h"

#include <algorithm>

#include "console/files/clock.h"
#include "scan/deadline_items.h"
#include "scan/driver.h"
#include "scan/notice.h"
#include "scan/title_screen.h"
#include "scan/vehicle_problems.h"

namespace scan {

namespace {

std::string_view LabelOf(const DeadlineRecord& record, const ItemDefinition& item) {
  const auto* label = LabelField(record, item);
  return label ? label->View() : item.FixedLabel;
}

}  // namespace

std::array<DeadlineItem, kItemCount> DeadlineItems(const DeadlineRecord& record) {
  std::array<DeadlineItem, kItemCount> items{};
  for (std::size_t i = 0; i < kDeadlineItems.size(); ++i) {
    const ItemDefinition& item = kDeadlineItems[i];
    const std::string_view due = DueField(record, item).View();
    items[i] = {LabelOf(record, item), due, !item.BlankAllowed, IsTested(item, due)};
  }
  return items;
}

bool IsBlankDate(std::string_view date) {
  // Compared with blanks at least as long as the date, the first character
  // other than a blank decides; a date of blanks only is a prefix of them
  // or equal, so not greater.
  for (const char c : date) {
    if (c != ' ') return static_cast<unsigned char>(c) < ' ';
  }
  return true;
}

bool IsTested(const ItemDefinition& item, std::string_view due) {
  return !item.BlankAllowed || !IsBlankDate(due);
}

namespace {

// Positions first..last (1-based) of text, as far as they exist.
std::string_view Piece(std::string_view text, std::size_t first, std::size_t last) {
  if (text.size() < first) return {};
  return text.substr(first - 1, std::min(last, text.size()) - first + 1);
}

// The clock is read at every test, and the text formed anew when it has
// moved on to another second: the date changes only with the second.
const support::DateText& TodayTextNow() {
  OverdueState& state = overdueState;
  const std::optional<long long> second = console::ClockSecond();
  if (!second || second != state.TodayDateSecond) {
    state.TodayDate = support::TodayText();
    state.Today = support::ReadStoredDate(state.TodayDate.View());
    state.TodayDateSecond = second;
  }
  return state.TodayDate;
}

}  // namespace

bool IsOverdueOn(std::string_view today, std::string_view due) {
  using support::CompareText;
  const int year = CompareText(Piece(today, 7, 10), Piece(due, 7, 10));
  if (year > 0) return true;
  if (year != 0) return false;
  const int month = CompareText(Piece(today, 4, 5), Piece(due, 4, 5));
  if (month > 0) return true;
  if (month != 0) return false;
  return CompareText(Piece(today, 1, 2), Piece(due, 1, 2)) >= 0;
}

namespace {

// The overdue test of due (read as stored) against today as last formed:
// where both hold digits in every place, the piecewise comparison is that of
// their numbers.
bool IsOverdueToday(const OverdueState& today, const support::StoredDate& date, std::string_view due) {
  return date.Digits && today.Today.Digits ? today.Today.Number >= date.Number
                                           : IsOverdueOn(today.TodayDate.View(), due);
}

}  // namespace

void TestOverdue() {
  TodayTextNow();
  const std::string_view due = DateUnderTest.View();
  ScanState.Overdue = IsOverdueToday(overdueState, support::ReadStoredDate(due), due) ? 1 : 0;
}

namespace {

// One item of CurrentDeadlines that is tested, against today's text: its
// date judged for the closing lines (the text comparison still decides), the
// overdue test, and its notice. The label is looked up only when it is
// named. True when a notice was shown: the user may have been away.
bool TestItem(const ItemDefinition& item, const support::DateText& due, const OverdueState& today) {
  const support::StoredDate date = support::ReadStoredDate(due.View());
  if (!date.Calendar) NoteVehicleProblem(CurrentVehicle, DateProblem(LabelOf(CurrentDeadlines, item), due.View()));
  DateUnderTest = due;
  ScanState.Overdue = IsOverdueToday(today, date, due.View()) ? 1 : 0;
  // LastKey is read anew for every item: after "b" the rest is still
  // tested but no longer shown.
  if (ScanState.Overdue != 1 || ScanState.LastKey == kKeyEnd) return false;
  ItemLabel = LabelOf(CurrentDeadlines, item);
  ItemDueDate = due;
  if (ScanState.TitleShown == 0) ShowTitleScreen();
  ShowNotice();
  return true;
}

}  // namespace

void CheckVehicle() {
  // The existence test of the deadline file is the one LoadDeadlines makes:
  // asked twice in a row, it would give the same answer.
  if (!LoadDeadlines()) {
    // Skipped as DOS did, but the user hears of it at the end.
    if (const auto problem = DeadlineFileProblem(DataDirectory, CurrentVehicle)) {
      NoteVehicleProblem(CurrentVehicle, *problem);
    }
    return;
  }
  ScanState.Overdue = 0;
  // Today's date is asked once for the vehicle's items, which are tested
  // within microseconds of each other, and again after each notice, after
  // which the day may have changed.
  TodayTextNow();
  const auto dues = DueFields(CurrentDeadlines);
  for (std::size_t i = 0; i < kDeadlineItems.size(); ++i) {
    const ItemDefinition& item = kDeadlineItems[i];
    const support::DateText& due = *dues[i];
    if (IsTested(item, due.View()) && TestItem(item, due, overdueState)) TodayTextNow();
  }
}

}  // namespace scan
