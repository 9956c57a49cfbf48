// A private cupsd for one test: its own configuration, spool and state in a
// fresh temporary folder, listening on a Unix socket there (no port), with
// raw queues whose output lands in files the test reads back.
//
//   cupstest::PrivateCupsd cups;              // started, or cups.Error() says why
//   cups.AddQueue("lpt", /*make_default=*/true);
//   cups.UseForThisProcess();                 // CUPS_SERVER, HOME, no LPDEST/PRINTER
//   ... print ...
//   cups.WaitUntilIdle("lpt");
//   EXPECT_EQ(cups.Output("lpt"), "...");
//
// Queue states are changed over IPP, as cupsenable/cupsreject would.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace cupstest {

class PrivateCupsd {
 public:
  // Starts the daemon and waits until it answers (a few tens of ms).
  PrivateCupsd();
  // Stops the daemon (also a hung one) and removes the folder.
  ~PrivateCupsd();
  PrivateCupsd(const PrivateCupsd&) = delete;
  PrivateCupsd& operator=(const PrivateCupsd&) = delete;

  bool Running() const { return error_.empty(); }
  const std::string& Error() const { return error_; }
  const std::string& Socket() const { return socket_; }  // the CUPS_SERVER value
  const std::string& Dir() const { return dir_; }
  // An empty folder for the test's own files (e.g. HOME).
  std::string Home() const { return dir_ + "/home"; }

  // Environment for a client in this process or a child: CUPS_SERVER is the
  // socket, HOME an empty folder, LPDEST and PRINTER unset.
  void UseForThisProcess() const;
  // The same as "NAME=value" strings, for a child's environment.
  std::vector<std::string> ClientEnvironment() const;

  // Queue administration; each returns false (and sets Error) on failure.
  // A new queue is enabled, accepting, raw, and appends each job's bytes to
  // OutputPath(name).
  bool AddQueue(const std::string& name, bool make_default = false);
  bool SetDefault(const std::string& name);
  bool Disable(const std::string& name);  // stopped, still accepting
  bool Enable(const std::string& name);
  bool Reject(const std::string& name);
  bool Accept(const std::string& name);
  // Replaces printer-state-reasons, e.g. {"media-empty-error"}; {} clears.
  bool SetReasons(const std::string& name, const std::vector<std::string>& reasons);
  // From now on the queue's backend takes nothing and reports a printer
  // problem (media-empty-error), so the queue stops with that reason.
  void FailBackend(const std::string& name, bool fail);

  std::string OutputPath(const std::string& name) const;
  // Everything the queue's backend has received (empty if nothing).
  std::string Output(const std::string& name) const;
  // The documents the daemon holds in its spool for unfinished jobs, in
  // order, joined: what it keeps even when it dies.
  std::string Spooled() const;
  // Jobs of the queue: which is "all", "completed" or "not-completed"; -1 on error.
  int JobCount(const std::string& name, const std::string& which = "all");
  // Waits until the queue has no unfinished job; false on time-out.
  bool WaitUntilIdle(const std::string& name, int timeout_ms = 5000);
  // Waits until the queue's output holds at least size bytes.
  bool WaitForOutput(const std::string& name, std::size_t size, int timeout_ms = 5000);

  // The daemon stops answering (SIGSTOP) / answers again (SIGCONT).
  void Hang();
  void Resume();
  // The daemon dies at once (SIGKILL): every connection to it is lost.
  void Kill();

 private:
  bool Start();
  bool WaitForSocket(int timeout_ms);
  bool PrinterRequest(int operation, const std::string& name,
                      const std::vector<std::string>& reasons, bool set_reasons);

  std::string dir_;
  std::string socket_;
  std::string error_;
  pid_t pid_ = -1;
  bool hung_ = false;
};

}  // namespace cupstest
