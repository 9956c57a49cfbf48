#include "support/cupsd.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace cupstest {
namespace {

namespace fs = std::filesystem;

bool WriteFile(const std::string& path, const std::string& text, mode_t mode) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) return false;
  }
  return chmod(path.c_str(), mode) == 0;
}

// Appends the job to the file named by the device URI. When NAME.fail
// exists it reports a printer problem instead and fails, as a printer out
// of paper makes its backend do. The mode 0700 makes a root cupsd run it as
// root, so it can write into the test's private folder.
constexpr const char* kBackend = R"(#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct capture "Unknown" "Test capture"'; exit 0; fi
out="${DEVICE_URI#capture:}"
if [ -e "$out.fail" ]; then
  echo "STATE: +media-empty-error" >&2
  echo "ERROR: out of paper" >&2
  exit 1
fi
if [ -n "$6" ]; then cat "$6" >> "$out"; else cat >> "$out"; fi
)";

std::string Uri(const std::string& name) { return "ipp://localhost/printers/" + name; }

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int AbortOnTimeout(http_t*, void*) { return 0; }

http_t* Connect(const std::string& socket) {
  http_t* http = httpConnect2(socket.c_str(), 631, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1,
                              3000, nullptr);
  if (http != nullptr) httpSetTimeout(http, 3.0, AbortOnTimeout, nullptr);
  return http;
}

}  // namespace

PrivateCupsd::PrivateCupsd() {
  if (!Start()) {
    if (error_.empty()) error_ = "cupsd did not start";
  }
}

