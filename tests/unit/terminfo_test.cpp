// Reading the colour count, the renderer's capabilities and cursor addressing
// from compiled terminfo entries: hand-made entries
// in both number formats, damaged files, the search order, names that try
// to leave the database, and the system's own entries.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "console/terminal/terminfo.h"
#include "support/fleet_fixture.h"

namespace {

// MaxColours of an entry that was read but gives no usable colour count. An absent number (-1) and
// a cancelled one (-2) both come out as this value.
constexpr int kAbsent = -1;

// Keeps two failures apart: nullopt means the bytes were refused as an entry, kAbsent means a
// well-formed entry without a colour count.
std::optional<int> ParseMaxColours(std::string_view bytes) {
  const auto entry = console::ParseTerminfo(bytes);
  if (!entry) return std::nullopt;
  return entry->MaxColours;
}

// The same distinction for a search: nullopt means no entry turned up, while kAbsent means one was
// found and it has no colour count.
std::optional<int> FindMaxColours(std::string_view term, const console::TerminfoPlaces& places) {
  const auto entry = console::FindTerminfo(term, places);
  if (!entry) return std::nullopt;
  return entry->MaxColours;
}

// A compiled entry as tic writes it; numbers[13] is `colors`.
struct Entry {
  bool wide = false;  // the 32-bit number format
  std::string names = "test|hand-made entry";
  // Compile writes this many flags as 0, 1, 0, 1 and so on. The count also shifts the parity that
  // decides on the pad byte.
  int booleans = 2;
  std::vector<std::int64_t> numbers;
  int strings = 3;
  std::string table = "\x1b[H";  // a string table of its own size
};

// Low byte first, as the format stores its shorts. Negative values work through the masks: -1
// becomes FF FF and -2 becomes FE FF.
void Put16(std::string& out, int value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

// offsets: of each string; empty: the first at 0, the rest absent.
std::string Compile(const Entry& e, const std::vector<int>& offsets = {}) {
  // The layout is six shorts of header (12 bytes), names with their NUL, booleans, a pad byte if
  // needed, numbers, string offsets, string table. The tests that patch bytes by position depend
  // on this order.
  std::string out;
  // The octal magics are 0x021E for 32-bit numbers and 0x011A for the legacy format, so the file
  // begins 1E 02 or 1A 01.
  Put16(out, e.wide ? 01036 : 0432);
  Put16(out, static_cast<int>(e.names.size() + 1));
  Put16(out, e.booleans);
  Put16(out, static_cast<int>(e.numbers.size()));
  Put16(out, e.strings);
  Put16(out, static_cast<int>(e.table.size()));
  out += e.names;
  out += '\0';
  for (int i = 0; i < e.booleans; ++i) out += static_cast<char>(i % 2);
  // Numbers must start at an even offset. The header is 12 bytes, so only names, NUL and booleans
  // decide: 15 bytes of them need the pad, 16 do not.
  if (out.size() % 2) out += '\0';
  for (const std::int64_t n : e.numbers) {
    // In the wide format the low half goes first: 0x1000000 is written as 0x0000, then 0x0100. For
    // -1 both halves are 0xFFFF, which keeps the sign.
    Put16(out, static_cast<int>(n & 0xFFFF));
    if (e.wide) Put16(out, static_cast<int>((n >> 16) & 0xFFFF));
  }
  for (int i = 0; i < e.strings; ++i) {
    // A non-empty offsets list needs at least e.strings elements, as it is indexed without a
    // check.
    Put16(out, offsets.empty() ? (i == 0 ? 0 : -1) : offsets[static_cast<std::size_t>(i)]);
  }
  out += e.table;
  return out;
}

// Numbers whose neighbours of `colors` differ from it, so reading one slot
// or one byte off shows.
std::vector<std::int64_t> NumbersWithColours(std::int64_t colours) {
  // Colours sit at index 13 between 0x7A7A and 0x5B5B. With 8 colours the bytes run 7A 7A 08 00 5B
  // 5B, so a read one byte early gives 0x087A and one byte late 0x5B00.
  std::vector<std::int64_t> n = {80, -1, 8, 24, -1, -1, -1, -1, -1, -1, -1, -1, 0x7A7A, colours,
                                 0x5B5B};
  return n;
}

TEST(TerminfoParse, ColoursInBothFormatsAndBothAlignments) {
  struct Case {
    const char* name;
    Entry entry;
    int colours;
  };
  // With two booleans, names and booleans take 15 bytes (a pad byte
  // follows) or 16 (none).
  const std::string odd = "odd|terminal";
  const std::string even = "even|terminal";
  // Guards the table below: if someone edits a name and its parity flips, the pad-byte cases would
  // quietly stop testing both alignments.
  ASSERT_EQ((odd.size() + 1 + 2) % 2, 1u);
  ASSERT_EQ((even.size() + 1 + 2) % 2, 0u);
  const Case cases[] = {
      {"legacy, odd", {false, odd, 2, NumbersWithColours(8)}, 8},
      {"legacy, even", {false, even, 2, NumbersWithColours(256)}, 256},
      {"legacy, odd by booleans", {false, even, 3, NumbersWithColours(16)}, 16},
      {"legacy, no booleans", {false, even, 0, NumbersWithColours(88)}, 88},
      {"32-bit, odd", {true, odd, 2, NumbersWithColours(0x1000000)}, 0x1000000},
      {"32-bit, even", {true, even, 2, NumbersWithColours(256)}, 256},
      {"few colours", {false, odd, 2, NumbersWithColours(2)}, 2},
      {"absent", {false, odd, 2, NumbersWithColours(-1)}, kAbsent},
      {"cancelled", {false, odd, 2, NumbersWithColours(-2)}, kAbsent},
      {"32-bit absent", {true, even, 2, NumbersWithColours(-1)}, kAbsent},
      {"numbers end before colors", {false, odd, 2, {80, 8, 24}}, kAbsent},
      {"no numbers at all", {true, odd, 2, {}}, kAbsent},
      {"just 13 numbers", {false, even, 2, std::vector<std::int64_t>(13, 64)}, kAbsent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An int compared with an optional fails on nullopt, so the kAbsent rows also prove that the
    // entry itself was accepted.
    EXPECT_EQ(ParseMaxColours(Compile(c.entry)), c.colours);
  }
}

TEST(TerminfoParse, BackColourEraseAndTheStringsTheProgramUses) {
  Entry e;
  // 29 booleans make index 28, the flag under test, the last one; 122 strings do the same for
  // index 121.
  e.booleans = 29;
  e.numbers = NumbersWithColours(8);
  e.strings = 122;
  // The explicit length 34 is needed because the literal holds NULs, at which the plain
  // constructor would stop. The four strings take 4, 4, 9 and 17 bytes, which gives the offsets 0,
  // 4, 8 and 17 and puts the unterminated tail at 34.
  e.table = std::string("\x1b[K\0\x1b[J\0\x1b[%p1%dX\0\x1b[%i%p1%d;%p2%dH\0", 34) + "unterminated";
  std::vector<int> offsets(122, -1);
  offsets[6] = 0;     // el
  offsets[7] = 4;     // ed
  offsets[10] = 17;   // cup
  offsets[37] = 8;    // ech
  offsets[121] = 34;  // rep: runs off the table without its NUL
  offsets[5] = 400;   // past the table: not read
  for (const bool bce : {false, true}) {
    std::string bytes = Compile(e, offsets);
    // Compile writes booleans 0, 1, 0, 1...: bce (28) is 0; set it by hand.
    const std::size_t bce_at = 12 + e.names.size() + 1 + 28;
    bytes[bce_at] = bce ? 1 : 0;
    const auto entry = console::ParseTerminfo(bytes);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->BackColourErase, bce);
    EXPECT_EQ(entry->MaxColours, 8);
    EXPECT_EQ(entry->EraseLine, "\x1b[K");
    EXPECT_EQ(entry->EraseDisplay, "\x1b[J");
    EXPECT_EQ(entry->EraseChars, "\x1b[%p1%dX");
    // A string that reaches the end of the table without a NUL is read as empty, and the rest of
    // the entry still counts.
    EXPECT_EQ(entry->Repeat, "");
    EXPECT_EQ(entry->CursorAddress, "\x1b[%i%p1%d;%p2%dH");
  }
  // Without it the screen cannot be drawn: absent, or past the table.
  for (const int cup : {-1, -2, 400}) {
    // Absent, cancelled and past the 46-byte table. Each leaves the field empty without refusing
    // the entry, so a caller has to check CursorAddress for itself.
    offsets[10] = cup;
    const auto entry = console::ParseTerminfo(Compile(e, offsets));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->CursorAddress, "") << cup;
  }
}

TEST(TerminfoParse, EveryCutOfAnEntryIsRefused) {
  for (const bool wide : {false, true}) {
    const std::string whole = Compile({wide, "cut|me", 5, NumbersWithColours(8)});
    ASSERT_EQ(ParseMaxColours(whole), 8);
    // Stops one byte short of the whole, so the cuts fall in the header, names, booleans, numbers,
    // offsets and string table in turn. The header's counts then claim more than is there.
    for (std::size_t size = 0; size < whole.size(); ++size) {
      EXPECT_EQ(ParseMaxColours(whole.substr(0, size)), std::nullopt)
          << (wide ? "32-bit" : "legacy") << " cut to " << size;
    }
  }
}

TEST(TerminfoParse, GarbageIsNoEntry) {
  const std::string good = Compile({false, "ok|entry", 2, NumbersWithColours(8)});
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::vector<Case> cases = {
      {"empty", ""},
      {"text", "xterm|xterm terminal emulator\n"},
      {"byte-swapped magic", "\x01\x1a" + good.substr(2)},
      {"other magic", "\x1b\x01" + good.substr(2)},
      {"over 64 KiB", good + std::string(64 * 1024, '\0')},
  };
  // A negative count in any header field.
  for (std::size_t field = 2; field < 12; field += 2) {
    std::string bytes = good;
    // FE FF is -2 as a little-endian short. The loop puts it in turn into the five counts that
    // follow the magic.
    bytes[field] = '\xFE';
    bytes[field + 1] = '\xFF';
    cases.push_back({"negative count", bytes});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseMaxColours(c.bytes), std::nullopt);
  }
  // Counts at their largest claim far more than the file holds.
  std::string huge = good;
  // Only the high byte changes, so the names size of 9 becomes 0x7F09, or 32521, far beyond the
  // end of the bytes.
  for (std::size_t field = 2; field < 12; field += 2) huge[field + 1] = '\x7F';
  EXPECT_EQ(ParseMaxColours(huge), std::nullopt);
  // Random bytes behind a right magic: refused or read, never outside them.
  std::uint32_t seed = 12345;
  // The fixed seed makes a failing round repeatable. Sizes run from 12, a bare header, to 91
  // bytes.
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(12 + round % 80, '\0');
    for (char& b : bytes) {
      seed = seed * 1664525u + 1013904223u;
      b = static_cast<char>(seed >> 24);
    }
    bytes[0] = '\x1a';
    bytes[1] = round % 2 ? '\x01' : '\x02';
    if (round % 2 == 0) bytes[0] = '\x1e';
    bytes[3] = bytes[5] = bytes[7] = bytes[9] = bytes[11] = 0;  // small counts
    const std::optional<int> colours = ParseMaxColours(bytes);
    // Either outcome is accepted, since random bytes may happen to form an entry. A negative
    // number in the colour slot must still not come out below kAbsent.
    if (colours) {
      EXPECT_GE(*colours, kAbsent);
    }
  }
}

