// File names matched as DOS matched them. DOS upper-cased a name through its
// code page's upper-case table before it stored or compared it, so a disk
// written by DOS holds FAHRZEUG.DAT and SÜD-3.TRM for the names the fleet
// files spell "Fahrzeug.Dat" and "Süd-3.Trm"; copied to Linux, the Ü lies
// there in UTF-8 (a FAT mount) or as the raw CP437 byte (an archive).
//
// The one cache: an index of the folder, read in full at the first lookup
// in it and trusted until the folder may have changed (a key wait, the
// reset). It knows every entry's name and kind, so a name costs no system
// call to find, and no device or FIFO is ever opened to learn what it is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace console {

// The DOS upper-casing of one CP437 byte: ASCII a-z, the code page's small
// letters to their capitals, accented letters without one to the plain letter.
std::uint8_t DosUpper(std::uint8_t byte);
std::string DosUpperCase(std::string_view cp437);

// A folder entry's name as CP437 characters: its UTF-8 decoded when it is
// UTF-8 of CP437 characters, else its bytes as they are.
std::string EntryNameAsCp437(std::string_view entry);

struct NameMatch {
  enum class Result { Found, Missing, Several };
  Result Outcome = Result::Missing;
  int Folder = -1;     // Found: a descriptor of the folder, owned by the index
  std::string Entry;   // Found: the entry's name as on disk
  bool Regular = false;  // Found: a regular file (symbolic links followed)
  std::vector<std::string> Matches;  // Several: every entry that matches
};

// Looks name (a path whose last part is CP437 bytes) up in its folder: the
// entry of exactly that name, else of its UTF-8 spelling, else the one entry
// equal to it after DOS upper-casing in either spelling. Two such entries
// and neither exact: Several. The folder is opened by its text, except that
// the current folder's text (current_folder.h) opens "." and so works at
// any depth.
NameMatch MatchName(std::string_view name);

// The folder may have changed (the user was away at a key): the next
// lookup reads it anew.
void ForgetFolderContents();

struct FolderIndex {
  std::string Folder;     // as the names gave it; empty: none
  int Descriptor = -1;    // the folder, held while it is indexed
  bool Read = false;      // Entries and Slots hold the folder's entries
  bool Unreadable = false;  // the folder may be entered but not listed
  // Each entry: its kind byte, its length byte (a name has at most 255
  // bytes), its bytes.
  std::string Entries;
  // Open addressing on the DOS key of each spelling of an entry: offset
  // into Entries plus one, 0 for an empty slot.
  std::vector<std::uint32_t> Slots;
};

struct NamesState {
  FolderIndex Index;
};
extern NamesState namesState;
// Closes the folder and forgets it, so a new run reads it anew.
void ResetNamesState();

}  // namespace console
