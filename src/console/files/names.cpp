#include "console/files/names.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>

#include "console/cp437.h"
#include "console/files/current_folder.h"
#include "console/files/folder_listing.h"

namespace console {

namespace {

constexpr std::array<std::uint8_t, 256> kDosUpper = [] {
  std::array<std::uint8_t, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) table[byte] = static_cast<std::uint8_t>(byte);
  for (unsigned byte = 'a'; byte <= 'z'; ++byte) table[byte] = static_cast<std::uint8_t>(byte - 'a' + 'A');
  // The code page's small letters and their capitals.
  constexpr std::uint8_t kPairs[][2] = {{0x81, 0x9A}, {0x84, 0x8E}, {0x94, 0x99}, {0x82, 0x90},
                                        {0x86, 0x8F}, {0x87, 0x80}, {0x91, 0x92}, {0xA4, 0xA5}};
  for (const auto& pair : kPairs) table[pair[0]] = pair[1];
  // Accented letters without a capital of their own in the code page.
  constexpr std::pair<std::uint8_t, char> kPlain[] = {
      {0x83, 'A'}, {0x85, 'A'}, {0xA0, 'A'}, {0x88, 'E'}, {0x89, 'E'}, {0x8A, 'E'},
      {0x8B, 'I'}, {0x8C, 'I'}, {0x8D, 'I'}, {0xA1, 'I'}, {0x93, 'O'}, {0x95, 'O'},
      {0xA2, 'O'}, {0x96, 'U'}, {0x97, 'U'}, {0xA3, 'U'}, {0x98, 'Y'}};
  for (const auto& [small, capital] : kPlain) table[small] = static_cast<std::uint8_t>(capital);
  return table;
}();

enum Kind : std::uint8_t { kUnknown, kRegular, kOther };

// Eight bytes at a time: the folder's every name is asked this.
bool IsAscii(std::string_view text) {
  std::uint64_t bits = 0;
  std::size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, sizeof word);
    bits |= word;
  }
  for (; at < text.size(); ++at) bits |= static_cast<std::uint8_t>(text[at]);
  return (bits & 0x8080808080808080u) == 0;
}

// The entry's bytes equal key after DOS upper-casing.
bool UpperEquals(std::string_view entry, std::string_view key) {
  if (entry.size() != key.size()) return false;
  for (std::size_t i = 0; i < entry.size(); ++i) {
    if (kDosUpper[static_cast<std::uint8_t>(entry[i])] != static_cast<std::uint8_t>(key[i])) return false;
  }
  return true;
}

// Either spelling of the entry, upper-cased, equals key. An entry's UTF-8
// spelling of a character beyond ASCII is longer than its CP437 byte.
bool EntryMatches(std::string_view entry, std::string_view key) {
  if (UpperEquals(entry, key)) return true;
  return entry.size() > key.size() && !IsAscii(entry) && UpperEquals(EntryNameAsCp437(entry), key);
}

// FNV-1a over the upper-cased bytes: its start and its step.
constexpr std::uint64_t kHashStart = 14695981039346656037u;
constexpr std::uint64_t HashStep(std::uint64_t hash, std::uint8_t upper) { return (hash ^ upper) * 1099511628211u; }

// FNV's low bits barely differ for names that differ in their last digits;
// mixed, every bit depends on every byte.
constexpr std::uint64_t Mixed(std::uint64_t hash) {
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDu;
  hash ^= hash >> 33;
  return hash;
}

std::uint64_t UpperHash(std::string_view text) {
  std::uint64_t hash = kHashStart;
  for (char c : text) hash = HashStep(hash, kDosUpper[static_cast<std::uint8_t>(c)]);
  return Mixed(hash);
}

// The index of every name keys its slots by the hash's low 32 bits.
std::uint32_t SlotHash(std::string_view text) { return static_cast<std::uint32_t>(UpperHash(text)); }

// The inverse of kDosUpper on the code page's letter pairs and on ASCII:
// the lower-case spelling of an upper-cased name.
constexpr std::array<std::uint8_t, 256> kDosLower = [] {
  std::array<std::uint8_t, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) table[byte] = static_cast<std::uint8_t>(byte);
  for (unsigned byte = 'A'; byte <= 'Z'; ++byte) table[byte] = static_cast<std::uint8_t>(byte - 'A' + 'a');
  constexpr std::uint8_t kPairs[][2] = {{0x81, 0x9A}, {0x84, 0x8E}, {0x94, 0x99}, {0x82, 0x90},
                                        {0x86, 0x8F}, {0x87, 0x80}, {0x91, 0x92}, {0xA4, 0xA5}};
  for (const auto& pair : kPairs) table[pair[1]] = pair[0];
  return table;
}();

// A byte's DOS upper-casing in its lower-case spelling, in one step.
constexpr std::array<std::uint8_t, 256> kDosLowerOfUpper = [] {
  std::array<std::uint8_t, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) table[byte] = kDosLower[kDosUpper[byte]];
  return table;
}();

// What the compact index asks of an entry's own spelling, in one pass over
// its bytes, since every name of the folder is read: its UpperHash, whether
// the DOS upper-casing leaves it as it is, whether it is the lower-case
// spelling of that upper-casing, and whether it is ASCII.
struct SpellingFacts {
  std::uint64_t Hash;
  bool Upper, Lower, Ascii;
};
SpellingFacts FactsOf(std::string_view text) {
  std::uint64_t hash = kHashStart;
  bool upper = true, lower = true;
  unsigned bits = 0;
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    const std::uint8_t capital = kDosUpper[byte];
    hash = HashStep(hash, capital);
    upper &= capital == byte;
    lower &= kDosLower[capital] == byte;
    bits |= byte;
  }
  return {Mixed(hash), upper, lower, bits < 0x80};
}

// How an entry of the compact index spells its name, given the name asked:
// the upper-cased name, its lower-case spelling, or the name as asked;
// each as raw bytes or in UTF-8. 0 is kept for an empty slot.
enum Spelling : std::uint32_t { kNoSlot, kUpperRaw, kUpperUtf8, kLowerRaw, kLowerUtf8, kAskedRaw, kAskedUtf8 };

