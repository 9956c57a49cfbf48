// The editor's screens on the toolkit: the fleet list, a vehicle's card
// over it, the status and key lines, the help window and the questions.
// Everything is drawn anew after each key; the terminal sends only what
// changed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "console/files/clock.h"
#include "fleetdata/editor/editor_keys.h"
#include "fleetdata/editor/fleet_list.h"
#include "fleetdata/editor/vehicle_card.h"

namespace fleetdata::editor {

inline constexpr int kListTop = 4;      // screen row of the first vehicle
inline constexpr int kListRows = 19;    // vehicles on one page

struct View {
  const FleetList* Fleet = nullptr;
  console::Date Today{};
  WarningDays Warnings = kDefaultWarnings;
  std::size_t Row = 0, Top = 0;  // the chosen row and the first shown
  std::string Search;            // the typed start of a name
  std::string ReadOnlyWhy;       // empty when the folder may be written
  std::string Message;           // for one key; empty: the counts
  bool Warning = false;          // Message is a refusal or a failure
  const Card* OpenCard = nullptr;
};

void DrawScreen(const View& view);

// The line of a vehicle as the list shows it (78 columns, CP437).
std::string ListLine(const ListEntry& entry);
// Why a vehicle's deadline file gives no card (German, CP437).
std::string_view FileProblem(DeadlineFileState state);
// What fleetwatch makes of an item's date today (German, CP437).
std::string JudgementText(int item, std::string_view due, console::Date today, int warning);
// The status line's counts.
std::string CountsText(const Counts& counts);

// The help window for the keys of a place; it closes with any key other
// than the page keys, which show the other place's keys.
void ShowHelp(Where where);

// A question in a window: waits for one of the answers (lower-case
// letters, upper case counts too) or Escape, which gives 0.
char Ask(std::string_view title, std::string_view line1, std::string_view line2,
         std::string_view answers);

}  // namespace fleetdata::editor
