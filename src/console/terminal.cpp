// Placeholder body until this module is written.
#include "console/terminal.h"
namespace console {
std::unique_ptr<Device> MakeTerminal() { return nullptr; }
}  // namespace console
