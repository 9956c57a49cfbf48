/*
 * Forks a child that listens on a Unix socket in a new temporary folder and keeps sending the same
 * bytes to its clients, while the parent keeps the paths, the pid and any error text. The socket
 * listens before the fork, so a client can connect as soon as the constructor has succeeded. The
 * child passes its connection count back through a file in that folder.
 */
#include "support/trickle_server.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace trickle {
namespace {

// The child's loop: accept, drain, and send the bytes to every client at
// each tick. It counts connections in a file the parent reads.
[[noreturn]] void Serve(int listener, const std::string& bytes, int interval_ms,
                        const std::string& count_file) {
  std::vector<int> clients;
  int accepted = 0;
  auto next = std::chrono::steady_clock::now();
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= next) {
      for (int& fd : clients) {
        // Without MSG_NOSIGNAL a client that has gone would raise SIGPIPE and end the child. A
        // failed client becomes -1, which poll ignores until the erase below removes it.
        if (fd >= 0 && send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) {
          close(fd);
          fd = -1;
        }
      }
      next = now + std::chrono::milliseconds(interval_ms);
    }
    std::vector<pollfd> fds{{listener, POLLIN, 0}};
    for (int fd : clients) fds.push_back({fd, POLLIN, 0});
    const auto wait =
        std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
    if (poll(fds.data(), fds.size(), static_cast<int>(wait > 0 ? wait : 0)) <= 0) continue;
    if (fds[0].revents & POLLIN) {
      const int fd = accept(listener, nullptr, nullptr);
      if (fd >= 0) {
        clients.push_back(fd);
        std::ofstream(count_file, std::ios::trunc) << ++accepted;
      }
    }
    for (std::size_t i = 1; i < fds.size(); ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      // Zero means the client closed; what it sends is read and dropped.
      if (recv(fds[i].fd, buffer, sizeof buffer, 0) <= 0) {
        for (int& fd : clients) {
          if (fd == fds[i].fd) {
            close(fd);
            fd = -1;
          }
        }
      }
    }
    std::erase(clients, -1);
  }
}

}  // namespace

TrickleServer::TrickleServer(std::string bytes, int interval_ms) {
  char pattern[] = "/tmp/fleetwatch-trickle-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    error_ = std::string("mkdtemp: ") + std::strerror(errno);
    return;
  }
  dir_ = pattern;
  socket_ = dir_ + "/server.sock";
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 16) != 0) {
    error_ = std::string("socket: ") + std::strerror(errno);
    if (listener >= 0) close(listener);
    return;
  }
  const std::string count_file = dir_ + "/connections";
  pid_ = fork();
  // Serve never returns, so what follows runs in the parent alone, which closes its own copy of
  // the listener.
  if (pid_ == 0) Serve(listener, bytes, interval_ms, count_file);
  close(listener);
  if (pid_ < 0) error_ = std::string("fork: ") + std::strerror(errno);
}

TrickleServer::~TrickleServer() {
  if (pid_ > 0) {
    // The loop has no end of its own. Waiting reaps the child and makes sure it no longer writes
    // into the folder being removed.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (!dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
}

int TrickleServer::Connections() const {
  // Stays 0 while no connection has made the file.
  int count = 0;
  std::ifstream(dir_ + "/connections") >> count;
  return count;
}

}  // namespace trickle