// A database folder tree under one mkdtemp folder.
class TerminfoSearch : public testing::Test {
 protected:
  std::string Dir(const std::string& relative) {
    const std::string path = folder_.File(relative);
    std::filesystem::create_directories(path);
    return path;
  }
  // Makes the letter folder first, so a test can name an entry by its whole relative path.
  void Put(const std::string& relative, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(folder_.File(relative)).parent_path());
    folder_.WriteRaw(relative, bytes);
  }
  static std::string WithColours(int colours) {
    return Compile({false, "hand|made", 2, NumbersWithColours(colours)});
  }

  fixture::FleetFolder folder_;
};

TEST_F(TerminfoSearch, FoldersComeInCursesOrder) {
  const std::vector<std::string> system = {"/etc/terminfo", "/lib/terminfo",
                                           "/usr/share/terminfo"};
  // The order is the own folder, then .terminfo in the home folder, then the list. The empty
  // element in "/a::/b" stands for the system folders, which therefore appear between /a and /b
  // and once more at the end.
  std::vector<std::string> expected = {"/own", "/home/.terminfo", "/a"};
  expected.insert(expected.end(), system.begin(), system.end());  // the empty element
  expected.push_back("/b");
  expected.insert(expected.end(), system.begin(), system.end());
  EXPECT_EQ(console::TerminfoFolders({"/own", "/home", "/a::/b"}), expected);
  // Empty strings count like missing places: no "/.terminfo" comes from an empty home.
  EXPECT_EQ(console::TerminfoFolders({"", "", nullptr}), system);
}

