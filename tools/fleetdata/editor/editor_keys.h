// The editor's keys, once: what each does, where, and how the help window
// and the manual name it. The key loop, the help window and the key line
// all read this table.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "screen/cursor_keys.h"

namespace fleetdata::editor {

enum class Action {
  kNone,
  kHelp,
  kOpen,        // list: the chosen vehicle's card; card: edit the chosen field
  kSave,
  kBack,
  kQuit,
  kSort,
  kAdd,
  kRemove,
  kToday,
  kPlusOneYear,
  kPlusTwoYears,
  kBlank,
  kUp,
  kDown,
  kPageUp,
  kPageDown,
  kFirst,
  kLast,
  kLeft,
  kRight,
  kNextField,
};

// Where a key works. Typed letters and digits start a name in the list and
// are text while a field is edited, so the list's second keys are signs.
enum class Where { kList, kCard, kBoth };

struct KeyRow {
  Action Does;
  Where Works;
  screen::KeyCode Code, Code2;   // function or cursor keys' KeyCodes; 0 for none
  std::uint8_t Typed, Typed2;    // ordinary keys that do the same; 0 for none
  std::string_view Keys;     // as the help window and the manual name them (ASCII)
  std::string_view Meaning;  // German, CP437
};

// F-keys by their KeyCode: F1 250 ... F10 241.
inline constexpr screen::KeyCode kF1 = 250, kF2 = 249, kF3 = 248, kF5 = 246, kF6 = 245,
                                 kF7 = 244, kF8 = 243, kF9 = 242, kF10 = 241;
inline constexpr screen::KeyCode kHome = 173, kPgUp = 172, kEnd = 171, kPgDn = 170, kDel = 162,
                                 kUp = 161, kDown = 160, kRight = 159, kLeft = 158;
inline constexpr screen::KeyCode kEsc = screen::kEscapeKeyCode;
inline constexpr std::uint8_t kEnter = 13, kTab = 9, kBackspace = 8, kRubout = 127;

inline constexpr std::array<KeyRow, 26> kKeyTable{{
    {Action::kHelp, Where::kBoth, kF1, 0, '?', 0, "F1 / ?", "diese Hilfe"},
    {Action::kUp, Where::kBoth, kUp, 0, 0, 0, "Pfeil auf", "eine Zeile h\x94her"},
    {Action::kDown, Where::kBoth, kDown, 0, 0, 0, "Pfeil ab", "eine Zeile tiefer"},
    {Action::kOpen, Where::kList, 0, 0, kEnter, 0, "Enter", "Karte des Fahrzeugs \x94" "ffnen"},
    {Action::kPageUp, Where::kList, kPgUp, 0, 0, 0, "Bild auf", "eine Seite zur\x81" "ck"},
    {Action::kPageDown, Where::kList, kPgDn, 0, 0, 0, "Bild ab", "eine Seite weiter"},
    {Action::kFirst, Where::kList, kHome, 0, 0, 0, "Pos1", "an den Anfang der Liste"},
    {Action::kLast, Where::kList, kEnd, 0, 0, 0, "Ende", "an das Ende der Liste"},
    {Action::kNone, Where::kList, 0, 0, 0, 0, "A-Z 0-9", "zum Fahrzeug, dessen Name so beginnt"},
    {Action::kSort, Where::kList, kF9, 0, '#', 0, "F9 / #", "nach Name oder n\x84" "chster Frist"},
    {Action::kAdd, Where::kList, kF3, 0, '+', 0, "F3 / +", "neues Fahrzeug anlegen"},
    {Action::kRemove, Where::kList, kF8, 0, '-', 0, "F8 / -", "Fahrzeug aus der Liste nehmen"},
    {Action::kQuit, Where::kList, kF10, kEsc, 0, 0, "F10 / Esc", "Programm beenden"},
    {Action::kOpen, Where::kCard, 0, 0, kEnter, 0, "Enter", "Feld bearbeiten, Eingabe \x81" "bernehmen"},
    {Action::kNextField, Where::kCard, 0, 0, kTab, 0, "Tab", "zwischen Bezeichnung und Datum"},
    {Action::kLeft, Where::kCard, kLeft, 0, 0, 0, "Pfeil links", "ein Feld / Zeichen nach links"},
    {Action::kRight, Where::kCard, kRight, 0, 0, 0, "Pfeil rechts", "ein Feld / Zeichen nach rechts"},
    {Action::kToday, Where::kCard, kF5, 0, 'h', 'H', "F5 / H", "Datum auf heute"},
    {Action::kPlusOneYear, Where::kCard, kF6, 0, 'j', 'J', "F6 / J", "Datum plus 1 Jahr"},
    {Action::kPlusTwoYears, Where::kCard, kF7, 0, 'z', 'Z', "F7 / Z", "Datum plus 2 Jahre"},
    {Action::kBlank, Where::kCard, kDel, 0, 'l', 'L', "Entf / L", "Datum leeren (nur 5 bis 9)"},
    {Action::kSave, Where::kCard, kF2, 0, 's', 'S', "F2 / S", "Karte speichern"},
    {Action::kBack, Where::kCard, kEsc, 0, 0, 0, "Esc", "Eingabe verwerfen, zur\x81" "ck zur Liste"},
    {Action::kQuit, Where::kCard, kF10, 0, 'q', 'Q', "F10 / Q", "Programm beenden"},
    {Action::kNone, Where::kBoth, 0, 0, 0, 0, "Strg-Z", "anhalten, weiter mit fg"},
    {Action::kNone, Where::kBoth, 0, 0, 0, 0, "Strg-C", "sofort beenden, nichts gespeichert"},
}};

// A key as read: a function or cursor key's KeyCode, or a typed character.
struct Key {
  screen::KeyCode Code = 0;  // 0 for a typed character
  std::uint8_t Typed = 0;    // its CP437 code
  bool operator==(const Key&) const = default;
};

// Waits for a key. Unlike screen::ReadKeyCode it keeps typed characters
// apart from function keys of the same code (the degree sign is no F3, a
// typed ñ no Escape).
Key ReadKey();

// What a key does at that place; typed characters that do nothing there
// give kNone (a name's start, a field's text).
Action ActionOf(Key key, Where where);

}  // namespace fleetdata::editor
