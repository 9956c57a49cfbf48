// File names matched as DOS matched them. DOS upper-cased a name through its
// code page's upper-case table before it stored or compared it, so a disk
// written by DOS holds FAHRZEUG.DAT and SÜD-3.TRM for the names the fleet
// files spell "Fahrzeug.Dat" and "Süd-3.Trm"; copied to Linux, the Ü lies
// there in UTF-8 (a FAT mount) or as the raw CP437 byte (an archive).
//
// A folder is read at most twice until the next key wait, and after it again
// only when it may have changed (FolderContents). Where a name is expected
// later (ExpectName), names are first asked for as spelled (kExactLookups).
// The first name asked there (that is not there as spelled) reads its
// listing once (or takes the one read in the background while a notice
// waited for its key: ListFolderInBackground), keeping only the entries
// that are no regular files (never opened), those matching that first name,
// and whether every name there is in DOS upper case. In such an upper-case folder a name
// is opened by its upper-case spelling, the one entry an ASCII name can match
// there. Every folder keeps, from the same read, a compact index: per
// spelling of an entry one 32-bit value, 41 bits of the hash of its DOS
// upper-cased name (12 of them given by the bucket the value lies in) and
// how the entry spells it (upper case, lower case, as asked; raw or in
// UTF-8). Names are opened as spelled until one misses; from then on each
// is opened in the one spelling on disk the compact index gives, and a name
// not there is known missing without an open. Values that share a hash
// (by chance, or several entries matching) are told apart by the spellings
// they give, else by the names of the entries sharing a hash, read once;
// only a name that misses in the spelling the compact index gave (an entry
// spelled otherwise) has the index of every name made, and is looked up in it.
#pragma once

#include <sys/statfs.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace console {

// File systems on this machine's own disks and memory (ext4, xfs, btrfs,
// tmpfs, overlayfs): a name asked for as spelled costs little there, and
// reading ahead buys nothing.
bool OnLocalDisk(const struct statfs& fs);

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
// its folder is not indexed: the name as spelled (upper-cased in a DOS
// upper-case folder), of the kind the listing told (unknown when the folder
// could not be listed or tells no kinds). Once it is indexed: the entry of
// exactly that name, else of its UTF-8 spelling, else the
// one entry equal to it after DOS upper-casing in either spelling; two such
// entries and neither exact: Several. The folder is opened by its text,
// except that the current folder's text (current_folder.h) opens "." and so
// works at any depth. Given in out, whose room is used again: the scan asks
// once per file.
void MatchName(std::string_view name, NameMatch& out);
// MatchName of folder + base, for a folder given with its closing "/" and
// base a name in it: the form of a caller with many names in one folder,
// spared a path per name. A base that can name no entry (empty, "." or
// "..", holding "/" or NUL) is missing, never looked for elsewhere.
void MatchNameIn(std::string_view folder, std::string_view base, NameMatch& out);
// The name MatchName gave was not there: answered from the listing when it
// is the name the listing was read for, else the folder is indexed (read
// once) and the name looked up in it.
NameMatch MatchNameAfterMiss(std::string_view name);

// Names asked for in their exact spelling before a folder is listed (on a
// local disk, in the folder of an expected name): a name there so is the
// match, and needs no listing. More while its listing is still read in the
// background (ListFolderInBackground).
inline constexpr int kExactLookups = 256;
// The folder of the last name asked has been listed since it was last
// found changed.
bool FolderListed();

// name (a path as MatchName takes it) will be asked for later, and may
// wait for its folder's listing: until that is read, names there are asked
// for in their exact spelling first, and the listing keeps name's matches
// too, so that it is answered as the first name asked there would be.
void ExpectName(std::string_view name);

// name (the expected name) is to be looked up while a notice waits for its
// key. True when that lookup would wait for its folder's listing: the
// listing is then read on a thread of its own (FolderListing), begun here
// when begin is set unless it runs already, and the lookup is best left
// until it is done (the listing is waited for when a name needs it). False
// when the lookup can be answered now: the folder is listed (a listing read
// in the background and done is taken), or the name is there as spelled, or
// the folder is no local one, or no thread can be made.
bool ListFolderInBackground(std::string_view name, bool begin = true);

