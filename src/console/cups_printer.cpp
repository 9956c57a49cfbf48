/*
 * Prints raw bytes through a CUPS server and turns the printer's state into a status byte. The
 * connection, the queue name and the job number last from call to call: each request first makes
 * sure of a connection and a queue, the first non-empty Write opens a job, each Write adds one
 * document, and Finish closes the job. A request left without an answer drops the connection, and
 * the next call connects again. StatusByteFromCups and LpoptionsDefault only work on the values
 * they are given and need no server.
 */
#include "console/cups_printer.h"

#include <cups/cups.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace console {
namespace {

// The size is tested first, because the subtraction would wrap around for a text shorter than its
// tail.
bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// A reason keyword without its severity suffix.
std::string_view ReasonBase(std::string_view reason) {
  // At most one suffix goes: "media-empty-warning" becomes "media-empty", and a keyword without a
  // suffix stays whole.
  for (std::string_view suffix : {"-error", "-warning", "-report"}) {
    if (EndsWith(reason, suffix)) return reason.substr(0, reason.size() - suffix.size());
  }
  return reason;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads like an empty one, so the search for a queue simply moves
  // on to the next source.
  if (!in) return {};
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// An unset variable and an empty one both give an empty string, so callers need only one test.
std::string NonEmptyEnv(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

// The request gives up when the server has not answered in time; the
// default would ask again and again.
int GiveUp(http_t*, void*) { return 0; }

// Never ask anybody for a password: the program has the screen.
const char* NoPassword(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

// The text belongs to libcups' most recent request, so it has to be fetched before another one is
// sent.
std::string LastError() {
  const char* text = cupsLastErrorString();
  return text != nullptr && *text != '\0' ? std::string(text) : std::string("no answer");
}

// Keeps one connection, one queue and at most one open job. Losing the connection does not end the
// job: its number stays, and a later Write or Finish reaches it over a new connection.
class CupsPrinter final : public PrinterBackend {
 public:
  // Ignoring SIGPIPE holds for the whole process, not just for this object.
  CupsPrinter() {
    cupsSetPasswordCB2(NoPassword, nullptr);
    // A lost connection must show as a failed write, not end the process.
    signal(SIGPIPE, SIG_IGN);
  }
  // Only the connection is closed here; an open job needs Finish before the object goes.
  ~CupsPrinter() override { Drop(); }

  // The error texts are discarded: a failure at any step leaves Answered unset, which
  // StatusByteFromCups reports as a time-out.
  std::uint8_t Status() override {
    std::string error;
    CupsPrinterAnswer answer{};
    if (Connect(error) && FindQueue(error)) answer = AskPrinter();
    return StatusByteFromCups(answer);
  }

  bool Write(std::string_view bytes, std::string& error) override {
    // Nothing to print succeeds without a connection, so an empty text opens no job.
    if (bytes.empty()) return true;
    if (!Connect(error) || !FindQueue(error)) return false;
    // Later writes find job_ set and add their document to the same job.
    if (job_ == 0 && !CreateJob(error)) return false;
    return SendDocument(bytes, error);
  }

  void Finish() override {
    if (job_ == 0) return;
    std::string error;
    // The connection may have been dropped since the last Write, so it is opened again if needed.
    if (Connect(error)) CloseJob();
    // The number is forgotten whether or not the close went through, so the next Write opens a new
    // job.
    job_ = 0;
  }

 private:
  bool Connect(std::string& error) {
    if (http_ != nullptr) return true;
    // Read CUPS_SERVER and client.conf afresh, not what libcups kept.
    cupsSetServer(nullptr);
    const char* server = cupsServer();
    // This call takes its time limit in milliseconds, httpSetTimeout below in seconds, hence the
    // factor of 1000.
    http_ = httpConnect2(server, ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                         kCupsTimeoutSeconds * 1000, nullptr);
    if (http_ == nullptr) {
      error = std::string("no print server at ") + server;
      return false;
    }
    httpSetTimeout(http_, kCupsTimeoutSeconds, GiveUp, nullptr);
    return true;
  }

  // Setting null makes the next Connect start afresh and lets Drop be called twice. FindQueue also
  // reads it as a sign that the server did not answer.
  void Drop() {
    if (http_ != nullptr) httpClose(http_);
    http_ = nullptr;
  }

  // Sends a request and returns the response, or null; a request that got no
  // answer leaves the connection unusable, so it is dropped.
  ipp_t* Ask(ipp_t* request, const std::string& resource) {
    // cupsDoRequest frees the request in every case, so callers delete only the response. Connect
    // must have succeeded before: with a null http_, libcups would use its own default connection,
    // without the time-out set here.
    ipp_t* response = cupsDoRequest(http_, request, resource.c_str());
    if (response == nullptr) Drop();
    return response;
  }

  std::string PrinterUri() const {
    char uri[1024];
    // The assembling call escapes the queue name, so a blank becomes %20. The host names the
    // printer only; the request travels over http_, whichever server that is.
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof(uri), "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", queue_.c_str());
    return uri;
  }

  // The destination every CUPS client picks: LPDEST, PRINTER (unless the
  // generic "lp"), the user's then the system's lpoptions, the server's default.
  bool FindQueue(std::string& error) {
    // Once found, the queue stays for the object's life; later changes to the environment or
    // lpoptions are not seen.
    if (!queue_.empty()) return true;
    std::string name = NonEmptyEnv("LPDEST");
    if (name.empty()) {
      name = NonEmptyEnv("PRINTER");
      if (name == "lp") name.clear();
    }
    if (name.empty()) {
      const std::string home = NonEmptyEnv("HOME");
      // Without HOME this step is skipped, as the path would otherwise start at the root folder.
      if (!home.empty()) name = LpoptionsDefault(ReadWholeFile(home + "/.cups/lpoptions"));
    }
    if (name.empty()) {
      std::string root = NonEmptyEnv("CUPS_SERVERROOT");
      if (root.empty()) root = "/etc/cups";
      name = LpoptionsDefault(ReadWholeFile(root + "/lpoptions"));
    }
    // The first source that needs the server, so Connect has to come before FindQueue.
    if (name.empty()) name = ServerDefault();
    if (name.empty()) {
      // Ask drops the connection when no answer comes, so a connection still open means the server
      // answered but named no default.
      if (http_ != nullptr) error = "no default printer";
      else error = "print server does not answer";
      return false;
    }
    // An instance such as "office/duplex" is a set of options on the client's side; the server
    // knows only "office".
    if (const auto slash = name.find('/'); slash != std::string::npos) name.resize(slash);
    queue_ = name;
    return true;
  }

  std::string ServerDefault() {
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
    const char* wanted = "printer-name";
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 1, nullptr,
                  &wanted);
    ipp_t* response = Ask(request, "/");
    std::string name;
    // The successful IPP codes run from 0 up to this one; anything above it is a refusal.
    if (response != nullptr && ippGetStatusCode(response) <= IPP_STATUS_OK_CONFLICTING) {
      if (ipp_attribute_t* a = ippFindAttribute(response, "printer-name", IPP_TAG_NAME)) {
        // The string belongs to the response, so it is copied before ippDelete frees it.
        if (const char* value = ippGetString(a, 0, nullptr)) name = value;
      }
    }
    ippDelete(response);
    return name;
  }

  CupsPrinterAnswer AskPrinter() {
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 PrinterUri().c_str());
    // The count passed below must match the number of names here.
    static const char* const kWanted[] = {"printer-state", "printer-state-reasons",
                                          "printer-is-accepting-jobs"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr,
                  kWanted);
    ipp_t* response = Ask(request, "/");
    CupsPrinterAnswer answer{};
    if (response != nullptr && ippGetStatusCode(response) <= IPP_STATUS_OK_CONFLICTING) {
      // Set only for a successful answer; an attribute the server left out keeps its initial
      // value.
      answer.Answered = true;
      if (ipp_attribute_t* a = ippFindAttribute(response, "printer-state", IPP_TAG_ENUM)) {
        answer.State = ippGetInteger(a, 0);
      }
      if (ipp_attribute_t* a = ippFindAttribute(response, "printer-state-reasons", IPP_TAG_KEYWORD)) {
        for (int i = 0; i < ippGetCount(a); ++i) {
          if (const char* reason = ippGetString(a, i, nullptr)) answer.Reasons.emplace_back(reason);
        }
      }
      if (ipp_attribute_t* a = ippFindAttribute(response, "printer-is-accepting-jobs",
                                                IPP_TAG_BOOLEAN)) {
        answer.Accepting = ippGetBoolean(a, 0) != 0;
      }
    }
    ippDelete(response);
    return answer;
  }

  bool CreateJob(std::string& error) {
    ipp_t* request = ippNewRequest(IPP_OP_CREATE_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 PrinterUri().c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, "fleetwatch");
    ipp_t* response = Ask(request, "/printers/" + queue_);
    bool created = false;
    if (response == nullptr) {
      // No answer at all: Ask has already dropped the connection. In the refusal below it stays
      // open for the next request.
      error = "printer \"" + queue_ + "\": " + LastError();
    } else if (ippGetStatusCode(response) > IPP_STATUS_OK_CONFLICTING) {
      error = "printer \"" + queue_ + "\" refused the job: " + LastError();
    } else if (ipp_attribute_t* a = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER)) {
      job_ = ippGetInteger(a, 0);
      // Job numbers start at 1, and 0 in job_ means that no job is open.
      created = job_ > 0;
      if (!created) error = "printer \"" + queue_ + "\" gave no job";
    } else {
      error = "printer \"" + queue_ + "\" gave no job";
    }
    ippDelete(response);
    return created;
  }

