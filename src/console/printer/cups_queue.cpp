/*
 * Checks the configuration paths that libcups would open, and asks libcups for the default
 * destination, keeping only its name.
 */
#include "console/printer/cups_queue.h"

#include <sys/stat.h>

#include <cstdlib>
#include <vector>

#include "console/bounded_wait.h"

namespace console {

bool ConfigurationFilesAreFiles(std::string& error) {
  std::vector<std::string> paths;
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    paths.push_back(std::string(home) + "/.cups/client.conf");
    paths.push_back(std::string(home) + "/.cups/lpoptions");
  }
  const char* root = std::getenv("CUPS_SERVERROOT");
  // An empty variable counts as unset, giving /etc/cups/client.conf and /etc/cups/lpoptions.
  const std::string server_root = root != nullptr && *root != '\0' ? root : "/etc/cups";
  paths.push_back(server_root + "/client.conf");
  paths.push_back(server_root + "/lpoptions");
  for (const std::string& path : paths) {
    struct stat info {};
    // A failed stat passes, as for an absent file; stat follows links, so a link to a FIFO is
    // refused.
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
      error = path + " is not a regular file";
      return false;
    }
  }
  return true;
}

bool FindDefaultQueue(const CupsLibrary& cups, http_t* http, std::string& queue, std::string& error) {
  cups_dest_t* destination = cups.cupsGetNamedDest(http, nullptr, nullptr);
  if (destination == nullptr) {
    // Null alone does not tell a silent server from a missing default; the spent deadline does.
    error = BoundedWaitOver() ? "print server does not answer" : "no default printer";
    return false;
  }
  // Copied before the free below, which releases the name too.
  queue = destination->name;
  cups.cupsFreeDests(1, destination);
  if (queue.empty()) error = "no default printer";
  return !queue.empty();
}

}  // namespace console