// The folder may have changed (the user was away at a key): the next
// lookup reads it anew, unless what was read of it can be trusted still
// (FolderContents).
void FolderMayHaveChanged();
// What was read of the folder is forgotten: the next lookup reads it anew.
void ForgetFolderContents();

// What a folder was found to hold: forgotten in one step when it may have
// changed. After a key wait it is kept only when the folder's times are
// those it had when it was first read, and they can tell every change: the
// folder lies on a local file system that stamps each change of its
// entries, its last change was at least a second before that read (a change
// in the same clock tick would leave the same stamp), and no entry is a
// symbolic link (whose target may change elsewhere) or of a kind the
// listing did not tell.
struct FolderContents {
  bool Stamped = false;  // the times below were taken at the first read
  bool Trusted = false;  // ... and can tell every change since
  std::timespec Modified{}, Changed{};
  int ExactLookups = 0;  // names asked for as spelled before the listing
  // The listing read for the first name asked that was not there as spelled.
  bool Listed = false;        // the listing was read, or found unreadable
  bool KindsKnown = false;    // it was read whole and told every entry's kind; only
                              // then are the fields below filled
  bool DosCase = false;       // ... and every name is in DOS upper case
  std::vector<std::string> NotRegular;  // sorted; links followed
  std::string FirstName;
  std::vector<std::string> FirstMatches;  // the entries that match FirstName
  std::string ExpectedName;  // NamesState::Expected's last part, when in this folder
  std::vector<std::string> ExpectedMatches;  // the entries that match it
  // The compact index (see the top): per spelling 29 bits of the hash and
  // how the entry spells its name, sorted within the buckets of the hash's
  // top 12 bits; Buckets[b] the first value of bucket b.
  std::vector<std::uint32_t> Spellings;
  std::vector<std::uint32_t> Buckets;
  std::vector<std::uint64_t> Pending;  // bucket and value, not moved in yet
  bool Sorted = false;  // each bucket sorted: at the first lookup in it
  bool Missed = false;  // a name as spelled was not there: names are looked up
  // The entries whose hash is shared, read when first needed.
  bool SharedNamed = false, SharedReadable = false;
  std::vector<std::string> SharedNames;
  // The index of every name.
  bool Read = false;      // the folder is indexed, compactly or by every name
  bool Whole = false;     // Entries and Slots hold the folder's entries
  bool Unreadable = false;  // the folder may be entered but not listed
  // Each entry: its kind byte, its length byte (a name has at most 255
  // bytes), its bytes.
  std::string Entries;
  // Open addressing on the DOS key of each spelling of an entry: offset
  // into Entries plus one, 0 for an empty slot.
  std::vector<std::uint32_t> Slots;
  bool HasLinks = false;  // an entry is a symbolic link or of a kind not told
};

struct FolderIndex {
  std::string Folder;     // as the names gave it; empty: none
  int Descriptor = -1;    // the folder, held while it is indexed
  int OpenIn = -1;        // what its files are opened relative to: the folder,
                          // or AT_FDCWD when it is the current folder
  bool Local = false;     // on a local disk (names asked as spelled first)
  FolderContents Contents;
  bool MayHaveChanged = false;  // the next lookup first asks whether it did
};

class FolderListing;

struct NamesState {
  FolderIndex Index;
  std::string Expected;  // a name to be asked later (ExpectName)
  // The folder's listing read on a thread of its own (ListFolderInBackground),
  // and the key waits (FolderMayHaveChanged) passed when it was begun.
  std::shared_ptr<FolderListing> Listing;
  int ListingKeyWaits = 0;
  int KeyWaits = 0;
};
extern NamesState& namesState;
// Closes the folder and forgets it, so another folder can be indexed.
void ResetNamesState();

}  // namespace console