  // One print statement is one document of the job: cupsd has it safely
  // once the answer is in, whatever happens to the program afterwards.
  bool SendDocument(std::string_view bytes, std::string& error) {
    const std::string where = "printer \"" + queue_ + "\": ";
    // The final 0 says that this is not the last document, so the job stays open for more. The raw
    // format asks for the bytes to reach the printer unconverted. CONTINUE means the server is
    // ready for the data.
    if (cupsStartDocument(http_, queue_.c_str(), job_, "report", CUPS_FORMAT_RAW, 0) !=
        HTTP_STATUS_CONTINUE) {
      error = where + LastError();
      Drop();
      return false;
    }
    if (cupsWriteRequestData(http_, bytes.data(), bytes.size()) != HTTP_STATUS_CONTINUE) {
      error = where + "write failed";
      // The request broke off halfway, so this connection cannot carry another one.
      Drop();
      return false;
    }
    // Ends the document and reads the answer; cupsFinishDocument would not
    // tell a missing answer from a good one.
    ipp_t* response = cupsGetResponse(http_, ("/printers/" + queue_).c_str());
    if (response == nullptr) {
      error = where + "no answer";
      Drop();
      return false;
    }
    // A refusal is still a complete answer, so the connection is kept.
    const bool taken = ippGetStatusCode(response) <= IPP_STATUS_OK_CONFLICTING;
    if (!taken) error = where + LastError();
    ippDelete(response);
    return taken;
  }

