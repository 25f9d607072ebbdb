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

int RunCommand(const Args& a, ConsoleOutput& out) {
  try {
    if (a.Command == "list") return CmdList(a, out);
    if (a.Command == "show") return CmdShow(a, out);
    if (a.Command == "get") return CmdGet(a, out);
    if (a.Command == "set") return CmdSet(a, out);
    if (a.Command == "backup") return CmdBackup(a, out);
    if (a.Command == "restore") return CmdRestore(a, out);
    if (a.Command == "diff") return CmdDiff(a, out);
  } catch (const EUsage& e) {
    out.Message(e.what());
    out.Error("Try 'qvctl " + a.Command + " --help'.\n");
    return kExitUsage;
  } catch (const std::exception& e) {
    out.Message(OneLineText(e.what()));
    return kExitError;
  }
  return kExitUsage;
}

// The help or the version when the command line asks for it (or names no
// command); nullopt when a command is to run.
std::optional<int> HelpOrVersion(const Args& a, ConsoleOutput& out) {
  if (a.Command == "--version") {
    out.Data() << "qvctl " << QV_VERSION << "\nLicense: Apache-2.0\n";
    return kExitOk;
  }
  if (a.Command.empty() || a.Command == "help") {
    if (a.Command.empty() && !a.Help) {
      out.Message("no command given");
      out.Error(std::string(kGeneralHelp));
      return kExitUsage;
    }
    out.Data() << kGeneralHelp;
    return kExitOk;
  }
  const CommandInfo* command = FindCommand(a.Command);
  if (!command) {
    out.Message("unknown command '" + a.Command + "'");
    out.Error("Try 'qvctl --help'.\n");
    return kExitUsage;
  }
  if (a.Help) {
    out.Data() << command->Help;
    return kExitOk;
  }
  return std::nullopt;
}

}  // namespace

int RunQvctl(const std::vector<std::string>& args) {
  ConsoleOutput out;
  Args a;
  try {
    a = ParseArgs(args);
  } catch (const EUsage& e) {
    out.Message(e.what());
    out.Error("Try 'qvctl --help'.\n");
    return kExitUsage;
  }
  if (const auto exit = HelpOrVersion(a, out)) return *exit;
  const int exit = RunCommand(a, out);
  if (a.Json && !out.JsonPrinted()) {
    // Scripts get their one document also when the command could not run.
    JsonNode doc = JsonNode::Object();
    doc.Set("command", a.Command);
    doc.Set("result", exit == kExitUsage ? "usage" : "error");
    doc.Set("messages", StringsJson(out.Messages()));
    out.PrintJson(doc);
  }
  return exit;
}

}  // namespace qv::ctl
