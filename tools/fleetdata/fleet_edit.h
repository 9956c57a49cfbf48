// Editing a fleet in place: one item of a vehicle, a vehicle added to or
// removed from the list. Every file is rewritten whole through the safe
// replace of console/files/file_replace.h, and every byte not changed on
// purpose stays as it was: the other program's data, bytes beyond a text's
// length, bytes after the record, the file's name, mode and owner.
// Texts come in UTF-8 and are stored as CP437. Each returns the exit code:
// 0 done, 1 refused (nothing changed), 2 wrong usage.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace fleetdata {

struct ItemChange {
  int Item = 0;                      // 1 to 9
  std::optional<std::string> Date;   // DD.MM.YYYY, or "-" for blank
  std::optional<std::string> Label;  // items 6 to 9
};

int SetItem(const std::string& folder, const std::string& vehicle, const ItemChange& change,
            std::ostream& out, std::ostream& err);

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

// Dates of items 1 to 4 and, optionally, 5 to 9 in order ("-" for blank).
int AddVehicle(const std::string& folder, const std::string& vehicle,
               const std::vector<std::string>& dates, std::ostream& out, std::ostream& err);

int RemoveVehicle(const std::string& folder, const std::string& vehicle, bool delete_file,
                  std::ostream& out, std::ostream& err);

}  // namespace fleetdata
