// Every request to the print server ends by its deadline, whatever the
// server sends, and a break or a terminating signal ends the wait at once:
// against a server that keeps the connection alive without answering, and
// against a real cupsd that stops answering while a job is open.
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "console/bounded_wait.h"
#include "console/printer/cups_printer.h"
#include "support/cupsd.h"
#include "support/fleet_fixture.h"
#include "support/pty_screen.h"
#include "support/trickle_server.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint8_t kTimeOut = 0x01;
constexpr auto kDeadline = std::chrono::milliseconds(console::kPrintServerDeadlineMs);
// What the deadline may be overrun by: the issue's "within a second".
constexpr auto kSlack = std::chrono::milliseconds(1000);

// This process's printing goes to the private cupsd, to its ready default
// queue "lpt".
testing::AssertionResult PrintsToQueue(cupstest::PrivateCupsd& cups) {
  if (!cups.Running() || !cups.AddQueue("lpt", true)) return testing::AssertionFailure() << cups.Error();
  cups.UseForThisProcess();
  return testing::AssertionSuccess();
}

TEST(PrintServerDeadlineTest, StatusAndWriteEndByTheDeadlineWhateverTheServerSends) {
  struct Case {
    const char* name;
    const char* bytes;
    int interval_ms;
    bool write;  // a print statement, else a status
  };
  const Case cases[] = {
      {"100 Continue once a second, status", "HTTP/1.1 100 Continue\r\n\r\n", 1000, false},
      {"one byte every 2 s, print statement", "H", 2000, true},
      {"100 Continue every 10 ms, status", "HTTP/1.1 100 Continue\r\n\r\n", 10, false},
      {"100 Continue every 10 ms, print statement", "HTTP/1.1 100 Continue\r\n\r\n", 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    trickle::TrickleServer server(c.bytes, c.interval_ms);
    ASSERT_TRUE(server.Running()) << server.Error();
    setenv("CUPS_SERVER", server.Socket().c_str(), 1);
    const auto printer = console::MakeCupsPrinter();
    const auto start = Clock::now();
    if (c.write) {
      std::string error;
      EXPECT_FALSE(printer->Write("line\r\n", error));
      EXPECT_NE(error, "");
    } else {
      EXPECT_EQ(int(printer->Status()), int(kTimeOut));
    }
    EXPECT_LT(Clock::now() - start, kDeadline + kSlack);
    EXPECT_GE(server.Connections(), 1) << "the server was asked";
  }
  unsetenv("CUPS_SERVER");
}

// libcups reads the user's lpoptions and client.conf with an open that it
// repeats after a signal: a FIFO there with no writer is never opened.
TEST(PrintServerDeadlineTest, ConfigurationFileThatIsAFifoIsNeverOpened) {
  cupstest::PrivateCupsd cups;
  ASSERT_TRUE(PrintsToQueue(cups));
  std::filesystem::create_directories(cups.Home() + "/.cups");
  for (const char* name : {"lpoptions", "client.conf"}) {
    SCOPED_TRACE(name);
    const std::string fifo = cups.Home() + "/.cups/" + name;
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::uint8_t status = 0;
    const auto start = Clock::now();
    // A thread of its own: libcups reads HOME once per thread, at its first
    // call, and the harness has called it before HOME named the test's folder.
    std::thread([&] { status = console::MakeCupsPrinter()->Status(); }).join();
    EXPECT_LT(Clock::now() - start, kSlack) << "no wait at all";
    EXPECT_EQ(int(status), int(kTimeOut));
    std::filesystem::remove(fifo);
  }
}

// After a break or a terminating signal the open job gets a short time: it is
// closed (and printed) when the server answers, and given up when it hangs.
TEST(PrintServerDeadlineTest, OpenJobAfterAStopSignalIsFinishedInShortBoundedTime) {
  for (const bool hung : {false, true}) {
    SCOPED_TRACE(hung ? "server hung" : "server answers");
    cupstest::PrivateCupsd cups;
    ASSERT_TRUE(PrintsToQueue(cups));
    const auto printer = console::MakeCupsPrinter();
    std::string error;
    ASSERT_TRUE(printer->Write("kept\r\n", error)) << error;
    if (hung) cups.Hang();
    console::CutBoundedWait();  // what the break handler does
    const auto start = Clock::now();
    printer->Finish();
    EXPECT_LT(Clock::now() - start,
              std::chrono::milliseconds(console::kFinishAfterStopMs) + kSlack);
    console::ClearStopSignalled();
    if (hung) {
      cups.Resume();
      EXPECT_EQ(cups.Output("lpt"), "");
    } else {
      ASSERT_TRUE(cups.WaitUntilIdle("lpt")) << "the job was not closed";
      EXPECT_EQ(cups.Output("lpt"), "kept\r\n");
    }
  }
}

// A break while a print statement waits for a server that stopped
// answering: the wait ends then, not at the deadline, and so does the job's
// end after it.
TEST(PrintServerDeadlineTest, BreakCutsAPrintStatementToAHungServer) {
  cupstest::PrivateCupsd cups;
  ASSERT_TRUE(PrintsToQueue(cups));
  const auto printer = console::MakeCupsPrinter();
  std::string error;
  ASSERT_TRUE(printer->Write("first\r\n", error)) << error;
  cups.Hang();
  // A signal handler as the terminal's break handler is, sent to this thread
  // while it waits in libcups.
  struct sigaction action {};
  action.sa_handler = [](int) { console::CutBoundedWait(); };
  sigemptyset(&action.sa_mask);
  struct sigaction old {};
  ASSERT_EQ(sigaction(SIGUSR2, &action, &old), 0);
  const pthread_t waiting = pthread_self();
  std::thread breaker([waiting] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pthread_kill(waiting, SIGUSR2);
  });
  const auto start = Clock::now();
  EXPECT_FALSE(printer->Write("second\r\n", error));
  const auto took = Clock::now() - start;
  breaker.join();
  EXPECT_LT(took, kSlack) << "the deadline is " << console::kPrintServerDeadlineMs << " ms";
  const auto finish_start = Clock::now();
  printer->Finish();
  EXPECT_LT(Clock::now() - finish_start,
            std::chrono::milliseconds(console::kFinishAfterStopMs) + kSlack);
  sigaction(SIGUSR2, &old, nullptr);
  console::ClearStopSignalled();
  cups.Resume();
}

