// Reading data files as DOS did: open, read a record at a position, ask the
// length, close, with every failure given as a DOS error number. A name
// that is missing is looked up once more ignoring ASCII letter case, as DOS
// matched names. The first such miss in a folder reads the folder once and
// keeps nothing (or, in a large folder, tries the name's few spellings),
// unless no name there holds a small letter (a folder copied from DOS,
// where every mixed-case name will miss); from the second miss on the
// folder is kept as a compact index for the rest of the run. So a large
// fleet costs one folder read, not one per vehicle, and a fleet with one
// missing file costs no memory for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace console {

// DOS error numbers beyond those of program_stop.h.
inline constexpr int kErrorFileNotFound = 2;
inline constexpr int kErrorAccessDenied = 5;
inline constexpr int kErrorDriveNotReady = 152;
inline constexpr int kErrorSeekError = 156;

// The path that name stands for: name itself when it exists, else the one
// entry of its folder equal to it ignoring ASCII letter case, where a byte
// above 127 may also be spelled as the UTF-8 of its CP437 character.
// Nothing when there is none, when several match, or when name holds a NUL.
std::optional<std::string> FindFile(std::string_view name);

// The existence test: 0 when name opens as a regular file for reading, else
// the error number of the open. The file it opened is held for the next
// OpenForReading of the same name; any other test drops it. A test of the
// same name straight after, with no other file operation between, is
// answered by the held file; after any other operation it asks again.
int TestFile(std::string_view name);
// Opens a regular file for reading: 0 and the descriptor, or an error number.
// Takes over the file that the last TestFile of the same name opened.
int OpenForReading(std::string_view name, int& descriptor);
// Reads exactly count bytes at position: 0, or 100 when fewer are there.
int ReadAt(int descriptor, std::uint64_t position, void* buffer, std::size_t count);
int FileLength(int descriptor, std::uint64_t& length);
int CloseFile(int descriptor);

// Nothing else changes the data folder while the program runs (on the PC
// nothing could), so a folder read once is trusted until the state reset;
// an exact name is still opened first and so is seen at once.
struct FolderIndex {
  std::uint32_t Misses;  // lookups that found no exact name, counted to the second
  bool Indexed;          // Names and Slots hold the folder as read
  std::string Names;     // the names on disk, each as its length byte and its bytes
  // A hash table of the names ignoring ASCII letter case: offset into
  // Names plus one, 0 for an empty slot.
  std::vector<std::uint32_t> Slots;
};

// The file the last successful existence test opened, with what it was then.
struct TestedFile {
  int Descriptor = -1;
  std::string Name;  // as asked
  std::string Path;  // as found
  std::uint64_t Device, Inode;
  std::uint32_t Mode;
  std::int64_t ChangedSeconds, ChangedNanoseconds;
  // No file operation since the test that opened it: a repeated test of
  // Name is answered without asking the file system.
  bool Fresh = false;
};

struct DosFilesState {
  std::unordered_map<std::string, FolderIndex> Folders;
  std::size_t IndexedFolders;  // how many of Folders are Indexed
  TestedFile Tested;
};
extern DosFilesState& dosFilesState;
// Closes the file the last existence test holds open.
void CloseHeldFiles();
// Closes a held file and forgets every folder, so a new run reads them anew.
void ResetDosFilesState();

}  // namespace console
