#include "console/program_stop.h"
#include "scan/driver.h"

int main() { return console::RunProgram([] { scan::Main(); }); }
