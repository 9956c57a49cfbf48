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
