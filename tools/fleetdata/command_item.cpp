/*
 * Finds a deadline item by its label: the typed text and the labels are folded to one spelling and
 * compared whole, so part of a label does not match. Fixed labels come from the item table, user
 * labels from the vehicle's record, and both pass through the same glyph conversion first. The
 * search collects every match before deciding, because one match gives a number while none or
 * several give an error that lists the choices.
 */
#include "fleetdata/command_item.h"

#include <vector>

#include "fleetdata/command_input.h"
#include "fleetdata/fleet_writer.h"
#include "scan/deadline_items.h"

namespace fleetdata {

std::string FoldedLabel(std::string_view utf8) {
  std::string folded;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c >= 'A' && c <= 'Z') {
      folded += static_cast<char>(c - 'A' + 'a');
      continue;
    }
    // Latin-1 letters are two bytes C3 xx; their capitals lie 0x20 below.
    if (c == 0xC3 && i + 1 < utf8.size()) {
      unsigned char next = static_cast<unsigned char>(utf8[i + 1]);
      // Ü is C3 9C: 9C plus 20 gives BC, which becomes "ue" below. 97 is the multiplication sign
      // and 9F is ß, so neither is shifted.
      if (next >= 0x80 && next <= 0x9E && next != 0x97) next += 0x20;
      ++i;
      switch (next) {
        case 0xA4:
          folded += "ae";
          break;
        case 0xB6:
          folded += "oe";
          break;
        case 0xBC:
          folded += "ue";
          break;
        case 0x9F:  // ß, which has no capital here
          folded += "ss";
          break;
        // Other letters keep both bytes: É (C3 89) leaves as é (C3 A9).
        default:
          folded += static_cast<char>(c);
          folded += static_cast<char>(next);
      }
      continue;
    }
    folded += static_cast<char>(c);
  }
  return folded;
}

namespace {

// An item's label as people read it; empty for a user item without one.
std::string LabelOf(const scan::ItemDefinition& item, const scan::DeadlineRecord* record) {
  if (item.UserItem == 0) return Cp437ToGlyphs(item.FixedLabel);
  if (record == nullptr) return "";
  return Cp437ToGlyphs(scan::LabelField(*record, item)->View());
}

std::string Named(const scan::ItemDefinition& item, const scan::DeadlineRecord* record) {
  const std::string label = LabelOf(item, record);
  return std::to_string(item.Number) + " " + (label.empty() ? "(no label)" : label);
}

}  // namespace

int FindItemByLabel(std::string_view text, const scan::DeadlineRecord* record,
                    std::string_view unavailable, std::string& error) {
  const std::string wanted = FoldedLabel(text);
  std::vector<const scan::ItemDefinition*> found;
  for (const scan::ItemDefinition& item : scan::kDeadlineItems) {
    const std::string label = LabelOf(item, record);
    // A user item without a label must not answer to an empty text, which folds to the same empty
    // string.
    if (!label.empty() && FoldedLabel(label) == wanted) found.push_back(&item);
  }
  if (found.size() == 1) return found.front()->Number;

  if (found.empty()) {
    error = "no item is labelled " + QuotedInput(text) + "; the items are";
    for (const scan::ItemDefinition& item : scan::kDeadlineItems) {
      if (item.UserItem == 0 || record != nullptr) {
        error += std::string(item.Number == 1 ? " " : ", ") + Named(item, record);
      }
    }
    if (record == nullptr) {
      error += " and the user items by number (their labels could not be read: " +
               std::string(unavailable) + ")";
    }
  } else {
    error = QuotedInput(text) + " labels items";
    for (const scan::ItemDefinition* item : found) {
      // Three matches read " 1 a, 2 b and 3 c", two read " 1 a and 2 b".
      error += std::string(item == found.front()  ? " "
                           : item == found.back() ? " and "
                                                  : ", ") +
               Named(*item, record);
    }
    error += "; give its number";
  }
  return 0;
}

}  // namespace fleetdata
