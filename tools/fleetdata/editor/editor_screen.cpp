/*
 * Paints the whole editor screen from a View it never changes: the list first, an open card over
 * it, then the status and key lines, and the text cursor last. Positions count from the current
 * window, so code that opens a framed window goes back to the full screen before others draw.
 * ListLine, JudgementText and CountsText only build CP437 strings and touch no screen. ShowHelp
 * and Ask run their own key loops, between a PushScreen and a PopScreen.
 */
#include "fleetdata/editor/editor_screen.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/cp437.h"
#include "fleetdata/editor/editor_words.h"
#include "scan/overdue.h"
#include "screen/colours.h"
#include "screen/cursor_keys.h"
#include "screen/drawing.h"
#include "screen/windows.h"

namespace fleetdata::editor {

namespace {

// Colours: fleetwatch's blue window with its yellow frame, its white on red
// for what is overdue, and its key marks in yellow on red.
constexpr int kBlue = 1, kCyan = 3, kRed = 4, kGrey = 7, kLightCyan = 11, kYellow = 14,
              kWhite = 15, kBlack = 0;

// Gives exactly width bytes, which in CP437 are also columns, so shorter text overwrites what
// stood there. Cutting comes first: otherwise width - text.size() would wrap round for a text that
// is too long.
std::string Pad(std::string text, std::size_t width) {
  if (text.size() > width) text.resize(width);
  text.append(width - text.size(), ' ');
  return text;
}

std::string Number(long value) { return std::to_string(value); }

std::pair<int, int> StandingColours(Standing state) {
  switch (state) {
    case Standing::kOverdue:
      return {kWhite, kRed};
    case Standing::kUncheckable:
      return {kLightCyan, kBlue};
    case Standing::kDueSoon:
      return {kYellow, kBlue};
    case Standing::kLater:
      break;
  }
  return {kWhite, kBlue};
}

std::string_view StandingWord(Standing state) {
  switch (state) {
    case Standing::kOverdue:
      return kWordOverdue;
    case Standing::kUncheckable:
      return kWordUncheckable;
    case Standing::kDueSoon:
      return kWordDueSoon;
    case Standing::kLater:
      break;
  }
  return kWordLater;
}

}  // namespace

// A file that was read has no problem and gives an empty text; ListLine asks only for the other
// states.
std::string_view FileProblem(DeadlineFileState state) {
  switch (state) {
    case DeadlineFileState::BadName:
      return kProblemBadName;
    case DeadlineFileState::Missing:
      return kProblemMissing;
    case DeadlineFileState::Several:
      return kProblemSeveral;
    case DeadlineFileState::Unreadable:
      return kProblemUnreadable;
    case DeadlineFileState::Short:
      return kProblemShort;
    case DeadlineFileState::Read:
      break;
  }
  return "";
}

namespace {

// The key line: marks in yellow, words in white, on red; never the last
// column, whose write would scroll the screen.
void DrawKeyLine(const std::vector<std::pair<std::string_view, std::string_view>>& keys) {
  screen::ChangeColours(kWhite, kRed, false);
  screen::ClearSpan(1, 25, 79);
  int column = 2;
  for (const auto& [mark, word] : keys) {
    // The sum of column, mark and word is the last column the pair would fill: a mark of 2 and a
    // word of 5 at column 2 end at column 9. That may be 78 at most; the first pair beyond it ends
    // the line, and the later ones are dropped too.
    if (column + static_cast<int>(mark.size() + word.size()) + 1 > 79) break;
    screen::ChangeColours(kYellow, kRed, false);
    screen::WriteAt(column, 25, mark);
    column += static_cast<int>(mark.size()) + 1;
    screen::ChangeColours(kWhite, kRed, false);
    screen::WriteAt(column, 25, word);
    column += static_cast<int>(word.size()) + 1;
  }
}

// A message takes the whole line for itself; the read-only reason, the search and the counts show
// only without one. Yellow on red is kept for a message with Warning set.
void DrawStatus(const View& view) {
  if (!view.Message.empty()) {
    screen::ChangeColours(view.Warning ? kYellow : kBlack, view.Warning ? kRed : kCyan, false);
  } else {
    screen::ChangeColours(kBlack, kCyan, false);
  }
  std::string line = " ";
  if (!view.Message.empty()) {
    line += view.Message;
  } else {
    // What matters most first: a large fleet's counts may not fit after it.
    if (!view.ReadOnlyWhy.empty()) line += std::string(kWordReadOnly) + view.ReadOnlyWhy + "   ";
    if (!view.Search.empty()) line += std::string(kWordSearch) + view.Search + "   ";
    line += CountsText(CountFleet(*view.Fleet));
  }
  // Cutting at 80 takes from the end, so the counts go first when the line is too long.
  screen::WriteAt(1, 24, Pad(line, 80));
}

// Needs view.Fleet set. The vehicles fill screen rows 4 to 22, between the heading in row 3 and
// the bottom of the frame in row 23.
void DrawList(const View& view) {
  const FleetList& fleet = *view.Fleet;
  screen::ChangeColours(kWhite, kBlue, true);
  screen::ChangeColours(kYellow, kBlue, false);
  screen::DrawFrame(1, 1, 80, 23, 205, false, kListTitle,
                    fleet.Sorted == SortOrder::kByName ? kSortedByName : kSortedByDeadline);
  screen::ChangeColours(kLightCyan, kBlue, false);
  std::string place = std::string(kWordFolder) + console::SystemTextToCp437(fleet.Prefix);
  const std::string today = std::string(kWordToday) + DateOf(view.Today);
  // Both together are 76 wide, columns 3 to 78, with the date flush right. A long folder loses its
  // end, the date stays whole.
  screen::WriteAt(3, 2, Pad(place, 76 - today.size()) + today);
  screen::ChangeColours(kWhite, kBlue, false);
  screen::WriteAt(2, 3, kListHeading);
  if (fleet.Order.empty()) {
    screen::ChangeColours(kLightCyan, kBlue, false);
    screen::WriteAt(4, kListTop + 1, fleet.ListPath.empty() ? kNoListYet : kEmptyList);
  }
  for (int r = 0; r < kListRows; ++r) {
    // Rows count places in Order, and Order holds the index into Entries. With Top 19, the first
    // line shows Entries[Order[19]].
    const std::size_t row = view.Top + static_cast<std::size_t>(r);
    if (row >= fleet.Order.size()) break;
    const ListEntry& entry = fleet.Entries[fleet.Order[row]];
    const auto [fg, bg] = StandingColours(entry.State);
    screen::ChangeColours(fg, bg, false);
    // With a card open, the chosen row is not marked in the list, as the card marks its own field.
    if (row == view.Row && view.OpenCard == nullptr) screen::SwapColours();
    screen::WriteAt(2, kListTop + r, ListLine(entry));
    screen::UseCurrentColours();
  }
}

// Draws the card; the screen position of the text cursor while a field is
// edited.
std::optional<std::pair<int, int>> DrawCard(const View& view, const Card& card) {
  const std::string title =
      card.IsNew ? std::string(kNewCardTitle) : ">> " + card.Name + " <<";
  screen::OpenFramedWindow(3, 5, 4, 76, 21, 2, kYellow, kBlue, title,
                           CardChanged(card) && !card.IsNew ? kUnsaved : "");
  screen::ChangeColours(kWhite, kBlue, true);
  screen::ChangeColours(kLightCyan, kBlue, false);
  screen::WriteAt(2, 1, Pad(std::string(kCardHeading), 68));
  int cursor_column = 0, cursor_row = 0;
  for (int row = 0; row < RowCount(card); ++row) {
    const int item = RowItem(card, row);
    const int line = row + 3;
    const bool chosen = row == card.Row;
    screen::ChangeColours(kWhite, kBlue, false);
    if (item == 0) {
      screen::WriteAt(2, line, kWordName);
      // The field being edited shows Buffer, while card.Name keeps the value from before. Label
      // and date below do the same.
      const std::string& text = card.Editing && chosen ? card.Buffer : card.Name;
      screen::ChangeColours(card.Editing && chosen ? kBlack : kWhite,
                            card.Editing && chosen ? kCyan : kBlue, false);
      if (chosen && !card.Editing) screen::SwapColours();
      screen::WriteAt(21, line, Pad(text, 8));
      // Column and line still count from the card's window: Cursor 3 gives column 24 here. They
      // become screen positions at the end.
      if (chosen) cursor_column = 21 + card.Cursor, cursor_row = line;
      continue;
    }
    const CardItem& shown = card.Items[static_cast<std::size_t>(item - 1)];
    // A label with a UserItem gets the full kLabelCapacity, so its field is marked even where it
    // is empty. The other labels are written at their own length.
    const bool labelled = scan::FindItem(item)->UserItem != 0;
    const bool changed = shown.Date != shown.StoredDate || shown.Label != shown.StoredLabel;
    screen::WriteAt(1, line, std::string(changed && !card.IsNew ? "*" : " ") + Number(item));
    // CurrentField speaks of the chosen row, whichever row is being drawn. Without the test of
    // chosen below, every row would be marked.
    const Field field = CurrentField(card);
    // The label.
    const bool on_label = chosen && field.Kind == FieldKind::kLabel;
    screen::ChangeColours(on_label && card.Editing ? kBlack : kWhite,
                          on_label && card.Editing ? kCyan : kBlue, false);
    if (on_label && !card.Editing) screen::SwapColours();
    screen::WriteAt(6, line, Pad(on_label && card.Editing ? card.Buffer : shown.Label,
                                 labelled ? kLabelCapacity : shown.Label.size()));
    if (on_label) cursor_column = 6 + card.Cursor, cursor_row = line;
    // The date.
    const bool on_date = chosen && field.Kind == FieldKind::kDate;
    screen::ChangeColours(on_date && card.Editing ? kBlack : kWhite,
                          on_date && card.Editing ? kCyan : kBlue, false);
    if (on_date && !card.Editing) screen::SwapColours();
    screen::WriteAt(21, line, Pad(on_date && card.Editing ? card.Buffer : shown.Date, 10));
    if (on_date) cursor_column = 21 + card.Cursor, cursor_row = line;
    // What fleetwatch makes of it.
    const ItemJudgement judged = JudgeItem(
        *scan::FindItem(item), shown.Date,
        support::DateToText(static_cast<std::int16_t>(view.Today.day),
                            static_cast<std::int16_t>(view.Today.month),
                            static_cast<std::int16_t>(view.Today.year)),
        view.Today, view.Warnings.For(item));
    // The judgement goes by shown.Date and not by Buffer, so it stands still while a date is being
    // typed. JudgementText judges again from the same date, today and warning days, which keeps
    // colour and words in step.
    const auto [fg, bg] = judged.Tested ? StandingColours(judged.State)
                                        : std::pair<int, int>{kGrey, kBlue};
    screen::ChangeColours(fg, bg, false);
    screen::WriteAt(33, line,
                    Pad(JudgementText(item, shown.Date, view.Today,
                                      view.Warnings.For(item)),
                        37));
  }
  screen::ChangeColours(kGrey, kBlue, false);
  if (card.ReadOnly) {
    screen::ChangeColours(kYellow, kBlue, false);
    screen::WriteAt(2, 14, Pad(std::string(kWordReadOnly) + card.ReadOnlyWhy, 68));
  } else if (!card.Path.empty()) {
    screen::WriteAt(2, 14, Pad(std::string(kWordFile) + console::SystemTextToCp437(card.Path), 68));
  }
  screen::ChangeColours(kGrey, kBlue, false);
  const std::string_view hint = !card.Editing                               ? kCardHint
                                : CurrentField(card).Kind == FieldKind::kDate ? kEditHint
                                                                              : kTextEditHint;
  screen::WriteAt(2, 16, Pad(std::string(hint), 68));
  // Has to be read before FullScreenWindow replaces the window. Window positions start at 1, hence
  // the - 1: with inner.x1 at 6, window column 24 is screen column 29.
  const console::Window inner = console::CurrentWindow();
  screen::FullScreenWindow();
  if (!card.Editing) return std::nullopt;
  return std::pair<int, int>{inner.x1 - 1 + cursor_column, inner.y1 - 1 + cursor_row};
}

}  // namespace

// The first 12 columns hold name and mark. Then a file's problem, or item, label, date and days (2
// + 13 + 12 + 7), fill 34, so the standing begins in the same column in both cases. Change a width
// in one branch and the other must follow.
std::string ListLine(const ListEntry& entry) {
  std::string line = " " + Pad(entry.Name.Str(), 8) + " " + (entry.Marked ? "?" : " ") + " ";
  if (entry.File != DeadlineFileState::Read) {
    line += Pad(std::string(FileProblem(entry.File)), 34);
  } else {
    const scan::ItemDefinition* item = scan::FindItem(entry.Item);
    std::string label;
    if (item) label = std::to_string(entry.Item) + " ";
    // Two columns hold either kind of number: "5 " fits as it is, "10 " loses its blank. An
    // unknown item leaves both empty.
    line += Pad(label, 2);
    line += Pad(entry.Label.Str(), 13);
    line += " " + Pad(entry.Due.Str(), 10) + " ";
    std::string days;
    if (entry.HasDays) days = entry.Days > 0 ? "+" + Number(entry.Days) : Number(entry.Days);
    // Right-aligned in 7 columns: "+12" gets four blanks before it, "-3" five. The min keeps the
    // unsigned subtraction from wrapping when the number is longer.
    line += std::string(7 - std::min<std::size_t>(7, days.size()), ' ') + days;
  }
  line += "   " + std::string(StandingWord(entry.State));
  return Pad(line, 78);
}

// The item must be one FindItem knows, as its result is used without a test.
std::string JudgementText(int item, std::string_view due, console::Date today, int warning) {
  const support::DateText today_text = support::DateToText(
      static_cast<std::int16_t>(today.day), static_cast<std::int16_t>(today.month),
      static_cast<std::int16_t>(today.year));
  const ItemJudgement judged = JudgeItem(*scan::FindItem(item), due, today_text, today, warning);
  if (!judged.Tested) return std::string(kJudgedBlank);
  const int days = judged.Days.value_or(0);
  switch (judged.State) {
    case Standing::kOverdue:
      // An overdue item may have no real date, and then no number of days is named. Days is
      // negative for the past: -1 takes the singular, -3 is shown as 3 with the plural. A date of
      // today counts as overdue but has its own words.
      if (!judged.RealDate) return std::string(kJudgedOverdueNoDate);
      if (days == 0) return std::string(kJudgedDueToday);
      return std::string(kWordOverdue) + ", " + Number(-days) + " " +
             std::string(-days == 1 ? kWordDay : kWordDays) + " " + std::string(kWordPast);
    case Standing::kUncheckable:
      return std::string(kJudgedNoDate);
    case Standing::kDueSoon:
    case Standing::kLater:
      // The plural differs from the one for past days because German puts it in the dative after
      // "in".
      return std::string(judged.State == Standing::kDueSoon ? kWordDueSoon : kWordLater) + ", " +
             std::string(kWordIn) + " " + Number(days) + " " +
             std::string(days == 1 ? kWordDay : kWordDaysAfterIn);
  }
  return "";
}

// Only the vehicles have a singular, used for exactly 1; 0 takes the plural.
std::string CountsText(const Counts& counts) {
  return Number(static_cast<long>(counts.Vehicles)) + " " +
         std::string(counts.Vehicles == 1 ? kWordVehicle : kWordVehicles) + "   " +
         Number(static_cast<long>(counts.Overdue)) + " " + std::string(kWordOverdue) + "   " +
         Number(static_cast<long>(counts.DueSoon)) + " " + std::string(kWordDueSoon) + "   " +
         Number(static_cast<long>(counts.Uncheckable)) + " " + std::string(kWordUncheckable);
}

void DrawScreen(const View& view) {
  screen::HideCursor();
  // Row 24 and row 25 are meant on the whole screen, so no smaller window may be left in force
  // here.
  screen::FullScreenWindow();
  DrawList(view);
  std::optional<std::pair<int, int>> cursor;
  // Must follow DrawList, which would otherwise paint over the card. The cursor has a value only
  // while a field is edited, and otherwise stays hidden.
  if (view.OpenCard != nullptr) cursor = DrawCard(view, *view.OpenCard);
  DrawStatus(view);
  if (view.OpenCard == nullptr) {
    DrawKeyLine(kListKeyLine);
  } else if (view.OpenCard->Editing) {
    DrawKeyLine(kEditKeyLine);
  } else {
    DrawKeyLine(kCardKeyLine);
  }
  screen::UseCurrentColours();
  // Last, so that no write moves it off the field being edited.
  if (cursor) {
    console::MoveCursor(cursor->first, cursor->second);
    screen::ShowCursor();
  }
}

void ShowHelp(Where where) {
  screen::PushScreen();
  for (;;) {
    screen::FullScreenWindow();
    screen::HideCursor();
    screen::OpenFramedWindow(4, 3, 2, 78, 24, 2, kYellow, kBlue, kHelpTitle, kHelpFooter);
    screen::ChangeColours(kWhite, kBlue, true);
    screen::ChangeColours(kLightCyan, kBlue, false);
    screen::WriteAt(2, 1, where == Where::kList ? kHelpListHeading : kHelpCardHeading);
    int line = 3;
    for (const KeyRow& row : kKeyTable) {
      if (row.Works != Where::kBoth && row.Works != where) continue;
      screen::ChangeColours(kYellow, kBlue, false);
      screen::WriteAt(3, line, Pad(std::string(row.Keys), 16));
      screen::ChangeColours(kWhite, kBlue, false);
      screen::WriteAt(20, line, row.Meaning);
      ++line;
    }
    // The key that closes the window is used up here and does nothing further in the editor. With
    // just two pages, both page keys turn to the other one.
    const Key key = ReadKey();
    if (key.Code == kPgDn || key.Code == kPgUp) {
      where = where == Where::kList ? Where::kCard : Where::kList;
      continue;
    }
    break;
  }
  screen::PopScreen();
  screen::FullScreenWindow();
}

// The colours of the list and card return with PopScreen, whichever way the loop ends. The answer
// 0 stands for Escape alone, so answers should hold no zero byte.
char Ask(std::string_view title, std::string_view line1, std::string_view line2,
         std::string_view answers) {
  screen::PushScreen();
  screen::FullScreenWindow();
  screen::HideCursor();
  screen::OpenFramedWindow(5, 10, 9, 71, 15, 2, kYellow, kBlue, title, "");
  screen::ChangeColours(kWhite, kRed, true);
  screen::WriteAt(2, 2, line1);
  screen::ChangeColours(kYellow, kRed, false);
  screen::WriteAt(2, 4, line2);
  char answer = 0;
  for (;;) {
    const Key key = ReadKey();
    if (key.Code == kEsc) break;
    // Function and cursor keys are no answers and leave the question open, as does a typed
    // character that is not in answers.
    if (key.Code != 0) continue;
    // Only A to Z are lowered: 'J' is 74, plus 32 gives 106, 'j'. A capital letter in answers
    // could therefore never be matched.
    const char typed = static_cast<char>(key.Typed >= 'A' && key.Typed <= 'Z' ? key.Typed + 32
                                                                               : key.Typed);
    if (answers.find(typed) != std::string_view::npos) {
      answer = typed;
      break;
    }
  }
  screen::PopScreen();
  screen::FullScreenWindow();
  return answer;
}

}  // namespace fleetdata::editor