TEST_F(TerminfoSearch, TheFirstWellFormedEntryOnThePathCounts) {
  const std::string own = Dir("own"), home = Dir("home"), a = Dir("a"), b = Dir("b");
  const std::string dirs = a + ":" + b;
  // The places hold plain pointers, so the four path strings and dirs have to stay alive and
  // unchanged while places is used.
  const console::TerminfoPlaces places{own.c_str(), home.c_str(), dirs.c_str()};
  Put("own/o/only-own", WithColours(16));
  Put("home/.terminfo/o/only-own", WithColours(2));
  Put("home/.terminfo/h/home-first", WithColours(88));
  Put("a/h/home-first", WithColours(2));
  // An entry may lie under its first letter or under that letter's hex code; "l" is 6c. Folder a
  // comes before b, so 256 wins over 2.
  Put("a/6c/listed", WithColours(256));  // the hex form of "l"
  Put("b/l/listed", WithColours(2));
  // 24 bytes precede the numbers, so a cut at 30 leaves three of them. The search has to pass over
  // this and go on to b.
  Put("own/d/damaged", WithColours(2).substr(0, 30));
  Put("b/d/damaged", WithColours(8));
  Put("own/b/big", WithColours(2) + std::string(70 * 1024, '\0'));
  Put("a/b/big", WithColours(8));
  // Well formed but without a colour count, so it ends the search: the answer is kAbsent, not the
  // 256 from a.
  Put("own/n/no-colours", Compile({false, "mono", 2, {80}}));
  Put("a/n/no-colours", WithColours(256));
  Dir("own/f/folder");
  Put("a/f/folder", WithColours(8));
  Dir("own/p");
  // A plain open for reading blocks on a pipe without a writer, so a search that did not skip it
  // would hang here instead of failing.
  ASSERT_EQ(mkfifo(folder_.File("own/p/pipe").c_str(), 0600), 0);
  Put("a/p/pipe", WithColours(8));

  struct Case {
    const char* term;
    std::optional<int> colours;
  };
  // The last name is odd on purpose: the system folders are searched too, and a name that exists
  // there would give a result.
  for (const Case& c : {Case{"only-own", 16}, Case{"home-first", 88}, Case{"listed", 256},
                        Case{"damaged", 8}, Case{"big", 8}, Case{"no-colours", kAbsent},
                        Case{"folder", 8}, Case{"pipe", 8},
                        Case{"fleetwatch-no-such-terminal", std::nullopt}}) {
    SCOPED_TRACE(c.term);
    EXPECT_EQ(FindMaxColours(c.term, places), c.colours);
  }
}

