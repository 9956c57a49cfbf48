// A new folder of files that appears whole or not at all. The files are
// written into a build folder first, flushed, and put in place in one
// step: a target that does not exist yet is the build folder renamed; an
// empty folder that exists (it may be someone's current folder, which a
// rename would leave behind) gets the files moved in, the file added last
// (the vehicle list) last. A build stopped by a crash or SIGKILL is
// recognised by its name and removed by the next build of the same target,
// with the files it had moved in already. Builds of one target take turns
// by a lock on the folder the build lies in: the target when it exists,
// else its parent. Terminating signals are held from the start to the end;
// one that comes while files are written takes the build back, and then
// ends the program as it would have.
#pragma once

#include <signal.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "console/files/fleet_lock.h"

namespace console {

// A build folder's name: this mark and six characters of mkdtemp, after
// the target's name and a dot when it lies beside the target.
inline constexpr std::string_view kBuildFolderMark = ".fleetdata-make-";

struct FolderBuild {
  std::string Target;            // the folder as given
  std::string BuildPath;         // the build folder, while there is one
  std::string BuildName;         // its name in the folder that holds it
  FleetLock Holder;              // the folder that holds the build, locked
  int TargetDescriptor = -1;     // the target, when it exists
  int BuildDescriptor = -1;
  bool BuildMade = false;        // the build folder exists
  std::vector<std::string> Names;  // the files added, in order
  sigset_t PreviousMask{};
  bool SignalsHeld = false;
  std::string NotePrefix;
};

// Starts a build of target. Refused when target is no folder, is not
// empty, or its parent does not exist. Waiting for another build or edit
// of the same folder says so on notes; what a stopped build left is
// removed and named there too.
// Each note is one line after note_prefix.
bool StartFolderBuild(const std::string& target, FolderBuild& build, std::ostream& notes,
                      std::string_view note_prefix, std::string& error);

// A new file of the build; refused when the name is taken.
bool AddBuildFile(FolderBuild& build, const std::string& name, std::string_view bytes,
                  std::string& error);

// True when a terminating signal waits: the caller takes the build back.
bool StopRequested(const FolderBuild& build);

// Puts the files in place (flushed to the disk first with flush) and gives
// the signals back. On false the target is as it was before the start.
bool FinishFolderBuild(FolderBuild& build, bool flush, std::string& error);

// Removes the build with every file in it; gives the signals back. Does
// nothing after a finished build.
void AbandonFolderBuild(FolderBuild& build);

}  // namespace console
