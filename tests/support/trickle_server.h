// A print server that never answers but keeps the connection alive: on a
// Unix socket in a fresh folder, it sends the same bytes to every client
// again and again (e.g. "HTTP/1.1 100 Continue" once a second) and reads
// whatever comes. It runs in a child process until the object goes.
//
//   trickle::TrickleServer server("HTTP/1.1 100 Continue\r\n\r\n", 1000);
//   setenv("CUPS_SERVER", server.Socket().c_str(), 1);
#pragma once

#include <sys/types.h>

#include <string>

namespace trickle {

class TrickleServer {
 public:
  TrickleServer(std::string bytes, int interval_ms);
  ~TrickleServer();
  TrickleServer(const TrickleServer&) = delete;
  TrickleServer& operator=(const TrickleServer&) = delete;

  bool Running() const { return error_.empty(); }
  const std::string& Error() const { return error_; }
  const std::string& Socket() const { return socket_; }  // the CUPS_SERVER value
  // Connections accepted so far.
  int Connections() const;

 private:
  std::string dir_;
  std::string socket_;
  std::string error_;
  pid_t pid_ = -1;
};

}  // namespace trickle