PrivateCupsd::~PrivateCupsd() {
  if (pid_ > 0) {
    kill(pid_, SIGCONT);
    kill(pid_, SIGTERM);
    int status = 0;
    bool gone = false;
    for (int i = 0; i < 300 && !gone; ++i) {
      gone = waitpid(pid_, &status, WNOHANG) == pid_;
      if (!gone) Sleep(10);
    }
    if (!gone) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
  }
  // FLEETWATCH_KEEP_CUPSD=1 keeps the folder (logs, spool) for a look.
  const char* keep = std::getenv("FLEETWATCH_KEEP_CUPSD");
  if (!dir_.empty() && (keep == nullptr || *keep != '1')) {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
}

bool PrivateCupsd::Start() {
  std::string pattern = (fs::temp_directory_path() / "fwcupsXXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    error_ = "mkdtemp failed";
    return false;
  }
  dir_ = pattern;
  // A root cupsd runs filters as its unprivileged user, who must reach them.
  chmod(dir_.c_str(), 0755);
  // A Unix socket path must stay short (108 bytes).
  socket_ = dir_ + "/sock";
  if (socket_.size() >= sizeof(sockaddr_un{}.sun_path)) {
    error_ = "temporary folder path too long for a socket";
    return false;
  }
  for (const char* sub : {"spool", "spool/tmp", "cache", "state", "log", "home", "out", "bin",
                          "bin/backend"}) {
    std::error_code ec;
    fs::create_directories(dir_ + "/" + sub, ec);
    if (ec) {
      error_ = "cannot create " + dir_ + "/" + sub;
      return false;
    }
  }
  // The daemon's helper programs (cups-exec, notifiers, filters) are the
  // system's; only the backends are ours.
  for (const char* sub : {"daemon", "notifier", "cgi-bin", "driver", "monitor", "filter"}) {
    const std::string target = std::string("/usr/lib/cups/") + sub;
    std::error_code ec;
    if (fs::exists(target, ec)) fs::create_directory_symlink(target, dir_ + "/bin/" + sub, ec);
  }
  // A job of several raw documents goes through gziptoany, as in every full
  // CUPS install (package cups-core-drivers); the tests use the real one.
  {
    std::error_code ec;
    if (!fs::exists(dir_ + "/bin/filter/gziptoany", ec)) {
      error_ = "no /usr/lib/cups/filter/gziptoany: install cups-core-drivers (scripts/deps.sh)";
      return false;
    }
  }
  if (!WriteFile(dir_ + "/bin/backend/capture", kBackend, 0700)) {
    error_ = "cannot write the backend";
    return false;
  }
  const std::string conf = "Listen " + socket_ +
                           "\n"
                           "Browsing No\n"
                           "LogLevel info\n"
                           "DefaultAuthType None\n"
                           "WebInterface No\n"
                           "JobRetryLimit 0\n"
                           "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                           "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n"
                           "  </Limit>\n</Policy>\n";
  const std::string files = "ServerRoot " + dir_ + "\nRequestRoot " + dir_ + "/spool\nCacheDir " +
                            dir_ + "/cache\nStateDir " + dir_ + "/state\nServerBin " + dir_ +
                            "/bin\nTempDir " + dir_ + "/spool/tmp\nErrorLog " + dir_ +
                            "/log/error_log\nAccessLog " + dir_ + "/log/access_log\nPageLog " +
                            dir_ + "/log/page_log\nFileDevice Yes\n";
  if (!WriteFile(dir_ + "/cupsd.conf", conf, 0644) ||
      !WriteFile(dir_ + "/cups-files.conf", files, 0644)) {
    error_ = "cannot write the configuration";
    return false;
  }

  const std::string log = dir_ + "/log/stdout";
  pid_ = fork();
  if (pid_ < 0) {
    error_ = "fork failed";
    return false;
  }
  if (pid_ == 0) {
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    const int null_in = open("/dev/null", O_RDONLY);
    if (null_in >= 0) dup2(null_in, 0);
    // Its own process group, so a terminal's signals meant for the test
    // runner do not reach it.
    setpgid(0, 0);
    const std::string c = dir_ + "/cupsd.conf";
    const std::string s = dir_ + "/cups-files.conf";
    execlp("cupsd", "cupsd", "-f", "-c", c.c_str(), "-s", s.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (!WaitForSocket(5000)) {
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    error_ = "cupsd did not come up: " + text.str();
    return false;
  }
  return true;
}

bool PrivateCupsd::WaitForSocket(int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    socket_.copy(addr.sun_path, sizeof(addr.sun_path) - 1);
    const bool up = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    close(fd);
    if (up) return true;
    Sleep(5);
  }
  return false;
}

void PrivateCupsd::UseForThisProcess() const {
  setenv("CUPS_SERVER", socket_.c_str(), 1);
  setenv("HOME", Home().c_str(), 1);
  unsetenv("LPDEST");
  unsetenv("PRINTER");
  unsetenv("CUPS_SERVERROOT");
  // libcups keeps the server it read; make it read the environment again.
  cupsSetServer(nullptr);
}

std::vector<std::string> PrivateCupsd::ClientEnvironment() const {
  return {"CUPS_SERVER=" + socket_, "HOME=" + Home()};
}

bool PrivateCupsd::PrinterRequest(int operation, const std::string& name,
                                  const std::vector<std::string>& reasons, bool set_reasons) {
  http_t* http = Connect(socket_);
  if (http == nullptr) {
    error_ = "cannot connect to " + socket_;
    return false;
  }
  ipp_t* request = ippNewRequest(static_cast<ipp_op_t>(operation));
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, Uri(name).c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
               cupsUser());
  if (operation == IPP_OP_CUPS_ADD_MODIFY_PRINTER && !set_reasons) {
    const std::string device = "capture:" + OutputPath(name);
    ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr, device.c_str());
    ippAddBoolean(request, IPP_TAG_PRINTER, "printer-is-accepting-jobs", 1);
    ippAddInteger(request, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", IPP_PSTATE_IDLE);
  }
  if (set_reasons) {
    if (reasons.empty()) {
      ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "printer-state-reasons", nullptr,
                   "none");
    } else {
      std::vector<const char*> values;
      for (const auto& r : reasons) values.push_back(r.c_str());
      ippAddStrings(request, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "printer-state-reasons",
                    static_cast<int>(values.size()), nullptr, values.data());
    }
  }
  ipp_t* response = cupsDoRequest(http, request, "/admin/");
  const ipp_status_t status = cupsLastError();
  const std::string message = cupsLastErrorString() ? cupsLastErrorString() : "";
  ippDelete(response);
  httpClose(http);
  if (status > IPP_STATUS_OK_CONFLICTING) {
    error_ = "IPP request on " + name + " failed: " + message;
    return false;
  }
  return true;
}

