// The printer over a real cupsd that each test starts for itself: the status
// byte of real queue states, the report as one raw job, and what happens when
// the server refuses, hangs or goes away.
#include "console/printer/cups_printer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "console/printer/printer.h"
#include "console/program_stop.h"
#include "scan/fleet_files.h"
#include "scan/overdue.h"
#include "scan/report.h"
#include "support/cupsd.h"
#include "support/fake_terminal.h"

namespace {

// Differs from the off-line value only in bit 0x10: 0x90 is 0x80 with that bit added.
constexpr std::uint8_t kReady = 0x90;
constexpr std::uint8_t kOffLine = 0x80;
constexpr std::uint8_t kTimeOut = 0x01;

class CupsPrinterTest : public ::testing::Test {
 protected:
  // The order matters: the process has to be pointed at the private server before the printer is
  // made and asked for anything. The queue "lpt" is added as the server's default, so tests that
  // name no destination end up there. A failed assertion here keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(cups_.Running()) << cups_.Error();
    ASSERT_TRUE(cups_.AddQueue("lpt", true)) << cups_.Error();
    cups_.UseForThisProcess();
    printer_ = console::MakeCupsPrinter();
  }
  // Runs before the fixture's members are destroyed, so the module is not left with a raw pointer
  // to a printer_ that is gone. Tests that never installed it lose nothing by this.
  void TearDown() override { console::InstallPrinterBackend(nullptr); }

  // The module's print path on the fake console, with the real printer.
  void UseRealPrinter() { console::InstallPrinterBackend(printer_.get()); }

  // Besides passing on the result, this holds each write to its contract: success leaves the error
  // text empty, failure fills it.
  bool Write(std::string_view bytes) {
    std::string error;
    const bool ok = printer_->Write(bytes, error);
    EXPECT_EQ(ok, error.empty()) << error;
    return ok;
  }

  // libcups reads HOME once per thread, at its first call; the harness
  // called it before HOME named the test's folder, so a lookup that reads the
  // user's lpoptions runs on a thread of its own, as in a fresh process.
  static std::uint8_t StatusOfNewPrinter() {
    std::uint8_t status = 0;
    // The join comes before the return, so the thread has finished writing to the captured local
    // by then.
    std::thread([&] { status = console::MakeCupsPrinter()->Status(); }).join();
    return status;
  }

  // Declared before printer_ and therefore destroyed after it: the printer goes while its server
  // object still exists.
  cupstest::PrivateCupsd cups_;
  std::unique_ptr<console::PrinterBackend> printer_;
};

TEST_F(CupsPrinterTest, StatusIsAskedFreshForEveryQueueState) {
  struct Step {
    const char* what;
    std::function<bool(cupstest::PrivateCupsd&)> change;
    std::uint8_t status;
  };
  // The steps build on each other, and each fault is undone before or by a later step, so the
  // order can't be changed freely. One printer_ serves all of them: an answer remembered from
  // "idle" would fail at "disabled". Out of paper is 0xB8, which is the ready value 0x90 with 0x28
  // added.
  const Step steps[] = {
      {"idle", [](auto&) { return true; }, kReady},
      {"disabled", [](auto& c) { return c.Disable("lpt"); }, kOffLine},
      {"enabled", [](auto& c) { return c.Enable("lpt"); }, kReady},
      {"rejecting", [](auto& c) { return c.Reject("lpt"); }, kOffLine},
      {"accepting", [](auto& c) { return c.Accept("lpt"); }, kReady},
      {"out of paper", [](auto& c) { return c.SetReasons("lpt", {"media-empty-error"}); }, 0xB8},
      {"off-line", [](auto& c) { return c.SetReasons("lpt", {"offline-report"}); }, kOffLine},
      {"cleared", [](auto& c) { return c.SetReasons("lpt", {}); }, kReady},
  };
  for (const Step& step : steps) {
    ASSERT_TRUE(step.change(cups_)) << step.what << ": " << cups_.Error();
    EXPECT_EQ(int(printer_->Status()), int(step.status)) << step.what;
  }
}

