#include "support/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>

#include "console/files/dos_files.h"
#include "support/fleet_fixture.h"
#include "support/help_file.h"

namespace {

using fixture::FleetFolder;
using fixture::InFolder;
using support::FileExists;

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override { console::ResetDosFilesState(); }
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
  EXPECT_TRUE(FileExists(""));
}

TEST_F(FilesTest, NamesMatchIgnoringLetterCaseWhenUnique) {
  folder.WriteRaw("FAHRZEUG.DAT", "");
  folder.WriteRaw("ab1.trm", "");
  folder.WriteRaw("AB1.TRM", "");
  folder.WriteRaw("S\xC3\xBC" "d-3.Trm", "");  // "Süd-3" as Linux spells it

  EXPECT_TRUE(FileExists(folder.File("Fahrzeug.Dat")));
  EXPECT_TRUE(FileExists(folder.File("ab1.trm")));   // exact wins
  EXPECT_FALSE(FileExists(folder.File("Ab1.Trm")));  // two candidates: none
  EXPECT_TRUE(FileExists(folder.File("S\x81" "d-3.Trm")));  // CP437 ü
  EXPECT_TRUE(FileExists(folder.File("S\x81" "D-3.TRM")));
  EXPECT_FALSE(FileExists(folder.File("S\x9A" "d-3.Trm")));  // Ü is another letter
  const auto found = console::FindFile(folder.File("fahrzeug.dat"));
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, folder.File("FAHRZEUG.DAT"));
}

// The existence test keeps the file it opened for the open that follows.
TEST_F(FilesTest, RepeatedTestIsAnsweredByTheTestedFileAndTheOpenGetsIt) {
  folder.WriteRaw("AB1.Trm", "first");
  const std::string name = folder.File("AB1.Trm");
  int descriptor = -1;
  char bytes[5] = {};

  // Straight after the test the file is not asked for again: replacing it
  // in between changes neither the answer nor the file that is read.
  EXPECT_TRUE(FileExists(name));
  ASSERT_EQ(::unlink(name.c_str()), 0);
  folder.WriteRaw("AB1.Trm", "other");
  EXPECT_TRUE(FileExists(name));
  EXPECT_TRUE(FileExists(name));
  ASSERT_EQ(console::OpenForReading(name, descriptor), 0);
  EXPECT_EQ(console::ReadAt(descriptor, 0, bytes, sizeof bytes), 0);
  EXPECT_EQ(std::string(bytes, sizeof bytes), "first");
  EXPECT_EQ(console::CloseFile(descriptor), 0);
  // Taken over: the next open opens anew.
  ASSERT_EQ(console::OpenForReading(name, descriptor), 0);
  EXPECT_EQ(console::ReadAt(descriptor, 0, bytes, sizeof bytes), 0);
  EXPECT_EQ(std::string(bytes, sizeof bytes), "other");
  EXPECT_EQ(console::CloseFile(descriptor), 0);
  // So is the next test: a file gone since then is missing.
  ASSERT_EQ(::unlink(name.c_str()), 0);
  EXPECT_FALSE(FileExists(name));

  // Any other file operation between two tests makes the second ask again.
  folder.WriteRaw("list.dat", "0123456789");
  const std::string list = folder.File("list.dat");
  int other = -1;
  ASSERT_EQ(console::OpenForReading(list, other), 0);
  std::uint64_t length = 0;
  const struct {
    const char* what;
    std::function<void()> step;
  } between[] = {
      {"a read", [&] { EXPECT_EQ(console::ReadAt(other, 0, bytes, 1), 0); }},
      {"a length", [&] { EXPECT_EQ(console::FileLength(other, length), 0); }},
      {"a lookup", [&] { EXPECT_TRUE(console::FindFile(list).has_value()); }},
      {"a close", [&] { EXPECT_EQ(console::CloseFile(::dup(other)), 0); }},
      {"an open", [&] {
         int opened = -1;
         ASSERT_EQ(console::OpenForReading(list, opened), 0);
         EXPECT_EQ(console::CloseFile(opened), 0);
       }},
      {"another test", [&] { EXPECT_TRUE(FileExists(list)); }},
      {"the reset", [&] { console::ResetDosFilesState(); }},
  };
  for (const auto& c : between) {
    SCOPED_TRACE(c.what);
    folder.WriteRaw("AB1.Trm", "first");
    EXPECT_TRUE(FileExists(name));
    c.step();
    ASSERT_EQ(::unlink(name.c_str()), 0);
    ASSERT_EQ(::mkdir(name.c_str(), 0755), 0);
    EXPECT_FALSE(FileExists(name));  // another kind of file under the name
    EXPECT_EQ(console::OpenForReading(name, descriptor), console::kErrorAccessDenied);
    ASSERT_EQ(::rmdir(name.c_str()), 0);
  }
  EXPECT_EQ(console::CloseFile(other), 0);

  // Asked again and still the same file: the held one serves on.
  folder.WriteRaw("AB1.Trm", "first");
  EXPECT_TRUE(FileExists(name));
  EXPECT_TRUE(console::FindFile(name).has_value());
  const int held = console::dosFilesState.Tested.Descriptor;
  ASSERT_GE(held, 0);
  EXPECT_TRUE(FileExists(name));
  EXPECT_EQ(console::dosFilesState.Tested.Descriptor, held);
  // A test of another name lets the held file go.
  EXPECT_FALSE(FileExists(folder.File("XY9.Trm")));
  EXPECT_EQ(::fcntl(held, F_GETFD), -1);
}

