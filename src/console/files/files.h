// Data files as DOS handled them: the existence test, open, read a record at
// a position, ask the length, close, every failure given as a DOS error
// number. Names are found through names.h, and files are opened relative to
// their folder's descriptor, never by a path that could be too long.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/files/names.h"

namespace console {

// DOS error numbers beyond those of program_stop.h.
inline constexpr int kErrorFileNotFound = 2;
inline constexpr int kErrorAccessDenied = 5;
inline constexpr int kErrorDriveNotReady = 152;
inline constexpr int kErrorSeekError = 156;

// The existence test: 0 when name is a regular file that opens for reading,
// else the DOS error (2 missing or matched by several, 5 no regular file or
// no access). What is not a regular file is never opened; what opens is
// closed again at once, and a failure of that close stops the run.
int TestFile(std::string_view name);
// Opens a regular file for reading: 0 and the descriptor, or an error number.
int OpenForReading(std::string_view name, int& descriptor);
// How ReadIfExists went once the file was found: 0, or the DOS error of the
// read (100 when fewer bytes are there) or, when AtClose, of the close.
struct FileRead {
  int Error = 0;
  bool AtClose = false;
};
// The existence test, then the first count bytes of the file it opened and
// its close, in one step: false, with nothing read, when the test fails.
// Every deadline file is read so.
bool ReadIfExists(std::string_view name, void* buffer, std::size_t count, FileRead& read);
// The same split in two for a reader on another thread. ReadFound opens the
// file a lookup found (the lookup made by the caller, as ReadIfExists makes
// it), reads and closes it: system calls only, safe on any thread.
struct FoundRead {
  int OpenError = kErrorFileNotFound;
  bool MissedAsSpelled = false;  // the name as spelled was not there
  FileRead Read;
};
FoundRead ReadFound(const NameMatch& match, void* buffer, std::size_t count);
// Back on the scan's thread, what ReadIfExists would have given: a name
// missed as spelled is looked up and read now, as ReadIfExists does.
bool FinishFoundRead(std::string_view name, const FoundRead& found, void* buffer, std::size_t count,
                     FileRead& read);
// Reads exactly count bytes at position: 0, or 100 when fewer are there.
int ReadAt(int descriptor, std::uint64_t position, void* buffer, std::size_t count);
// Reads count bytes at position, fewer only where the file ends: 0 and the
// bytes read in got, or the DOS error of the read.
int ReadUpTo(int descriptor, std::uint64_t position, void* buffer, std::size_t count, std::size_t& got);
// The same in one request, for a file on a local disk (OnLocalDisk), where a
// regular file gives fewer bytes than asked only where it ends; a share may
// give fewer before it.
int ReadOnce(int descriptor, std::uint64_t position, void* buffer, std::size_t count, std::size_t& got);
int FileLength(int descriptor, std::uint64_t& length);
int CloseFile(int descriptor);

// Why a name would or would not be read, for telling the user.
struct FileCheck {
  enum class Result { Opens, Missing, Several, NotRegular, NoAccess };
  Result Outcome = Result::Missing;
  std::string Entry;                 // the entry found, as on disk
  std::vector<std::string> Matches;  // Several: the entries that match
  std::string Reason;                // NoAccess: the system's words
  int Error = kErrorFileNotFound;    // what the existence test answers
};
FileCheck CheckFile(std::string_view name);

struct FilesState {
  NameMatch Match;  // the last lookup's, kept for its room
};
extern FilesState& filesState;
// Closes what the names hold open: the folder of the index.
void CloseHeldFiles();
// For tests between two runs: closes them and forgets the folder index
// (names.h) and the current folder (current_folder.h).
void ResetFilesState();

}  // namespace console
