// The helpers the other tests stand on: a program stopped by a sanitizer
// fails the test that ran it, however the test waits for it, and nothing
// else does; temporary directories go away with what they hold.
#include "ChildProcess.h"
#include "RunProgram.h"
#include "TempDir.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <thread>

namespace {

using qv::test::ChildOptions;
using qv::test::ChildOutput;
using qv::test::ChildProcess;
using qv::test::RunProgram;

// A shell line that prints a report to standard error and ends as a
// sanitizer ends a program.
const std::vector<std::string> kStoppedBySanitizer = {
    "sh", "-c", "echo '==1==ERROR: AddressSanitizer: heap-use-after-free' >&2; exit 66"};

TEST(RunProgram, ASanitizerStopFailsTheTestWithTheReport) {
  EXPECT_NONFATAL_FAILURE(RunProgram(kStoppedBySanitizer), "heap-use-after-free");
  qv::test::RunOptions apart;
  apart.separateErr = true;
  EXPECT_NONFATAL_FAILURE(RunProgram(kStoppedBySanitizer, apart), "ended with exit status 66");
}

TEST(RunProgram, OtherFailuresAreTheTestsToJudge) {
  for (int status : {1, 2, 65, 67}) {
    SCOPED_TRACE(status);
    const auto r = RunProgram({"sh", "-c", "echo out; echo err >&2; exit " + std::to_string(status)});
    EXPECT_EQ(r.ExitCode, status);
    EXPECT_EQ(r.Out, "out\nerr\n");
  }
  const auto killed = RunProgram({"sh", "-c", "kill -TERM $$"});
  EXPECT_EQ(killed.ExitCode, 128 + SIGTERM);
}

TEST(RunProgram, StandardErrorApartAndStandardInputFromAFile) {
  qv::test::TempDir dir;
  qv::test::RunOptions options;
  options.separateErr = true;
  options.stdinFile = dir.Write("in", "given\n");
  const auto r = RunProgram({"sh", "-c", "read line; echo \"$line\"; echo note >&2"}, options);
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Out, "given\n");
  EXPECT_EQ(r.Err, "note\n");
}

TEST(RunProgram, AProgramThatDoesNotEndIsKilledAndReported) {
  qv::test::RunOptions options;
  options.limit = std::chrono::seconds(1);
  EXPECT_THROW(RunProgram({"sh", "-c", "echo started; exec sleep 30"}, options), std::runtime_error);
  EXPECT_THROW(RunProgram({"no-such-program-here"}), std::runtime_error);
}

// A child that nobody waits for (a simulator in the background) is checked
// when it is let go, whether it ended by itself or by a signal it was sent.
TEST(ChildProcess, AStopWhileNobodyWaitedIsFoundWhenItIsLetGo) {
  ChildOptions quiet;
  quiet.err = ChildOutput::Discard;
  const auto endedAlone = [&] {
    ChildProcess child(kStoppedBySanitizer, quiet);
    while (!child.Poll()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  EXPECT_NONFATAL_FAILURE(endedAlone(), "ended with exit status 66");
  const auto endedWhenLetGo = [&] {
    ChildProcess child(kStoppedBySanitizer, quiet);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // never polled: found by the destructor
  };
  EXPECT_NONFATAL_FAILURE(endedWhenLetGo(), "ended with exit status 66");
  const auto stoppedOnRequest = [&] {
    ChildProcess child({"sh", "-c", "trap 'exit 66' TERM; while :; do sleep 0.01; done"}, quiet);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the trap is set
    child.Signal(SIGTERM);
    EXPECT_EQ(child.Wait(ChildProcess::Clock::now() + std::chrono::seconds(10)), 66);
  };
  EXPECT_NONFATAL_FAILURE(stoppedOnRequest(), "ended with exit status 66");
  {
    // Killed by the test: no report, no failure.
    ChildProcess child({"sleep", "30"}, quiet);
    EXPECT_EQ(child.Kill(), 128 + SIGKILL);
  }
  {
    ChildProcess child({"sh", "-c", "exit 3"}, quiet);
    EXPECT_EQ(child.Wait(ChildProcess::Clock::now() + std::chrono::seconds(10)), 3);
  }
}

TEST(ChildProcess, OutputToAFileAndTheReadyLineOfAServer) {
  qv::test::TempDir dir;
  ChildOptions toFile;
  toFile.out = ChildOutput::File;
  toFile.outputFile = dir.File("log");
  toFile.err = ChildOutput::ToOut;
  {
    ChildProcess child({"sh", "-c", "echo one; echo two >&2"}, toFile);
    EXPECT_EQ(child.Wait(ChildProcess::Clock::now() + std::chrono::seconds(10)), 0);
  }
  std::ifstream log(dir.File("log"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(log), {}), "one\ntwo\n");

  ChildProcess server({"sh", "-c", "echo ready; exec sleep 30"});
  const std::string& out = server.Out();
  EXPECT_TRUE(server.Read(ChildProcess::Clock::now() + std::chrono::seconds(10),
                          [&] { return out.find('\n') != std::string::npos; }));
  EXPECT_EQ(out, "ready\n");
  EXPECT_FALSE(server.Poll());
}

TEST(TempDir, PrivateAndRemovedWithWhatItHolds) {
  std::string path;
  {
    qv::test::TempDir dir("qv-support");
    path = dir.Path();
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(std::filesystem::path(path).filename().string().rfind("qv-support.", 0), 0u);
    EXPECT_EQ(dir.Write("a/b/c.txt", "text"), path + "/a/b/c.txt");
    EXPECT_EQ(dir.File("x"), path + "/x");
    qv::test::TempDir other("qv-support");
    EXPECT_NE(other.Path(), path);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