// A spelling's place in the compact index: the bucket of the hash's top
// 12 bits, and in it a value of the next 29 bits with 3 bits for the
// spelling. The bucket is implied by where the value lies, so a value of 32
// bits holds 41 bits of the hash, and two names share one by chance only
// rarely, even in a large folder.
constexpr unsigned kBucketBits = 12;
constexpr std::size_t kBuckets = std::size_t{1} << kBucketBits;
struct CompactKey {
  std::uint32_t Bucket;
  std::uint32_t Value;  // spelling bits clear
};
CompactKey KeyOfHash(std::uint64_t hash) {
  return {static_cast<std::uint32_t>(hash >> (64 - kBucketBits)),
          static_cast<std::uint32_t>(hash >> (32 - kBucketBits)) & ~std::uint32_t{7}};
}
CompactKey KeyOf(std::string_view text) { return KeyOfHash(UpperHash(text)); }

// Spellings wait in Pending, bucket and value in one word, until a block of
// them is moved into the values: the block is all the memory the bucket
// costs while the folder is read. Each bucket's values are sorted once, at
// the first lookup.
constexpr std::size_t kPendingBlock = 8192;

void MergePending(FolderContents& contents) {
  std::vector<std::uint64_t>& pending = contents.Pending;
  std::vector<std::uint32_t>& values = contents.Spellings;
  std::vector<std::uint32_t>& starts = contents.Buckets;
  if (starts.empty()) starts.assign(kBuckets + 1, 0);
  if (pending.empty()) return;
  std::array<std::uint32_t, kBuckets> room{};  // the new values of each bucket
  for (const std::uint64_t value : pending) ++room[value >> 32];
  values.resize(values.size() + pending.size());
  // From the top bucket down, each bucket's values move up by the new values
  // of the buckets below it, and its own new values go after them.
  std::size_t below = pending.size();
  for (std::size_t bucket = kBuckets; bucket-- > 0;) {
    below -= room[bucket];
    const std::uint32_t first = starts[bucket], last = starts[bucket + 1];
    std::memmove(values.data() + first + below, values.data() + first, (last - first) * sizeof values[0]);
    starts[bucket + 1] = static_cast<std::uint32_t>(last + below + room[bucket]);
    room[bucket] = static_cast<std::uint32_t>(last + below);
  }
  for (const std::uint64_t value : pending) values[room[value >> 32]++] = static_cast<std::uint32_t>(value);
  pending.clear();
}

// A spelling of the name whose UpperHash is hash.
void AddSpelling(FolderContents& contents, std::uint64_t hash, Spelling spelling) {
  const CompactKey key = KeyOfHash(hash);
  if (contents.Pending.capacity() == 0) contents.Pending.reserve(kPendingBlock);
  contents.Pending.push_back(std::uint64_t{key.Bucket} << 32 | key.Value | spelling);
  if (contents.Pending.size() == kPendingBlock) MergePending(contents);
}

// Each bucket sorted, at the first lookup in the index.
void SortSpellings(FolderContents& contents) {
  if (contents.Sorted) return;
  contents.Sorted = true;
  MergePending(contents);
  std::uint32_t* const values = contents.Spellings.data();
  for (std::size_t bucket = 0; bucket < kBuckets; ++bucket) {
    std::sort(values + contents.Buckets[bucket], values + contents.Buckets[bucket + 1]);
  }
}

// An entry's spellings as the listing reads it once: its own bytes' facts,
// and for a name beyond ASCII whose UTF-8 decodes to CP437 characters, that
// CP437 spelling and its UpperHash (Other false: the bytes are all there is).
struct EntrySpellings {
  SpellingFacts Facts;
  bool Other = false;
  std::string Cp437;  // Other: the CP437 spelling; its room used again entry by entry
  std::uint64_t Cp437Hash = 0;
};

void EntryNameAsCp437Into(std::string_view entry, std::string& out);

void ReadSpellings(std::string_view entry, EntrySpellings& spellings) {
  spellings.Facts = FactsOf(entry);
  spellings.Other = false;
  if (spellings.Facts.Ascii) return;
  EntryNameAsCp437Into(entry, spellings.Cp437);
  spellings.Other = spellings.Cp437 != entry;
  if (spellings.Other) spellings.Cp437Hash = UpperHash(spellings.Cp437);
}

// EntryMatches(entry, key) for an entry read by ReadSpellings, with key's
// UpperHash: a spelling that matches key has key's hash, so most entries are
// passed by on the hash alone.
bool SpellingsMatch(std::string_view entry, const EntrySpellings& spellings, std::string_view key, std::uint64_t hash) {
  return (spellings.Facts.Hash == hash && UpperEquals(entry, key)) ||
         (spellings.Other && spellings.Cp437Hash == hash && UpperEquals(spellings.Cp437, key));
}

// Both spellings of an entry, as the index of every name holds them; true
// when the entry is in DOS case (IsDosCase), which asks the same of it.
bool AddEntrySpellings(FolderContents& contents, std::string_view entry, const EntrySpellings& spellings) {
  const SpellingFacts& facts = spellings.Facts;
  const bool upper = facts.Upper;
  AddSpelling(contents, facts.Hash, upper ? kUpperRaw : facts.Lower ? kLowerRaw : kAskedRaw);
  if (!spellings.Other) return upper;
  const std::string& cp437 = spellings.Cp437;
  const std::string key = DosUpperCase(cp437);
  Spelling spelling = kAskedUtf8;
  // The hash upper-cases what it reads: key's hash is cp437's.
  if (Cp437NameToUtf8(key) == entry) {
    spelling = kUpperUtf8;
  } else {
    std::string lower = key;
    for (char& c : lower) c = static_cast<char>(kDosLower[static_cast<std::uint8_t>(c)]);
    if (Cp437NameToUtf8(lower) == entry) spelling = kLowerUtf8;
  }
  AddSpelling(contents, spellings.Cp437Hash, spelling);
  return upper && !IsAscii(cp437) && key == cp437;
}

std::string_view EntryAt(const FolderIndex& index, std::uint32_t offset) {
  return {index.Contents.Entries.data() + offset + 2, static_cast<std::uint8_t>(index.Contents.Entries[offset + 1])};
}

template <typename Visit>
void ForEachEntry(const FolderIndex& index, Visit&& visit) {
  for (std::size_t at = 0; at < index.Contents.Entries.size();
       at += 2 + static_cast<std::uint8_t>(index.Contents.Entries[at + 1])) {
    visit(static_cast<std::uint32_t>(at));
  }
}

