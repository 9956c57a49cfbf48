// Writing fleet files so that no failure and no crash leaves one half
// written: the new content goes into a new file in the same folder, is
// flushed to the disk, and only then takes the file's name in one rename.
// Until the rename the old file is whole, after it the new one; on every
// failure the new file is removed again. Terminating signals wait while a
// new file exists, so an interrupt leaves no stray file either.
// Only the companion writes; fleetwatch itself never calls these.
#pragma once

#include <string>
#include <string_view>

namespace console {

// Gives the existing regular file path the content bytes; it keeps its
// name, its mode and, where the process may set them, its owner and group.
// False, and error says what failed and why, with path untouched.
bool ReplaceFile(const std::string& path, std::string_view bytes, std::string& error);

// Writes a file that does not exist yet, the same way; refused when path
// exists (also when it appears meanwhile). Mode as a new file gets it.
bool CreateNewFile(const std::string& path, std::string_view bytes, std::string& error);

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
