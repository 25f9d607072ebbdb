// The commands of qvctl, one file each; RunQvctl (Commands.cpp) calls them.
// Each returns the exit status (Commands.h) and throws EUsage for a command
// line it cannot run. Data goes to standard output, messages through
// Output.h.
#pragma once

#include "CommandLine.h"

namespace qv::ctl {

int CmdList(const Args& a);            // CmdList.cpp
int CmdShow(const Args& a);            // CmdShowGet.cpp
int CmdGet(const Args& a);             // CmdShowGet.cpp
int CmdSet(const Args& a);             // CmdSet.cpp
int CmdBackup(const Args& a);          // CmdBackup.cpp
int CmdRestore(const Args& a);         // CmdRestoreDiff.cpp
int CmdDiff(const Args& a);            // CmdRestoreDiff.cpp

}  // namespace qv::ctl
