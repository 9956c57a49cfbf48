// Fleet folders for tests: a fresh mkdtemp folder per fixture, filled from
// readable rows with the fleetdata writer, or byte by byte for damaged
// files; and a guard that runs code in a folder and always comes back.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fleetdata/fleet_writer.h"

namespace fixture {

// A vehicle whose four always-tested dates lie far ahead (31.12.2099) and
// whose other items are blank: it shows nothing until a test sets a date.
fleetdata::VehicleRow QuietVehicle(std::string name);

class FleetFolder {
 public:
  FleetFolder();  // a new empty folder; removed with everything in it
  ~FleetFolder();
  FleetFolder(const FleetFolder&) = delete;
  FleetFolder& operator=(const FleetFolder&) = delete;

  // The folder's canonical absolute path, without a closing "/", so that it
  // equals the current directory once a test has changed into it.
  const std::string& Path() const { return path_; }
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

  // The whole fleet: Fahrzeug.Dat and a deadline file per row that has one.
  // Only into the still empty folder; a refusal fails the test.
  void Write(const std::vector<fleetdata::VehicleRow>& rows);
  // Only the vehicle list, from names (CP437 bytes, at most 8 kept).
  void WriteList(const std::vector<std::string>& names);
  // One deadline file from a row, under the name fleetwatch looks for.
  void WriteDeadlines(const fleetdata::VehicleRow& row);
  // Any bytes under any name in the folder.
  void WriteRaw(std::string_view name, std::string_view bytes);

 private:
  std::string path_;
};

// Changes into a folder for its lifetime and back to where it was.
class InFolder {
 public:
  explicit InFolder(const std::string& path);
  ~InFolder();
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  std::string previous_;
};

// A 207-byte deadline record of a row, as bytes, for cutting or extending.
std::string DeadlineBytes(const fleetdata::VehicleRow& row);

// The fleetdata program run with args (each quoted for the shell), input on
// its standard input, behind the command wrapper when one is given (e.g.
// setpriv to run as another user); its exit code and what it wrote.
struct Ran {
  int Status = -1;
  std::string Out, Err;
};
Ran RunFleetdata(const std::vector<std::string>& args, const std::string& input = "",
                 const std::vector<std::string>& wrapper = {});

// Every entry of a folder by name with its bytes, mode and owner, to show
// that a refused or failed command changed nothing at all.
struct EntryState {
  std::string Bytes;
  unsigned Mode = 0, Owner = 0;
  bool operator==(const EntryState&) const = default;
};
std::map<std::string, EntryState> Snapshot(const std::string& folder);

// True when the process may read any file (root): tests of unreadable
// files are then skipped.
bool ReadsEverything();
// True when path lies on one of this machine's own disks or memory (ext4,
// xfs, btrfs, tmpfs, overlayfs), where fleetwatch asks for names as spelled
// before it lists the start folder; tests of that are skipped elsewhere.
bool OnLocalDisk(const std::string& path);

}  // namespace fixture