TEST_F(CupsPrinterTest, PrinterProblemReportedByTheBackendShowsInTheStatus) {
  // Set before the write, so that the backend already fails when it runs for this job.
  cups_.FailBackend("lpt", true);
  ASSERT_TRUE(Write("x\r\n"));
  printer_->Finish();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The report arrives some time after Finish, so the status is asked again until bit 0x20 appears
  // or five seconds pass. On a time-out the last status goes to the check below, which then fails
  // and prints it.
  std::uint8_t status = printer_->Status();
  // Idle, then busy while the backend runs, then the reason it reported.
  while ((status & 0x20) == 0 && std::chrono::steady_clock::now() < end) {
    status = printer_->Status();
  }
  EXPECT_EQ(status & 0x28, 0x28) << "out of paper and error: " << int(status);
}

TEST_F(CupsPrinterTest, DestinationIsFoundAsEveryCupsClientFindsIt) {
  ASSERT_TRUE(cups_.AddQueue("other")) << cups_.Error();
  ASSERT_TRUE(cups_.Disable("other")) << cups_.Error();  // tells the two apart
  std::filesystem::create_directories(cups_.Home() + "/.cups");
  // The default names an instance, "draft", of the queue "other"; the lookup must still arrive at
  // that queue.
  std::ofstream(cups_.Home() + "/.cups/lpoptions") << "Default other/draft\n";
  struct Case {
    const char* lpdest;
    const char* printer;
    std::uint8_t status;
  };
  // "other" is disabled and "lpt" is ready, so the status reveals which queue was chosen. In the
  // last row neither variable is set: 0x80 shows that the user's lpoptions won over the server's
  // default "lpt", which would give 0x90.
  const Case cases[] = {
      {"other", "lpt", kOffLine},  // LPDEST first
      {nullptr, "lpt", kReady},    // then PRINTER
      {nullptr, "lp", kOffLine},   // "lp" means none: the user's lpoptions
      {nullptr, nullptr, kOffLine},
  };
  for (const Case& c : cases) {
    // Variables outlive a row, so a null has to remove what the row before it set.
    if (c.lpdest) setenv("LPDEST", c.lpdest, 1); else unsetenv("LPDEST");
    if (c.printer) setenv("PRINTER", c.printer, 1); else unsetenv("PRINTER");
    EXPECT_EQ(int(StatusOfNewPrinter()), int(c.status))
        << (c.lpdest ? c.lpdest : "-") << " " << (c.printer ? c.printer : "-");
  }
  unsetenv("LPDEST");
  unsetenv("PRINTER");
  std::filesystem::remove(cups_.Home() + "/.cups/lpoptions");
  EXPECT_EQ(int(StatusOfNewPrinter()), int(kReady)) << "the server's default";
}

