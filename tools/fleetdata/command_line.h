// fleetdata's command line: the rows of its command table and the parser
// and help that read them. A command is one row, naming its function; an
// option is one row in its command's options.
#pragma once

#include <cstddef>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace fleetdata {

// A command's arguments as the parser found them: DIR apart (default: the
// current folder), the rest in order, and each option given with its value.
struct Invocation {
  std::string Command;
  std::string Folder = ".";
  std::vector<std::string> Arguments;
  std::map<std::string, std::string> Options;

  bool Has(const std::string& option) const { return Options.count(option) != 0; }
};

struct OptionRule {
  std::string_view Name;   // "--within"
  std::string_view Value;  // the value's name in the usage ("DAYS"); empty for a flag
  // The value stands in for the last argument (set's --label TEXT for DATE).
  bool ReplacesLastArgument = false;
};

// How a command tells an optional DIR from its other arguments.
enum class FolderRule {
  ByCount,          // one argument more than the command needs is DIR
  SecondIsNotDate,  // DIR is given when the second argument is no date (add's dates vary in number)
};

// One way of calling a command, as the help shows it.
struct Form {
  std::string Usage;    // after "fleetdata NAME "
  std::string Summary;  // what it does, "\n" between the help's lines
};

struct Command {
  std::string_view Name;
  std::vector<Form> Forms;
  std::vector<std::string_view> Arguments = {};  // needed after DIR, in order
  std::size_t MoreArguments = 0;                 // how many more may follow
  FolderRule Folder = FolderRule::ByCount;
  std::vector<OptionRule> Options = {};
  int (*Run)(const Invocation&) = nullptr;
  // It changes a fleet: once it is done, its message is only a report.
  bool Edits = false;
  // It says a today the dates cannot express with its results; for the
  // others the parser says it before they run.
  bool SaysUnjudgedToday = false;
};

// Parses the arguments after the command's name by its row and runs its
// function; the exit code. GNU conventions: "--name=value" or "--name
// value", options anywhere, "--" ends them, a lone "-" is an argument (the
// blank date), -h and --help give the command's usage. ran tells whether
// the command's function ran (not on a usage error or the help).
int RunCommand(const Command& command, const std::vector<std::string>& args, bool& ran);

// A usage error: one line to standard error, the hint to the help; exit 2.
int UsageError(const std::string& what);

// The help's lines for one command.
void PrintCommandHelp(const Command& command, std::ostream& out);

// Text broken into lines of at most width characters (UTF-8), between words.
std::string Wrapped(std::string_view text, std::size_t width);

}  // namespace fleetdata
