// The printer's readiness: the status-byte rule, the CUPS answer in that
// byte's form, and the retry dialog on the fake console.
#include "scan/printer_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/printer/cups_printer.h"
#include "scan/driver.h"
#include "screen/colours.h"
#include "screen/windows.h"
#include "support/fake_terminal.h"

namespace {

TEST(StatusNotReadyTest, FollowsTheFaultMaskAndTheSelectedBit) {
  struct Case {
    std::uint8_t status;
    bool not_ready;
  };
  const Case cases[] = {
      {0x90, false},  // selected, not busy
      {0x10, false},  // busy but selected
      {0xD4, false},  // bits 2, 6 and 7 are not looked at
      {0x92, true},   // bit 1 alone
      {0x91, true},   // time-out
      {0x98, true},   // I/O error
      {0xB0, true},   // out of paper
      {0x80, true},   // not selected
      {0x00, true},
      {0xFF, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scan::StatusNotReady(c.status), c.not_ready) << "status " << int(c.status);
  }
}

TEST(CupsStatusTest, StatesAndReasonsBecomeThePcByte) {
  struct Case {
    console::CupsPrinterAnswer answer;
    std::uint8_t status;
    bool not_ready;
  };
  const std::vector<Case> cases = {
      {{false, 0, {}, false}, 0x01, true},  // no server, no such queue, no answer in time
      {{true, 3, {"none"}, true}, 0x90, false},
      {{true, 4, {"none"}, true}, 0x10, false},  // printing: busy, still ready
      {{true, 5, {"paused"}, true}, 0x80, true},
      {{true, 3, {"paused"}, true}, 0x80, true},
      {{true, 3, {}, false}, 0x80, true},  // rejecting jobs
      {{true, 3, {"offline-report"}, true}, 0x80, true},
      {{true, 5, {"media-empty-error", "paused"}, true}, 0xA8, true},
      {{true, 3, {"media-needed"}, true}, 0xB0, true},
      {{true, 3, {"cover-open-error"}, true}, 0x98, true},
      {{true, 3, {"toner-low-warning", "cups-insecure-filter-warning"}, true}, 0x90, false},
  };
  for (const Case& c : cases) {
    const std::uint8_t status = console::StatusByteFromCups(c.answer);
    std::string what = "state " + std::to_string(c.answer.State);
    for (const auto& r : c.answer.Reasons) what += " " + r;
    EXPECT_EQ(int(status), int(c.status)) << what;
    EXPECT_EQ(scan::StatusNotReady(status), c.not_ready) << what;
  }
}

// The dialog in the notice window's interior, over a recognisable notice.
class DialogTest : public ::testing::Test {
 protected:
  static constexpr std::uint8_t kReady = 0x90;
  static constexpr std::uint8_t kOffLine = 0x80;

  void SetUp() override {
    screen::InitColours();
    screen::InitWindows();
    screen::SetWindow(21, 9, 59, 17);
    screen::ChangeColours(14, 1, true);
    console::WriteText("notice text");
    console::MoveCursor(4, 6);
    console::ReadScreenImage(before_);
    depth_ = screen::ScreenStack.Count;
  }

  // Window-relative text of one interior row (39 cells).
  std::string Row(int row) const { return term_.Text(21, 8 + row, 39); }
  std::uint8_t Attr(int column, int row) const { return term_.Attr(20 + column, 8 + row); }

  void ExpectDialogShown() const {
    EXPECT_EQ(Row(1), std::string(39, ' '));
    EXPECT_EQ(Row(3), "  " "          A C H T U N G ! " + std::string(11, ' '));
    EXPECT_EQ(Row(4), "  " "          D R U C K E R  " + std::string(12, ' '));
    EXPECT_EQ(Row(5), "  " "            N I C H T  " + std::string(14, ' '));
    EXPECT_EQ(Row(6), "  " "  B E T R I E B S B E R E I T  !  " + std::string(3, ' '));
    EXPECT_EQ(Row(9), "      <D>rucken oder <B>eenden" + std::string(9, ' '));
    EXPECT_EQ(Attr(1, 1), 0x71);   // blue on light grey
    EXPECT_EQ(Attr(13, 3), 0x71);
    EXPECT_EQ(Attr(10, 9), 0x71);  // "rucken" not blinking
    EXPECT_EQ(Attr(31, 9), 0x71);
    for (int column : {7, 8, 9, 22, 23, 24}) {
      EXPECT_EQ(Attr(column, 9), 0xF4) << column;  // blinking red on light grey
    }
    EXPECT_FALSE(term_.CursorShown());
  }

