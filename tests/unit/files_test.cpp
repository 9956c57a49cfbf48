#include "support/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "console/files/files.h"
#include "console/files/folder_listing.h"
#include "console/files/names.h"
#include "support/fleet_fixture.h"
#include "support/help_file.h"

namespace {

using fixture::FleetFolder;
using fixture::InFolder;
using support::FileExists;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override { console::ResetFilesState(); }
  FleetFolder folder;
};

TEST_F(FilesTest, CurrentDirectoryAtTheRootAndBelowIt) {
  {
    InFolder root("/");
    EXPECT_EQ(support::CurrentDirectory(), "/");
  }
  // Longer than a DOS path could be: kept whole.
  const std::string deep = folder.File("a-folder-name-of-some-length");
  ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
  InFolder here(deep);
  EXPECT_EQ(support::CurrentDirectory(), deep);
}

TEST_F(FilesTest, ExistsOnlyForReadableRegularFiles) {
  folder.WriteRaw("plain.trm", "x");
  folder.WriteRaw("readonly.trm", "x");
  ASSERT_EQ(::chmod(folder.File("readonly.trm").c_str(), 0444), 0);
  ASSERT_EQ(::mkdir(folder.File("sub").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo(folder.File("pipe").c_str(), 0644), 0);

  EXPECT_TRUE(FileExists(folder.File("plain.trm")));
  // Only read, never written: read-only data must be found.
  EXPECT_TRUE(FileExists(folder.File("readonly.trm")));
  EXPECT_FALSE(FileExists(folder.File("missing.trm")));
  EXPECT_FALSE(FileExists(folder.File("sub")));
  EXPECT_FALSE(FileExists(folder.File("pipe")));  // and the open did not hang
  EXPECT_FALSE(FileExists(folder.File("plain.trm") + std::string(1, '\0') + "x"));
  EXPECT_FALSE(FileExists(folder.File("missing") + "/../plain.trm"));
  // Long names are tested whole, not cut to 79 characters.
  folder.WriteRaw(std::string(100, 'n'), "x");
  EXPECT_TRUE(FileExists(folder.File(std::string(100, 'n'))));
  EXPECT_FALSE(FileExists(folder.File(std::string(60, 'n'))));
}

TEST_F(FilesTest, UnreadableFileDoesNotExist) {
  if (fixture::ReadsEverything()) GTEST_SKIP() << "root reads every file";
  folder.WriteRaw("locked.trm", "x");
  ASSERT_EQ(::chmod(folder.File("locked.trm").c_str(), 0), 0);
  EXPECT_FALSE(FileExists(folder.File("locked.trm")));
}

TEST_F(FilesTest, EmptyNameTestsAFileNamedByOneBlank) {
  InFolder here(folder.Path());
  EXPECT_FALSE(FileExists(""));
  folder.WriteRaw(" ", "x");
  console::ForgetFolderContents();
  EXPECT_TRUE(FileExists(""));
}

// DOS's upper-casing, byte by byte: ASCII a-z, the code page's small
// letters to their capitals, accented letters without one to the plain one.
TEST(DosUpperTest, EveryByte) {
  std::map<int, int> changed;
  for (int c = 'a'; c <= 'z'; ++c) changed[c] = c - 'a' + 'A';
  const std::pair<int, int> code_page[] = {
      {0x81, 0x9A}, {0x84, 0x8E}, {0x94, 0x99}, {0x82, 0x90}, {0x86, 0x8F}, {0x87, 0x80},
      {0x91, 0x92}, {0xA4, 0xA5}, {0x83, 'A'}, {0x85, 'A'}, {0xA0, 'A'}, {0x88, 'E'},
      {0x89, 'E'}, {0x8A, 'E'}, {0x8B, 'I'}, {0x8C, 'I'}, {0x8D, 'I'}, {0xA1, 'I'},
      {0x93, 'O'}, {0x95, 'O'}, {0xA2, 'O'}, {0x96, 'U'}, {0x97, 'U'}, {0xA3, 'U'},
      {0x98, 'Y'}};
  for (const auto& [small, capital] : code_page) changed[small] = capital;
  for (int byte = 0; byte < 256; ++byte) {
    const auto want = changed.count(byte) ? changed[byte] : byte;
    EXPECT_EQ(console::DosUpper(static_cast<std::uint8_t>(byte)), want) << "byte " << byte;
  }
  EXPECT_EQ(console::DosUpperCase("S\x81" "d-3.Trm"), "S\x9A" "D-3.TRM");
}

// Which entry a name finds: the exact one, else the one equal after DOS
// upper-casing, the entry read as UTF-8 or as raw CP437 bytes.
TEST_F(FilesTest, NamesMatchAsDosMatchedThem) {
  struct Case {
    std::vector<std::string> entries;
    std::string name;  // CP437
    std::string found;  // "" missing; several entries are joined by "|"
  };
  const Case cases[] = {
      {{"FAHRZEUG.DAT"}, "Fahrzeug.Dat", "FAHRZEUG.DAT"},
      {{"S\xC3\x9C" "D-3.TRM"}, "S\x81" "d-3.Trm", "S\xC3\x9C" "D-3.TRM"},  // UTF-8 Ü
      {{"S\x9A" "D-3.TRM"}, "S\x81" "d-3.Trm", "S\x9A" "D-3.TRM"},          // raw CP437 Ü
      {{"s\xC3\xBC" "d-3.trm"}, "S\x9A" "D-3.TRM", "s\xC3\xBC" "d-3.trm"},  // and back
      {{"CAF\xC3\x89.TRM"}, "caf\x82.trm", "CAF\xC3\x89.TRM"},              // é to É
      {{"CAFE.TRM"}, "caf\x82.trm", ""},                                    // é has its capital
      {{"CAF\x90.TRM"}, "caf\x8A.trm", ""},                                 // è is no É
      {{"SUD-3.TRM"}, "S\x81" "d-3.Trm", ""},                               // ü is no U
      {{"ab1.trm", "AB1.TRM"}, "ab1.trm", "ab1.trm"},                       // the exact name wins
      {{"S\xC3\xBC" "d.Trm", "S\x81" "D.TRM"}, "S\x81" "d.Trm", "S\xC3\xBC" "d.Trm"},  // UTF-8 spelling exact
      {{"ab1.trm", "AB1.TRM"}, "Ab1.Trm", "AB1.TRM|ab1.trm"},               // two: none
      {{"AB1.TRM"}, "AB1.TRMX", ""},
      {{"AB1.TRM\xFF"}, "ab1.trm\xFF", "AB1.TRM\xFF"},                      // no UTF-8: raw
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FleetFolder here;
    for (const std::string& entry : c.entries) here.WriteRaw(entry, "x");
    console::ResetFilesState();
    const console::NameMatch match = console::MatchNameAfterMiss(here.File(c.name));
    std::string found = match.Entry;
    for (const std::string& entry : match.Matches) found += (found.empty() ? "" : "|") + entry;
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(FileExists(here.File(c.name)), !c.found.empty() && c.found.find('|') == std::string::npos);
  }
}

// A folder copied from DOS holds upper-case names only: an ASCII name is
// opened in its upper-case spelling, with no index of the folder. A name
// whose other spelling is no capital (UTF-8 "ê" is upper-cased to "E") or is
// ASCII keeps the folder on the index, where both entries are seen.
TEST_F(FilesTest, FolderOfUpperCaseNamesNeedsNoIndex) {
  const struct {
    std::vector<std::string> entries;
    std::string name;
    std::string found;  // "" missing; several entries are joined by "|"
    bool indexed;
  } cases[] = {
      {{"FAHRZEUG.DAT", "AB1.TRM", "S\xC3\x9C" "D.TRM"}, "ab1.Trm", "AB1.TRM", false},
      {{"FAHRZEUG.DAT", "AB1.TRM"}, "ab2.Trm", "", true},
      {{"E.TRM", "\xC3\xAA.TRM"}, "e.trm", "E.TRM|\xC3\xAA.TRM", true},
      // UTF-8 "§" is the CP437 byte 0x15: both entries match
      {{"NR\x15" "1.TRM", "NR\xC2\xA7" "1.TRM"}, "Nr\x15" "1.trm", "NR\x15" "1.TRM|NR\xC2\xA7" "1.TRM", true},
      {{"AB1.TRM", "Ab2.Trm"}, "ab1.trm", "AB1.TRM", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FleetFolder here;
    for (const std::string& entry : c.entries) here.WriteRaw(entry, "x");
    console::ResetFilesState();
    EXPECT_FALSE(FileExists(here.File("first.trm")));  // the listing is read for it
    const console::FileCheck check = console::CheckFile(here.File(c.name));
    std::string found = check.Outcome == console::FileCheck::Result::Opens ? check.Entry : "";
    for (const std::string& entry : check.Matches) found += (found.empty() ? "" : "|") + entry;
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(console::namesState.Index.Contents.Read, c.indexed);
  }
}

// In a small folder copied from DOS a name with a CP437 letter is looked up
// in the compact index made by the listing: one open, in the spelling on
// disk, and no index of every name.
TEST_F(FilesTest, SmallUpperCaseFolderFindsCp437NamesInTheCompactIndex) {
  for (const char* entry : {"FZ1.TRM", "S\xC3\x9C" "D-3.TRM", "CAF\x90.TRM"}) folder.WriteRaw(entry, "x");
  EXPECT_TRUE(FileExists(folder.File("fz1.Trm")));
  EXPECT_EQ(console::CheckFile(folder.File("S\x81" "d-3.Trm")).Entry, "S\xC3\x9C" "D-3.TRM");
  EXPECT_EQ(console::CheckFile(folder.File("caf\x82.Trm")).Entry, "CAF\x90.TRM");
  EXPECT_FALSE(FileExists(folder.File("S\x81" "d-4.Trm")));
  const console::FolderContents& contents = console::namesState.Index.Contents;
  EXPECT_TRUE(contents.DosCase);
  EXPECT_FALSE(contents.Read);
  EXPECT_FALSE(contents.Whole);
}

// Every folder shape a fleet is kept in is answered from the one read of the
// folder, without the index of every name, and each name finds what that
// index finds: the entry, several, or none.
TEST_F(FilesTest, EveryFolderShapeIsAnsweredFromOneRead) {
  const std::vector<std::string> names = {"fz1.Trm", "S\x81" "d-3.Trm", "caf\x82.Trm", "Nr\x15" "1.Trm",
                                          "ab1.Trm", "Fehlt.Trm"};
  const struct {
    const char* shape;
    std::vector<std::string> entries;
    bool whole;  // the index of every name is needed for some name
    // (a shared hash that the slots cannot tell apart reads only the names
    // of the entries that share one)
  } cases[] = {
      {"exact", {"fz1.Trm", "S\xC3\xBC" "d-3.Trm", "ab1.Trm"}, false},
      {"exact, raw CP437", {"S\x81" "d-3.Trm", "caf\x82.Trm"}, false},
      {"DOS upper plus foreign files",
       {"FZ1.TRM", "S\xC3\x9C" "D-3.TRM", "CAF\xC3\x89.TRM", "notes.txt", ".swp"}, false},
      {"DOS upper with CP437 letters", {"FZ1.TRM", "S\xC3\x9C" "D-3.TRM", "CAF\xC3\x89.TRM", "AB1.TRM"}, false},
      {"DOS upper, raw CP437, plus a note", {"FZ1.TRM", "S\x9A" "D-3.TRM", "CAF\x90.TRM", "notes.txt"}, false},
      {"lower case", {"fz1.trm", "s\xC3\xBC" "d-3.trm", "caf\xC3\xA9.trm", "ab1.trm"}, false},
      {"lower case, raw CP437", {"fz1.trm", "s\x81" "d-3.trm", "caf\x82.trm"}, false},
      {"mixed", {"FZ1.TRM", "s\xC3\xBC" "d-3.trm", "ab1.Trm", "Notes.txt"}, false},
      {"an odd spelling", {"fZ1.tRM", "ab1.Trm"}, true},
      {"several", {"ab1.trm", "AB1.TRM", "fz1.Trm"}, false},
      {"a control byte in UTF-8 and raw", {"NR\x15" "1.TRM", "NR\xC2\xA7" "1.TRM", "x.txt"}, false},
  };
  const auto answer = [](const console::NameMatch& match) {
    std::string found = match.Outcome == console::NameMatch::Result::Found ? match.Entry : "";
    for (const std::string& entry : match.Matches) found += "|" + entry;
    return found;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    FleetFolder here;
    for (const std::string& entry : c.entries) here.WriteRaw(entry, "x");
    std::map<std::string, std::string> want;
    for (const std::string& name : names) {
      console::ResetFilesState();
      want[name] = answer(console::MatchNameAfterMiss(here.File(name)));
    }
    console::ResetFilesState();
    bool whole = false;
    for (const std::string& name : names) {
      SCOPED_TRACE(name);
      const console::FileCheck check = console::CheckFile(here.File(name));
      std::string found = check.Outcome == console::FileCheck::Result::Opens ? check.Entry : "";
      for (const std::string& entry : check.Matches) found += "|" + entry;
      EXPECT_EQ(found, want[name]);
      whole = whole || console::namesState.Index.Contents.Whole;
    }
    EXPECT_EQ(whole, c.whole);
  }
}

// A folder far larger than the compact index's build block: every name
// finds its entry in the spelling on disk or is known missing, from the one
// read of the folder (no second read, no index of every name).
TEST_F(FilesTest, LargeMixedFolderIsAnsweredFromOneRead) {
  constexpr int kEntries = 20000;
  const auto name_of = [](int i) {
    char name[16];
    std::snprintf(name, sizeof name, "fz%05d.Trm", i);
    return std::string(name);
  };
  for (int i = 0; i < kEntries; ++i) {
    // Every other entry copied from DOS, every seventh as a lower-case share shows it.
    std::string entry = name_of(i);
    if (i % 2 == 0) entry = console::DosUpperCase(entry);
    if (i % 7 == 0) std::transform(entry.begin(), entry.end(), entry.begin(), ::tolower);
    folder.WriteRaw(entry, "x");
  }
  int wrong = 0;
  for (int i = 0; i < kEntries + 100; i += (i < 200 || i >= kEntries - 100) ? 1 : 13) {
    std::string want = i >= kEntries ? "" : name_of(i);
    if (i < kEntries && i % 2 == 0) want = console::DosUpperCase(want);
    if (i < kEntries && i % 7 == 0) std::transform(want.begin(), want.end(), want.begin(), ::tolower);
    const console::FileCheck check = console::CheckFile(folder.File(name_of(i)));
    const std::string found = check.Outcome == console::FileCheck::Result::Opens ? check.Entry : "";
    if (found != want) ADD_FAILURE() << name_of(i) << ": " << found << " for " << want << " (" << ++wrong << ")";
    if (wrong > 5) break;
  }
  const console::FolderContents& contents = console::namesState.Index.Contents;
  EXPECT_TRUE(contents.Read);
  EXPECT_FALSE(contents.SharedNamed);
  EXPECT_FALSE(contents.Whole);
}

// Random spellings in a folder larger than the compact index's build block:
// names in any letter case, with an ü raw or in UTF-8, some in several
// spellings at once, and names not there. Each name asked finds what the
// index of every name finds (which is made where an entry is spelled "as
// asked" but otherwise than the name).
TEST_F(FilesTest, RandomSpellingsFindWhatTheIndexOfEveryNameFinds) {
  std::mt19937 random(25);
  const auto spelling = [&](int number) {
    char stem[16];
    std::snprintf(stem, sizeof stem, "n%c%04d.trm", number % 3 == 0 ? '\x81' : 'a', number);
    std::string name;
    for (const char c : std::string(stem)) {
      const bool upper = random() % 2 == 0;
      if (c == '\x81') {
        const bool utf8 = random() % 2 == 0;
        name += upper ? (utf8 ? "\xC3\x9C" : "\x9A") : (utf8 ? "\xC3\xBC" : "\x81");
      } else {
        name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      }
    }
    return name;
  };
  constexpr int kNames = 9000;
  std::set<std::string> written;
  for (int number = 0; number < kNames; ++number) {
    for (int copies = number % 40 == 0 ? 2 : 1; copies > 0; --copies) {
      const std::string entry = spelling(number);
      if (written.insert(entry).second) folder.WriteRaw(entry, "x");
    }
  }
  std::vector<std::string> asked;
  for (int i = 0; i < 600; ++i) asked.push_back(spelling(static_cast<int>(random() % (kNames + 200))));
  const auto answer = [](const console::NameMatch& match) {
    std::string found = match.Outcome == console::NameMatch::Result::Found ? match.Entry : "";
    for (const std::string& entry : match.Matches) found += "|" + entry;
    return found;
  };
  std::vector<std::string> want;
  for (const std::string& name : asked) want.push_back(answer(console::MatchNameAfterMiss(folder.File(name))));
  ASSERT_TRUE(console::namesState.Index.Contents.Whole);
  console::ResetFilesState();
  int wrong = 0;
  for (std::size_t i = 0; i < asked.size() && wrong < 5; ++i) {
    const console::FileCheck check = console::CheckFile(folder.File(asked[i]));
    std::string found = check.Outcome == console::FileCheck::Result::Opens ? check.Entry : "";
    for (const std::string& entry : check.Matches) found += "|" + entry;
    if (found != want[i]) ADD_FAILURE() << asked[i] << ": " << found << " for " << want[i] << " (" << ++wrong << ")";
  }
}

// Two names whose hashes share the compact index's value: the entry spelled
// "as asked" cannot be told from a chance by the values, so the names of the
// entries sharing it are read, and each name finds what the index of every
// name finds.
TEST_F(FilesTest, SharedCompactValueIsToldApartAsTheIndexTellsIt) {
  const std::vector<std::string> entries = {"W1605045.TRM", "w1857040.Trm", "notes.txt"};
  const std::vector<std::string> names = {"w1605045.Trm", "w1857040.Trm", "W1857040.TRM", "W1605045.TRM",
                                          "w1605046.Trm"};
  for (const std::string& entry : entries) folder.WriteRaw(entry, "x");
  std::map<std::string, std::string> want;
  for (const std::string& name : names) {
    console::ResetFilesState();
    const console::NameMatch match = console::MatchNameAfterMiss(folder.File(name));
    want[name] = match.Outcome == console::NameMatch::Result::Found ? match.Entry : "";
  }
  EXPECT_EQ(want["w1605045.Trm"], "W1605045.TRM");
  EXPECT_EQ(want["W1857040.TRM"], "w1857040.Trm");
  console::ResetFilesState();
  EXPECT_FALSE(FileExists(folder.File("first.trm")));  // the listing is read for it
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const console::FileCheck check = console::CheckFile(folder.File(name));
    EXPECT_EQ(check.Outcome == console::FileCheck::Result::Opens ? check.Entry : "", want[name]);
  }
  // The fixture holds what it is for: the two fleet names share a value.
  const console::FolderContents& contents = console::namesState.Index.Contents;
  ASSERT_EQ(contents.Spellings.size(), entries.size());
  int shared = 0;
  for (std::size_t b = 0; b + 1 < contents.Buckets.size(); ++b) {
    for (std::uint32_t at = contents.Buckets[b]; at + 1 < contents.Buckets[b + 1]; ++at) {
      shared += (contents.Spellings[at] & ~7u) == (contents.Spellings[at + 1] & ~7u);
    }
  }
  EXPECT_EQ(shared, 1) << "the fixture's names no longer share a value: find a new pair";
  EXPECT_TRUE(contents.SharedNamed);
  EXPECT_FALSE(contents.Whole);
}

// The existence test leaves nothing open, and the open after it finds the
// file as it is then, also when it was replaced in between.
TEST_F(FilesTest, ExistenceTestHoldsNothingOpen) {
  folder.WriteRaw("AB1.Trm", "first");
  const std::string name = folder.File("AB1.Trm");
  const auto open_descriptors = [] {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
  };
  EXPECT_TRUE(FileExists(name));  // the folder is listed and held from here on
  const int before = open_descriptors();
  EXPECT_TRUE(FileExists(name));
  EXPECT_EQ(open_descriptors(), before);
  ASSERT_EQ(::unlink(name.c_str()), 0);
  folder.WriteRaw("AB1.Trm", "other");
  EXPECT_TRUE(FileExists(name));
  int descriptor = -1;
  char bytes[5] = {};
  ASSERT_EQ(console::OpenForReading(name, descriptor), 0);
  EXPECT_EQ(console::ReadAt(descriptor, 0, bytes, sizeof bytes), 0);
  EXPECT_EQ(std::string(bytes, sizeof bytes), "other");
  EXPECT_EQ(console::CloseFile(descriptor), 0);
  ASSERT_EQ(::unlink(name.c_str()), 0);
  EXPECT_FALSE(FileExists(name));
  EXPECT_EQ(open_descriptors(), before);
}

// The folder is read once and trusted until it may have changed.
TEST_F(FilesTest, FolderIsReadOnceAndAnewAfterItMayHaveChanged) {
  folder.WriteRaw("AB1.TRM", "");
  EXPECT_TRUE(FileExists(folder.File("ab1.trm")));  // the first pass's name
  EXPECT_FALSE(FileExists(folder.File("ab0.trm")));  // a later miss: the index is made
  folder.WriteRaw("AB2.TRM", "");
  ASSERT_EQ(::unlink(folder.File("AB1.TRM").c_str()), 0);
  EXPECT_FALSE(FileExists(folder.File("ab2.trm")));  // not in the index
  EXPECT_FALSE(FileExists(folder.File("ab1.trm")));  // in it, but gone
  console::ForgetFolderContents();
  EXPECT_TRUE(FileExists(folder.File("ab2.trm")));
  EXPECT_FALSE(FileExists(folder.File("ab1.trm")));
}

// After a key wait the folder is read again unless its times show it is
// as it was; what could change unseen (a folder changed within the second
// before its read, a link's target) is read again in any case.
TEST_F(FilesTest, FolderIsReadAgainAfterAKeyWaitWhenItMayHaveChanged) {
  const auto age = [&] {
    const timespec old[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.Path().c_str(), old, 0), 0);
  };
  const struct {
    const char* what;
    bool aged;
    std::function<void()> before, edit;
    bool read_again;
  } cases[] = {
      {"unchanged", true, [] {}, [] {}, false},
      {"changed within the second before", false, [] {}, [] {}, true},
      {"a file added", true, [] {}, [&] { folder.WriteRaw("AB3.TRM", "x"); }, true},
      {"a file replaced by a FIFO", true, [] {},
       [&] {
         ASSERT_EQ(::unlink(folder.File("AB2.TRM").c_str()), 0);
         ASSERT_EQ(::mkfifo(folder.File("AB2.TRM").c_str(), 0644), 0);
       },
       true},
      {"a file added, the times set back", true, [] {},
       [&] {
         folder.WriteRaw("AB3.TRM", "x");
         age();
       },
       true},
      {"a link in the folder", true, [&] { ASSERT_EQ(::symlink("AB1.TRM", folder.File("LINK.TRM").c_str()), 0); },
       [] {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    console::ResetFilesState();
    for (const char* name : {"AB1.TRM", "AB2.TRM", "AB3.TRM", "LINK.TRM"}) ::unlink(folder.File(name).c_str());
    folder.WriteRaw("AB1.TRM", "x");
    folder.WriteRaw("AB2.TRM", "x");
    c.before();
    if (c.aged) age();
    EXPECT_TRUE(FileExists(folder.File("AB1.TRM")));  // the folder is listed for this name
    c.edit();
    console::FolderMayHaveChanged();
    const bool fifo = ::access(folder.File("AB2.TRM").c_str(), F_OK) == 0 && !std::filesystem::is_regular_file(
                                                                                 folder.File("AB2.TRM"));
    EXPECT_EQ(FileExists(folder.File("AB2.TRM")), !fifo);
    EXPECT_EQ(console::namesState.Index.Contents.FirstName, c.read_again ? "AB2.TRM" : "AB1.TRM");
    EXPECT_EQ(FileExists(folder.File("ab3.trm")), std::filesystem::exists(folder.File("AB3.TRM")));
  }
}

// What the folder's read tells is not a regular file is never opened; a
// link is followed to learn its kind.
TEST_F(FilesTest, WhatIsNoRegularFileCountsAsMissingAndIsToldWhy) {
  folder.WriteRaw("PLAIN.TRM", "x");
  ASSERT_EQ(::mkfifo(folder.File("PIPE.TRM").c_str(), 0644), 0);
  ASSERT_EQ(::mkdir(folder.File("DIR.TRM").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("/dev/null", folder.File("DEVICE.TRM").c_str()), 0);
  ASSERT_EQ(::symlink("PLAIN.TRM", folder.File("LINK.TRM").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", folder.File("DANGLING.TRM").c_str()), 0);
  using R = console::FileCheck::Result;
  const struct {
    const char* name;
    R outcome;
  } cases[] = {{"plain.trm", R::Opens}, {"pipe.trm", R::NotRegular}, {"dir.trm", R::NotRegular},
               {"device.trm", R::NotRegular}, {"link.trm", R::Opens}, {"dangling.trm", R::NotRegular},
               {"none.trm", R::Missing}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FileExists(folder.File(c.name)), c.outcome == R::Opens);
    EXPECT_EQ(console::CheckFile(folder.File(c.name)).Outcome, c.outcome);
  }
  // Spelled exactly, before any name missed, in a folder not all upper case
  // (so not indexed): the first pass alone refuses them.
  folder.WriteRaw("Mixed.Trm", "x");
  console::ForgetFolderContents();
  for (const char* name : {"PLAIN.TRM", "PIPE.TRM", "DIR.TRM", "DEVICE.TRM", "LINK.TRM"}) {
    SCOPED_TRACE(name);
    const bool plain = std::string_view(name) == "PLAIN.TRM" || std::string_view(name) == "LINK.TRM";
    EXPECT_EQ(FileExists(folder.File(name)), plain);
  }
}

// While a name is expected in the folder (the help file, looked for late),
// names there are asked for as spelled, without the listing: what is there
// so is the match, and a FIFO, directory or device among them is not
// opened. A name not there so lists the folder, and so does the name after
// the last one asked so.
TEST_F(FilesTest, ExactSpellingsAreAnsweredUnlistedWhileANameIsExpected) {
  if (!fixture::OnLocalDisk(folder.Path())) GTEST_SKIP() << "the test folder is not on a local disk";
  folder.WriteRaw("Plain.Trm", "x");
  folder.WriteRaw("OTHER.TRM", "x");
  ASSERT_EQ(::mkfifo(folder.File("Pipe.Trm").c_str(), 0644), 0);
  ASSERT_EQ(::mkdir(folder.File("Dir.Trm").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("/dev/null", folder.File("Device.Trm").c_str()), 0);
  ASSERT_EQ(::symlink("Plain.Trm", folder.File("Link.Trm").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", folder.File("Dangling.Trm").c_str()), 0);
  using R = console::FileCheck::Result;
  const struct {
    const char* name;
    R outcome;
    bool listed;  // after this name
  } cases[] = {{"Plain.Trm", R::Opens, false},     {"Pipe.Trm", R::NotRegular, false},
               {"Dir.Trm", R::NotRegular, false},  {"Device.Trm", R::NotRegular, false},
               {"Link.Trm", R::Opens, false},      {"Dangling.Trm", R::NotRegular, true},
               {"other.trm", R::Opens, true}};
  console::ResetFilesState();
  console::ExpectName(folder.File("SysHelp.Hlp"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(console::CheckFile(folder.File(c.name)).Outcome, c.outcome);
    EXPECT_EQ(console::namesState.Index.Contents.Listed, c.listed);
  }
  EXPECT_FALSE(FileExists(folder.File("SysHelp.Hlp")));

  console::ResetFilesState();
  console::ExpectName(folder.File("SysHelp.Hlp"));
  for (int i = 0; i < console::kExactLookups; ++i) ASSERT_TRUE(FileExists(folder.File("Plain.Trm")));
  EXPECT_FALSE(console::namesState.Index.Contents.Listed);
  EXPECT_TRUE(FileExists(folder.File("Plain.Trm")));
  EXPECT_TRUE(console::namesState.Index.Contents.Listed);

  // No name expected: listed at the first name, as always.
  console::ResetFilesState();
  EXPECT_TRUE(FileExists(folder.File("Plain.Trm")));
  EXPECT_TRUE(console::namesState.Index.Contents.Listed);
}

// The scan's form, a name in a folder given apart from it: each shape's
// names read the same entry as their paths do, listed or not, and a name
// that could reach another folder or no entry is not found, though its path
// names a file.
TEST_F(FilesTest, NameInAFolderReadsWhatItsPathReads) {
  const std::vector<std::string> names = {"fz1.Trm", "S\x81" "d-3.Trm", "ab1.Trm", "Fehlt.Trm", "fz2.Trm"};
  const std::vector<std::vector<std::string>> shapes = {
      {"fz1.Trm", "S\xC3\xBC" "d-3.Trm", "ab1.Trm", "fz2.Trm"},
      {"FZ1.TRM", "S\xC3\x9C" "D-3.TRM", "AB1.TRM", "notes.txt", "FZ2.TRM"},
      {"fz1.trm", "s\xC3\xBC" "d-3.trm", "ab1.trm", "fz2.trm"},
      {"FZ1.TRM", "s\xC3\xBC" "d-3.trm", "ab1.Trm", "fz2.trm"},
      {"ab1.trm", "AB1.TRM", "fz1.Trm"},
  };
  const auto read = [](bool found, const char* bytes) { return found ? std::string(bytes, 3) : std::string("-"); };
  for (const auto& entries : shapes) {
    SCOPED_TRACE(entries[0]);
    FleetFolder here;
    for (const std::string& entry : entries) here.WriteRaw(entry, entry.substr(0, 3));
    std::vector<std::string> want;
    console::ResetFilesState();
    for (const std::string& name : names) {
      char bytes[3] = {};
      console::FileRead result;
      want.push_back(read(console::ReadIfExists(here.File(name), bytes, 3, result), bytes));
    }
    console::ResetFilesState();
    for (std::size_t i = 0; i < names.size(); ++i) {
      char bytes[3] = {};
      console::FileRead result;
      EXPECT_EQ(read(console::ReadIfExistsIn(here.Path() + "/", names[i], bytes, 3, result), bytes), want[i])
          << names[i];
    }
  }
  ASSERT_EQ(::mkdir(folder.File("sub").c_str(), 0755), 0);
  folder.WriteRaw("sub/x.Trm", "sub");
  folder.WriteRaw("x.Trm", "top");
  char bytes[3] = {};
  console::FileRead result;
  ASSERT_TRUE(console::ReadIfExists(folder.File("sub/x.Trm"), bytes, 3, result));
  for (const std::string_view base : {std::string_view("sub/x.Trm"), std::string_view("/x.Trm"), std::string_view(""),
                                      std::string_view("."), std::string_view(".."), std::string_view("x.Trm\0", 6)}) {
    console::ResetFilesState();
    EXPECT_FALSE(console::ReadIfExistsIn(folder.Path() + "/", base, bytes, 3, result)) << base;
    EXPECT_TRUE(console::ReadIfExistsIn(folder.Path() + "/", "x.Trm", bytes, 3, result));  // now listed
    EXPECT_FALSE(console::ReadIfExistsIn(folder.Path() + "/", base, bytes, 3, result)) << base;
  }
}

// At a key wait the help file's folder is listed in the background: names
// spelled exactly are answered meanwhile without it, the first that is not
// takes it, and the help file is answered from it as from a listing read at
// its lookup. Read before a key wait, it is used after one only while the
// folder's times show no change; else the folder is read anew.
TEST_F(FilesTest, BackgroundListingIsUsedAsAListingReadAtTheLookupWouldBe) {
  if (!fixture::OnLocalDisk(folder.Path())) GTEST_SKIP() << "the test folder is not on a local disk";
  const auto age = [&] {
    const timespec old[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.Path().c_str(), old, 0), 0);
  };
  const struct {
    const char* what;
    bool aged;     // the folder's last change long before the listing
    bool add;      // NEW.TRM added at the key wait
    bool kept;     // the background listing answers
  } cases[] = {
      {"unchanged", true, false, true},
      {"changed within the second before", false, false, false},
      {"a file added at the key wait", true, true, false},
  };
  const std::string help = folder.File("SysHelp.Hlp");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    console::ResetFilesState();
    ::unlink(folder.File("NEW.TRM").c_str());
    folder.WriteRaw("Plain.Trm", "x");
    folder.WriteRaw("OTHER.TRM", "x");
    folder.WriteRaw("SYSHELP.HLP", "help");
    if (c.aged) {
      age();
    } else {
      ASSERT_EQ(::utimensat(AT_FDCWD, folder.Path().c_str(), nullptr, 0), 0);  // changed now
    }
    console::ExpectName(help);
    ASSERT_TRUE(FileExists(folder.File("Plain.Trm")));
    ASSERT_TRUE(console::ListFolderInBackground(help));
    EXPECT_TRUE(console::ListFolderInBackground(help) || console::namesState.Index.Contents.Listed);
    EXPECT_TRUE(FileExists(folder.File("Plain.Trm")));
    if (!console::namesState.Index.Contents.Listed) {
      // The listing was read whole before the change.
      while (!console::namesState.Listing->Done()) ::usleep(1000);
    }
    if (c.add) folder.WriteRaw("NEW.TRM", "x");
    console::FolderMayHaveChanged();
    EXPECT_EQ(FileExists(folder.File("new.trm")), c.add);
    EXPECT_TRUE(console::namesState.Index.Contents.Listed);
    EXPECT_EQ(console::namesState.Index.Contents.FirstName, c.kept ? "SysHelp.Hlp" : "new.trm");
    EXPECT_TRUE(FileExists(folder.File("other.trm")));
    EXPECT_TRUE(FileExists(help));
  }
  // The help file there as spelled: no listing is needed for it.
  console::ResetFilesState();
  folder.WriteRaw("SysHelp.Hlp", "help");
  console::ExpectName(help);
  ASSERT_TRUE(FileExists(folder.File("Plain.Trm")));
  EXPECT_FALSE(console::ListFolderInBackground(help));
  EXPECT_EQ(console::namesState.Listing, nullptr);
}

// While the background listing is still read, names spelled exactly are
// answered without waiting for it, beyond kExactLookups too; once it is
// done, the next name past them takes it.
TEST_F(FilesTest, NamesDoNotWaitForABackgroundListingStillRead) {
  if (!fixture::OnLocalDisk(folder.Path())) GTEST_SKIP() << "the test folder is not on a local disk";
  folder.WriteRaw("Plain.Trm", "x");
  folder.WriteRaw("OTHER.TRM", "x");
  const std::string help = folder.File("SysHelp.Hlp");
  console::ExpectName(help);
  ASSERT_TRUE(FileExists(folder.File("Plain.Trm")));
  // A listing that ends when the test lets it (or after two seconds, so
  // that a name waiting for it shows as a failure, not a hang).
  std::atomic<bool> release{false};
  console::namesState.Listing =
      console::FolderListing::Start([&release](console::FolderContents& into, const std::atomic<bool>& abandon) {
        for (int waited = 0; !release.load() && !abandon.load() && waited < 2000; ++waited) ::usleep(1000);
        into = console::FolderContents{};
        into.Listed = true;  // as an unreadable folder gives it: each name then checked as opened
      });
  ASSERT_NE(console::namesState.Listing, nullptr);
  for (int i = 0; i < 2 * console::kExactLookups; ++i) ASSERT_TRUE(FileExists(folder.File("Plain.Trm")));
  EXPECT_FALSE(console::namesState.Index.Contents.Listed);
  release = true;
  while (!console::namesState.Listing->Done()) ::usleep(1000);
  EXPECT_TRUE(FileExists(folder.File("Plain.Trm")));
  EXPECT_TRUE(console::namesState.Index.Contents.Listed);
  EXPECT_EQ(console::namesState.Listing, nullptr);
}

TEST_F(FilesTest, OpenTextIfExistsExpandsTheNameAndOpensReadOnly) {
  InFolder here(folder.Path());
  std::string name = "sub/../SysHelp.Hlp";
  support::TextFile file;
  support::OpenTextIfExists(file, name);
  EXPECT_EQ(name, folder.Path() + "/SysHelp.Hlp");
  EXPECT_FALSE(file.IsOpen());

  folder.WriteRaw("SysHelp.Hlp", "help");
  ASSERT_EQ(::chmod(folder.File("SysHelp.Hlp").c_str(), 0444), 0);
  console::ForgetFolderContents();
  name = "./SysHelp.Hlp";
  support::OpenTextIfExists(file, name);
  EXPECT_EQ(name, folder.Path() + "/SysHelp.Hlp");
  ASSERT_TRUE(file.IsOpen());
  char byte = 0;
  EXPECT_EQ(::read(file.Descriptor, &byte, 1), 1);
  EXPECT_EQ(byte, 'h');
  EXPECT_EQ(::fcntl(file.Descriptor, F_GETFL) & O_ACCMODE, O_RDONLY);
  ::close(file.Descriptor);
}

}  // namespace
