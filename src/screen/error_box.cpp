// Placeholder body until this module is written.
#include "screen/error_box.h"
namespace screen {
void ShowError(std::string_view) {}
}  // namespace screen
