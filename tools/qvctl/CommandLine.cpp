/*
 * Turns the arguments after the program name into one Args, checking each option against a table
 * of commands. ParseArgs walks the list once from the left: words fill the command and then the
 * positionals, while an option goes through SplitOption, CommandTakes and StoreOption. The check
 * uses the command found so far, so a command's own options must follow its name: "show --jobs 2
 * A" parses, "--jobs 2 show A" throws EUsage.
 */
#include "CommandLine.h"

#include "Help.h"
#include "Locale.h"

#include <algorithm>

namespace qv::ctl {
namespace {

// An option as the parser matches it: "-o" and "-h" under their long names,
// "--name=value" cut at the "=".
struct Option {
  std::string Name;
  std::optional<std::string> InlineValue;
};

Option SplitOption(std::string arg) {
  Option option;
  // Cuts at the first "=" only: "--output=a=b" gives the value "a=b", and "--output=" an empty
  // value that still counts as given. "-o=x" is not cut and so matches no option.
  if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
    option.InlineValue = arg.substr(eq + 1);
    arg.erase(eq);
  }
  if (arg == "-o") arg = "--output";
  if (arg == "-h") arg = "--help";
  option.Name = std::move(arg);
  return option;
}

bool CommandTakes(const std::string& command, const std::string& option) {
  if (option == "--json" || option == "--help") return true;
  const CommandInfo* info = FindCommand(command);
  return info && info->Options.count(option);
}

// Stores an option the command takes; a value option takes the inline value
// or the next argument (args[*i], *i moved on).
void StoreOption(Args& a, const Option& option, const std::vector<std::string>& args, std::size_t* i) {
  const std::string& name = option.Name;
  bool* flag = name == "--json"      ? &a.Json
               : name == "--help"    ? &a.Help
               : name == "--dry-run" ? &a.DryRun
               : name == "--force"   ? &a.Force
               : name == "--all"     ? &a.All
               : name == "--update-queue" ? &a.UpdateQueue
                                     : nullptr;
  if (flag) {
    if (option.InlineValue) throw EUsage("option " + name + " takes no value");
    *flag = true;
    return;
  }
  std::string value;
  if (option.InlineValue) value = *option.InlineValue;
  else if (*i + 1 < args.size()) value = args[++*i];
  else throw EUsage("option " + name + " needs a value");
  // CommandTakes has already passed the name. A new value option needs a branch here besides its
  // table entry, or its value is read and dropped.
  if (name == "--page") a.Page = value;
  else if (name == "--output") a.Output = value;
  else if (name == "--port") a.Port = value;
  else if (name == "--jobs") a.Jobs = value;
}

}  // namespace

const std::vector<CommandInfo>& Commands() {
  // Static, because FindCommand hands out pointers into it.
  static const std::vector<CommandInfo> commands{
      {"list", kListHelp, {"--all"}},
      {"show", kShowHelp, {"--page", "--jobs"}},
      {"get", kGetHelp, {"--jobs"}},
      {"set", kSetHelp, {"--dry-run", "--port", "--update-queue"}},
      {"backup", kBackupHelp, {"--output"}},
      {"restore", kRestoreHelp, {"--dry-run", "--force", "--jobs", "--update-queue"}},
      {"diff", kDiffHelp, {"--force", "--jobs"}},
  };
  return commands;
}

const CommandInfo* FindCommand(const std::string& name) {
  for (const CommandInfo& c : Commands())
    if (name == c.Name) return &c;
  return nullptr;
}

Args ParseArgs(const std::vector<std::string>& args) {
  Args a;
  bool optionsEnded = false;
  std::vector<std::string> seen;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // After "--" everything is a word, even a second "--".
    if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
      if (a.Command.empty()) a.Command = arg;
      else a.Positional.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      // "get A B -- X" records 2. A "--" before the command is not recorded.
      if (!a.Command.empty()) a.EndOfOptionsAt = a.Positional.size();
      continue;
    }
    const Option option = SplitOption(arg);
    if (!CommandTakes(a.Command, option.Name)) {
      if (option.Name == "--version" && a.Command.empty()) {
        a.Command = "--version";
        continue;
      }
      throw EUsage("unknown option " + option.Name + (a.Command.empty() ? "" : " for '" + a.Command + "'"));
    }
    // Compares the long names, so "-o x --output y" counts as twice.
    if (std::find(seen.begin(), seen.end(), option.Name) != seen.end())
      throw EUsage("option " + option.Name + " given twice");
    seen.push_back(option.Name);
    // Moves i past a value taken from the next argument, so that the loop does not read it again.
    StoreOption(a, option, args, &i);
  }
  return a;
}

std::string ArgumentText(const std::string& arg) { return SanitizeUtf8(arg) == arg ? arg : AnsiToUtf8(arg); }

}  // namespace qv::ctl
