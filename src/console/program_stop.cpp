// Placeholder body until this module is written.
#include "console/program_stop.h"
namespace console {
void Stop(int exit_code) { throw ProgramStop{exit_code}; }
void RuntimeError(int number, std::string_view) { Stop(number); }
}  // namespace console
