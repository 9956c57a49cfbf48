#include "support/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "console/dos_files.h"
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

TEST_F(FilesTest, FolderIndexSeesFilesAddedLater) {
  EXPECT_FALSE(FileExists(folder.File("Late.Trm")));
  folder.WriteRaw("LATE.TRM", "");
  EXPECT_TRUE(FileExists(folder.File("Late.Trm")));
}

// The existence test keeps the file it opened for the open that follows.
TEST_F(FilesTest, EveryTestAsksAgainAndTheOpenGetsTheTestedFile) {
  folder.WriteRaw("AB1.Trm", "first");
  const std::string name = folder.File("AB1.Trm");

  EXPECT_TRUE(FileExists(name));
  ASSERT_EQ(::unlink(name.c_str()), 0);
  EXPECT_FALSE(FileExists(name));  // gone for a second test of the same name
  int descriptor = -1;
  EXPECT_EQ(console::OpenForReading(name, descriptor), console::kErrorFileNotFound);

  folder.WriteRaw("AB1.Trm", "first");
  EXPECT_TRUE(FileExists(name));
  ASSERT_EQ(::unlink(name.c_str()), 0);
  ASSERT_EQ(::mkdir(name.c_str(), 0755), 0);
  EXPECT_FALSE(FileExists(name));  // another kind of file under the name
  ASSERT_EQ(::rmdir(name.c_str()), 0);

  // Replaced between test and open: the open reads the file the test found.
  folder.WriteRaw("AB1.Trm", "first");
  EXPECT_TRUE(FileExists(name));
  EXPECT_TRUE(FileExists(name));
  ASSERT_EQ(::unlink(name.c_str()), 0);
  folder.WriteRaw("AB1.Trm", "other");
  ASSERT_EQ(console::OpenForReading(name, descriptor), 0);
  char bytes[5] = {};
  EXPECT_EQ(console::ReadAt(descriptor, 0, bytes, sizeof bytes), 0);
  EXPECT_EQ(std::string(bytes, sizeof bytes), "first");
  EXPECT_EQ(console::CloseFile(descriptor), 0);
  // Taken over: the next open opens anew.
  ASSERT_EQ(console::OpenForReading(name, descriptor), 0);
  EXPECT_EQ(console::ReadAt(descriptor, 0, bytes, sizeof bytes), 0);
  EXPECT_EQ(std::string(bytes, sizeof bytes), "other");
  EXPECT_EQ(console::CloseFile(descriptor), 0);

  // A test of another name lets the held file go.
  EXPECT_TRUE(FileExists(name));
  const int held = console::dosFilesState.Tested.Descriptor;
  ASSERT_GE(held, 0);
  EXPECT_FALSE(FileExists(folder.File("XY9.Trm")));
  EXPECT_EQ(::fcntl(held, F_GETFD), -1);
}

TEST_F(FilesTest, FolderIsIndexedFromItsSecondMissAndReadAgainWhenItChanges) {
  folder.WriteRaw("AB1.TRM", "");
  folder.WriteRaw("AB2.TRM", "");
  // Folder times in the past, so that they tell every later change.
  const auto set_time = [&](long seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, folder.Path().c_str(), times, 0), 0);
  };
  set_time(1000000000);
  const auto index = [&] { return console::dosFilesState.Folders[folder.Path()]; };

  EXPECT_TRUE(FileExists(folder.File("ab1.trm")));
  EXPECT_FALSE(index().Indexed);  // one miss: read, nothing kept
  EXPECT_TRUE(FileExists(folder.File("ab2.trm")));
  EXPECT_TRUE(index().Indexed);
  EXPECT_TRUE(FileExists(folder.File("Ab1.Trm")));
  EXPECT_FALSE(FileExists(folder.File("ab3.trm")));

  folder.WriteRaw("AB3.TRM", "");
  folder.WriteRaw("ab1.TRM", "");
  set_time(1000000100);
  EXPECT_TRUE(FileExists(folder.File("Ab3.Trm")));
  EXPECT_FALSE(FileExists(folder.File("Ab1.Trm")));  // now two candidates
  EXPECT_TRUE(index().Indexed);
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
