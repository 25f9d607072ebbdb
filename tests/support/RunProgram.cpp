/*
 * Runs a child process under a single deadline that covers both reading its output and waiting for
 * its exit.
 */
#include "RunProgram.h"

#include <stdexcept>

namespace qv::test {

ProgramResult RunProgram(const std::vector<std::string>& argv, const RunOptions& options) {
  ChildOptions child;
  child.stdinFile = options.stdinFile;
  child.err = options.separateErr ? ChildOutput::Pipe : ChildOutput::ToOut;
  ChildProcess program(argv, child);
  const auto deadline = ChildProcess::Clock::now() + options.limit;
  // Everything it prints first: the end of the output, then of the program.
  const bool closed = program.Read(deadline);
  // Without the end of the output there is no wait, and the empty code leads to the same kill and
  // exception as an exit that came too late.
  const std::optional<int> code = closed ? program.Wait(deadline) : std::nullopt;
  if (!code) {
    program.Kill();
    throw std::runtime_error(program.Command() + " did not end within " + std::to_string(options.limit.count()) +
                             " s; output so far: " + program.Out() + program.Err());
  }
  return {*code, program.Out(), program.Err()};
}

}  // namespace qv::test
