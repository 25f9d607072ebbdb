// The commands of qvctl, one file each; RunQvctl (Commands.cpp) calls them.
// Each returns the exit status (Commands.h) and throws EUsage for a command
// line it cannot run. Data and messages go to the run's output.
#pragma once

#include "CommandLine.h"
#include "Output.h"

namespace qv::ctl {

int CmdList(const Args& a, ConsoleOutput& out);  // CmdList.cpp
int CmdShow(const Args& a, ConsoleOutput& out);  // CmdShowGet.cpp
int CmdGet(const Args& a, ConsoleOutput& out);  // CmdShowGet.cpp
int CmdSet(const Args& a, ConsoleOutput& out);  // CmdSet.cpp
int CmdBackup(const Args& a, ConsoleOutput& out);  // CmdBackup.cpp
int CmdRestore(const Args& a, ConsoleOutput& out);  // CmdRestoreDiff.cpp
int CmdDiff(const Args& a, ConsoleOutput& out);  // CmdRestoreDiff.cpp

}  // namespace qv::ctl
