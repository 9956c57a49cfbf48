/*
 * Holds the rules of one vehicle's card: moving between fields, editing one, and working out what
 * to save. FillCard sets current and stored values alike, so a later difference between them is a
 * change for CardChanges to report. StartEdit copies the chosen field into Buffer, EditKey sends
 * each key to DateKey or TextKey, and Take checks the buffer before writing it back. Refusals come
 * back as an EditResult with a German reason, and a field whose text is refused stays in editing.
 * QuickDate sets a date without the buffer.
 */
#include "fleetdata/editor/vehicle_card.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace fleetdata::editor {

namespace {

// The digit places of DD.MM.YYYY; 2 and 5 are the points, which the cursor jumps over.
constexpr int kDigitPositions[] = {0, 1, 3, 4, 6, 7, 8, 9};

// From 1 the cursor goes to 3; from 9 it stays, as there is no later place.
int NextDigit(int position) {
  for (int p : kDigitPositions) {
    if (p > position) return p;
  }
  return position;
}

// Keeps the last place before position: from 3 it gives 1, and from 0 it stays at 0.
int PreviousDigit(int position) {
  int before = position;
  for (int p : kDigitPositions) {
    if (p >= position) break;
    before = p;
  }
  return before;
}

// Items are numbered from 1 and the array from 0, so item 0, the name row, must not be passed in.
CardItem& ItemOf(Card& card, int item) { return card.Items[static_cast<std::size_t>(item - 1)]; }

std::size_t Capacity(FieldKind kind) {
  return kind == FieldKind::kName ? kNameCapacity : kLabelCapacity;
}

// The empty name is refused first, which is what allows back() further down.
std::optional<std::string> RefuseName(std::string_view name) {
  if (name.empty()) return "Der Name fehlt";
  if (name == "." || name == "..") return "\".\" und \"..\" sind keine Namen";
  if (name.find('/') != std::string_view::npos) return "Ein Name enth\x84lt kein \"/\"";
  if (name.back() == ' ') return "Ein Name endet nicht mit einem Leerzeichen";
  return std::nullopt;
}

EditResult Refused(std::string why) { return {EditOutcome::kRefused, std::move(why)}; }

// Inserts at the cursor, which may stand one past the last character. Function keys without a
// meaning here change nothing and editing goes on.
EditResult TextKey(Card& card, Field field, Key key) {
  std::string& text = card.Buffer;
  const auto at = static_cast<std::size_t>(card.Cursor);
  if (key.Code == 0 && key.Typed >= 32 && key.Typed != kRubout) {
    // Counts bytes, which equal characters in code page 437.
    if (text.size() >= Capacity(field.Kind)) {
      return Refused(field.Kind == FieldKind::kName ? "H\x94" "chstens 8 Zeichen"
                                                    : "H\x94" "chstens 13 Zeichen");
    }
    text.insert(at, 1, static_cast<char>(key.Typed));
    ++card.Cursor;
  } else if (key.Code == 0 && (key.Typed == kBackspace || key.Typed == kRubout)) {
    if (at > 0) {
      text.erase(at - 1, 1);
      --card.Cursor;
    }
  } else if (key.Code == kDel) {
    if (at < text.size()) text.erase(at, 1);
  } else if (key.Code == kLeft) {
    card.Cursor = std::max(0, card.Cursor - 1);
  } else if (key.Code == kRight) {
    card.Cursor = std::min(static_cast<int>(text.size()), card.Cursor + 1);
  } else if (key.Code == kHome) {
    card.Cursor = 0;
  } else if (key.Code == kEnd) {
    card.Cursor = static_cast<int>(text.size());
  } else if (key.Code == 0 && key.Typed < 32) {
    return Refused("Steuerzeichen sind in Texten nicht m\x94glich");
  }
  return {};
}

// Overwrites in place, so the mask keeps its ten characters and its points. After the eighth digit
// the cursor stays at 9, and a further digit replaces the last one.
EditResult DateKey(Card& card, Key key) {
  std::string& mask = card.Buffer;
  if (key.Code == 0 && key.Typed >= '0' && key.Typed <= '9') {
    mask[static_cast<std::size_t>(card.Cursor)] = static_cast<char>(key.Typed);
    card.Cursor = NextDigit(card.Cursor);
  } else if (key.Code == 0 && (key.Typed == kBackspace || key.Typed == kRubout)) {
    const int before = PreviousDigit(card.Cursor);
    // At the last digit once it is filled, Backspace clears that one.
    const bool filled_end = card.Cursor == 9 && mask[9] != '_';
    card.Cursor = filled_end ? 9 : before;
    mask[static_cast<std::size_t>(card.Cursor)] = '_';
  } else if (key.Code == kDel) {
    mask[static_cast<std::size_t>(card.Cursor)] = '_';
  } else if (key.Code == kLeft) {
    card.Cursor = PreviousDigit(card.Cursor);
  } else if (key.Code == kRight) {
    card.Cursor = NextDigit(card.Cursor);
  } else if (key.Code == kHome) {
    card.Cursor = 0;
  } else if (key.Code == kEnd) {
    card.Cursor = 9;
  } else if (key.Code == 0 && key.Typed != 0) {
    return Refused("Im Datum nur Ziffern; die Punkte stehen fest");
  }
  return {};
}

// Enter while editing: the field takes the text, or says why not and stays.
EditResult Take(Card& card, Field field) {
  if (field.Kind == FieldKind::kDate) {
    // An untouched mask means the blank date, which RefuseDate permits for some items only. A
    // partly filled mask keeps its '_' and is refused as incomplete.
    const std::string date = card.Buffer == kEmptyMask ? std::string() : card.Buffer;
    if (auto why = RefuseDate(field.Item, date)) return Refused(*why);
    ItemOf(card, field.Item).Date = date;
  } else if (field.Kind == FieldKind::kName) {
    if (auto why = RefuseName(card.Buffer)) return Refused(*why);
    card.Name = card.Buffer;
  } else {
    ItemOf(card, field.Item).Label = card.Buffer;
  }
  // Reached only after the checks, so a refused text leaves the field in editing with its buffer
  // intact.
  card.Editing = false;
  return {EditOutcome::kTaken, ""};
}

}  // namespace