// A slot holds the entry's offset plus one, shifted, and the top four bits
// of its key's hash, so that most other entries in a run are passed by
// without reading their names (each such read is a cache miss).
constexpr std::size_t kMostEntryBytes = std::size_t{1} << 27;

std::uint32_t SlotOf(std::uint32_t hash, std::uint32_t offset) { return (offset + 1) << 4 | hash >> 28; }
std::uint32_t OffsetOf(std::uint32_t slot) { return (slot >> 4) - 1; }

void Insert(FolderIndex& index, std::uint32_t hash, std::uint32_t offset) {
  const std::size_t mask = index.Contents.Slots.size() - 1;
  std::size_t at = hash & mask;
  while (index.Contents.Slots[at] != 0) at = (at + 1) & mask;
  index.Contents.Slots[at] = SlotOf(hash, offset);
}

// The table holds each entry under the key of each of its spellings, at
// most four fifths full so that runs stay short.
void BuildSlots(FolderIndex& index, std::size_t keys) {
  std::size_t size = 2;
  while (size * 4 < keys * 5) size *= 2;
  index.Contents.Slots.assign(size, 0);
  ForEachEntry(index, [&](std::uint32_t offset) {
    const std::string_view entry = EntryAt(index, offset);
    Insert(index, SlotHash(entry), offset);
    if (IsAscii(entry)) return;
    const std::string cp437 = EntryNameAsCp437(entry);
    if (cp437 != entry) Insert(index, SlotHash(cp437), offset);
  });
}

// The folder's listing, nullptr when it cannot be read. entries, if given, is
// given room for the names: they usually take less than the folder's own record
// of them, and room reserved but never written costs no memory, so there is
// no regrowth, whose copy would hold the names twice at the peak.
DIR* OpenListing(int folder, std::string* entries) {
  const int descriptor = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  DIR* dir = ::fdopendir(descriptor);
  if (dir == nullptr) {
    ::close(descriptor);
    return nullptr;
  }
  if (entries == nullptr) return dir;
  struct stat st {};
  *entries = std::string();
  if (::fstat(descriptor, &st) == 0 && st.st_size > 0) {
    entries->reserve(std::min(static_cast<std::size_t>(st.st_size), kMostEntryBytes));
  }
  return dir;
}

// One entry as the index stores it: its kind, its length, its name; keys
// counts the hash keys it will take (a non-ASCII name is found in both
// spellings).
void AppendEntry(std::string& entries, Kind kind, std::string_view name, std::size_t& keys) {
  entries.push_back(static_cast<char>(kind));
  entries.push_back(static_cast<char>(name.size()));
  entries.append(name);
  keys += IsAscii(name) ? 1 : 2;
}

// The listing's next entry other than "." and "..", nullptr at its end;
// whole turns false when the read failed there: a folder read only in part
// would hide names until it is read again.
const dirent* NextEntry(DIR* dir, bool& whole) {
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      whole = whole && errno == 0;
      return nullptr;
    }
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    return entry;
  }
}

bool SameTime(const std::timespec& a, const std::timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// File systems whose folders take a new modification time at every change
// of their entries, on this machine; a share may answer from a cache.
bool StampsEveryChange(const struct statfs& fs) {
  switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
      return true;
    default:
      return false;
  }
}

// Taken before each read of the folder: the first read's times, and
// whether they can tell a later change.
void StampContents(int folder, FolderContents& contents) {
  struct stat st {};
  struct statfs fs {};
  std::timespec now{};
  const bool known = ::fstat(folder, &st) == 0 && ::fstatfs(folder, &fs) == 0 &&
                     ::clock_gettime(CLOCK_REALTIME, &now) == 0;
  if (contents.Stamped) {
    contents.Trusted = contents.Trusted && known && SameTime(st.st_mtim, contents.Modified) &&
                       SameTime(st.st_ctim, contents.Changed);
    return;
  }
  contents.Stamped = true;
  contents.Modified = st.st_mtim;
  contents.Changed = st.st_ctim;
  contents.Trusted = known && StampsEveryChange(fs) && st.st_mtim.tv_sec + 1 < now.tv_sec;
}

bool ReadEntries(FolderIndex& index) {
  StampContents(index.Descriptor, index.Contents);
  DIR* dir = OpenListing(index.Descriptor, &index.Contents.Entries);
  if (dir == nullptr) return false;
  std::size_t keys = 0;
  bool whole = true;
  while (const dirent* entry = NextEntry(dir, whole)) {
    const std::string_view name = entry->d_name;
    if (name.size() > 255) continue;
    if (index.Contents.Entries.size() + 2 + name.size() > kMostEntryBytes) {
      whole = false;  // far beyond any fleet: such a folder is used by exact names
      break;
    }
    Kind kind = kOther;
    if (entry->d_type == DT_REG) kind = kRegular;
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      kind = kUnknown;
      index.Contents.HasLinks = true;
    }
    AppendEntry(index.Contents.Entries, kind, name, keys);
  }
  ::closedir(dir);
  if (!whole) {
    index.Contents.Entries = std::string();
    return false;
  }
  BuildSlots(index, keys);
  return true;
}

// A name the DOS upper-casing leaves as it is, in either spelling, and whose
// CP437 spelling is ASCII only when the name is: a folder of such names
// holds, for an ASCII name, no entry but its upper-case spelling that could
// match it. (UTF-8 "§" is CP437 0x15: "NR§1.TRM" would match "Nr\x15" "1".)
bool IsDosCase(std::string_view name) {
  for (char c : name) {
    if (kDosUpper[static_cast<std::uint8_t>(c)] != static_cast<std::uint8_t>(c)) return false;
  }
  if (IsAscii(name)) return true;
  const std::string cp437 = EntryNameAsCp437(name);
  if (cp437 == name) return true;
  return !IsAscii(cp437) && DosUpperCase(cp437) == cp437;
}

// The last part of the name expected later (ExpectName) when it lies in
// this folder, else empty.
std::string_view ExpectedIn(const FolderIndex& index) {
  const std::string_view expected = namesState.Expected;
  const std::string_view folder = index.Folder;
  const std::size_t start = folder == "/" ? 1 : folder.size() + 1;
  if (folder.empty() || expected.size() <= start || !expected.starts_with(folder) || expected[start - 1] != '/') {
    return {};
  }
  const std::string_view base = expected.substr(start);
  return base.find('/') == std::string_view::npos ? base : std::string_view();
}

