// The nine deadline items of a vehicle, once: their order, fixed labels,
// where their fields lie in the 207-byte deadline record, whether a blank
// date means "not used", and their columns in the companion's CSV. The
// record's reader and writer, the overdue test and the CSV all walk this
// table, so an item cannot be spelled differently in two places.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace scan {

inline constexpr int kItemCount = 9;

inline constexpr std::size_t kDateFieldSize = 11;   // length byte + 10
inline constexpr std::size_t kLabelFieldSize = 14;  // length byte + 13
inline constexpr std::size_t kOtherDataOffset = 55;
inline constexpr std::size_t kOtherDataSize = 52;

struct ItemDefinition {
  int Number;                    // 1 to 9: the order of the test, as `fleetdata show` numbers them
  std::string_view FixedLabel;   // empty for the user items, whose label is in the record
  int UserItem;                  // 1 to 4 for UserDue[n] and UserLabel[n], else 0
  std::size_t DueOffset;         // of the date field in the record
  std::size_t LabelOffset;       // of UserLabel[n]; 0 for a fixed label
  bool BlankAllowed;             // a blank date means "not used": the item is not tested
  std::string_view DueColumn;    // the CSV column of the date
  std::string_view LabelColumn;  // the CSV column of the label, before the date's
};

inline constexpr std::array<ItemDefinition, kItemCount> kDeadlineItems{{
    {1, "Haftplicht", 0, 0, 0, false, "liability", ""},
    {2, "KFZ-Steuer", 0, 11, 0, false, "tax", ""},
    {3, "Asu", 0, 22, 0, false, "emission test", ""},
    {4, "T\x81v", 0, 33, 0, false, "roadworthiness", ""},
    {5, "Inspektion", 0, 44, 0, true, "service", ""},
    {6, "", 1, 163, 107, true, "due 1", "label 1"},
    {7, "", 2, 174, 121, true, "due 2", "label 2"},
    {8, "", 3, 185, 135, true, "due 3", "label 3"},
    {9, "", 4, 196, 149, true, "due 4", "label 4"},
}};

constexpr bool ItemsTileTheRecord() {
  for (std::size_t i = 0; i < kDeadlineItems.size(); ++i) {
    const ItemDefinition& item = kDeadlineItems[i];
    if (item.Number != static_cast<int>(i) + 1) return false;
    if (item.UserItem == 0 && item.DueOffset != i * kDateFieldSize) return false;
    // The four user labels follow the other data, the four user dates them.
    const std::size_t labels = kOtherDataOffset + kOtherDataSize;
    const std::size_t user = static_cast<std::size_t>(item.UserItem) - 1;
    if (item.UserItem != 0 && (item.LabelOffset != labels + user * kLabelFieldSize ||
                               item.DueOffset != labels + 4 * kLabelFieldSize + user * kDateFieldSize)) {
      return false;
    }
  }
  return kDeadlineItems[4].DueOffset + kDateFieldSize == kOtherDataOffset &&
         kDeadlineItems[8].DueOffset + kDateFieldSize == 207;
}
static_assert(ItemsTileTheRecord());

// The item numbered 1 to 9; nullptr for any other number.
constexpr const ItemDefinition* FindItem(int number) {
  return number >= 1 && number <= kItemCount ? &kDeadlineItems[number - 1] : nullptr;
}

// The date and label fields of an item in any record that has the record's
// field names: the decoded DeadlineRecord and the companion's readable rows.
template <typename Record>
auto& DueField(Record& record, const ItemDefinition& item) {
  if (item.UserItem != 0) return record.UserDue[item.UserItem - 1];
  switch (item.Number) {
    case 1:
      return record.LiabilityDue;
    case 2:
      return record.TaxDue;
    case 3:
      return record.EmissionTestDue;
    case 4:
      return record.RoadworthinessDue;
    default:
      return record.ServiceDue;
  }
}

// Every date field of a record at once, in the order of the items: the
// scan takes all nine of each vehicle, and a field found by its item's
// number costs a branch or two per item.
template <typename Record>
auto DueFields(Record& record) -> std::array<decltype(&record.LiabilityDue), kItemCount> {
  return {&record.LiabilityDue, &record.TaxDue,     &record.EmissionTestDue, &record.RoadworthinessDue,
          &record.ServiceDue,   &record.UserDue[0], &record.UserDue[1],      &record.UserDue[2],
          &record.UserDue[3]};
}

// nullptr for the items with a fixed label.
template <typename Record>
auto LabelField(Record& record, const ItemDefinition& item) -> decltype(&record.UserLabel[0]) {
  return item.UserItem != 0 ? &record.UserLabel[item.UserItem - 1] : nullptr;
}

}  // namespace scan