TEST_F(FilesTest, FolderIndexIsKeptForTheRunAndReadAnewAfterTheReset) {
  folder.WriteRaw("AB1.TRM", "");
  folder.WriteRaw("AB2.TRM", "");
  folder.WriteRaw("AB4.TRM", "");
  folder.WriteRaw("notes.txt", "");  // a small letter: not a folder from DOS
  const auto index = [&] { return console::dosFilesState.Folders[folder.Path()]; };

  EXPECT_TRUE(FileExists(folder.File("ab1.trm")));
  EXPECT_FALSE(index().Indexed);  // one miss: read, nothing kept
  EXPECT_TRUE(index().Names.empty());
  EXPECT_TRUE(FileExists(folder.File("ab2.trm")));
  EXPECT_TRUE(index().Indexed);
  EXPECT_TRUE(FileExists(folder.File("Ab1.Trm")));
  EXPECT_FALSE(FileExists(folder.File("ab3.trm")));

  // Changes after the folder was read: only an exact name is seen at once;
  // a name the index holds but that is gone is missing.
  folder.WriteRaw("AB3.TRM", "");
  folder.WriteRaw("ab4.TRM", "");
  ASSERT_EQ(::unlink(folder.File("AB2.TRM").c_str()), 0);
  EXPECT_FALSE(FileExists(folder.File("ab3.trm")));
  EXPECT_TRUE(FileExists(folder.File("AB3.TRM")));
  EXPECT_TRUE(FileExists(folder.File("ab4.TRM")));
  EXPECT_TRUE(FileExists(folder.File("ab4.trm")));  // as the folder was read
  EXPECT_FALSE(FileExists(folder.File("ab2.trm")));

  // The next run reads the folder anew.
  console::ResetDosFilesState();
  EXPECT_TRUE(FileExists(folder.File("ab3.trm")));
  EXPECT_FALSE(FileExists(folder.File("ab4.trm")));  // now two candidates
  EXPECT_FALSE(FileExists(folder.File("ab2.trm")));
}

TEST_F(FilesTest, FolderWithoutSmallLettersIsIndexedAtItsFirstMiss) {
  folder.WriteRaw("FAHRZEUG.DAT", "");
  folder.WriteRaw("AB1.Trm", "");
  EXPECT_TRUE(FileExists(folder.File("Fahrzeug.Dat")));
  EXPECT_FALSE(console::dosFilesState.Folders[folder.Path()].Indexed);

  FleetFolder dos;  // as copied from DOS
  dos.WriteRaw("FAHRZEUG.DAT", "");
  dos.WriteRaw("AB1.TRM", "");
  dos.WriteRaw("12-\x9A" ".TRM", "");
  EXPECT_TRUE(FileExists(dos.File("Fahrzeug.Dat")));
  EXPECT_TRUE(console::dosFilesState.Folders[dos.Path()].Indexed);
  EXPECT_TRUE(FileExists(dos.File("ab1.trm")));
  EXPECT_TRUE(FileExists(dos.File("12-\x9A" ".Trm")));
  EXPECT_FALSE(FileExists(dos.File("12-\x81" ".Trm")));  // Ü is not ü
  EXPECT_FALSE(FileExists(dos.File("ab2.trm")));
}

// A first miss in a large folder tries the name's spellings instead of
// reading the folder; its index answers later misses. Both must agree.
TEST_F(FilesTest, MissMatchesAlikeBySpellingsAndByTheIndex) {
  for (int i = 0; i < 200; ++i) folder.WriteRaw("filler-" + std::to_string(i), "");
  folder.WriteRaw("AB1.TRM", "");
  folder.WriteRaw("AB2.TRM", "");
  folder.WriteRaw("Ab2.tRM", "");
  folder.WriteRaw("AB3.TRM", "");
  ASSERT_EQ(::symlink("nowhere", folder.File("ab3.TRM").c_str()), 0);
  ASSERT_EQ(::mkdir(folder.File("AB4.TRM").c_str(), 0755), 0);
  folder.WriteRaw("S\xC3\xBC" "D.TRM", "");
  const struct {
    const char* name;
    bool exists;
  } cases[] = {
      {"ab1.trm", true},
      {"ab2.trm", false},  // two candidates
      {"ab3.trm", false},  // a dangling link is a candidate too
      {"ab4.trm", false},  // a folder
      {"ab5.trm", false},
      {"s\x81" "d.trm", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    console::ResetDosFilesState();
    EXPECT_EQ(FileExists(folder.File(c.name)), c.exists);  // the first miss
    EXPECT_FALSE(console::dosFilesState.Folders[folder.Path()].Indexed);
    EXPECT_FALSE(FileExists(folder.File("zz9.trm")));      // the second: indexed
    EXPECT_TRUE(console::dosFilesState.Folders[folder.Path()].Indexed);
    EXPECT_EQ(FileExists(folder.File(c.name)), c.exists);
  }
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
  name = "./SysHelp.Hlp";
  support::OpenTextIfExists(file, name);
  EXPECT_EQ(name, folder.Path() + "/SysHelp.Hlp");
  ASSERT_TRUE(file.IsOpen());
  char byte = 0;
  EXPECT_EQ(::read(file.descriptor, &byte, 1), 1);
  EXPECT_EQ(byte, 'h');
  EXPECT_EQ(::fcntl(file.descriptor, F_GETFL) & O_ACCMODE, O_RDONLY);
  ::close(file.descriptor);
}

}  // namespace