// The listing read for the first name asked in a folder: the entries that
// are no regular files (links followed), the entries that match first by
// DOS rules, and whether every name is in DOS upper case. A folder that does
// not tell its entries' kinds leaves them unknown (each file is then checked
// after its open). expected is the name expected later in this folder, when
// it is here. Read into contents alone (it may run on a listing thread of
// its own, FolderListing), which stays known only in part when abandon is
// set before the end.
void ReadListing(int folder_descriptor, FolderContents& contents, std::string_view first, std::string_view expected,
                 const std::atomic<bool>* abandon) {
  contents.Listed = true;
  StampContents(folder_descriptor, contents);
  DIR* dir = OpenListing(folder_descriptor, nullptr);
  if (dir == nullptr) return;
  const int descriptor = ::dirfd(dir);
  const std::string key = DosUpperCase(first);
  const std::string expected_key = DosUpperCase(expected);
  const std::uint64_t key_hash = UpperHash(key), expected_hash = UpperHash(expected_key);
  EntrySpellings spellings;
  // Room for a spelling per 20 bytes of the folder's own record of its
  // entries (no file system here takes fewer): room reserved but never
  // written costs no memory, and the array never grows by a copy.
  struct stat folder {};
  if (::fstat(descriptor, &folder) == 0 && folder.st_size > 0) {
    contents.Spellings.reserve(std::min<std::size_t>(static_cast<std::size_t>(folder.st_size) / 20, kMostEntryBytes / 4));
  }
  bool whole = true, kinds = true, dos_case = true;
  std::size_t entries = 0;
  while (const dirent* entry = NextEntry(dir, whole)) {
    // On a listing thread of its own: every 256 entries it gives way to
    // the scan thread (a key, the notice after it; measured in the README,
    // Quality, "First notice and keys") and looks whether it is still wanted.
    if (abandon != nullptr && ++entries % 256 == 0) {
      if (abandon->load(std::memory_order_relaxed)) {
        whole = false;
        break;
      }
      ::sched_yield();
    }
    const std::string_view name = entry->d_name;
    if (name.size() <= 255) {
      ReadSpellings(name, spellings);
      if (SpellingsMatch(name, spellings, key, key_hash)) contents.FirstMatches.emplace_back(name);
      if (!expected_key.empty() && SpellingsMatch(name, spellings, expected_key, expected_hash)) {
        contents.ExpectedMatches.emplace_back(name);
      }
      dos_case = AddEntrySpellings(contents, name, spellings) && dos_case;
    } else {
      if (EntryMatches(name, key)) contents.FirstMatches.emplace_back(name);
      if (!expected_key.empty() && EntryMatches(name, expected_key)) contents.ExpectedMatches.emplace_back(name);
      dos_case = dos_case && IsDosCase(name);
    }
    if (entry->d_type == DT_REG) continue;
    if (entry->d_type == DT_UNKNOWN) kinds = false;
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) contents.HasLinks = true;
    struct stat st {};
    if (entry->d_type == DT_LNK && ::fstatat(descriptor, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode)) {
      continue;
    }
    if (kinds) contents.NotRegular.emplace_back(name);
  }
  ::closedir(dir);
  if (!whole || !kinds) {
    // A folder known only in part or without kinds is not indexed from
    // this read. (An upper-case folder keeps the compact index for its
    // names beyond ASCII, whose spelling there may be raw or UTF-8.)
    contents.Spellings = std::vector<std::uint32_t>();
    contents.Buckets = std::vector<std::uint32_t>();
    contents.Pending = std::vector<std::uint64_t>();
  }
  if (!whole) {
    // Known only in part: nothing of it is used, each file is checked as opened.
    contents.NotRegular = std::vector<std::string>();
    contents.FirstMatches = std::vector<std::string>();
    contents.ExpectedMatches = std::vector<std::string>();
    return;
  }
  if (!kinds) {
    // The kinds come from each file then, and a name that misses goes to the
    // index, which asks the kind of the entry it finds.
    contents.NotRegular = std::vector<std::string>();
    contents.FirstMatches = std::vector<std::string>();
    contents.ExpectedMatches = std::vector<std::string>();
    return;
  }
  MergePending(contents);  // the compact index whole, its buckets sorted at the first lookup
  contents.Pending = std::vector<std::uint64_t>();
  contents.KindsKnown = true;
  contents.DosCase = dos_case;
  contents.Read = !dos_case;
  contents.FirstName.assign(first);
  if (!expected_key.empty()) contents.ExpectedName.assign(expected);
  std::sort(contents.NotRegular.begin(), contents.NotRegular.end());
}

// The listing read now, for first, the first name asked in the folder.
void ReadListing(FolderIndex& index, std::string_view first) {
  ReadListing(index.Descriptor, index.Contents, first, ExpectedIn(index), nullptr);
}

