// Writing fleet files so that no failure and no crash leaves one half
// written: the new content goes into a new file in the same folder, is
// flushed to the disk, and only then takes the file's name in one rename.
// Until the rename the old file is whole, after it the new one; on every
// failure the new file is removed again. A new file is named
// ".fleetdata-" and six characters; one left by a process killed outright
// is found and removed by the next edit (TemporaryNames below).
//
// A file to be replaced is opened in its folder's descriptor without
// following a symbolic link, and everything about it (kind, links, owner,
// mode) comes from that open descriptor; the rename happens only while the
// name still names that very file, unchanged. Only the companion writes;
// fleetwatch itself never calls these.
#pragma once

#include <signal.h>
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace console {

inline constexpr std::string_view kTemporaryPrefix = ".fleetdata-";
// A name an edit gives its new files: the prefix and six characters.
inline bool IsTemporaryName(std::string_view name) {
  return name.size() == kTemporaryPrefix.size() + 6 && name.starts_with(kTemporaryPrefix);
}

// How an edit names its new files. Under the fleet lock edits run one at a
// time, so a new file takes the first free one of a few fixed names, and
// the next edit finds what a killed one left by asking for each of them,
// without listing the folder. Where the folder cannot be locked two edits
// may run at once: a new file gets a random name, and the folder is listed
// for a killed edit's files.
enum class TemporaryNames { Fixed, Random };

// Of the same shape as a random name. An edit has one new file at a time
// (add: its deadline file, then the list); the second name serves when the
// first is held by what could not be removed at the edit's start.
inline constexpr std::array<std::string_view, 2> kFixedTemporaryNames = {".fleetdata-edit-1",
                                                                         ".fleetdata-edit-2"};

// Holds back the signals that end a program (hang-up, interrupt, quit,
// terminate, broken pipe) for a whole command; they arrive when it is over.
class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t previous_;
};

// A file of a folder, opened to be replaced.
struct FileToReplace {
  int Descriptor = -1;
  std::string Name;    // the entry in the folder
  struct stat Opened {};  // from the descriptor, when it was opened
};

enum class OpenOutcome { Opened, Missing, Refused };

// Opens name in folder for reading and writing: the open itself is the test
// that this user may write it. Refused, with the reason in error, for a
// symbolic link, a file of another kind than regular, a file with more than
// one hard link, and a file the user may not write. With only_read, a file
// to be read: opened for reading, hard links allowed.
OpenOutcome OpenToReplace(int folder, const std::string& name, FileToReplace& file,
                          std::string& error, bool only_read = false);
void CloseReplaced(FileToReplace& file);

// size bytes at offset, fewer only at the end of the file.
bool ReadAt(int descriptor, std::uint64_t offset, std::size_t size, std::string& bytes,
            std::string& error);

// Part of a new content: its own bytes, or Size bytes of the old file from
// From (holes stay holes where the file system keeps them).
struct Piece {
  std::string Bytes;
  std::uint64_t From = 0;
  std::uint64_t Size = 0;
  static Piece Text(std::string bytes) { return {std::move(bytes), 0, 0}; }
  static Piece Old(std::uint64_t from, std::uint64_t size) { return {{}, from, size}; }
};

enum class ReplaceOutcome { Replaced, Failed, Changed };

// Gives file the content of pieces. It keeps its name, owner, group, mode,
// ACLs and every extended attribute; when the owner or group or an
// attribute cannot be kept, Failed unless force (then it belongs to the
// one who edits, and error says so). Changed: the name names another file
// now, or the file was changed since it was opened; nothing is replaced.
// Failed and Changed leave the file as it was, with error saying why.
// still_holds, when given, is what the old file's first bytes were read as:
// checked again just before the rename.
ReplaceOutcome ReplaceContent(int folder, TemporaryNames names, const FileToReplace& file,
                              const std::vector<Piece>& pieces, bool force, std::string& error,
                              std::string_view still_holds = {});

// Writes a file that does not exist yet in folder, the same way; refused
// when name exists (also when it appears meanwhile). Mode as a new file
// gets it.
bool CreateNewFileIn(int folder, TemporaryNames names, const std::string& name,
                     std::string_view bytes, std::string& error, struct stat* made = nullptr);

// Removes name from folder when it is still the file that identity
// describes (device and inode).
bool RemoveFileIn(int folder, const std::string& name, const struct stat& identity,
                  std::string& error);

// What a killed edit left under the fixed names (the folder locked): each
// that is there as a regular file is removed, one request for each name
// that is not there and no listing; its name goes to removed. One there as
// anything else is neither followed nor removed: why not, for each one
// that stays, goes to left.
void RemoveFixedTemporaryFiles(int folder, std::vector<std::string>& removed,
                               std::vector<std::string>& left);

// The entries of folder that a killed edit left (".fleetdata-XXXXXX"), by
// listing it: for a folder without the lock; false with error when it
// cannot be read. Removed are only those.
bool FindTemporaryFiles(int folder, std::vector<std::string>& names, std::string& error);
void RemoveTemporaryFiles(int folder, const std::vector<std::string>& names);

// Calls visit with every entry's name of a folder given by its text, "."
// and ".." left out, as the listing comes: nothing is kept.
bool ForEachEntry(const std::string& folder, const std::function<void(std::string_view)>& visit,
                  std::string& error);

// Writes bytes as the whole content of path, created or truncated, in place
// and not flushed: for a new folder that nobody reads yet (the replace
// functions above are for files in use). A symbolic link is not followed.
bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string& error);

bool RemoveFile(const std::string& path, std::string& error);

// Whether this process may write path (a file's content, or new entries in
// a folder), by its effective user and groups: an editor opens what it may
// not change read-only instead of failing at the save.
bool MayWrite(const std::string& path);

// What tells one state of a file from the next: a replace gives a new
// inode, a write in place a new time or size. All zero when it is missing.
struct FileStamp {
  unsigned long long Device = 0, Inode = 0, Size = 0;
  long long ModifiedNs = 0;
  bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const std::string& path);

// Flushes every file of the file system that holds folder in one call, so a
// new fleet's many files reach the disk at once rather than one by one.
bool FlushFileSystemOf(const std::string& folder, std::string& error);

// The whole content of a file, read by its exact name. False with error.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error);

}  // namespace console
