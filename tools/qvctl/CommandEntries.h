// The commands of qvctl, one file each; RunQvctl (Commands.cpp) calls them.
// Each returns the exit status (Commands.h) and throws EUsage for a command
// line it cannot run. Data goes to standard output, messages through
// Output.h.
#pragma once

#include "CommandLine.h"

namespace qv::ctl {

int CmdList(const TArgs& a);            // CmdList.cpp
int CmdShow(const TArgs& a);            // CmdShowGet.cpp
int CmdGet(const TArgs& a);             // CmdShowGet.cpp
int CmdSet(const TArgs& a);             // CmdSet.cpp
int CmdBackup(const TArgs& a);          // CmdBackup.cpp
int CmdRestore(const TArgs& a);         // CmdRestoreDiff.cpp
int CmdDiff(const TArgs& a);            // CmdRestoreDiff.cpp

}  // namespace qv::ctl