// The folder's index, its folder opened when it is another; read when read
// is set. nullptr when the folder cannot be entered.
FolderIndex* IndexOf(std::string_view folder, bool read) {
  FolderIndex& index = namesState.Index;
  if (index.Descriptor < 0 || index.Folder != folder) {
    std::string expected = std::move(namesState.Expected);
    ResetNamesState();
    namesState.Expected = std::move(expected);
    const bool here = folder == "." || IsCurrentFolder(folder);
    const std::string path = here ? std::string(".") : std::string(folder);
    const int descriptor = ::openat(AT_FDCWD, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    index.Descriptor = descriptor;
    // The current folder is held by the process as the descriptor holds it
    // (the program never changes it), and a name opened relative to it
    // skips the descriptor's lookup.
    index.OpenIn = here ? AT_FDCWD : descriptor;
    index.Folder = folder;
    struct statfs fs {};
    index.Local = ::fstatfs(descriptor, &fs) == 0 && OnLocalDisk(fs);
  }
  if (read && !index.Contents.Whole && !index.Contents.Unreadable) {
    index.Contents.Whole = ReadEntries(index);
    index.Contents.Unreadable = !index.Contents.Whole;
    index.Contents.Read = index.Contents.Read || index.Contents.Whole;
  }
  return &index;
}

// What kind of file the entry is; a link is followed once and its target's
// kind kept with the entry.
Kind KindOf(int folder, const std::string& entry, char* cached) {
  if (*cached != kUnknown) return static_cast<Kind>(*cached);
  struct stat st {};
  const Kind kind = ::fstatat(folder, entry.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode) ? kRegular : kOther;
  *cached = static_cast<char>(kind);
  return kind;
}

NameMatch Found(const FolderIndex& index, std::string entry, NameMatch::Kind kind) {
  NameMatch match;
  match.Outcome = NameMatch::Result::Found;
  match.Folder = index.OpenIn;
  match.Entry = std::move(entry);
  match.EntryKind = kind;
  return match;
}

NameMatch MatchInIndex(FolderIndex& index, std::string_view base) {
  const std::string key = DosUpperCase(base);
  const std::string utf8 = IsAscii(base) ? std::string() : Cp437NameToUtf8(base);
  const std::uint32_t hash = SlotHash(key);
  const std::uint32_t tag = hash >> 28;
  const std::size_t mask = index.Contents.Slots.size() - 1;
  // Calls visit(offset) for each entry that matches; an entry held under
  // both of its spellings may come twice.
  const auto for_each_match = [&](auto&& visit) {
    for (std::size_t at = hash & mask; index.Contents.Slots[at] != 0; at = (at + 1) & mask) {
      if ((index.Contents.Slots[at] & 0xF) != tag) continue;
      const std::uint32_t offset = OffsetOf(index.Contents.Slots[at]);
      if (EntryMatches(EntryAt(index, offset), key)) visit(offset);
    }
  };
  std::int64_t first = -1, exact = -1, exact_utf8 = -1;
  bool several = false;
  for_each_match([&](std::uint32_t offset) {
    const std::string_view entry = EntryAt(index, offset);
    if (first < 0) first = offset;
    several = several || first != offset;
    if (entry == base) exact = offset;
    if (!utf8.empty() && entry == utf8) exact_utf8 = offset;
  });
  std::int64_t chosen = exact >= 0 ? exact : exact_utf8;
  if (chosen < 0 && !several) chosen = first;
  if (chosen >= 0) {
    const auto offset = static_cast<std::uint32_t>(chosen);
    std::string entry(EntryAt(index, offset));
    const bool regular = KindOf(index.Descriptor, entry, &index.Contents.Entries[offset]) == kRegular;
    return Found(index, std::move(entry), regular ? NameMatch::Kind::Regular : NameMatch::Kind::Other);
  }
  NameMatch out;
  if (several) {
    out.Outcome = NameMatch::Result::Several;
    for_each_match([&](std::uint32_t offset) { out.Matches.emplace_back(EntryAt(index, offset)); });
    std::sort(out.Matches.begin(), out.Matches.end());
    out.Matches.erase(std::unique(out.Matches.begin(), out.Matches.end()), out.Matches.end());
  }
  return out;
}

NameMatch::Kind KindInListing(const FolderIndex& index, std::string_view entry) {
  const FolderContents& contents = index.Contents;
  if (!contents.KindsKnown) return NameMatch::Kind::Unknown;
  return std::binary_search(contents.NotRegular.begin(), contents.NotRegular.end(), entry) ? NameMatch::Kind::Other
                                                                                          : NameMatch::Kind::Regular;
}

// The answer for the entries that match a name when none is spelled exactly
// as asked: the one, or several, or none.
NameMatch FromMatches(const FolderIndex& index, std::vector<std::string> matches) {
  if (matches.size() == 1) return Found(index, matches[0], KindInListing(index, matches[0]));
  NameMatch out;
  if (matches.size() > 1) {
    out.Outcome = NameMatch::Result::Several;
    std::sort(matches.begin(), matches.end());
    out.Matches = std::move(matches);
  }
  return out;
}

// The first name (or the expected one), answered from the listing as the
// index would answer it.
NameMatch MatchInListing(const FolderIndex& index, std::string_view base, const std::vector<std::string>& matches) {
  const std::string utf8 = IsAscii(base) ? std::string() : Cp437NameToUtf8(base);
  for (const std::string_view wanted : {base, std::string_view(utf8)}) {
    if (wanted.empty()) continue;
    if (std::find(matches.begin(), matches.end(), wanted) != matches.end()) {
      return Found(index, std::string(wanted), KindInListing(index, wanted));
    }
  }
  return FromMatches(index, matches);
}

struct SplitName {
  bool Valid = false;
  std::string_view Folder, Base;
};

SplitName Split(std::string_view name) {
  SplitName out;
  if (name.empty() || std::memchr(name.data(), '\0', name.size()) != nullptr) return out;
  // memrchr: the folder part is long and the name is split once per file.
  const void* last = ::memrchr(name.data(), '/', name.size());
  const std::size_t slash =
      last == nullptr ? std::string_view::npos : static_cast<std::size_t>(static_cast<const char*>(last) - name.data());
  out.Base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  // "a/b" is looked for in "a", "/b" in "/", "b" in ".".
  out.Folder = slash == std::string_view::npos ? std::string_view(".")
               : slash == 0                    ? std::string_view("/")
                                               : name.substr(0, slash);
  out.Valid = !out.Base.empty() && out.Base != "." && out.Base != "..";
  return out;
}

// The scan's usual case, kept short: a name in the folder of the last one,
// listed there and not indexed. base is valid when it is the rest of name
// after that folder and a slash, and names an entry of it.
bool InListedFolder(std::string_view name, std::string_view& base) {
  const FolderIndex& index = namesState.Index;
  const std::size_t folder = index.Folder.size();
  if (!index.Contents.Listed || index.Contents.Whole || index.Descriptor < 0 || name.size() <= folder + 1 ||
      name[folder] != '/' || std::memcmp(name.data(), index.Folder.data(), folder) != 0) {
    return false;
  }
  base = name.substr(folder + 1);
  if (std::memchr(base.data(), '/', base.size()) != nullptr || std::memchr(base.data(), '\0', base.size()) != nullptr) {
    return false;
  }
  return base != "." && base != "..";
}

// A name that can name an entry of a folder: not empty, "." or "..", and
// holding no "/" and no NUL.
bool NamesAnEntry(std::string_view base) {
  return !base.empty() && base != "." && base != ".." && std::memchr(base.data(), '/', base.size()) == nullptr &&
         std::memchr(base.data(), '\0', base.size()) == nullptr;
}

// folder (with its closing "/") is the folder of the last name asked,
// listed there and not indexed: MatchInListed answers for its names.
bool IsListedFolder(std::string_view folder) {
  const FolderIndex& index = namesState.Index;
  const std::size_t size = index.Folder.size();
  return index.Contents.Listed && !index.Contents.Whole && index.Descriptor >= 0 && folder.size() == size + 1 &&
         folder[size] == '/' && std::memcmp(folder.data(), index.Folder.data(), size) == 0;
}

void MatchInCompact(FolderIndex& index, std::string_view base, NameMatch& out);
void AsSpelledIn(FolderIndex& index, std::string_view base, NameMatch& out);

// base written into entry, in its room: the names of a fleet are mostly of
// one length, so the room of the last one is the right size already.
void WriteInto(std::string& entry, std::string_view base) {
  entry.resize(base.size());
  std::copy(base.begin(), base.end(), entry.begin());
}

// base's bytes through table into entry's room.
void WriteThrough(std::string& entry, std::string_view base, const std::array<std::uint8_t, 256>& table) {
  entry.resize(base.size());
  char* const out = entry.data();
  const char* const in = base.data();
  const std::size_t size = base.size();
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>(table[static_cast<std::uint8_t>(in[i])]);
}

// base DOS upper-cased into entry's room, and its UpperHash, in one pass.
std::uint64_t UpperHashInto(std::string_view base, std::string& entry) {
  entry.resize(base.size());
  char* const out = entry.data();
  const char* const in = base.data();
  const std::size_t size = base.size();
  std::uint64_t hash = kHashStart;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t capital = kDosUpper[static_cast<std::uint8_t>(in[i])];
    out[i] = static_cast<char>(capital);
    hash = HashStep(hash, capital);
  }
  return Mixed(hash);
}