bool PrivateCupsd::AddQueue(const std::string& name, bool make_default) {
  if (!PrinterRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER, name, {}, false)) return false;
  return !make_default || SetDefault(name);
}

bool PrivateCupsd::SetDefault(const std::string& name) {
  return PrinterRequest(IPP_OP_CUPS_SET_DEFAULT, name, {}, false);
}
bool PrivateCupsd::Disable(const std::string& name) {
  return PrinterRequest(IPP_OP_PAUSE_PRINTER, name, {}, false);
}
bool PrivateCupsd::Enable(const std::string& name) {
  return PrinterRequest(IPP_OP_RESUME_PRINTER, name, {}, false);
}
bool PrivateCupsd::Reject(const std::string& name) {
  return PrinterRequest(IPP_OP_CUPS_REJECT_JOBS, name, {}, false);
}
bool PrivateCupsd::Accept(const std::string& name) {
  return PrinterRequest(IPP_OP_CUPS_ACCEPT_JOBS, name, {}, false);
}
bool PrivateCupsd::SetReasons(const std::string& name, const std::vector<std::string>& reasons) {
  return PrinterRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER, name, reasons, true);
}

void PrivateCupsd::FailBackend(const std::string& name, bool fail) {
  const std::string flag = OutputPath(name) + ".fail";
  if (fail) {
    WriteFile(flag, "", 0644);
  } else {
    unlink(flag.c_str());
  }
}

std::string PrivateCupsd::OutputPath(const std::string& name) const {
  return dir_ + "/out/" + name;
}

std::string PrivateCupsd::Output(const std::string& name) const {
  std::ifstream in(OutputPath(name), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string PrivateCupsd::Spooled() const {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir_ + "/spool", ec)) {
    const std::string name = entry.path().filename().string();
    // d<job>-<document>; c<job> files hold the job's attributes.
    if (name.size() > 1 && name[0] == 'd' && name.find('-') != std::string::npos) {
      names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const auto& name : names) {
    std::ifstream in(dir_ + "/spool/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    joined += text.str();
  }
  return joined;
}

int PrivateCupsd::JobCount(const std::string& name, const std::string& which) {
  http_t* http = Connect(socket_);
  if (http == nullptr) return -1;
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, Uri(name).c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, which.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
               "job-id");
  ipp_t* response = cupsDoRequest(http, request, "/");
  int count = -1;
  if (response != nullptr && cupsLastError() <= IPP_STATUS_OK_CONFLICTING) {
    count = 0;
    for (ipp_attribute_t* a = ippFirstAttribute(response); a != nullptr;
         a = ippNextAttribute(response)) {
      const char* attr_name = ippGetName(a);
      if (attr_name != nullptr && std::string(attr_name) == "job-id") ++count;
    }
  }
  ippDelete(response);
  httpClose(http);
  return count;
}

bool PrivateCupsd::WaitUntilIdle(const std::string& name, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    if (JobCount(name, "not-completed") == 0) return true;
    Sleep(20);
  }
  return false;
}

bool PrivateCupsd::WaitForOutput(const std::string& name, std::size_t size, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    if (Output(name).size() >= size) return true;
    Sleep(20);
  }
  return false;
}

void PrivateCupsd::Hang() {
  if (pid_ > 0) kill(pid_, SIGSTOP);
  hung_ = true;
}

void PrivateCupsd::Resume() {
  if (pid_ > 0) kill(pid_, SIGCONT);
  hung_ = false;
}

void PrivateCupsd::Kill() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
}

}  // namespace cupstest
