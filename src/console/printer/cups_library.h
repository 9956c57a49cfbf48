// The libcups functions the CUPS backend uses. The library, and the many it
// pulls in, is loaded when the printer is first asked, so a run that never
// prints never pays for it; the prototypes still come from cups/cups.h.
#pragma once

#include <cups/cups.h>

#include <string>

namespace console {

#define FLEETWATCH_CUPS_FUNCTIONS(X)                                          \
  X(cupsSetPasswordCB2) X(cupsLastErrorString) X(cupsSetServer) X(cupsServer) \
  X(ippPort) X(cupsEncryption) X(httpConnect2) X(httpSetTimeout)              \
  X(httpClose) X(cupsDoRequest) X(httpAssembleURIf) X(ippNewRequest)          \
  X(ippAddStrings) X(ippAddString) X(ippAddInteger) X(ippGetStatusCode)       \
  X(ippFindAttribute) X(ippGetString) X(ippGetInteger) X(ippGetCount)         \
  X(ippGetBoolean) X(ippDelete) X(cupsUser) X(cupsStartDocument)              \
  X(cupsWriteRequestData) X(cupsGetResponse) X(httpGetFd)                    \
  X(cupsGetNamedDest) X(cupsFreeDests)

struct CupsLibrary {
#define FLEETWATCH_CUPS_POINTER(name) decltype(&::name) name;
  FLEETWATCH_CUPS_FUNCTIONS(FLEETWATCH_CUPS_POINTER)
#undef FLEETWATCH_CUPS_POINTER
};

// Fills the table from the library; false with a reason when the library or
// one of its functions is missing. The library stays loaded for the process:
// libcups keeps per-thread state that must outlive any handle.
bool LoadCupsLibrary(const std::string& file, CupsLibrary& table, std::string& error);

}  // namespace console
