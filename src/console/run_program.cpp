// Placeholder body until this module is written.
#include "console/program_stop.h"
namespace console {
int RunProgram(const std::function<void()>& body) {
  try { body(); } catch (const ProgramStop& stop) { return stop.exit_code; }
  return 0;
}
}  // namespace console
