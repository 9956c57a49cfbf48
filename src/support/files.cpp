// Placeholder body until this module is written.
#include "support/files.h"
namespace support {
std::string CurrentDirectory() { return "/"; }
bool FileExists(std::string_view) { return false; }
void OpenTextIfExists(TextFile&, std::string&) {}
}  // namespace support
