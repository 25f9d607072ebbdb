// Work on several printers at once, for the commands that take several
// (show, get, restore, diff).
//
// Each printer is worked on with its own session and its own PrinterOutput;
// what is said of it is released into the run's output in the order the
// printers were named, so the output reads as if they had been worked on one
// after the other. The printers are worked on in threads because nearly all
// of a printer's time is the pauses its page reads prescribe: ten printers
// wait side by side instead of in turn. Queues that lead to one printer are
// worked on one after the other in one thread, never at once, as the
// printer answers one exchange at a time.
#pragma once

#include "CommandLine.h"
#include "Output.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace qv::ctl {

// At most this many printers at once unless --jobs says otherwise: enough
// for the printers of one computer, each a thread that mostly waits, and a
// bound on the threads a long list of queues makes.
inline constexpr std::size_t kDefaultMostJobs = 64;

// The printers named, each once, in the order they were first named; a
// printer named again is said to be worked on once. CUPS does not tell
// queue names apart by case, so neither does this.
std::vector<std::string> NamedOnce(Output& out, const std::vector<std::string>& printers);

// How many of `printers` are worked on at once: --jobs N, else all of them
// up to kDefaultMostJobs. Throws EUsage when --jobs is no whole number from 1.
std::size_t JobCount(const Args& a, std::size_t printers);

// What tells the printer behind a queue from others: the port its queue
// leads to (the USB port, "IP_host", a device), as the session finds it;
// the queue's own name when the spooler does not know the queue.
std::string PrinterKey(const std::string& queue);

// Runs work(i, out) for each printer i, at most `jobs` printers at once
// (jobs 1: one after the other on this thread, straight into `out`). Then,
// on this thread and in the order of `printers`, done(i) once everything
// work(i, ...) said has been released into `out`. Printers with the same
// PrinterKey are worked on one after the other. An exception from work
// ends nothing else; the first is thrown again once every printer is done.
void ForEachPrinter(Output& out, const std::vector<std::string>& printers, std::size_t jobs,
                    const std::function<void(std::size_t, Output&)>& work,
                    const std::function<void(std::size_t)>& done);

}  // namespace qv::ctl
