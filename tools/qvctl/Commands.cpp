// The run of one command line: help, version and usage errors here, the
// commands in files of their own (CommandEntries.h).
#include "Commands.h"

#include "CommandEntries.h"
#include "Help.h"
#include "ItemJson.h"
#include "Output.h"
#include "QvctlSession.h"

#include <iostream>

#ifndef QV_VERSION
#define QV_VERSION "0"
#endif

namespace qv::ctl {
namespace {

int RunCommand(const Args& a) {
  try {
    if (a.Command == "list") return CmdList(a);
    if (a.Command == "show") return CmdShow(a);
    if (a.Command == "get") return CmdGet(a);
    if (a.Command == "set") return CmdSet(a);
    if (a.Command == "backup") return CmdBackup(a);
    if (a.Command == "restore") return CmdRestore(a);
    if (a.Command == "diff") return CmdDiff(a);
  } catch (const EUsage& e) {
    Message(e.what());
    std::cerr << "Try 'qvctl " << a.Command << " --help'." << std::endl;
    return kExitUsage;
  } catch (const std::exception& e) {
    Message(OneLineText(e.what()));
    return kExitError;
  }
  return kExitUsage;
}

// The help or the version when the command line asks for it (or names no
// command); nullopt when a command is to run.
std::optional<int> HelpOrVersion(const Args& a) {
  if (a.Command == "--version") {
    std::cout << "qvctl " << QV_VERSION << "\nLicense: Apache-2.0\n";
    return kExitOk;
  }
  if (a.Command.empty() || a.Command == "help") {
    if (a.Command.empty() && !a.Help) {
      Message("no command given");
      std::cerr << kGeneralHelp;
      return kExitUsage;
    }
    std::cout << kGeneralHelp;
    return kExitOk;
  }
  const CommandInfo* command = FindCommand(a.Command);
  if (!command) {
    Message("unknown command '" + a.Command + "'");
    std::cerr << "Try 'qvctl --help'." << std::endl;
    return kExitUsage;
  }
  if (a.Help) {
    std::cout << command->Help;
    return kExitOk;
  }
  return std::nullopt;
}

}  // namespace

int RunQvctl(const std::vector<std::string>& args) {
  ResetOutput();
  Args a;
  try {
    a = ParseArgs(args);
  } catch (const EUsage& e) {
    Message(e.what());
    std::cerr << "Try 'qvctl --help'." << std::endl;
    return kExitUsage;
  }
  if (const auto exit = HelpOrVersion(a)) return *exit;
  const int exit = RunCommand(a);
  if (a.Json && !JsonPrinted()) {
    // Scripts get their one document also when the command could not run.
    JsonNode doc = JsonNode::Object();
    doc.Set("command", a.Command);
    doc.Set("result", exit == kExitUsage ? "usage" : "error");
    doc.Set("messages", StringsJson(Messages()));
    PrintJson(doc);
  }
  return exit;
}

}  // namespace qv::ctl
