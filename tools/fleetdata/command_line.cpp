/*
 * Parses a command's arguments by its table row, calls its function and formats its help.
 * RunCommand first separates options from positional arguments, then decides whether the first
 * positional is the folder, and only then checks the count, because the folder does not count as
 * an argument. Usage errors return 2 before the command's function is called, so a command sees
 * arguments whose number fits its row; their content is left to the command.
 */
#include "fleetdata/command_line.h"

#include <iostream>

#include "console/files/clock.h"
#include "fleetdata/command_input.h"
#include "fleetdata/fleet_due.h"

namespace fleetdata {

namespace {

constexpr std::string_view kTryHelp = "Try 'fleetdata --help'.\n";

// The shape of a date in any form a date is written in (D.M.YYYY,
// YYYY-MM-DD, YYYY/MM/DD), or "-" for a blank one.
bool LooksLikeDate(const std::string& text) {
  if (text == "-") return true;
  std::size_t digits = 0, separators = 0;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.' || c == '-' || c == '/') {
      ++separators;
    } else {
      return false;
    }
  }
  // 1.1.2024 has six digits, the fewest a date with a four-digit year can have. Refusing a leading
  // separator keeps a path such as /12/2024 from passing.
  return separators == 2 && digits >= 6 && text[0] != '.' && text[0] != '-' && text[0] != '/';
}

const OptionRule* FindOption(const Command& command, std::string_view name) {
  for (const OptionRule& option : command.Options) {
    if (option.Name == name) return &option;
  }
  return nullptr;
}

}  // namespace

int RunCommand(const Command& command, const std::vector<std::string>& args, bool& ran) {
  ran = false;
  Invocation call;
  call.Command = std::string(command.Name);
  const std::string name = call.Command + ": ";
  std::vector<std::string> positional;
  bool options_ended = false;
  std::size_t replaced = 0;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" has size 1 and so lands here; after "--" even "-x" is positional.
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      std::cout << "Usage:\n";
      PrintCommandHelp(command, std::cout);
      return 0;
    }
    const std::size_t equals = arg.find('=');
    const std::string option = arg.substr(0, equals);
    const OptionRule* rule = arg.starts_with("--") ? FindOption(command, option) : nullptr;
    if (rule == nullptr) return UsageError(name + "unknown option " + ShownInput(option));
    if (rule->Value.empty()) {
      if (equals != std::string::npos) return UsageError(name + option + " takes no value");
      call.Options[option] = "";
    } else if (equals != std::string::npos) {
      call.Options[option] = arg.substr(equals + 1);
    } else if (i + 1 == args.size()) {
      return UsageError(name + option + " needs a value");
    } else {
      // The next argument is taken even if it begins with a dash, and ++i keeps the loop from
      // reading it again.
      call.Options[option] = args[++i];
    }
    if (rule->ReplacesLastArgument) replaced = 1;
  }

  // A row whose option replaces the last argument must list at least one argument, since this
  // subtraction is unsigned.
  const std::size_t needed = command.Arguments.size() - replaced;
  const std::size_t most = needed + command.MoreArguments;
  // By count, a command needing two arguments takes the first of three as DIR. By date, "Van
  // 1.2.2025" has no DIR, while "Fleet Van 1.2.2025" has one because "Van" is no date.
  const bool folder = command.Folder == FolderRule::ByCount
                          ? positional.size() > most
                          : positional.size() >= 2 && !LooksLikeDate(positional[1]);
  const std::size_t given = positional.size() - (folder ? 1 : 0);
  if (given < needed) {
    std::string missing;
    for (std::size_t i = given; i < needed; ++i) {
      missing += std::string(i == given        ? ""
                             : i + 1 == needed ? " or "
                                               : ", ") +
                 std::string(command.Arguments[i]);
    }
    return UsageError(name + missing + " is missing");
  }
  if (given > most) return UsageError(name + "too many arguments");
  if (folder) call.Folder = positional[0];
  call.Arguments.assign(positional.begin() + (folder ? 1 : 0), positional.end());
  if (!command.SaysUnjudgedToday) {
    if (const auto unjudged = UnjudgedToday(console::Today())) {
      std::cerr << "fleetdata " << call.Command << ": " << *unjudged << "\n";
    }
  }
  // Set before the call, so it is true even when the function returns an error.
  ran = true;
  return command.Run(call);
}

int UsageError(const std::string& what) {
  std::cerr << "fleetdata: " << what << "\n" << kTryHelp;
  return 2;
}

std::string Wrapped(std::string_view text, std::size_t width) {
  std::string lines;
  std::size_t characters = 0, last_space = std::string::npos;
  std::string line;
  for (const char c : text) {
    line += c;
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
    if (c == ' ') last_space = line.size() - 1;
    // With width 10, "abcde fghij" breaks at the 11th character: "abcde" goes out and "fghij"
    // stays with a count of 5. A word longer than the width stays whole.
    if (characters > width && last_space != std::string::npos) {
      lines += line.substr(0, last_space) + "\n";
      line.erase(0, last_space + 1);
      characters = 0;
      for (const char k : line) characters += (static_cast<unsigned char>(k) & 0xC0) != 0x80;
      last_space = line.rfind(' ');
    }
  }
  return lines + line;
}

// Each form's usage, then what it does in a column of its own, below the
// usage when that is too wide.
void PrintCommandHelp(const Command& command, std::ostream& out) {
  constexpr std::size_t kColumn = 36;
  const std::string indent(kColumn, ' ');
  for (const Form& form : command.Forms) {
    std::string line = "  fleetdata " + std::string(command.Name) + " " + form.Usage;
    // At most 34 bytes fit, which leaves two spaces or more before the column.
    if (line.size() + 1 < kColumn) {
      line.resize(kColumn, ' ');
    } else {
      out << line << "\n";
      line = indent;
    }
    std::string_view summary = form.Summary;
    while (true) {
      const std::size_t end = summary.find('\n');
      out << line << summary.substr(0, end) << "\n";
      if (end == std::string_view::npos) break;
      summary.remove_prefix(end + 1);
      line = indent;
    }
  }
}

}  // namespace fleetdata
