// `fleetdata edit`: the fleet list and the vehicles' cards in one 80 x 25
// screen on the console. Saving goes through fleetdata's edits.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "fleetdata/editor/fleet_list.h"
#include "fleetdata/editor/vehicle_card.h"

namespace fleetdata::editor {

struct EditorState {
  std::string Folder;
  WarningDays Warnings = kDefaultWarnings;
  FleetList Fleet;
  std::string ReadOnlyWhy;  // the whole folder; empty when it may be written
  std::size_t Row = 0, Top = 0;
  std::string Search;
  std::string Message;
  bool Warning = false;
  std::optional<Card> OpenCard;
  bool Quit = false;
  // How long a save waits for another edit's lock on the folder.
  std::chrono::milliseconds LockWait{5000};
};

// Runs on the installed console until the user quits, then stops the
// program (console::Stop) with exit code 0.
void RunEditor(const std::string& folder, const WarningDays& warnings);

// One key on the editor's state, and the screen for it; the pieces of
// RunEditor, for tests on the fake console.
void OpenEditor(EditorState& state);
void HandleKey(EditorState& state, const Key& key);
void DrawEditor(const EditorState& state);

}  // namespace fleetdata::editor