void MatchInListed(std::string_view base, NameMatch& out) {
  if (namesState.Index.Contents.Read && namesState.Index.Contents.Missed) {
    return MatchInCompact(namesState.Index, base, out);
  }
  AsSpelledIn(namesState.Index, base, out);
}

void AsSpelledIn(FolderIndex& index, std::string_view base, NameMatch& out) {
  // The expected name (the help file) is answered from the matches the
  // listing kept for it, with no open that may miss: a miss would send
  // every later name through the compact index.
  if (index.Contents.KindsKnown && base == index.Contents.ExpectedName) {
    out = MatchInListing(index, base, index.Contents.ExpectedMatches);
    return;
  }
  if (index.Contents.DosCase && !index.Contents.Spellings.empty() && !IsAscii(base)) {
    return MatchInCompact(index, base, out);
  }
  out.Outcome = NameMatch::Result::Found;
  out.Folder = index.OpenIn;
  if (index.Contents.DosCase && IsAscii(base)) {
    WriteThrough(out.Entry, base, kDosUpper);  // its one spelling in the folder
  } else {
    WriteInto(out.Entry, base);
  }
  // Most folders hold regular files alone: no search then.
  out.EntryKind = index.Contents.KindsKnown && index.Contents.NotRegular.empty() ? NameMatch::Kind::Regular
                                                                                 : KindInListing(index, out.Entry);
  out.Matches.clear();
  out.AsSpelled = true;
}

// The spelling on disk of the entry a compact slot holds, for the name
// base, made of entry, which holds base DOS upper-cased (UpperHashInto).
void Respell(std::string_view base, std::uint32_t slot, std::string& entry) {
  const Spelling spelling = static_cast<Spelling>(slot & 7);
  if (spelling == kAskedRaw || spelling == kAskedUtf8) {
    WriteInto(entry, base);
  } else if (spelling == kLowerRaw || spelling == kLowerUtf8) {
    WriteThrough(entry, base, kDosLowerOfUpper);
  }
  if (spelling == kUpperUtf8 || spelling == kLowerUtf8 || spelling == kAskedUtf8) entry = Cp437NameToUtf8(entry);
}

// The same for any entry's room.
void SpellAs(std::string_view base, std::uint32_t slot, std::string& entry) {
  UpperHashInto(base, entry);
  Respell(base, slot, entry);
}

std::string SpelledAs(std::string_view base, std::uint32_t slot) {
  std::string entry;
  SpellAs(base, slot, entry);
  return entry;
}

