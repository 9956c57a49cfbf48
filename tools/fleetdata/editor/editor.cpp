/*
 * Runs the full-screen editor as a loop that draws the state, waits for a key and handles it. One
 * EditorState holds the fleet list, the card that may be open and the status message; an open card
 * gets the keys, otherwise the list does. Changes are written through fleetdata's own edit
 * functions, and afterwards the list or card is read again from disk, so the screen follows the
 * files. A reload can move entries and closing a card destroys it, so names and indexes needed
 * later are copied out first.
 */
#include "fleetdata/editor/editor.h"

#include <algorithm>
#include <chrono>
#include <sstream>

#include "console/console.h"
#include "console/cp437.h"
#include "console/files/file_replace.h"
#include "console/program_stop.h"
#include "fleetdata/editor/editor_screen.h"
#include "fleetdata/editor/editor_words.h"
#include "fleetdata/fleet_edit.h"
#include "fleetdata/fleet_writer.h"
#include "scan/driver.h"
#include "screen/colours.h"
#include "screen/cursor_keys.h"
#include "screen/windows.h"

namespace fleetdata::editor {

namespace {

// Only stores the text: it appears at the next DrawEditor, and a later Say before that replaces
// it. Callers therefore report their result after LoadList or RereadCard, which may say something
// themselves.
void Say(EditorState& state, std::string message, bool warning) {
  state.Message = std::move(message);
  state.Warning = warning;
}

// fleetdata's edits as the editor makes them: a lock another edit holds is
// waited for a few seconds (LockWait), not the command's half minute, while
// the status line says so; then the save is refused with the reason.
EditOptions EditorEdit(EditorState& state, std::string_view doing) {
  Say(state, std::string(doing), false);
  DrawEditor(state);
  // Drawn and flushed before the edit starts, because the loop draws nothing while the edit waits
  // for the lock.
  console::Flush();
  EditOptions options;
  options.LockWait = state.LockWait;
  return options;
}

// The last line of what fleetdata's edits said (the reason; a line before
// it may say that it waited), for the status line.
std::string LastLine(const std::string& text) {
  std::string line = text;
  while (!line.empty() && line.back() == '\n') line.pop_back();
  if (const std::size_t end = line.rfind('\n'); end != std::string::npos) line.erase(0, end + 1);
  // "fleetdata set: reason" becomes " reason", and the loop below drops the space. Without a
  // colon, find gives npos, npos + 1 wraps to 0 and the line stays whole.
  if (line.rfind("fleetdata ", 0) == 0) line = line.substr(line.find(':') + 1);
  while (!line.empty() && line.front() == ' ') line.erase(0, 1);
  return console::SystemTextToCp437(line);
}

// Brings Row back into the list and then moves Top so that the page contains Row. Call it after a
// change to Row or to the list's length, since ChosenEntry indexes Order by Row unchecked.
void KeepRowShown(EditorState& state) {
  const std::size_t rows = state.Fleet.Order.size();
  if (rows == 0) {
    state.Row = state.Top = 0;
    return;
  }
  if (state.Row >= rows) state.Row = rows - 1;
  // Past the page's edge the list turns a page, as the DOS lists did: one
  // row's move then redraws two lines, not the whole list, on every
  // terminal (a terminal's scrolling would need a region the renderer
  // does not keep).
  if (state.Row >= state.Top + kListRows) {
    // With 50 rows and a page of 20, moving from row 19 to 20 sets Top to 20, and reaching row 40
    // sets it to 30, so the last page stays full.
    state.Top = std::min(state.Row, rows > kListRows ? rows - kListRows : 0);
  }
  if (state.Row < state.Top) {
    // Going up, the chosen row becomes the last of its page: with a page of 20 and Top at 30, row
    // 25 gives Top 6. Rows before 19 give Top 0.
    state.Top = state.Row >= kListRows - 1 ? state.Row - (kListRows - 1) : 0;
  }
}

// The pointer leads into Fleet.Entries, so it must not be used after LoadList has filled the list
// again.
const ListEntry* ChosenEntry(const EditorState& state) {
  if (state.Fleet.Order.empty()) return nullptr;
  return &state.Fleet.Entries[state.Fleet.Order[state.Row]];
}

// Reads the list anew, keeping the chosen vehicle chosen when it is still
// there (by name: a removal moves the records behind it).
void LoadList(EditorState& state, std::string_view choose) {
  // Remembered before LoadFleet fills the fleet again, so the user's sort order survives a reload.
  const SortOrder order = state.Fleet.Sorted;
  std::string reason;
  state.ReadOnlyWhy.clear();
  // A failed load does not end the editor: its reason is shown and also makes the list read-only,
  // and the steps below go on with what the fleet holds.
  if (!LoadFleet(state.Folder, console::Today(), state.Warnings, state.Fleet, reason)) {
    state.ReadOnlyWhy = reason;
    Say(state, reason, true);
  }
  SortFleet(state.Fleet, order);
  const std::string prefix = FolderPrefix(state.Folder);
  // The first reason found is kept: a load error comes before the folder's write protection, and
  // that before the list file's.
  if (state.ReadOnlyWhy.empty() && !console::MayWrite(prefix)) {
    state.ReadOnlyWhy = "der Ordner ist schreibgesch\x81tzt";
  } else if (state.ReadOnlyWhy.empty() && !state.Fleet.ListPath.empty() &&
             !state.Fleet.ListWritable) {
    state.ReadOnlyWhy = "Fahrzeug.Dat ist schreibgesch\x81tzt";
  }
  if (state.Fleet.IncompleteBytes != 0) {
    Say(state,
        "Fahrzeug.Dat endet in einem unvollst\x84ndigen Eintrag: fleetwatch bricht dort ab "
        "(fleetdata check)",
        true);
  }
  // When the name is gone or choose is empty, Row keeps its old number and KeepRowShown only
  // limits it to the list.
  for (std::size_t row = 0; row < state.Fleet.Order.size() && !choose.empty(); ++row) {
    if (state.Fleet.Entries[state.Fleet.Order[row]].Name.View() == choose) {
      state.Row = row;
      break;
    }
  }
  KeepRowShown(state);
}

// Reads the vehicle's deadline file anew into a card; false, with the
// reason, when there is none to show. The list's line follows what was read.
bool ReadCard(EditorState& state, const ListEntry& entry, Card& card, std::string& reason) {
  // ReadDeadlineFile works on a fleet and a vehicle, so a fleet with just the prefix and a vehicle
  // with just index and name are enough to read this one file.
  Fleet shell;
  shell.Prefix = state.Fleet.Prefix;
  FleetVehicle vehicle;
  vehicle.Index = entry.Index;
  vehicle.Name = entry.Name;
  ReadDeadlineFile(shell, vehicle);
  card = Card{};
  card.Name = entry.Name.Str();
  card.Index = entry.Index;
  // Done before the state is judged, so that a file that can no longer be read changes its line in
  // the list too. The entry parameter may refer to the line being replaced and is not used after
  // this.
  ReplaceEntry(state.Fleet, SummariseVehicle(vehicle, console::Today(), state.Warnings));
  if (vehicle.State != DeadlineFileState::Read) {
    reason = card.Name + ": " + std::string(FileProblem(vehicle.State)) +
             (vehicle.State == DeadlineFileState::Short
                  ? std::string(kFleetwatchStops)
                  : std::string(kFleetwatchSkips));
    return false;
  }
  card.Path = vehicle.DeadlinePath;
  // The raw record is kept beside the fields because SaveCard hands it to SetItems as the state
  // the changes were based on. Bytes behind the record are left out.
  card.Record = vehicle.Bytes.substr(0, scan::kDeadlineRecordSize);
  FillCard(card, vehicle.Record);
  // A read-only card still opens for viewing; SaveCard refuses it with this reason. The list's
  // reason goes before the file's own.
  if (!state.ReadOnlyWhy.empty()) {
    card.ReadOnly = true;
    card.ReadOnlyWhy = state.ReadOnlyWhy;
  } else if (!console::MayWrite(card.Path)) {
    card.ReadOnly = true;
    card.ReadOnlyWhy = "die Datei ist schreibgesch\x81tzt";
  }
  return true;
}

// The card anew from the disk, on the same field.
void RereadCard(EditorState& state) {
  Card& card = *state.OpenCard;
  const int row = card.Row, column = card.Column;
  const std::uint32_t index = card.Index;
  // This reason holds if the vehicle is no longer listed under its index and name; ReadCard
  // replaces it when it runs and fails.
  std::string reason = card.Name + std::string(kNoLongerListed);
  Card fresh;
  // The index alone is not enough, since a removal can put another vehicle in its place. The size
  // test must come first because the list may have become shorter.
  if (index < state.Fleet.Entries.size() && state.Fleet.Entries[index].Name.View() == card.Name &&
      ReadCard(state, state.Fleet.Entries[index], fresh, reason)) {
    fresh.Row = row;
    fresh.Column = column;
    // Replaces the whole card, unsaved input included; only the row and column carry over.
    card = fresh;
  } else {
    state.OpenCard.reset();
    Say(state, reason, true);
  }
}

// True when the card is saved (or had nothing to save).
bool SaveCard(EditorState& state) {
  Card& card = *state.OpenCard;
  if (card.ReadOnly) {
    Say(state, std::string(kWordReadOnly) + card.ReadOnlyWhy, true);
    return false;
  }
  std::ostringstream out, err;
  if (card.IsNew) {
    std::vector<std::string> dates;
    for (int item = 1; item <= 5; ++item) {
      const std::string& date = card.Items[static_cast<std::size_t>(item - 1)].Date;
      // Row 0 of the card is the name and row n is item n, so setting Row puts the user on the
      // refused date.
      if (const auto why = RefuseDate(item, date)) {
        card.Row = item;
        Say(state, "Nicht angelegt: " + *why, true);
        return false;
      }
      // The first four dates are passed even when blank, so that each keeps its place; a blank
      // fifth is left out. AddVehicle thus gets four or five dates.
      if (item <= 4 || !date.empty()) dates.push_back(date);
    }
    if (card.Name.empty()) {
      card.Row = 0;
      Say(state, "Nicht angelegt: der Name fehlt", true);
      return false;
    }
    // Asked for only after the input has passed, because EditorEdit already shows the saving
    // message.
    const EditOptions options = EditorEdit(state, kSaving);
    if (AddVehicle(state.Folder, Cp437ToUtf8(card.Name), dates, out, err, options) != 0) {
      Say(state, "Nicht angelegt: " + LastLine(err.str()), true);
      return false;
    }
    // Copied because the reset destroys the card that holds the name, which LoadList needs to
    // choose the new vehicle.
    const std::string name = card.Name;
    state.OpenCard.reset();
    LoadList(state, name);
    Say(state, name + " ist angelegt", false);
    return true;
  }
  // Without changes nothing is written, and the result is true so that LeaveCard may go on and
  // close the card.
  const std::vector<ItemChange> changes = CardChanges(card);
  if (changes.empty()) {
    Say(state, "Nichts ge\x84ndert", false);
    return true;
  }
  const EditOptions options = EditorEdit(state, kSaving);
  // card.Record is what the card was read from. If the file differs by now, the answer is
  // kEditStale, which is handled apart from the other failures.
  const int code =
      SetItems(state.Folder, Cp437ToUtf8(card.Name), changes, card.Record, options, out, err);
  if (code == kEditStale) {
    RereadCard(state);
    Say(state,
        card.Name + " wurde inzwischen anderswo ge\x84ndert: nichts gespeichert, "
                    "hier der jetzige Stand",
        true);
    return false;
  }
  // Here the card keeps its changes, so the user can save again; after kEditStale they give way to
  // the file's present state.
  if (code != 0) {
    Say(state, "Nicht gespeichert: " + LastLine(err.str()), true);
    return false;
  }
  // Copied first, because RereadCard closes the card when the vehicle can no longer be read.
  const std::string name = card.Name;
  RereadCard(state);
  Say(state, name + " ist gespeichert (" + std::to_string(changes.size()) +
                 (changes.size() == 1 ? " Feld)" : " Felder)"),
      false);
  return true;
}

// Leaving a changed card asks first; false when the user stays.
bool LeaveCard(EditorState& state) {
  Card& card = *state.OpenCard;
  if (!card.Editing && !CardChanged(card)) {
    state.OpenCard.reset();
    return true;
  }
  if (card.Editing && !CardChanged(card)) {
    card.Editing = false;
    state.OpenCard.reset();
    return true;
  }
  // Drawn first so that the question stands over the card's present state, with the field as just
  // edited.
  DrawEditor(state);
  const std::string question =
      card.IsNew ? "Das neue Fahrzeug anlegen?" : "\x8enderungen an " + card.Name + " speichern?";
  const char answer = Ask(kAskTitle, question, kAskSave, "jn");
  if (answer == 'j') {
    card.Editing = false;
    // A failed save counts as staying, so a quit that led here does not end the editor and the
    // reason can be read.
    if (!SaveCard(state)) return false;
    state.OpenCard.reset();
    return true;
  }
  if (answer == 'n') {
    // Read before the reset, which destroys the card.
    const bool was_new = card.IsNew;
    state.OpenCard.reset();
    Say(state, was_new ? "Nicht angelegt" : "Verworfen, nichts gespeichert", false);
    return true;
  }
  // An answer other than j or n, such as a cancelled question, leaves the card and its changes as
  // they are.
  return false;
}

void RemoveChosen(EditorState& state) {
  const ListEntry* entry = ChosenEntry(state);
  if (entry == nullptr) return;
  if (!state.ReadOnlyWhy.empty()) {
    Say(state, std::string(kWordReadOnly) + state.ReadOnlyWhy, true);
    return;
  }
  // Copied out because LoadList below replaces the entries that entry points into.
  const std::string name = entry->Name.Str();
  DrawEditor(state);
  const char answer =
      Ask(kAskTitle, "Fahrzeug " + name + " aus der Fahrzeugliste nehmen?", kAskRemove, "jdn");
  // j takes the vehicle off the list and leaves its file; d deletes the file as well, which is
  // passed on as the comparison with 'd'.
  if (answer != 'j' && answer != 'd') {
    Say(state, name + " bleibt in der Liste", false);
    return;
  }
  std::ostringstream out, err;
  const EditOptions options = EditorEdit(state, kSaving);
  if (RemoveVehicle(state.Folder, Cp437ToUtf8(name), answer == 'd', out, err, options) != 0) {
    Say(state, "Nicht entfernt: " + LastLine(err.str()), true);
    LoadList(state, name);
    return;
  }
  // With no name to choose, Row keeps its number, so the vehicle that followed the removed one is
  // chosen next, or the new last one at the end.
  LoadList(state, "");
  Say(state,
      name + (answer == 'd' ? " ist entfernt, seine Datei gel\x94scht"
                            : " ist aus der Liste genommen, seine Datei bleibt"),
      false);
}

// Handles a key in three stages: Esc ends a running search, typed characters and backspace change
// it, and what is left clears it and runs as an action. Each keypress that extends the search must
// find a vehicle, so Search holds only text that some name begins with.
void ListKey(EditorState& state, const Key& key) {
  const Action action = ActionOf(key, Where::kList);
  const std::size_t rows = state.Fleet.Order.size();
  if (key.Code == kEsc && !state.Search.empty()) {
    state.Search.clear();
    return;
  }
  // Keys bound to an action are not searched for. A space counts only inside a search, since names
  // may contain one, and Rubout is excluded because its code lies above 32.
  if (action == Action::kNone && key.Code == 0 &&
      (key.Typed > 32 || (key.Typed == 32 && !state.Search.empty())) && key.Typed != kRubout) {
    const std::string wanted = state.Search + static_cast<char>(key.Typed);
    // A new start from the top, a longer one from the row it found.
    if (const auto row = FindByPrefix(state.Fleet, wanted, state.Search.empty() ? 0 : state.Row)) {
      state.Search = wanted;
      state.Row = *row;
      KeepRowShown(state);
    } else {
      // Search and Row stay as they were, so after a mistyped letter the user can simply go on
      // typing.
      Say(state, "Kein Fahrzeug beginnt mit \"" + wanted + "\"", true);
    }
    return;
  }
  if (key.Code == 0 && (key.Typed == kBackspace || key.Typed == kRubout)) {
    if (!state.Search.empty()) state.Search.pop_back();
    return;
  }
  state.Search.clear();
  switch (action) {
    case Action::kUp:
      if (state.Row > 0) --state.Row;
      break;
    case Action::kDown:
      if (state.Row + 1 < rows) ++state.Row;
      break;
    case Action::kPageUp:
      // Row and Top move by the same amount, so the choice keeps its place on the page. The
      // comparisons keep the unsigned subtractions from going below 0.
      state.Row = state.Row > kListRows ? state.Row - kListRows : 0;
      state.Top = state.Top > kListRows ? state.Top - kListRows : 0;
      break;
    case Action::kPageDown:
      if (rows > 0) {
        state.Row = std::min(rows - 1, state.Row + kListRows);
        // With 50 rows, a page of 20 and Top at 20, the next page would begin at 40 but stops at
        // 30, the last full page.
        state.Top = std::min(rows > kListRows ? rows - kListRows : 0, state.Top + kListRows);
      }
      break;
    case Action::kFirst:
      state.Row = 0;
      break;
    case Action::kLast:
      state.Row = rows > 0 ? rows - 1 : 0;
      break;
    case Action::kSort: {
      const ListEntry* chosen = ChosenEntry(state);
      // Sorting changes the row numbers but not the entry's index, so the index finds the same
      // vehicle again afterwards.
      const std::uint32_t index = chosen ? chosen->Index : 0;
      SortFleet(state.Fleet, state.Fleet.Sorted == SortOrder::kByName ? SortOrder::kByDeadline
                                                                      : SortOrder::kByName);
      if (chosen) state.Row = RowOfIndex(state.Fleet, index).value_or(0);
      break;
    }
    case Action::kOpen: {
      const ListEntry* chosen = ChosenEntry(state);
      if (chosen == nullptr) break;
      Card card;
      std::string reason;
      if (ReadCard(state, *chosen, card, reason)) {
        state.OpenCard = card;
      } else {
        Say(state, reason, true);
      }
      break;
    }
    case Action::kAdd:
      if (!state.ReadOnlyWhy.empty()) {
        Say(state, std::string(kWordReadOnly) + state.ReadOnlyWhy, true);
      } else {
        Card card;
        card.IsNew = true;
        card.Column = 1;
        for (const scan::ItemDefinition& item : scan::kDeadlineItems) {
          card.Items[static_cast<std::size_t>(item.Number - 1)].Label =
              std::string(item.FixedLabel);
        }
        state.OpenCard = card;
        // The new card opens in editing mode, so the next key goes to the field and not to the
        // card's commands.
        StartEdit(*state.OpenCard);
      }
      break;
    case Action::kRemove:
      RemoveChosen(state);
      break;
    case Action::kHelp:
      ShowHelp(Where::kList);
      break;
    case Action::kQuit:
      state.Quit = true;
      break;
    default:
      break;
  }
  KeepRowShown(state);
}

// While a field is being edited, most keys belong to it and only help, save and quit act on the
// card. Otherwise keys move between fields, start an edit or set a date.
void CardKey(EditorState& state, const Key& key) {
  Card& card = *state.OpenCard;
  if (card.Editing) {
    if (key.Code == kEsc) {
      EditKey(card, key);
      return;
    }
    // Typed characters have Code 0 and are not looked up, so a letter that is a command elsewhere
    // stays text here.
    const Action action = key.Code != 0 ? ActionOf(key, Where::kCard) : Action::kNone;
    if (action == Action::kHelp) {
      ShowHelp(Where::kCard);
      return;
    }
    if (action == Action::kSave || action == Action::kQuit) {
      // The field is taken first, as Enter would take it.
      const EditResult taken = EditKey(card, Key{0, kEnter});
      if (taken.Outcome == EditOutcome::kRefused) {
        Say(state, taken.Why, true);
        return;
      }
      if (action == Action::kSave) {
        SaveCard(state);
      } else if (LeaveCard(state)) {
        state.Quit = true;
      }
      return;
    }
    const EditResult result = EditKey(card, key);
    if (result.Outcome == EditOutcome::kRefused) Say(state, result.Why, true);
    return;
  }
  const Action action = ActionOf(key, Where::kCard);
  const Field field = CurrentField(card);
  switch (action) {
    case Action::kUp:
      MoveRow(card, -1);
      break;
    case Action::kDown:
      MoveRow(card, 1);
      break;
    case Action::kLeft:
      MoveColumn(card, -1);
      break;
    case Action::kRight:
      MoveColumn(card, 1);
      break;
    case Action::kNextField:
      // Switches between the two columns: from 0 to 1, otherwise one back.
      MoveColumn(card, card.Column == 0 ? 1 : -1);
      break;
    case Action::kOpen: {
      const EditResult result = StartEdit(card);
      if (result.Outcome == EditOutcome::kRefused) Say(state, result.Why, true);
      break;
    }
    case Action::kToday:
    case Action::kPlusOneYear:
    case Action::kPlusTwoYears:
    case Action::kBlank: {
      const EditResult result = QuickDate(card, action, console::Today());
      if (result.Outcome == EditOutcome::kRefused) Say(state, result.Why, true);
      break;
    }
    case Action::kSave:
      SaveCard(state);
      break;
    case Action::kBack:
      LeaveCard(state);
      break;
    case Action::kQuit:
      // Quitting goes through the same question as leaving, so answering neither j nor n keeps the
      // editor running.
      if (LeaveCard(state)) state.Quit = true;
      break;
    case Action::kHelp:
      ShowHelp(Where::kCard);
      break;
    default:
      // A digit on a date starts its mask at once.
      if (key.Code == 0 && key.Typed >= '0' && key.Typed <= '9' && field.Kind == FieldKind::kDate) {
        const EditResult result = StartEdit(card);
        if (result.Outcome == EditOutcome::kRefused) {
          Say(state, result.Why, true);
        } else {
          // The digit that opened the mask is passed on as its first input; otherwise it would
          // have to be typed twice.
          EditKey(card, key);
        }
      }
      break;
  }
}

}  // namespace

void OpenEditor(EditorState& state) {
  LoadList(state, "");
  // LoadList may already have given a more exact message, which must not be replaced by the
  // general one.
  if (state.Message.empty() && !state.ReadOnlyWhy.empty()) {
    Say(state, std::string(kWordReadOnly) + state.ReadOnlyWhy, true);
  }
}

void HandleKey(EditorState& state, const Key& key) {
  // A message therefore lasts until the next key, and an empty Message further on means that
  // nothing was said while handling this one.
  state.Message.clear();
  state.Warning = false;
  // After each key wait, as fleetwatch does: a list someone else changed
  // meanwhile (an add or remove elsewhere) is read anew before it is used.
  if (!state.OpenCard && !state.Fleet.ListPath.empty() &&
      console::StampOf(state.Fleet.ListPath) != state.Fleet.ListStamp) {
    const ListEntry* chosen = ChosenEntry(state);
    const std::string name = chosen ? chosen->Name.Str() : std::string();
    LoadList(state, name);
    if (state.Message.empty()) Say(state, std::string(kListReread), false);
    // The key is dropped, since it was pressed for the list as it looked before; a removal could
    // otherwise hit another vehicle.
    return;
  }
  if (state.OpenCard) {
    CardKey(state, key);
  } else {
    ListKey(state, key);
  }
}

void DrawEditor(const EditorState& state) {
  View view;
  view.Fleet = &state.Fleet;
  // Asked for at each drawing, so an editor left open past midnight judges the dates by the new
  // day at the next key.
  view.Today = console::Today();
  view.Warnings = state.Warnings;
  view.Row = state.Row;
  view.Top = state.Top;
  view.Search = state.Search;
  view.ReadOnlyWhy = state.ReadOnlyWhy;
  view.Message = state.Message;
  view.Warning = state.Warning;
  // The view borrows the fleet and the card by pointer, so it must not outlive this call.
  view.OpenCard = state.OpenCard ? &*state.OpenCard : nullptr;
  DrawScreen(view);
}

void RunEditor(const std::string& folder, const WarningDays& warnings) {
  scan::ZeroFillProgramState();
  console::SetUpConsole();
  screen::InitColours();
  screen::InitWindows();
  screen::InitCursor();
  EditorState state;
  state.Folder = folder;
  state.Warnings = warnings;
  OpenEditor(state);
  while (!state.Quit) {
    // Drawing comes before the wait for a key, so the result and message of the last key are
    // visible while the user decides.
    DrawEditor(state);
    HandleKey(state, ReadKey());
  }
  screen::FullScreenWindow();
  screen::ChangeColours(15, 0, true);
  screen::ShowCursor();
  console::Stop(0);
}

}  // namespace fleetdata::editor
