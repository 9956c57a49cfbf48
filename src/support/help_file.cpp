// Placeholder body until this module is written.
#include "support/help_file.h"
namespace support {
HelpState helpState{};
void OpenHelpFile() {}
void SnapshotWindow() {}
}  // namespace support
