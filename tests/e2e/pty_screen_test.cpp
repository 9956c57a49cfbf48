// The harness itself, on a shell one-liner, so a fault in it is not taken
// for a fault of the program.
#include "support/pty_screen.h"

#include <gtest/gtest.h>

namespace {

TEST(PtyScreen, ReadsBackTextColoursCursorAndExit) {
  pty::Options options{{"/bin/sh", "-c",
                        "printf '\\033[2;3H\\033[31;44mr\\033[94;103mB\\033[0m"
                        "\\033[38;2;170;85;0mb\\033[?25l'; exit 3"}};
  pty::PtyScreen screen(options);
  ASSERT_TRUE(screen.WaitForExit());
  EXPECT_EQ(screen.ExitCode(), 3);
  EXPECT_EQ(screen.RowText(2).substr(0, 6), "  rBb ");
  // ANSI red on blue is the PC's red (4) on blue (1); bright ones are 8-15.
  EXPECT_EQ(screen.CellAt(3, 2).pc_fg(), 4);
  EXPECT_EQ(screen.CellAt(3, 2).pc_bg(), 1);
  EXPECT_EQ(screen.CellAt(4, 2).pc_fg(), 9);
  EXPECT_EQ(screen.CellAt(4, 2).pc_bg(), 14);
  EXPECT_EQ(screen.CellAt(5, 2).pc_fg(), 6);  // VGA brown
  EXPECT_EQ(screen.CellAt(5, 2).pc_bg(), -1);
  EXPECT_EQ(screen.CursorColumn(), 6);
  EXPECT_EQ(screen.CursorRow(), 2);
  EXPECT_FALSE(screen.CursorVisible());
  EXPECT_EQ(pty::TermiosDifference(screen.ModeAtStart(), screen.Mode()), "");
}

TEST(PtyScreen, PipedInputAndChangedModeAreSeen) {
  pty::Options options{{"/bin/sh", "-c", "stty raw -echo </dev/tty; read line; echo got:$line"}};
  options.stdin_pipe = true;
  pty::PtyScreen screen(options);
  screen.Send("abc\n");
  screen.CloseInput();
  ASSERT_TRUE(screen.WaitForExit());
  EXPECT_NE(screen.ScreenText().find("got:abc"), std::string::npos);
  EXPECT_NE(pty::TermiosDifference(screen.ModeAtStart(), screen.Mode()), "");
}

}  // namespace