TEST_F(CupsPrinterTest, MissingDestinationOrServerIsTimeOut) {
  setenv("LPDEST", "nosuch", 1);
  EXPECT_EQ(int(console::MakeCupsPrinter()->Status()), int(kTimeOut)) << "no such queue";
  // Left set, it would name a destination for the next check too, and the lookup of a default
  // would not be reached.
  unsetenv("LPDEST");

  cupstest::PrivateCupsd bare;  // a server without any queue, so no default
  ASSERT_TRUE(bare.Running()) << bare.Error();
  bare.UseForThisProcess();
  EXPECT_EQ(int(console::MakeCupsPrinter()->Status()), int(kTimeOut)) << "no default";

  // A socket path that nobody listens on. The time limit below shows that a missing server is
  // noticed at once, not waited for like a hung one.
  setenv("CUPS_SERVER", (cups_.Dir() + "/absent.sock").c_str(), 1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(int(console::MakeCupsPrinter()->Status()), int(kTimeOut)) << "no server";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_F(CupsPrinterTest, WithoutUsableCupsLibraryThePrinterTimesOutAndWritesAreError160) {
  // Rules out the server as the cause: the time-outs below can then only come from the library.
  ASSERT_EQ(int(printer_->Status()), int(kReady)) << "the server and queue are there";
  // One that is not installed, and one that loads but lacks the functions.
  for (const char* library : {"libfleetwatch-absent.so.0", "libc.so.6"}) {
    SCOPED_TRACE(library);
    fake::FakeConsole term;
    const std::unique_ptr<console::PrinterBackend> printer = console::MakeCupsPrinter(library);
    console::InstallPrinterBackend(printer.get());
    EXPECT_EQ(int(printer->Status()), int(kTimeOut));
    // The header is the first thing printed, so its failed write becomes run-time error 160, which
    // RunUntilStop returns as the stop code. The 21 columns compared next are the message up to
    // and including "at "; what follows is not checked.
    EXPECT_EQ(fake::RunUntilStop([] { scan::PrintReportHeader(); }), 160);
    EXPECT_EQ(term.Text(1, 1, 21), "Runtime error 160 at ");
    printer->Finish();
    // The printer is local to this pass of the loop and must be uninstalled before it is
    // destroyed.
    console::InstallPrinterBackend(nullptr);
  }
  EXPECT_EQ(cups_.JobCount("lpt", "all"), 0);
}

TEST_F(CupsPrinterTest, HungServerIsTimeOutWithinFiveSecondsAndNotAfterwards) {
  ASSERT_EQ(int(printer_->Status()), int(kReady));
  cups_.Hang();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(int(printer_->Status()), int(kTimeOut));
  const auto took = std::chrono::steady_clock::now() - start;
  // The five seconds of the test's name, with one more for a slow machine.
  EXPECT_LT(took, std::chrono::milliseconds(6000));
  cups_.Resume();
  EXPECT_EQ(int(printer_->Status()), int(kReady)) << "a new connection after the time-out";
}

TEST_F(CupsPrinterTest, HungServerWhilePrintingFailsTheWriteInTime) {
  // This write opens the job, so the next one meets the hung server in the middle of a job.
  ASSERT_TRUE(Write("first\r\n"));
  cups_.Hang();
  const auto start = std::chrono::steady_clock::now();
  std::string error;
  EXPECT_FALSE(printer_->Write("second\r\n", error));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(6000));
  EXPECT_NE(error, "");
  // The printer still has its job open when the fixture is taken down, so the server is made to
  // answer again first.
  cups_.Resume();
}

TEST_F(CupsPrinterTest, ReportIsOneRawJobOfExactlyItsBytesPrintedWhenFinished) {
  fake::FakeConsole term;
  UseRealPrinter();
  term.SetDate(5, 3, 2024);
  scan::PrintReportHeader();
  scan::CurrentVehicle.Assign("HH-AB 12");
  scan::ItemLabel.Assign("Asu");
  scan::PrintReportLine();
  scan::CurrentVehicle.Assign("B1");
  scan::ItemLabel.Assign("T\x81V");
  scan::PrintReportLine();
  // The vehicle is set right-aligned in nine columns: "HH-AB 12" gets one blank before it, "B1"
  // seven. Byte 0x81 is the u-umlaut of code page 437 and must arrive unconverted. The literals
  // are split after it because the "b" that follows would be read as another hex digit of the
  // escape.
  const std::string expected =
      "                           D E V E R U - D O D U\r\n"
      "                  Z  I  D  O  V  U  Z  E  V  A  V  A  Z \r\n"
      "\r\n"
      "  Ausdruck vom: 05.03.2024\r\n"
      "  Bei folgenden Fahrzeugen ist ein Termin \x81" "berschritten\r\n"
      "\r\n"
      " HH-AB 12    Datum f\x81r           Asu   \x81" "berschritten\r\n"
      "       B1    Datum f\x81r           T\x81V   \x81" "berschritten\r\n";
  // Handed over line by line, but cupsd prints nothing of an open job.
  EXPECT_EQ(cups_.Spooled(), expected);
  EXPECT_EQ(cups_.JobCount("lpt", "not-completed"), 1);
  EXPECT_EQ(cups_.Output("lpt"), "");

  console::FinishPrinter();
  // Finishing twice must be harmless: the count at the end still finds a single job, and its
  // output appears once.
  console::FinishPrinter();
  ASSERT_TRUE(cups_.WaitUntilIdle("lpt")) << "job not finished";
  EXPECT_EQ(cups_.Output("lpt"), expected);
  EXPECT_EQ(cups_.JobCount("lpt", "all"), 1);
}

TEST_F(CupsPrinterTest, ProgramStopFinishesTheJob) {
  fake::FakeConsole term;
  UseRealPrinter();
  // Nothing here finishes the printer explicitly; the stop itself has to close the job, or the
  // queue would never print the line.
  const int code = fake::RunUntilStop([] {
    console::PrinterWrite("line\r\n");
    console::Stop(128 + 15);  // as after SIGTERM
  });
  EXPECT_EQ(code, 143);
  ASSERT_TRUE(cups_.WaitUntilIdle("lpt"));
  EXPECT_EQ(cups_.Output("lpt"), "line\r\n");
}

TEST_F(CupsPrinterTest, NothingPrintedMeansNoJob) {
  EXPECT_EQ(int(printer_->Status()), int(kReady));
  printer_->Finish();
  // Destroyed early so that the destructor, too, is shown to create no job.
  printer_.reset();
  EXPECT_EQ(cups_.JobCount("lpt", "all"), 0);
}

TEST_F(CupsPrinterTest, StoppedQueueKeepsTheJobUntilEnabled) {
  // Disabling stops the printing but not the accepting of jobs, unlike Reject in the next test,
  // where the write itself fails.
  ASSERT_TRUE(cups_.Disable("lpt"));
  EXPECT_TRUE(Write("kept\r\n")) << "a stopped queue that accepts jobs is no failed write";
  printer_->Finish();
  EXPECT_EQ(cups_.JobCount("lpt", "not-completed"), 1);
  EXPECT_EQ(cups_.Output("lpt"), "");
  ASSERT_TRUE(cups_.Enable("lpt"));
  // Six is the length of "kept\r\n" in bytes.
  ASSERT_TRUE(cups_.WaitForOutput("lpt", 6));
  EXPECT_EQ(cups_.Output("lpt"), "kept\r\n");
}

TEST_F(CupsPrinterTest, RejectingQueueIsRuntimeError160) {
  fake::FakeConsole term;
  UseRealPrinter();
  ASSERT_TRUE(cups_.Reject("lpt"));
  EXPECT_EQ(fake::RunUntilStop([] { scan::PrintReportHeader(); }), 160);
  EXPECT_EQ(term.Text(1, 1, 21), "Runtime error 160 at ");
  EXPECT_EQ(cups_.JobCount("lpt", "all"), 0);
}

TEST_F(CupsPrinterTest, LostConnectionIsRuntimeError160AndEarlierLinesStaySpooled) {
  fake::FakeConsole term;
  UseRealPrinter();
  // The server is killed between two writes of one job, so the third finds its connection gone and
  // ends the run with 160. "three" therefore must not appear in the spooled text.
  const int code = fake::RunUntilStop([&] {
    console::PrinterWrite("one\r\n");
    console::PrinterWrite("two\r\n");
    cups_.Kill();
    console::PrinterWrite("three\r\n");
  });
  EXPECT_EQ(code, 160);
  EXPECT_EQ(term.Text(1, 1, 21), "Runtime error 160 at ");
  // What cupsd had taken is on its disk, to be printed when it runs again.
  EXPECT_EQ(cups_.Spooled(), "one\r\ntwo\r\n");
}

}  // namespace
