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

// A help or version text: as it stands, or with --json as the member `name`
// of the run's one document.
int PrintText(ConsoleOutput& out, const Args& a, const char* name, std::string_view text) {
  if (!a.Json) {
    out.Data() << text;
    return kExitOk;
  }
  JsonNode doc = JsonNode::Object();
  doc.Set("command", a.Command);
  doc.Set(name, text);
  doc.Set("result", "ok");
  out.PrintJson(doc);
  return kExitOk;
}

// The help or the version when the command line asks for it (or names no
// command); nullopt when a command is to run.
std::optional<int> HelpOrVersion(const Args& a, ConsoleOutput& out) {
  if (a.Command == "--version")
    return a.Json ? PrintText(out, a, "version", QV_VERSION)
                  : PrintText(out, a, "version", std::string("qvctl ") + QV_VERSION + "\nLicense: Apache-2.0\n");
  if (a.Command.empty() || a.Command == "help") {
    if (a.Command.empty() && !a.Help) {
      out.Message("no command given");
      if (!a.Json) out.Error(std::string(kGeneralHelp));
      return kExitUsage;
    }
    return PrintText(out, a, "help", kGeneralHelp);
  }
  const CommandInfo* command = FindCommand(a.Command);
  if (!command) {
    out.Message("unknown command '" + a.Command + "'");
    out.Error("Try 'qvctl --help'.\n");
    return kExitUsage;
  }
  if (a.Help) return PrintText(out, a, "help", command->Help);
  return std::nullopt;
}

// Whether the command line asks for JSON, read before it is parsed so that
// a command line that cannot be parsed gets its document too.
bool WantsJson(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg == "--") return false;
    if (arg == "--json") return true;
  }
  return false;
}

// The first word that is no option: the command, as far as there is one.
std::string CommandWord(const std::vector<std::string>& args) {
  for (const std::string& arg : args)
    if (arg == "--" || arg == "-" || arg.empty() || arg[0] != '-') return arg == "--" ? std::string() : arg;
  return {};
}

// The result word of a run that printed no document of its own.
const char* ExitWord(int exit) {
  switch (exit) {
    case kExitOk: return "ok";
    case kExitUsage: return "usage";
    default: return "error";
  }
}

int RunParsed(const std::vector<std::string>& args, Args& a, ConsoleOutput& out) {
  try {
    a = ParseArgs(args);
  } catch (const EUsage& e) {
    out.Message(e.what());
    out.Error("Try 'qvctl --help'.\n");
    return kExitUsage;
  }
  if (const auto exit = HelpOrVersion(a, out)) return *exit;
  return RunCommand(a, out);
}

}  // namespace

int RunQvctl(const std::vector<std::string>& args) {
  ConsoleOutput out;
  Args a;
  a.Command = CommandWord(args);
  int exit = kExitError;
  try {
    exit = RunParsed(args, a, out);
  } catch (const std::exception& e) {
    out.Message(OneLineText(e.what()));
    exit = kExitError;
  }
  if (WantsJson(args) && !out.JsonPrinted()) {
    // Scripts get their one document also when the command could not run
    // (a run that went well has printed its own).
    if (exit == kExitOk || exit == kExitDiffers) exit = kExitError;
    JsonNode doc = JsonNode::Object();
    doc.Set("command", a.Command);
    doc.Set("result", ExitWord(exit));
    doc.Set("messages", StringsJson(out.Messages()));
    out.PrintJson(doc);
  }
  return exit;
}

}  // namespace qv::ctl
