#include "console/printer/cups_printer.h"

#include <cups/cups.h>

#include <utility>

#include "console/bounded_wait.h"
#include "console/printer/cups_library.h"
#include "console/printer/cups_queue.h"
#include "console/program_stop.h"

namespace console {
namespace {

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// A reason keyword without its severity suffix.
std::string_view ReasonBase(std::string_view reason) {
  for (std::string_view suffix : {"-error", "-warning", "-report"}) {
    if (EndsWith(reason, suffix)) return reason.substr(0, reason.size() - suffix.size());
  }
  return reason;
}

// A single wait that runs out ends the request; the default would ask
// again and again. Each single wait is at most what is left of the
// operation's deadline, and the deadline's timer cuts the connection of a
// server that keeps it alive with bytes that answer nothing.
int GiveUp(http_t*, void*) { return 0; }

// One printer operation (a status, a print statement, the job's end) and all
// its requests share one deadline.
class RequestDeadline {
 public:
  RequestDeadline(int milliseconds, bool stops_count)
      : opened_(OpenBoundedWait(milliseconds, stops_count)) {}
  ~RequestDeadline() {
    if (opened_) CloseBoundedWait();
  }
  RequestDeadline(const RequestDeadline&) = delete;
  RequestDeadline& operator=(const RequestDeadline&) = delete;

