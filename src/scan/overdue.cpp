// Placeholder body until this module is written.
#include "scan/overdue.h"
namespace scan {
OverdueState overdueState{};
std::array<DeadlineItem, kItemCount> DeadlineItems(const DeadlineRecord&) { return {}; }
bool IsBlankDate(std::string_view) { return true; }
bool IsOverdueOn(std::string_view, std::string_view) { return false; }
void TestOverdue() {}
void CheckVehicle() {}
}  // namespace scan
