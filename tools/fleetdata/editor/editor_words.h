// The editor's own words: German, in code page 437, as fleetwatch's
// screens speak.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

namespace fleetdata::editor {

// Gathers the German texts of the vehicle list, the card, field editing, the help page and the
// questions as constants shared by every file that includes them. The bytes are code page 437, not
// UTF-8: \x84 is a-umlaut, \x81 u-umlaut and \x94 o-umlaut, so a text needs a conversion before it
// goes anywhere that expects UTF-8. Some constants are whole messages; others are fragments with
// their own leading blank or semicolon, meant to be joined to a name or another message.
inline constexpr std::string_view kListTitle = ">> Fuhrpark <<";
inline constexpr std::string_view kSortedByName = " nach Name ";
// The literal is cut after \x84 because a hex escape swallows every hex digit that follows, and
// the c of "chster" is one. A letter outside a to f, as the l in "f\x84llig", needs no cut.
inline constexpr std::string_view kSortedByDeadline = " nach n\x84" "chster Frist ";
// The blanks are the layout: Fahrzeug starts at offset 1, Punkt at 14, Datum at 31, Tage at 45 and
// Stand at 52. A longer word must take its room from the blanks after it, or the later headings
// shift.
inline constexpr std::string_view kListHeading =
    " Fahrzeug     Punkt            Datum         Tage   Stand";
inline constexpr std::string_view kNoListYet =
    "Noch keine Fahrzeug.Dat in diesem Ordner: F3 legt das erste Fahrzeug an.";
inline constexpr std::string_view kEmptyList = "Die Fahrzeugliste ist leer: F3 legt ein Fahrzeug an.";
inline constexpr std::string_view kWordFolder = "Ordner ";
inline constexpr std::string_view kWordToday = "heute ";
inline constexpr std::string_view kWordSearch = "Suche: ";
inline constexpr std::string_view kWordReadOnly = "Nur lesen: ";
inline constexpr std::string_view kWordFile = "Datei ";
inline constexpr std::string_view kWordName = "Name";
inline constexpr std::string_view kWordVehicle = "Fahrzeug";
inline constexpr std::string_view kWordVehicles = "Fahrzeuge";
inline constexpr std::string_view kWordDay = "Tag";
inline constexpr std::string_view kWordDays = "Tage";
inline constexpr std::string_view kWordIn = "in";
// German needs the dative after "in", so "in 5 Tagen" takes this form where a bare count takes
// "Tage".
inline constexpr std::string_view kWordDaysAfterIn = "Tagen";
inline constexpr std::string_view kWordPast = "dr\x81" "ber";

// These four words answer to the four values of Standing.
inline constexpr std::string_view kWordOverdue = "\x81" "berf\x84llig";
inline constexpr std::string_view kWordDueSoon = "bald f\x84llig";
inline constexpr std::string_view kWordLater = "sp\x84ter";
inline constexpr std::string_view kWordUncheckable = "nicht pr\x81" "fbar";

inline constexpr std::string_view kProblemBadName = "Name taugt nicht als Dateiname";
inline constexpr std::string_view kProblemMissing = "keine Fristendatei (.Trm)";
inline constexpr std::string_view kProblemSeveral = "mehrere Dateien passen zum Namen";
inline constexpr std::string_view kProblemUnreadable = "Fristendatei nicht zu \x94" "ffnen";
inline constexpr std::string_view kProblemShort = "Fristendatei zu kurz (Fehler 100)";

inline constexpr std::string_view kSaving = "Speichern ...";
inline constexpr std::string_view kListReread =
    "Fahrzeug.Dat wurde anderswo ge\x84ndert: die Liste ist neu gelesen";
inline constexpr std::string_view kNoLongerListed = " steht nicht mehr in der Liste";
// The leading semicolon lets this follow a problem text as a second clause.
inline constexpr std::string_view kFleetwatchSkips = "; fleetwatch \x81" "bergeht das Fahrzeug";
inline constexpr std::string_view kFleetwatchStops = "; fleetwatch bricht dort ab";

inline constexpr std::string_view kJudgedBlank = "leer: wird nicht gepr\x81" "ft";
inline constexpr std::string_view kJudgedDueToday = "\x81" "berf\x84llig: heute f\x84llig";
// JudgeItem compares with today before it asks for a real date, so an item can be overdue without
// having a calendar date.
inline constexpr std::string_view kJudgedOverdueNoDate = "\x81" "berf\x84llig (kein echtes Datum)";
inline constexpr std::string_view kJudgedNoDate = "kein echtes Datum: ohne Meldung";

inline constexpr std::string_view kNewCardTitle = ">> Neues Fahrzeug <<";
inline constexpr std::string_view kUnsaved = " ge\x84ndert, nicht gespeichert ";
inline constexpr std::string_view kCardHeading =
    "Nr  Bezeichnung    Datum       was fleetwatch heute daraus macht";
inline constexpr std::string_view kCardHint =
    "Enter bearbeiten  H heute  J +1 Jahr  Z +2 Jahre  L leeren  F1 alles";
inline constexpr std::string_view kTextEditHint =
    "Text eingeben; Enter \x81" "bernimmt, Esc verwirft";
inline constexpr std::string_view kEditHint =
    "Ziffern tippen, die Punkte stehen; Enter \x81" "bernimmt, Esc verwirft";

// A vector with elements cannot be a constexpr variable, so the three key lines are built at
// program start. Initialisers of other globals must not rely on them being ready.
inline const std::vector<std::pair<std::string_view, std::string_view>> kListKeyLine = {
    {"F1/?", "Hilfe"}, {"Enter", "Karte"}, {"F3/+", "Neu"}, {"F8/-", "Entfernen"},
    {"F9/#", "Sortieren"}, {"F10/Esc", "Ende"}};
inline const std::vector<std::pair<std::string_view, std::string_view>> kCardKeyLine = {
    {"F1/?", "Hilfe"}, {"Enter", "Bearbeiten"}, {"F2/S", "Speichern"}, {"F5/H", "Heute"},
    {"Esc", "Zur\x81" "ck"}, {"F10/Q", "Ende"}};
inline const std::vector<std::pair<std::string_view, std::string_view>> kEditKeyLine = {
    {"Enter", "\x81" "bernehmen"}, {"Esc", "verwerfen"}, {"Tab", "n\x84" "chstes Feld"},
    {"Entf", "Zeichen l\x94schen"}};

inline constexpr std::string_view kHelpTitle = ">> Hilfe <<";
inline constexpr std::string_view kHelpFooter = " Bild ab: weitere Tasten  andere Taste: zur\x81" "ck ";
inline constexpr std::string_view kHelpListHeading = "Tasten in der Fahrzeugliste";
inline constexpr std::string_view kHelpCardHeading = "Tasten auf der Karte eines Fahrzeugs";

inline constexpr std::string_view kAskTitle = ">> Frage <<";
// The letters in brackets are part of the text only; the code that reads the answer must accept
// the same ones.
inline constexpr std::string_view kAskSave = "(J) speichern  (N) verwerfen  (Esc) weiter bearbeiten";
inline constexpr std::string_view kAskRemove = "(J) ja, Datei behalten  (D) ja, Datei l\x94schen  (N) nein";

}  // namespace fleetdata::editor
