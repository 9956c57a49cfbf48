// fleetwatch: its own words (the usage text) and its run, a full-screen
// program with the printer wired up.
#include "console/command_line.h"
#include "console/run_program.h"
#include "scan/driver.h"

namespace {

// Adjacent literals join into a single string. Nothing ties this text to the code it describes, so
// a change to the file names, keys, printing or exit codes has to be repeated here by hand.
constexpr const char kUsage[] =
    "Usage: fleetwatch [-h | --help | --version]\n"
    "\n"
    "Shows every deadline of a vehicle fleet that is due today or already past:\n"
    "liability insurance, vehicle tax, emission test, technical inspection,\n"
    "service inspection and four items that the fleet data name. Run it in the\n"
    "folder that holds the fleet's files (Fahrzeug.Dat and one NAME.Trm per\n"
    "vehicle): it reads them there and never changes a file. The screen is an\n"
    "80 x 25 text screen in German.\n"
    "\n"
    "Keys at a notice:\n"
    "  d          print this item and, without waiting, every later one\n"
    "  b          end: no further notice\n"
    "  other key  go on to the next notice\n"
    "  Ctrl-C     stop at once\n"
    "\n"
    "Printing goes to the default CUPS destination (LPDEST, PRINTER, then\n"
    "lpoptions -d, then the server's default; CUPS_SERVER names the server) as\n"
    "one raw job of CP437 text with CR LF line ends.\n"
    "\n"
    "Exit status:\n"
    "  0        every normal end, also when there is no vehicle list\n"
    "  2        a wrong argument, or a terminal that cannot place the cursor\n"
    "  255      Ctrl-C, or piped keys ran out while a key was needed\n"
    "  128+N    ended by signal N\n"
    "  3, 5, 100-162\n"
    "           run-time error: the DOS error number (3 the folder is gone, 5 access\n"
    "           denied, 100 a file too short); the message names the file\n"
    "\n"
    "After the screen is given back, lines on standard error name what could not\n"
    "be checked (a vehicle without a deadline file, an unreadable file, a date\n"
    "that is no real date, no vehicle list at all) and, when standard error is not\n"
    "the screen's terminal, the run-time error's line.\n"
    "See fleetwatch(1).\n";

}  // namespace

int main(int argc, char** argv) {
  const console::ProgramText text{scan::kProgramName, kUsage, FLEETWATCH_VERSION};
  // The test asks whether there is a result, not what its value is: an exit code of 0 also ends
  // the program here, and an empty result lets the run begin.
  if (const auto end = console::TakeArguments(argc, argv, text)) return *end;
  // The scan is passed as a callable, so RunProgram decides when it starts and can act before and
  // after it. A run may end by throwing console::ProgramStop; main catches nothing itself and
  // simply returns the status it is given.
  return console::RunProgram({scan::kProgramName, true}, [] { scan::Main(); });
}
