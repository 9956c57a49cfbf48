// File names matched as DOS matched them. DOS upper-cased a name through its
// code page's upper-case table before it stored or compared it, so a disk
// written by DOS holds FAHRZEUG.DAT and SÜD-3.TRM for the names the fleet
// files spell "Fahrzeug.Dat" and "Süd-3.Trm"; copied to Linux, the Ü lies
// there in UTF-8 (a FAT mount) or as the raw CP437 byte (an archive).
//
// One pass over the folder when a name is first asked there keeps only the
// entries that are no regular files (never opened; the rest need no type
// check) and the entries matching that first name by DOS rules. The index of
// every name is made only when a later name is not there as spelled, or in
// that same pass when every name is in DOS upper case (a folder copied from
// DOS, where the fleet's names will miss). Both hold until a key wait.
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
  enum class Kind { Regular, Other, Unknown };
  Result Outcome = Result::Missing;
  int Folder = -1;     // Found: a descriptor of the folder, owned by the index
  std::string Entry;   // Found: the entry's name as on disk
  Kind EntryKind = Kind::Unknown;  // Found: symbolic links followed; Unknown: ask the file
  std::vector<std::string> Matches;  // Several: every entry that matches
  bool AsSpelled = false;  // Found: the name as asked, not looked up (it may miss)
};

// The name to open for name (a path whose last part is CP437 bytes). While
// its folder is not indexed: the name as spelled, of the kind the first pass
// found (unknown when the folder could not be listed or tells no kinds). Once it
// is: the entry of exactly that name, else of its UTF-8 spelling, else the
// one entry equal to it after DOS upper-casing in either spelling; two such
// entries and neither exact: Several. The folder is opened by its text,
// except that the current folder's text (current_folder.h) opens "." and so
// works at any depth.
NameMatch MatchName(std::string_view name);
// The name as spelled was not there: answered from the first pass when it is
// the name that pass was made for, else the folder is indexed (read once) and
// the name looked up in it.
NameMatch MatchNameAfterMiss(std::string_view name);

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
  // The first pass: the entries that are no regular files (sorted), the
  // first name asked and the entries that match it by DOS rules.
  bool KindsRead = false;
  bool KindsUnknown = false;  // the pass could not tell every entry's kind
  std::vector<std::string> NotRegular;
  std::string FirstName;
  std::vector<std::string> FirstMatches;
  // Open addressing on the DOS key of each spelling of an entry: offset
  // into Entries plus one, 0 for an empty slot.
  std::vector<std::uint32_t> Slots;
};

struct NamesState {
  FolderIndex Index;
};
extern NamesState& namesState;
// Closes the folder and forgets it, so another folder can be indexed.
void ResetNamesState();

}  // namespace console
