#include "console/files/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace console {

namespace {

bool Fill(int fd) {
  if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) return false;
  const int null_fd = open("/dev/null", O_RDWR);
  if (null_fd >= 0 && null_fd != fd) {
    dup2(null_fd, fd);
    close(null_fd);
  }
  return true;
}

}  // namespace

ClosedStreams PrepareStandardStreams() {
  std::signal(SIGPIPE, SIG_IGN);
  // In order: the lowest closed number is the one open() gives next.
  ClosedStreams closed;
  closed.Input = Fill(STDIN_FILENO);
  closed.Output = Fill(STDOUT_FILENO);
  closed.Error = Fill(STDERR_FILENO);
  return closed;
}

}  // namespace console
