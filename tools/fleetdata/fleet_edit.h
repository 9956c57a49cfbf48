// Editing a fleet in place: items of a vehicle, a vehicle added to or
// removed from the list. Every edit holds the fleet lock of
// console/files/fleet_lock.h for its whole read-modify-write, and every file
// is rewritten through the safe replace of console/files/file_replace.h:
// every byte not changed on purpose stays as it was (the other program's
// data, bytes beyond a text's length, bytes after the record), and so do the
// file's name, mode, owner, group, ACLs and extended attributes.
// Texts come in UTF-8 and are stored as CP437. Each returns the exit code:
// 0 done, 1 refused (nothing changed), 2 wrong usage.
#pragma once

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace fleetdata {

struct ItemChange {
  int Item = 0;                      // 1 to 9
  std::optional<std::string> Date;   // DD.MM.YYYY, or "-" for blank
  std::optional<std::string> Label;  // the user items
};

// Choices an edit may be given beyond its arguments.
struct EditOptions {
  // Rewrite a file even when its owner or group cannot be kept (it then
  // belongs to the one who edits).
  bool Force = false;
  // add: list a vehicle whose deadline file is there already, unlisted, and
  // keep that file as it is.
  bool KeepFile = false;
  // How long to wait for another edit of the folder to finish.
  std::chrono::milliseconds LockWait{30000};
};

inline constexpr int kEditStale = 3;   // the file changed since the caller read it

// Changes several items of one vehicle in one replace, under the fleet lock. When
// expected_record is given (the 207 bytes the caller read and showed), the change is made
// only while the file's first record still holds exactly those bytes; else nothing is
// written and kEditStale comes back, with the reason on err. Returns 0 done, 1 refused,
// 2 wrong usage, kEditStale.
int SetItems(const std::string& folder, const std::string& vehicle,
             const std::vector<ItemChange>& changes,
             const std::optional<std::string>& expected_record,
             std::ostream& out, std::ostream& err);
int SetItems(const std::string& folder, const std::string& vehicle,
             const std::vector<ItemChange>& changes,
             const std::optional<std::string>& expected_record, const EditOptions& options,
             std::ostream& out, std::ostream& err);

int SetItem(const std::string& folder, const std::string& vehicle, const ItemChange& change,
            std::ostream& out, std::ostream& err, const EditOptions& options = {});

// Dates of items 1 to 4 and, optionally, 5 to 9 in order ("-" for blank).
// With KeepFile no dates are given: the unlisted file's are shown.
int AddVehicle(const std::string& folder, const std::string& vehicle,
               const std::vector<std::string>& dates, std::ostream& out, std::ostream& err,
               const EditOptions& options = {});

int RemoveVehicle(const std::string& folder, const std::string& vehicle, bool delete_file,
                  std::ostream& out, std::ostream& err, const EditOptions& options = {});

}  // namespace fleetdata