bool EntryThere(const FolderIndex& index, const std::string& entry) {
  struct stat st {};
  return ::fstatat(index.Descriptor, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Several slots share the name's hash (by a rare chance, or because
// several entries match). Every entry
// that matches has its slot among them, and each spelling they give names
// an entry that matches, if it is there: the exact name first, then its
// UTF-8 spelling, else the ones there are the matches, unless a slot
// spells its entry as asked, whose entry may then be spelled otherwise.
// nullopt: only the index of every name can tell.
std::optional<NameMatch> MatchAmongSlots(const FolderIndex& index, std::string_view base,
                                         const std::vector<std::uint32_t>& found) {
  const std::string exact(base);
  if (EntryThere(index, exact)) return Found(index, exact, KindInListing(index, exact));
  if (!IsAscii(base)) {
    const std::string utf8 = Cp437NameToUtf8(base);
    if (EntryThere(index, utf8)) return Found(index, utf8, KindInListing(index, utf8));
  }
  std::vector<std::string> there;
  for (const std::uint32_t slot : found) {
    if ((slot & 7) == kAskedRaw || (slot & 7) == kAskedUtf8) return std::nullopt;
    std::string entry = SpelledAs(base, slot);
    if (std::find(there.begin(), there.end(), entry) == there.end() && EntryThere(index, entry)) {
      there.push_back(std::move(entry));
    }
  }
  return FromMatches(index, std::move(there));
}

// The values of key in the compact index: [first, last).
std::pair<const std::uint32_t*, const std::uint32_t*> ValuesOf(const FolderContents& contents, CompactKey key) {
  const std::uint32_t* const values = contents.Spellings.data();
  const std::uint32_t* const end = values + contents.Buckets[key.Bucket + 1];
  const std::uint32_t* const first = std::lower_bound(values + contents.Buckets[key.Bucket], end, key.Value);
  const std::uint32_t* last = first;
  while (last != end && (*last & ~std::uint32_t{7}) == key.Value) ++last;
  return {first, last};
}

// Where the slots cannot tell: the folder read once more for the names of
// the entries whose hash is shared (a few in a large folder), which hold
// every entry that can match a name of such a hash; the name is then
// matched among them as the index of every name would match it.
std::optional<NameMatch> MatchAmongSharedNames(FolderIndex& index, std::string_view base) {
  FolderContents& contents = index.Contents;
  if (!contents.SharedNamed) {
    contents.SharedNamed = true;
    DIR* dir = OpenListing(index.Descriptor, nullptr);
    if (dir == nullptr) return std::nullopt;
    bool whole = true;
    const auto shared = [&](std::string_view spelling) {
      const auto [first, last] = ValuesOf(contents, KeyOf(spelling));
      return last - first > 1;
    };
    while (const dirent* entry = NextEntry(dir, whole)) {
      const std::string_view name = entry->d_name;
      if (name.size() > 255) continue;
      bool keep = shared(name);
      if (!keep && !IsAscii(name)) {
        const std::string cp437 = EntryNameAsCp437(name);
        keep = cp437 != name && shared(cp437);
      }
      if (keep) contents.SharedNames.emplace_back(name);
    }
    ::closedir(dir);
    contents.SharedReadable = whole;
    if (!whole) contents.SharedNames = std::vector<std::string>();
  }
  if (!contents.SharedReadable) return std::nullopt;
  const std::string key = DosUpperCase(base);
  const std::string utf8 = IsAscii(base) ? std::string() : Cp437NameToUtf8(base);
  std::vector<std::string> matches;
  for (const std::string& entry : contents.SharedNames) {
    if (entry == base || (!utf8.empty() && entry == utf8)) return Found(index, entry, KindInListing(index, entry));
    if (EntryMatches(entry, key)) matches.push_back(entry);
  }
  return FromMatches(index, std::move(matches));
}

// A name in a compactly indexed folder: no slot of its hash, it is missing;
// one, it is opened in the spelling the slot gives (which may still miss,
// when another entry shares the hash or spells it otherwise: then the index
// of every name answers, as it does where the slots cannot tell).
void MatchInCompact(FolderIndex& index, std::string_view base, NameMatch& out) {
  SortSpellings(index.Contents);
  // The upper-cased name, the spelling most entries take, is written as its hash is taken.
  const auto [values, end] = ValuesOf(index.Contents, KeyOfHash(UpperHashInto(base, out.Entry)));
  const std::uint32_t first = values == end ? kNoSlot : *values;
  std::vector<std::uint32_t> found;
  if (end - values > 1) found.assign(values, end);
  out.Matches.clear();
  if (!found.empty()) {
    std::optional<NameMatch> among = MatchAmongSlots(index, base, found);
    if (!among) among = MatchAmongSharedNames(index, base);
    if (!among && !index.Contents.Whole && !index.Contents.Unreadable) {
      index.Contents.Whole = ReadEntries(index);
      index.Contents.Unreadable = !index.Contents.Whole;
    }
    if (!among && index.Contents.Whole) among = MatchInIndex(index, base);
    if (among) {
      out = std::move(*among);
      return;
    }
    // The folder can no longer be read: as the first slot gives it.
  }
  if (first == kNoSlot) {
    out.Outcome = NameMatch::Result::Missing;
    out.Folder = -1;
    out.Entry.clear();
    out.EntryKind = NameMatch::Kind::Unknown;
    out.AsSpelled = false;
    return;
  }
  out.Outcome = NameMatch::Result::Found;
  out.Folder = index.OpenIn;
  Respell(base, first, out.Entry);
  out.EntryKind = index.Contents.NotRegular.empty() ? NameMatch::Kind::Regular : KindInListing(index, out.Entry);
  out.AsSpelled = true;
}

// The exact name wins (rule 1), so a name there in its exact spelling needs
// no listing: in the folder of an expected name, until it is listed, a name
// is first asked for as spelled, links followed, which costs a call more
// than the open alone. On a local disk and for the first kExactLookups names
// only: the listing is read at the first name not there so (or at the one
// after the last), and from then on each file costs its open, read and
// close alone.
bool MatchExactly(FolderIndex& index, std::string_view base, NameMatch& out) {
  FolderContents& contents = index.Contents;
  // While the listing is still read in the background, names go on being
  // asked for as spelled rather than wait for it.
  const bool listing_runs = namesState.Listing != nullptr && !namesState.Listing->Done();
  if (!index.Local || (contents.ExactLookups >= kExactLookups && !listing_runs) || ExpectedIn(index).empty()) {
    return false;
  }
  ++contents.ExactLookups;
  out.Entry.assign(base);
  struct stat st {};
  if (::fstatat(index.Descriptor, out.Entry.c_str(), &st, 0) != 0) {
    out.Entry.clear();
    return false;
  }
  out.Outcome = NameMatch::Result::Found;
  out.Folder = index.OpenIn;
  // A directory, FIFO or device of exactly that name is the match, and is
  // never opened.
  out.EntryKind = S_ISREG(st.st_mode) ? NameMatch::Kind::Regular : NameMatch::Kind::Other;
  // Removed before its open: then looked up again, in the listing.
  out.AsSpelled = true;
  return true;
}

void KeepContentsIfUnchanged();

// The folder's listing read on its own thread (ListFolderInBackground),
// waited for and taken: true when it gave the folder's contents. One read
// before a key wait is kept only as contents read then would be kept after
// it (FolderContents).
bool TakeBackgroundListing(FolderIndex& index) {
  const std::shared_ptr<FolderListing> listing = std::move(namesState.Listing);
  if (!listing) return false;
  const int exact_lookups = index.Contents.ExactLookups;
  index.Contents = listing->Take();
  index.Contents.ExactLookups = exact_lookups;
  if (namesState.ListingKeyWaits != namesState.KeyWaits) KeepContentsIfUnchanged();
  return index.Contents.Listed;
}

// The listing a name in the folder waits for: the one read in the
// background when it is there and may be used, else read now for first.
void ListFolder(FolderIndex& index, std::string_view first) {
  if (!TakeBackgroundListing(index)) ReadListing(index, first);
}

// Any other name: its folder found, listed or indexed as it needs.
[[gnu::noinline]] void MatchInFolder(std::string_view name, NameMatch& out) {
  out.Outcome = NameMatch::Result::Missing;
  out.Folder = -1;
  out.Entry.clear();
  out.EntryKind = NameMatch::Kind::Unknown;
  out.Matches.clear();
  out.AsSpelled = false;
  const SplitName split = Split(name);
  if (!split.Valid) return;
  FolderIndex* index = IndexOf(split.Folder, false);
  if (index == nullptr) return;
  if (index->Contents.Whole) {
    out = MatchInIndex(*index, split.Base);
    return;
  }
  if (!index->Contents.Listed) {
    if (MatchExactly(*index, split.Base, out)) return;
    ListFolder(*index, split.Base);
  }
  if (index->Contents.Read && index->Contents.Missed) return MatchInCompact(*index, split.Base, out);
  AsSpelledIn(*index, split.Base, out);
}

// EntryNameAsCp437, written into out (whose room is used again).
void EntryNameAsCp437Into(std::string_view entry, std::string& out) {
  out.clear();
  for (std::string_view rest = entry; !rest.empty();) {
    const Utf8Char character = ReadUtf8(rest);
    if (character.status != Utf8Char::Status::kComplete) {
      out.assign(entry);
      return;
    }
    if (character.code_point < 0x80) {
      out += rest[0];
    } else {
      const std::optional<std::uint8_t> byte = UnicodeToCp437(character.code_point);
      if (!byte) {
        out.assign(entry);
        return;
      }
      out += static_cast<char>(*byte);
    }
    rest.remove_prefix(character.length);
  }
}

// After a key wait: what was read of the folder stays only while its times
// show no change.
void KeepContentsIfUnchanged() {
  FolderIndex& index = namesState.Index;
  index.MayHaveChanged = false;
  const FolderContents& contents = index.Contents;
  if (!contents.Stamped) return;
  struct stat st {};
  const bool unchanged = contents.Trusted && !contents.HasLinks && index.Descriptor >= 0 &&
                         ::fstat(index.Descriptor, &st) == 0 && SameTime(st.st_mtim, contents.Modified) &&
                         SameTime(st.st_ctim, contents.Changed);
  if (!unchanged) index.Contents = FolderContents{};
}

}  // namespace

bool OnLocalDisk(const struct statfs& fs) {
  return StampsEveryChange(fs) || static_cast<unsigned long>(fs.f_type) == OVERLAYFS_SUPER_MAGIC;
}

std::uint8_t DosUpper(std::uint8_t byte) { return kDosUpper[byte]; }

std::string DosUpperCase(std::string_view cp437) {
  std::string out(cp437);
  for (char& c : out) c = static_cast<char>(kDosUpper[static_cast<std::uint8_t>(c)]);
  return out;
}

std::string EntryNameAsCp437(std::string_view entry) {
  std::string out;
  EntryNameAsCp437Into(entry, out);
  return out;
}

void MatchName(std::string_view name, NameMatch& out) {
  if (namesState.Index.MayHaveChanged) KeepContentsIfUnchanged();
  std::string_view base;
  if (InListedFolder(name, base)) return MatchInListed(base, out);
  MatchInFolder(name, out);
}

void MatchNameIn(std::string_view folder, std::string_view base, NameMatch& out) {
  if (namesState.Index.MayHaveChanged) KeepContentsIfUnchanged();
  if (!NamesAnEntry(base)) {
    out = NameMatch{};
    return;
  }
  if (IsListedFolder(folder)) return MatchInListed(base, out);
  std::string name;
  name.reserve(folder.size() + base.size());
  name.append(folder).append(base);
  MatchInFolder(name, out);
}

NameMatch MatchNameAfterMiss(std::string_view name) {
  const SplitName split = Split(name);
  if (!split.Valid) return {};
  FolderIndex* listed = IndexOf(split.Folder, false);
  if (listed != nullptr && listed->Contents.Read && !listed->Contents.Whole) {
    // A name as spelled missed: from now on every name is looked up in the
    // compact index first, which gives its spelling on disk; one that
    // misses there too goes to the index of every name.
    listed->Contents.Missed = true;
    NameMatch match;
    MatchInCompact(*listed, split.Base, match);
    if (match.Outcome != NameMatch::Result::Found || !match.AsSpelled || EntryThere(*listed, match.Entry)) {
      return match;
    }
  }
  if (listed != nullptr && !listed->Contents.Read && listed->Contents.Listed) {
    if (listed->Contents.FirstName == split.Base) return MatchInListing(*listed, split.Base, listed->Contents.FirstMatches);
    if (listed->Contents.KindsKnown && listed->Contents.ExpectedName == split.Base) {
      return MatchInListing(*listed, split.Base, listed->Contents.ExpectedMatches);
    }
  }
  FolderIndex* index = IndexOf(split.Folder, true);
  if (index == nullptr) return {};
  if (index->Contents.Whole) return MatchInIndex(*index, split.Base);
  // Entered but not listed: only the name's UTF-8 spelling is left to try.
  const std::string utf8 = Cp437NameToUtf8(split.Base);
  if (utf8 == split.Base) return {};
  return Found(*index, utf8, NameMatch::Kind::Unknown);
}

bool FolderListed() { return namesState.Index.Contents.Listed; }

void ExpectName(std::string_view name) { namesState.Expected.assign(name); }

bool ListFolderInBackground(std::string_view name, bool begin) {
  const SplitName split = Split(name);
  FolderIndex& index = namesState.Index;
  if (!split.Valid || index.Descriptor < 0 || !index.Local || index.Folder != split.Folder ||
      ExpectedIn(index) != split.Base) {
    return false;
  }
  if (index.MayHaveChanged) KeepContentsIfUnchanged();
  if (index.Contents.Listed || index.Contents.Whole) return false;
  if (namesState.Listing) {
    if (!namesState.Listing->Done()) return true;
    if (TakeBackgroundListing(index)) return false;
  }
  // There as spelled: the lookup needs no listing.
  const std::string base(split.Base);
  struct stat st {};
  if (index.Contents.ExactLookups >= kExactLookups || ::fstatat(index.Descriptor, base.c_str(), &st, 0) == 0) {
    return false;
  }
  if (!begin) return true;
  const int descriptor = index.Descriptor;
  namesState.Listing = FolderListing::Start([descriptor, base](FolderContents& into, const std::atomic<bool>& abandon) {
    ReadListing(descriptor, into, base, base, &abandon);
  });
  namesState.ListingKeyWaits = namesState.KeyWaits;
  return namesState.Listing != nullptr;
}

void FolderMayHaveChanged() {
  namesState.Index.MayHaveChanged = true;
  ++namesState.KeyWaits;
}

void ForgetFolderContents() {
  namesState.Listing.reset();
  namesState.Index.Contents = FolderContents{};
}

void ResetNamesState() {
  // The listing thread reads through the folder's descriptor: it ends first.
  namesState.Listing.reset();
  if (namesState.Index.Descriptor >= 0) ::close(namesState.Index.Descriptor);
  namesState = NamesState{};
}

}  // namespace console