TEST_F(TerminfoSearch, NamesThatLeaveTheDatabaseFindNothing) {
  const std::string db = Dir("db");
  // This folder must exist, or the paths through db/x/x/.. would fail to resolve and the names
  // would find nothing for the wrong reason.
  Dir("db/x/x");
  Put("outside", WithColours(256));     // db/./../outside, db/x/x/../../../outside
  Put("db/.hidden", WithColours(256));  // db/./.hidden
  Put("db/x/inner", WithColours(256));  // db/x/x/../inner
  const console::TerminfoPlaces places{db.c_str(), nullptr, nullptr};
  // The files above really exist where the four non-empty names lead, so only a refusal of the
  // name can give nullopt.
  for (const char* term : {"../outside", ".hidden", "x/../inner", "x/../../../outside", ""}) {
    SCOPED_TRACE(term);
    EXPECT_EQ(FindMaxColours(term, places), std::nullopt);
  }
}

TEST(TerminfoSystem, DebianBaseEntries) {
  struct Case {
    const char* term;
    int colours;
    bool bce;
    const char* ech;
    const char* el;
    const char* rep;
    bool cup;
  };
  const char* kEch = "\x1b[%p1%dX";
  // Prints the character once and then asks for the count less one: for five of X it sends X, then
  // ESC [ 4 b.
  const char* kRep = "%p1%c\x1b[%p2%{1}%-%db";
  // The vt100 row keeps the padding mark $<3> in EraseLine: the text is handed over as stored, and
  // removing the mark is left to whoever sends it.
  const Case cases[] = {
      {"xterm", 8, true, kEch, "\x1b[K", kRep, true},
      {"xterm-256color", 256, true, kEch, "\x1b[K", kRep, true},
      {"linux", 8, true, kEch, "\x1b[K", "", true},
      {"screen", 8, false, "", "\x1b[K", "", true},
      {"vt220", kAbsent, false, kEch, "\x1b[K", "", true},
      {"vt100", kAbsent, false, "", "\x1b[K$<3>", "", true},
      {"xterm-mono", kAbsent, false, "", "\x1b[K", "", true},
      {"dumb", kAbsent, false, "", "", "", false},
  };
  int checked = 0;
  for (const Case& c : cases) {
    const std::string file = std::string("/lib/terminfo/") + c.term[0] + "/" + c.term;
    // An installation may lack some entries, so a missing file only skips its row. The count below
    // keeps a run without a single row from passing as a success.
    if (!std::filesystem::is_regular_file(file)) {
      std::cout << "no " << file << ", row skipped\n";
      continue;
    }
    SCOPED_TRACE(c.term);
    const console::TerminfoPlaces places{"/lib/terminfo", nullptr, nullptr};
    const auto entry = console::FindTerminfo(c.term, places);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->MaxColours, c.colours);
    EXPECT_EQ(entry->BackColourErase, c.bce);
    EXPECT_EQ(entry->EraseChars, c.ech);
    EXPECT_EQ(entry->EraseLine, c.el);
    EXPECT_EQ(entry->Repeat, c.rep);
    EXPECT_EQ(!entry->CursorAddress.empty(), c.cup);
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "no terminfo database at /lib/terminfo";
}

}  // namespace
