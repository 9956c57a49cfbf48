// Reading data files as DOS did: open, read a record at a position, ask the
// length, close, with every failure given as a DOS error number. A name
// that is missing is looked up once more ignoring ASCII letter case, as DOS
// matched names; each folder is read once and kept as an index, so a large
// fleet costs one folder read, not one per vehicle.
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

// Opens a regular file for reading: 0 and the descriptor, or an error number.
int OpenForReading(std::string_view name, int& descriptor);
// Reads exactly count bytes at position: 0, or 100 when fewer are there.
int ReadAt(int descriptor, std::uint64_t position, void* buffer, std::size_t count);
int FileLength(int descriptor, std::uint64_t& length);
int CloseFile(int descriptor);

struct FolderIndex {
  bool Readable;
  bool Racy;  // changed too recently for its time to tell a later change
  std::int64_t ModifiedSeconds, ModifiedNanoseconds;
  std::uint64_t Inode;
  // ASCII-lower-cased name -> the names on disk that fold to it.
  std::unordered_map<std::string, std::vector<std::string>> Entries;
};

struct DosFilesState {
  std::unordered_map<std::string, FolderIndex> Folders;
};
extern DosFilesState dosFilesState;
void ResetDosFilesState();

}  // namespace console
