// Placeholder body until this module is written.
#include "console/clock.h"
namespace console {
Date Today() { return {1, 1, 2000}; }
void SetFixedDate(std::optional<Date>) {}
}  // namespace console
