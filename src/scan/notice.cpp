// Placeholder body until this module is written.
#include "scan/notice.h"
namespace scan {
void ShowNotice() {}
}  // namespace scan
