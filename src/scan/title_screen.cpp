// Placeholder body until this module is written.
#include "scan/title_screen.h"
namespace scan {
void ShowTitleScreen() {}
}  // namespace scan
