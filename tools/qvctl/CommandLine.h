// qvctl's command line: the commands and the options each takes, and the
// arguments of one run.
#pragma once

#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qv::ctl {

struct Args {
  std::string Command;
  std::vector<std::string> Positional;
  bool Json = false;
  bool Help = false;
  bool DryRun = false;
  bool Force = false;
  bool All = false;
  bool UpdateQueue = false;
  std::optional<std::string> Page;
  std::optional<std::string> Output;
  std::optional<std::string> Port;
  std::optional<std::string> Jobs;
  // Where "--" stood after the command: the number of positional arguments
  // before it (get: the printers before it, the items after it).
  std::optional<std::size_t> EndOfOptionsAt;
};

struct CommandInfo {
  const char* Name;
  std::string_view Help;
  std::set<std::string> Options;  // besides --json and --help
};

// Every command, in the order the general help lists them.
const std::vector<CommandInfo>& Commands();
// The command of that name; nullptr when there is none.
const CommandInfo* FindCommand(const std::string& name);

// A command line that cannot be run as given: exit status 2, the message
// and a hint at --help.
class EUsage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads the command line after the program name. The first word that is no
// option is the command, the others are its positional arguments ("--" ends
// the options, "-" is a word; where it stood is kept). "--version" before any command becomes the
// command "--version". Throws EUsage for an option the command does not
// take, one given twice, a value missing or given to a switch.
Args ParseArgs(const std::vector<std::string>& args);

// Arguments come from the terminal in UTF-8; text of another encoding is
// taken in the session's code page.
std::string ArgumentText(const std::string& arg);

}  // namespace qv::ctl