  void ExpectNoticeBack() const {
    console::ScreenImage now;
    console::ReadScreenImage(now);
    EXPECT_TRUE(now == before_) << "screen not put back";
    EXPECT_EQ(screen::ScreenStack.Count, depth_);
    EXPECT_EQ(console::CursorColumn(), 4);
    EXPECT_EQ(console::CursorRow(), 6);
  }

  void ExpectYellowOnRed() const {
    EXPECT_EQ(screen::CurrentColours.Foreground, 14);
    EXPECT_EQ(screen::CurrentColours.Background, 4);
    EXPECT_EQ(console::TextAttribute(), 0x4E);
  }

  fake::FakeConsole term_;
  console::ScreenImage before_{};
  int depth_ = 0;
};

TEST_F(DialogTest, ReadyPrinterShowsNothingAndLeavesYellowOnRed) {
  term_.SetPrinterStatus({kReady});
  scan::ScanState.LastKey = 'd';
  scan::EnsurePrinterReady();
  EXPECT_EQ(term_.StatusQueries(), 1);
  EXPECT_EQ(scan::ScanState.LastKey, 'd');
  ExpectNoticeBack();
  ExpectYellowOnRed();
}

TEST_F(DialogTest, OtherKeysWhileOffLineRedrawAndWaitUntilReady) {
  // One query before the dialog, one after each key.
  term_.SetPrinterStatus({kOffLine, kOffLine, kOffLine, kReady});
  for (const char key : {'x', 'B', 'd'}) term_.TypeKey(static_cast<std::uint8_t>(key));
  int reads = 0;
  term_.on_key_read = [&] {
    ++reads;
    EXPECT_EQ(term_.StatusQueries(), reads) << "status asked while a key is awaited";
    ExpectDialogShown();
    EXPECT_EQ(screen::ScreenStack.Count, depth_ + 1);
    // Scribble in the dialog: the next pass must clear and draw it again.
    console::MoveCursor(30, 2);
    console::WriteText("ZZ");
  };
  scan::EnsurePrinterReady();
  EXPECT_EQ(reads, 3);
  EXPECT_EQ(scan::ScanState.LastKey, 'd');
  ExpectNoticeBack();
  ExpectYellowOnRed();
}

TEST_F(DialogTest, PrinterReadyWhileWaitingTakesTheNextKey) {
  term_.SetPrinterStatus({kOffLine});
  term_.TypeKey('q');
  term_.on_key_read = [&] {
    term_.SetPrinterStatus({kReady});
    ExpectDialogShown();
  };
  scan::EnsurePrinterReady();
  EXPECT_EQ(term_.StatusQueries(), 2);
  EXPECT_EQ(scan::ScanState.LastKey, 'q');
  ExpectNoticeBack();
  ExpectYellowOnRed();
}

TEST_F(DialogTest, EndKeyLeavesAtOnceAndTheNextKeyAnswersTheNotice) {
  term_.SetPrinterStatus({kOffLine});
  term_.TypeKey('b');
  term_.TypeKey('w');
  int reads = 0;
  term_.on_key_read = [&] {
    if (++reads == 2) ExpectNoticeBack();  // the extra key is read over the notice
  };
  scan::EnsurePrinterReady();
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(term_.StatusQueries(), 1) << "\"b\" must not test the printer";
  EXPECT_EQ(scan::ScanState.LastKey, 'w');
  ExpectNoticeBack();
  ExpectYellowOnRed();
}

}  // namespace
