// Which CUPS queue the report goes to, and whether libcups may be asked at
// all: the lookup apart from the job's requests.
#pragma once

#include <string>

#include "console/printer/cups_library.h"

namespace console {

// libcups reads its configuration files (the server, the default
// destination) with a blocking open that it repeats after EINTR: a FIFO or a
// device in their place would hold the program for ever, through every
// deadline and break. Such a file makes the printer unusable instead; true
// when each is absent or a regular file, else false with the reason.
bool ConfigurationFilesAreFiles(std::string& error);

// The destination every CUPS client picks, found by libcups itself: LPDEST,
// PRINTER (unless the generic "lp"), the user's then the system's lpoptions,
// the server's default. The name in queue, or false with the reason. The
// connection's waits must be bounded by the caller.
bool FindDefaultQueue(const CupsLibrary& cups, http_t* http, std::string& queue, std::string& error);

}  // namespace console
