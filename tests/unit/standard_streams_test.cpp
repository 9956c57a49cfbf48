// Closed standard streams are filled before any file can take their numbers,
// and a closed pipe fails a write instead of ending the program.
#include "console/files/standard_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <tuple>

namespace {

// Runs PrepareStandardStreams in a child with the given streams closed;
// the child's exit code holds the result: bit 0-2 the streams reported
// closed, bit 3 set when a file opened afterwards took a number below 3,
// bit 4 when a write to a pipe without a reader did not fail with EPIPE
// (SIGPIPE would have ended the child: no exit code at all).
int InChild(bool in, bool out, bool err) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (in) close(STDIN_FILENO);
    if (out) close(STDOUT_FILENO);
    if (err) close(STDERR_FILENO);
    const console::ClosedStreams closed = console::PrepareStandardStreams();
    const int fd = open("/dev/null", O_RDONLY);
    int pipe_ends[2];
    const bool piped = pipe(pipe_ends) == 0 && close(pipe_ends[0]) == 0;
    const bool failed = piped && write(pipe_ends[1], "x", 1) < 0 && errno == EPIPE;
    _exit((closed.Input ? 1 : 0) | (closed.Output ? 2 : 0) | (closed.Error ? 4 : 0) |
          (fd < 3 ? 8 : 0) | (failed ? 0 : 16));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(StandardStreamsTest, EachClosedStreamIsSaidAndNoFileTakesItsNumber) {
  const std::tuple<bool, bool, bool, int> cases[] = {
      {false, false, false, 0}, {true, false, false, 1}, {false, true, false, 2},
      {false, false, true, 4},  {true, true, true, 7},   {false, true, true, 6},
  };
  for (const auto& [in, out, err, expected] : cases) {
    EXPECT_EQ(InChild(in, out, err), expected) << in << out << err;
  }
}

}  // namespace