// Six rows are the name and items 1 to 5.
int RowCount(const Card& card) { return card.IsNew ? 6 : scan::kItemCount; }

int RowItem(const Card& card, int row) { return card.IsNew ? row : row + 1; }

// The column matters only on the rows of user items on an existing card; elsewhere the date is the
// field, even with Column 0.
Field CurrentField(const Card& card) {
  const int item = RowItem(card, card.Row);
  if (item == 0) return {FieldKind::kName, 0};
  const bool labelled = !card.IsNew && scan::FindItem(item)->UserItem != 0;
  return {labelled && card.Column == 0 ? FieldKind::kLabel : FieldKind::kDate, item};
}

void MoveRow(Card& card, int delta) {
  card.Row = std::clamp(card.Row + delta, 0, RowCount(card) - 1);
}

void MoveColumn(Card& card, int delta) { card.Column = std::clamp(card.Column + delta, 0, 1); }

// Writes current and stored values together, which drops unsaved changes; items without a label
// field of their own get the fixed label.
void FillCard(Card& card, const scan::DeadlineRecord& record) {
  for (const scan::ItemDefinition& definition : scan::kDeadlineItems) {
    CardItem& item = ItemOf(card, definition.Number);
    const auto* label = scan::LabelField(record, definition);
    item.Label = item.StoredLabel = label ? label->Str() : std::string(definition.FixedLabel);
    item.Date = item.StoredDate = std::string(scan::DueField(record, definition).View());
  }
}

// A new vehicle counts as changed even when nothing was typed.
bool CardChanged(const Card& card) {
  if (card.IsNew) return true;
  return std::any_of(card.Items.begin(), card.Items.end(), [](const CardItem& item) {
    return item.Label != item.StoredLabel || item.Date != item.StoredDate;
  });
}

// Date and label go out as separate changes, so one item can yield two, the date first. A blanked
// date is written as "-".
std::vector<ItemChange> CardChanges(const Card& card) {
  std::vector<ItemChange> changes;
  for (const scan::ItemDefinition& definition : scan::kDeadlineItems) {
    const CardItem& item = card.Items[static_cast<std::size_t>(definition.Number - 1)];
    if (item.Date != item.StoredDate) {
      ItemChange change;
      change.Item = definition.Number;
      change.Date = item.Date.empty() ? std::string("-") : item.Date;
      changes.push_back(change);
    }
    if (definition.UserItem != 0 && item.Label != item.StoredLabel) {
      ItemChange change;
      change.Item = definition.Number;
      change.Label = Cp437ToUtf8(item.Label);
      changes.push_back(change);
    }
  }
  return changes;
}

// item must be 1 to 9, as the result of FindItem is used unchecked. The '_' test comes before the
// calendar test so that an unfinished date gets its own reason.
std::optional<std::string> RefuseDate(int item, std::string_view date) {
  const scan::ItemDefinition& definition = *scan::FindItem(item);
  if (date.empty()) {
    if (definition.BlankAllowed) return std::nullopt;
    return std::string(definition.FixedLabel) + " braucht ein Datum; fleetwatch pr\x81" "ft es immer";
  }
  if (date.find('_') != std::string_view::npos) return "Das Datum ist nicht vollst\x84ndig";
  // Only whether DaysUntil gives a value matters; the day counted from plays no part.
  if (!DaysUntil(console::Date{1, 1, 2000}, date)) {
    return "Den " + std::string(date) + " gibt es nicht im Kalender";
  }
  return std::nullopt;
}