  // Closing the job lets cupsd print it; a job never closed is never printed.
  void CloseJob() {
    ipp_t* request = ippNewRequest(IPP_OP_CLOSE_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                 PrinterUri().c_str());
    // The printer's URI and this number together name the job.
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job_);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ipp_t* response = Ask(request, "/jobs/");
    // The answer is not looked at, since Finish has no way to report a failure.
    ippDelete(response);
  }

  http_t* http_ = nullptr;
  std::string queue_;
  // 0 while no job is open; set by CreateJob and cleared by Finish.
  int job_ = 0;
};

}  // namespace

std::unique_ptr<PrinterBackend> MakeCupsPrinter() { return std::make_unique<CupsPrinter>(); }

// Starts from an idle, selected printer and changes bits from there. A stopped printer with
// "media-empty-error" ends as not busy, out of paper and I/O error, with selected cleared.
std::uint8_t StatusByteFromCups(const CupsPrinterAnswer& answer) {
  // Without an answer the other bits would be guesses, so the time-out stands alone.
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
    // Tests the full keyword, as base has lost its suffix: "media-empty-warning" reports missing
    // paper but no I/O error.
    if (EndsWith(reason, "-error")) status |= kPrinterIoError;
  }
  return status;
}

std::string LpoptionsDefault(std::string_view text) {
  std::istringstream lines{std::string(text)};
  std::string line;
  std::string found;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string keyword, name;
    // Only the first two words count: "Default office/duplex copies=2" gives "office/duplex", cut
    // to "office" at the end. A keyword alone leaves name empty and the line is passed over.
    words >> keyword >> name;
    // The last Default line wins, as in CUPS.
    if (!name.empty() && (keyword == "Default" || keyword == "default")) found = name;
  }
  if (const auto slash = found.find('/'); slash != std::string::npos) found.resize(slash);
  return found;
}

}  // namespace console
