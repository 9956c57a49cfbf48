#include "scan/overdue.h"

#include <algorithm>
#include <string>

#include "console/files/clock.h"
#include "scan/deadline_items.h"
#include "scan/driver.h"
#include "scan/notice.h"
#include "scan/title_screen.h"
#include "scan/vehicle_problems.h"
#include "support/files.h"

namespace scan {

std::array<DeadlineItem, kItemCount> DeadlineItems(const DeadlineRecord& record) {
  std::array<DeadlineItem, kItemCount> items{};
  ForEachItem([&](auto index) {
    constexpr const ItemDefinition& item = kDeadlineItems[index];
    const auto* label = LabelField(record, item);
    items[item.Number - 1] = {label ? label->View() : item.FixedLabel, DueField(record, item).View(),
                              !item.BlankAllowed};
  });
  return items;
}

bool IsBlankDate(std::string_view date) {
  static constexpr std::string_view kBlanks = "          ";
  static_assert(kBlanks.size() == support::DateText::kCapacity);
  if (date.size() <= kBlanks.size()) return support::CompareText(date, kBlanks) <= 0;
  const std::string blanks(date.size(), ' ');
  return support::CompareText(date, blanks) <= 0;
}

bool IsTested(const DeadlineItem& item) { return item.AlwaysTested || !IsBlankDate(item.DueDate); }

namespace {

// Positions first..last (1-based) of text, as far as they exist.
std::string_view Piece(std::string_view text, std::size_t first, std::size_t last) {
  if (text.size() < first) return {};
  return text.substr(first - 1, std::min(last, text.size()) - first + 1);
}

bool SameDate(const console::Date& a, const console::Date& b) {
  return a.day == b.day && a.month == b.month && a.year == b.year;
}

// The clock is read at every test; the text depends on the date alone.
support::DateText TodayTextNow() {
  OverdueState& state = overdueState;
  const console::Date now = console::Today();
  if (state.TodayTextFormed && SameDate(state.TodayTextDate, now)) return state.TodayText;
  const support::DateText text = support::TodayText();
  // Kept only when the date did not change while the text was formed.
  if (SameDate(console::Today(), now)) {
    state.TodayTextFormed = true;
    state.TodayTextDate = now;
    state.TodayText = text;
  }
  return text;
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

void TestOverdue() {
  ScanState.Overdue = 0;
  overdueState.TodayDate = TodayTextNow();
  if (IsOverdueOn(overdueState.TodayDate.View(), DateUnderTest.View())) ScanState.Overdue = 1;
}

void CheckVehicle() {
  if (!NamesAFile(CurrentVehicle) || !support::FileExists(DeadlineFileName(CurrentVehicle))) {
    // Skipped as DOS did, but the user hears of it at the end.
    if (const auto problem = DeadlineFileProblem(DataDirectory, CurrentVehicle)) {
      NoteVehicleProblem(CurrentVehicle, *problem);
    }
    return;
  }
  LoadDeadlines();
  const std::array<DeadlineItem, kItemCount> items = DeadlineItems(CurrentDeadlines);
  for (const VehicleProblem& problem : DateProblems(items)) {
    NoteVehicleProblem(CurrentVehicle, problem);
  }
  ScanState.Overdue = 0;
  for (const DeadlineItem& item : items) {
    if (!IsTested(item)) continue;
    DateUnderTest = item.DueDate;
    TestOverdue();
    // LastKey is read anew for every item: after "b" the rest is still
    // tested but no longer shown.
    if (ScanState.Overdue == 1 && ScanState.LastKey != kKeyEnd) {
      ItemLabel = item.Label;
      ItemDueDate = item.DueDate;
      if (ScanState.TitleShown == 0) ShowTitleScreen();
      ShowNotice();
    }
  }
}

}  // namespace scan