 private:
  bool opened_;
};

// Never ask anybody for a password: the program has the screen.
const char* NoPassword(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

class CupsPrinter final : public PrinterBackend {
 public:
  // A lost connection shows as a failed write: the process ignores SIGPIPE
  // (the terminal's signal set-up), so the write gets EPIPE.
  explicit CupsPrinter(std::string library) : library_(std::move(library)) {}
  ~CupsPrinter() override { Drop(); }

  // Without libcups nobody answers: the same as no server.
  std::uint8_t Status() override {
    const RequestDeadline deadline(kPrintServerDeadlineMs, true);
    std::string error;
    CupsPrinterAnswer answer{};
    if (Load(error) && Connect(error) && FindQueue(error)) answer = AskPrinter();
    return StatusByteFromCups(answer);
  }

  bool Write(std::string_view bytes, std::string& error) override {
    if (bytes.empty()) return true;
    const RequestDeadline deadline(kPrintServerDeadlineMs, true);
    if (!Load(error) || !Connect(error) || !FindQueue(error)) return false;
    if (job_ == 0 && !CreateJob(error)) return false;
    return SendDocument(bytes, error);
  }

  // A job exists only once the library is loaded. After a break or a
  // terminating signal the job gets a short time: the user wants out.
  void Finish() override {
    if (job_ == 0) return;
    const RequestDeadline deadline(
        StopSignalled() ? kFinishAfterStopMs : kPrintServerDeadlineMs, false);
    std::string error;
    if (Connect(error)) CloseJob();
    job_ = 0;
  }

 private:
  enum class Library { kNotTried, kLoaded, kMissing };

  // Tried once: a missing library stays missing for the run.
  bool Load(std::string& error) {
    if (library_state_ == Library::kNotTried) {
      if (LoadCupsLibrary(library_, cups_, load_error_)) {
        library_state_ = Library::kLoaded;
        cups_.cupsSetPasswordCB2(NoPassword, nullptr);
      } else {
        library_state_ = Library::kMissing;
        cups_ = CupsLibrary{};
      }
    }
    if (library_state_ == Library::kLoaded) return true;
    error = "print service not available: " + load_error_;
    return false;
  }

  std::string LastError() const {
    const char* text = cups_.cupsLastErrorString();
    return text != nullptr && *text != '\0' ? std::string(text) : std::string("no answer");
  }

  bool Connect(std::string& error) {
    if (http_ != nullptr) return true;
    if (!ConfigurationFilesAreFiles(error)) return false;
    // Read CUPS_SERVER and client.conf afresh, not what libcups kept.
    cups_.cupsSetServer(nullptr);
    const char* server = cups_.cupsServer();
    if (!BoundedWaitOver()) {
      http_ = cups_.httpConnect2(server, cups_.ippPort(), nullptr, AF_UNSPEC,
                                 cups_.cupsEncryption(), 1, BoundedWaitLeft(),
                                 BoundedWaitCancelFlag());
    }
    if (http_ == nullptr) {
      error = std::string("no print server at ") + server;
      return false;
    }
    return true;
  }

  // Before every call that waits for the server: its waits are bounded by
  // what is left, and the connection is the one a cut shuts down. False
  // when no time is left.
  bool Guard() {
    if (http_ == nullptr || BoundedWaitOver()) return false;
    cups_.httpSetTimeout(http_, BoundedWaitLeft() / 1000.0, GiveUp, nullptr);
    GuardSocket(cups_.httpGetFd(http_));
    return true;
  }

  void Drop() {
    GuardSocket(-1);  // its number may be the next file's
    if (http_ != nullptr) cups_.httpClose(http_);
    http_ = nullptr;
  }

  // Sends a request and returns the response, or null; a request that got no
  // answer leaves the connection unusable, so it is dropped.
  ipp_t* Ask(ipp_t* request, const std::string& resource) {
    if (!Guard()) {
      cups_.ippDelete(request);
      Drop();
      return nullptr;
    }
    ipp_t* response = cups_.cupsDoRequest(http_, request, resource.c_str());
    if (response == nullptr) Drop();
    return response;
  }

  std::string PrinterUri() const {
    char uri[1024];
    cups_.httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost",
                           cups_.ippPort(), "/printers/%s", queue_.c_str());
    return uri;
  }

  bool FindQueue(std::string& error) {
    if (!queue_.empty()) return true;
    if (!Guard()) {
      error = "print server does not answer";
      Drop();
      return false;
    }
    if (FindDefaultQueue(cups_, http_, queue_, error)) return true;
    Drop();
    return false;
  }

  CupsPrinterAnswer AskPrinter() {
    ipp_t* request = cups_.ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    cups_.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                       PrinterUri().c_str());
    static const char* const kWanted[] = {"printer-state", "printer-state-reasons",
                                          "printer-is-accepting-jobs"};
    cups_.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3,
                        nullptr, kWanted);
    ipp_t* response = Ask(request, "/");
    CupsPrinterAnswer answer{};
    if (response != nullptr && cups_.ippGetStatusCode(response) <= IPP_STATUS_OK_CONFLICTING) {
      answer.Answered = true;
      if (ipp_attribute_t* a = cups_.ippFindAttribute(response, "printer-state", IPP_TAG_ENUM)) {
        answer.State = cups_.ippGetInteger(a, 0);
      }
      if (ipp_attribute_t* a =
              cups_.ippFindAttribute(response, "printer-state-reasons", IPP_TAG_KEYWORD)) {
        for (int i = 0; i < cups_.ippGetCount(a); ++i) {
          if (const char* reason = cups_.ippGetString(a, i, nullptr))
            answer.Reasons.emplace_back(reason);
        }
      }
      if (ipp_attribute_t* a =
              cups_.ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN)) {
        answer.Accepting = cups_.ippGetBoolean(a, 0) != 0;
      }
    }
    cups_.ippDelete(response);
    return answer;
  }

  bool CreateJob(std::string& error) {
    ipp_t* request = cups_.ippNewRequest(IPP_OP_CREATE_JOB);
    cups_.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                       PrinterUri().c_str());
    cups_.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                       cups_.cupsUser());
    // The job is named after the program that prints.
    if (const std::string name(ProgramName()); !name.empty()) {
      cups_.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, name.c_str());
    }
    ipp_t* response = Ask(request, "/printers/" + queue_);
    bool created = false;
    if (response == nullptr) {
      error = "printer \"" + queue_ + "\": " + LastError();
    } else if (cups_.ippGetStatusCode(response) > IPP_STATUS_OK_CONFLICTING) {
      error = "printer \"" + queue_ + "\" refused the job: " + LastError();
    } else if (ipp_attribute_t* a = cups_.ippFindAttribute(response, "job-id", IPP_TAG_INTEGER)) {
      job_ = cups_.ippGetInteger(a, 0);
      created = job_ > 0;
      if (!created) error = "printer \"" + queue_ + "\" gave no job";
    } else {
      error = "printer \"" + queue_ + "\" gave no job";
    }
    cups_.ippDelete(response);
    return created;
  }

  // One print statement is one document of the job: cupsd has it safely
  // once the answer is in, whatever happens to the program afterwards.
  bool SendDocument(std::string_view bytes, std::string& error) {
    const std::string where = "printer \"" + queue_ + "\": ";
    if (!Guard()) {
      error = where + "no answer in time";
      Drop();
      return false;
    }
    if (cups_.cupsStartDocument(http_, queue_.c_str(), job_, "report", CUPS_FORMAT_RAW, 0) !=
        HTTP_STATUS_CONTINUE) {
      error = where + LastError();
      Drop();
      return false;
    }
    if (!Guard() ||
        cups_.cupsWriteRequestData(http_, bytes.data(), bytes.size()) != HTTP_STATUS_CONTINUE) {
      error = where + "write failed";
      Drop();
      return false;
    }
    // Ends the document and reads the answer; cupsFinishDocument would not
    // tell a missing answer from a good one.
    ipp_t* response =
        Guard() ? cups_.cupsGetResponse(http_, ("/printers/" + queue_).c_str()) : nullptr;
    if (response == nullptr) {
      error = where + "no answer";
      Drop();
      return false;
    }
    const bool taken = cups_.ippGetStatusCode(response) <= IPP_STATUS_OK_CONFLICTING;
    if (!taken) error = where + LastError();
    cups_.ippDelete(response);
    return taken;
  }

  // Closing the job lets cupsd print it; a job never closed is never printed.
  void CloseJob() {
    ipp_t* request = cups_.ippNewRequest(IPP_OP_CLOSE_JOB);
    cups_.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                       PrinterUri().c_str());
    cups_.ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job_);
    cups_.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                       cups_.cupsUser());
    ipp_t* response = Ask(request, "/jobs/");
    cups_.ippDelete(response);
  }

  const std::string library_;
  Library library_state_ = Library::kNotTried;
  std::string load_error_;
  CupsLibrary cups_{};
  http_t* http_ = nullptr;
  std::string queue_;
  int job_ = 0;
};

}  // namespace

std::unique_ptr<PrinterBackend> MakeCupsPrinter(std::string library) {
  return std::make_unique<CupsPrinter>(std::move(library));
}

std::uint8_t StatusByteFromCups(const CupsPrinterAnswer& answer) {
  if (!answer.Answered) return kPrinterTimeOut;
  std::uint8_t status = kPrinterSelected | kPrinterNotBusy;
  if (answer.State == IPP_PSTATE_PROCESSING) status &= static_cast<std::uint8_t>(~kPrinterNotBusy);
  if (answer.State == IPP_PSTATE_STOPPED || !answer.Accepting) {
    status &= static_cast<std::uint8_t>(~kPrinterSelected);
  }
  for (const std::string& reason : answer.Reasons) {
    const std::string_view base = ReasonBase(reason);
    if (base == "paused" || base == "offline") {
      status &= static_cast<std::uint8_t>(~kPrinterSelected);
    }
    if (base == "media-empty" || base == "media-needed") status |= kPrinterOutOfPaper;
    if (EndsWith(reason, "-error")) status |= kPrinterIoError;
  }
  return status;
}

}  // namespace console