// Adds to the given date, not to today. The check at the start also guarantees the digits that the
// fixed positions below rely on.
std::optional<std::string> AddYears(std::string_view date, int years) {
  if (!DaysUntil(console::Date{1, 1, 2000}, date)) return std::nullopt;
  const int day = (date[0] - '0') * 10 + (date[1] - '0');
  const int month = (date[3] - '0') * 10 + (date[4] - '0');
  const int year = std::stoi(std::string(date.substr(6, 4))) + years;
  // A fifth digit would not fit the date form.
  if (year > 9999) return std::nullopt;
  using namespace std::chrono;
  const year_month_day_last last{std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} / std::chrono::last};
  const int days_in_month = static_cast<int>(static_cast<unsigned>(last.day()));
  // Limits the day to the length of the target month: 29.02.2024 plus 1 year finds 28 days and
  // gives 28.02.2025.
  return DateOf(console::Date{std::min(day, days_in_month), month, year});
}

std::string DateOf(console::Date date) {
  char text[16];
  // The remainders hold each part to its width, so the text keeps to ten characters.
  std::snprintf(text, sizeof text, "%02d.%02d.%04d", date.day % 100, date.month % 100,
                date.year % 10000);
  return text;
}

// Checks the form but not the calendar: 31.02.2024 is kept for correcting, while a date with a
// blank in it starts from the empty mask.
std::string MaskOf(std::string_view date) {
  if (date.size() != 10 || date[2] != '.' || date[5] != '.') return std::string(kEmptyMask);
  for (int p : kDigitPositions) {
    const char c = date[static_cast<std::size_t>(p)];
    if (c < '0' || c > '9') return std::string(kEmptyMask);
  }
  return std::string(date);
}

// Works on a copy in Buffer, so leaving the edit needs no undo. A date starts at its first digit,
// a text behind its last character.
EditResult StartEdit(Card& card) {
  if (card.ReadOnly) return Refused("Nur lesen: " + card.ReadOnlyWhy);
  const Field field = CurrentField(card);
  card.Editing = true;
  if (field.Kind == FieldKind::kDate) {
    card.Buffer = MaskOf(ItemOf(card, field.Item).Date);
    card.Cursor = 0;
  } else {
    card.Buffer = field.Kind == FieldKind::kName ? card.Name : ItemOf(card, field.Item).Label;
    card.Cursor = static_cast<int>(card.Buffer.size());
  }
  return {};
}

// Enter, Tab, Up and Down all take the field first, and the last three move on only if it was
// taken. Up and Down therefore never reach DateKey or TextKey.
EditResult EditKey(Card& card, Key key) {
  const Field field = CurrentField(card);
  if (key.Code == 0 && key.Typed == kEnter) return Take(card, field);
  if (key.Code == 0 && key.Typed == kTab) {
    EditResult taken = Take(card, field);
    // Switches between columns 0 and 1; on a row without an editable label the field remains the
    // date.
    if (taken.Outcome == EditOutcome::kTaken) MoveColumn(card, card.Column == 0 ? 1 : -1);
    return taken;
  }
  if (key.Code == kEsc) {
    card.Editing = false;
    return {EditOutcome::kDropped, ""};
  }
  if (key.Code == kUp || key.Code == kDown) {
    EditResult taken = Take(card, field);
    if (taken.Outcome == EditOutcome::kTaken) MoveRow(card, key.Code == kUp ? -1 : 1);
    return taken;
  }
  return field.Kind == FieldKind::kDate ? DateKey(card, key) : TextKey(card, field, key);
}

// Works out the new date completely before storing it, so a refusal leaves the old one in place.
// Other actions return kGoesOn and change nothing.
EditResult QuickDate(Card& card, Action action, console::Date today) {
  if (card.ReadOnly) return Refused("Nur lesen: " + card.ReadOnlyWhy);
  const int item = RowItem(card, card.Row);
  if (item == 0) return Refused("Das geht nur auf einem Datum");
  std::string& date = ItemOf(card, item).Date;
  std::optional<std::string> result;
  switch (action) {
    case Action::kToday:
      result = DateOf(today);
      break;
    case Action::kPlusOneYear:
    case Action::kPlusTwoYears:
      result = AddYears(date, action == Action::kPlusOneYear ? 1 : 2);
      if (!result) return Refused("Kein Datum, zu dem ein Jahr dazukommen kann");
      break;
    case Action::kBlank:
      // Items that must have a date refuse to be blanked, by the same rule as in Take.
      if (auto why = RefuseDate(item, "")) return Refused(*why);
      result = std::string();
      break;
    default:
      return {};
  }
  date = *result;
  // Moves to the date column, so the chosen field is the one that just changed.
  card.Column = 1;
  return {EditOutcome::kTaken, ""};
}

}  // namespace fleetdata::editor
