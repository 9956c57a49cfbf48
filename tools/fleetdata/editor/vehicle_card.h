// One vehicle's card: its nine items as read, what the user changed, the
// field chosen, and the editing of one field (a date in a DD.MM.YYYY mask,
// a label or a new vehicle's name as text). Only data and rules here; the
// screen draws it, the editor saves it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/files/clock.h"
#include "fleetdata/editor/editor_keys.h"
#include "fleetdata/editor/fleet_list.h"
#include "fleetdata/fleet_edit.h"
#include "fleetdata/fleet_writer.h"

namespace fleetdata::editor {

enum class FieldKind { kName, kLabel, kDate };

struct Field {
  FieldKind Kind = FieldKind::kDate;
  int Item = 0;  // 1 to 9; 0 for the name
  bool operator==(const Field&) const = default;
};

struct CardItem {
  std::string Label, Date;                  // CP437, as they stand now
  std::string StoredLabel, StoredDate;      // as read
};

struct Card {
  bool IsNew = false;      // a vehicle not in the list yet: name and items 1-5
  std::string Name;        // CP437
  std::uint32_t Index = 0; // its record in the list
  std::string Path;        // its deadline file
  std::string Record;      // the record's 207 bytes as read and shown
  bool ReadOnly = false;
  std::string ReadOnlyWhy;  // CP437, German
  std::array<CardItem, scan::kItemCount> Items;
  int Row = 0;             // 0 .. RowCount - 1
  int Column = 1;          // 0 the label, 1 the date (items 6-9)
  bool Editing = false;
  std::string Buffer;      // the field while it is edited
  int Cursor = 0;          // 0-based in Buffer
};

inline constexpr std::string_view kEmptyMask = "__.__.____";

// The rows of a card: the nine items, or for a new vehicle its name and
// items 1 to 5 (the labels of 6 to 9 wait for its own card).
int RowCount(const Card& card);
// The item a row shows; 0 for the new vehicle's name row.
int RowItem(const Card& card, int row);
Field CurrentField(const Card& card);

void MoveRow(Card& card, int delta);
void MoveColumn(Card& card, int delta);

// Fills a card from a read deadline record.
void FillCard(Card& card, const scan::DeadlineRecord& record);
bool CardChanged(const Card& card);
// The changes to save, texts in UTF-8 as fleetdata's edits take them.
std::vector<ItemChange> CardChanges(const Card& card);

// Why a date cannot be the item's (German, CP437), or nothing. "" is the
// blank date.
std::optional<std::string> RefuseDate(int item, std::string_view date);
// The date of years later; 29.02 becomes 28.02 in a common year. Nothing
// when date is no real date.
std::optional<std::string> AddYears(std::string_view date, int years);
std::string DateOf(console::Date date);

// The mask a date field starts editing with: the date when it is one in
// the DD.MM.YYYY form, else empty.
std::string MaskOf(std::string_view date);

enum class EditOutcome { kGoesOn, kTaken, kDropped, kRefused };
struct EditResult {
  EditOutcome Outcome = EditOutcome::kGoesOn;
  std::string Why;  // kRefused: German, CP437
};

// Starts editing the current field; refused on a read-only card.
EditResult StartEdit(Card& card);
// One key while a field is edited.
EditResult EditKey(Card& card, Key key);

// Today, +1 year, +2 years, blank on the current row's date, outside
// editing.
EditResult QuickDate(Card& card, Action action, console::Date today);

}  // namespace fleetdata::editor