// The real program at a notice, "d" pressed, the server trickling.
class HungPrintServerTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Running()) << server_.Error();
    fleetdata::VehicleRow row = fixture::QuietVehicle("AB12");
    row.LiabilityDue = "01.01.2000";
    row.TaxDue = "02.01.2000";
    fleet_.Write({row});
  }

  pty::PtyScreen& Start() {
    pty::Options options{{FLEETWATCH_BINARY}};
    options.cwd = fleet_.Path();
    options.env["CUPS_SERVER"] = server_.Socket();
    options.env["HOME"] = fleet_.Path();
    screen_ = std::make_unique<pty::PtyScreen>(options);
    return *screen_;
  }

  // "d" at the notice; true once the program is connected and waiting.
  bool PressPrintAndWaitForTheServer() {
    if (!screen_->WaitForText("Bei dem Kraftfahrzeug")) return false;
    const int before = server_.Connections();
    screen_->Send("d");
    return screen_->WaitFor([&] { return server_.Connections() > before; });
  }

  void ExpectGivenBack() {
    EXPECT_EQ(pty::TermiosDifference(screen_->ModeAtStart(), screen_->Mode()), "");
    EXPECT_TRUE(screen_->CursorVisible());
    const std::string& out = screen_->Output();
    EXPECT_NE(out.rfind("\x1b[?7h"), std::string::npos);
    EXPECT_GT(out.rfind("\x1b[?7h"), out.rfind("\x1b[?7l"));
  }

  trickle::TrickleServer server_{"HTTP/1.1 100 Continue\r\n\r\n", 1000};
  fixture::FleetFolder fleet_;
  std::unique_ptr<pty::PtyScreen> screen_;
};

TEST_F(HungPrintServerTest, PrinterDialogAppearsWithinTheDeadline) {
  Start();
  ASSERT_TRUE(PressPrintAndWaitForTheServer());
  const auto start = Clock::now();
  ASSERT_TRUE(screen_->WaitForText("D R U C K E R", 10000)) << screen_->ScreenText();
  EXPECT_LT(Clock::now() - start, kDeadline + kSlack);
  screen_->Send("\x03");
  ASSERT_TRUE(screen_->WaitForExit());
  EXPECT_EQ(screen_->ExitCode(), 255);
  ExpectGivenBack();
}

TEST_F(HungPrintServerTest, BreakOrTerminatingSignalEndsTheWaitAtOnce) {
  struct Case {
    const char* name;
    const char* keys;
    int signal;
    int exit_code;
  };
  const Case cases[] = {
      {"Ctrl-C typed", "\x03", 0, 255},
      {"SIGTERM", nullptr, SIGTERM, 143},
      {"SIGHUP", nullptr, SIGHUP, 129},
      {"SIGQUIT", nullptr, SIGQUIT, 128 + SIGQUIT},
  };
  const rlimit no_core{0, 0};  // SIGQUIT's default action would dump core
  setrlimit(RLIMIT_CORE, &no_core);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    ASSERT_TRUE(PressPrintAndWaitForTheServer());
    screen_->Settle(300);  // well into the wait
    const auto start = Clock::now();
    if (c.keys) screen_->Send(c.keys);
    if (c.signal) screen_->Signal(c.signal);
    ASSERT_TRUE(screen_->WaitForExit(3000));
    EXPECT_LT(Clock::now() - start, kSlack);
    EXPECT_EQ(screen_->ExitCode(), c.exit_code);
    if (c.exit_code == 255) {
      EXPECT_NE(screen_->ScreenText().find("^C"), std::string::npos);
    }
    if (c.signal == SIGQUIT) {
      EXPECT_EQ(screen_->TermSignal(), SIGQUIT);
    }
    EXPECT_EQ(screen_->ScreenText().find("D R U C K E R"), std::string::npos)
        << "no dialog: the run ended in the wait";
    ExpectGivenBack();
  }
}

}  // namespace
