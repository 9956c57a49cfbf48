// The bounded wait: its time and a stop signal end a blocking call on the
// guarded socket whatever the peer does; stops that came earlier count only
// where they should.
#include "console/bounded_wait.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// A connection whose peer never sends: a read on it blocks until cut.
struct SilentPeer {
  SilentPeer() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
  ~SilentPeer() {
    close(fds[0]);
    close(fds[1]);
  }
  int fds[2] = {-1, -1};
};

TEST(BoundedWaitTest, TimeUpEndsABlockingReadOnTheGuardedSocket) {
  SilentPeer peer;
  const auto start = Clock::now();
  ASSERT_TRUE(console::OpenBoundedWait(100, true));
  console::GuardSocket(peer.fds[0]);
  char byte;
  EXPECT_LE(recv(peer.fds[0], &byte, 1, 0), 0);
  EXPECT_TRUE(console::BoundedWaitOver());
  EXPECT_EQ(console::BoundedWaitLeft(), 0);
  EXPECT_NE(*console::BoundedWaitCancelFlag(), 0);
  console::CloseBoundedWait();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  EXPECT_FALSE(console::BoundedWaitOver()) << "closed";
}

TEST(BoundedWaitTest, StopSignalsCutTheWaitAndCountLaterOnlyWhereStopsCount) {
  {
    SilentPeer peer;
    ASSERT_TRUE(console::OpenBoundedWait(60000, true));
    console::GuardSocket(peer.fds[0]);
    EXPECT_FALSE(console::BoundedWaitOver());
    EXPECT_GT(console::BoundedWaitLeft(), 50000);
    EXPECT_FALSE(console::OpenBoundedWait(10, true)) << "one wait at a time";
    console::CutBoundedWait();  // what the break handler does
    char byte;
    EXPECT_LE(recv(peer.fds[0], &byte, 1, 0), 0);
    EXPECT_TRUE(console::BoundedWaitOver());
    console::CloseBoundedWait();
  }
  EXPECT_TRUE(console::StopSignalled());
  // The break came before: a request is not started, the job's end is.
  ASSERT_TRUE(console::OpenBoundedWait(60000, true));
  EXPECT_TRUE(console::BoundedWaitOver());
  console::CloseBoundedWait();
  ASSERT_TRUE(console::OpenBoundedWait(60000, false));
  EXPECT_FALSE(console::BoundedWaitOver());
  console::CloseBoundedWait();
  console::ClearStopSignalled();
  ASSERT_TRUE(console::OpenBoundedWait(60000, true));
  EXPECT_FALSE(console::BoundedWaitOver());
  console::CloseBoundedWait();
}

}  // namespace
