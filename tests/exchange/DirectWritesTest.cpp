// Direct writes: to a USB printer through a scripted port library, and to
// port devices and files on the real file system.
#include <optional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "DirectWrites.h"
#include "FakePortLibrary.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The 0x00 inside would end the command early in code that took it for a C string, and the 0xFF
// guards against bytes being changed as text.
const Bytes kSetCommand = {0x1B, 0x1D, 0x1E, 0x05, 0x01, 0x00, 0xFF, 0x1B, 0x1D, 0x1F};

// ---- SendToUSBPrinter ------------------------------------------------------

struct UsbCase {
  const char* what;
  Bytes bytes;
  int printer;
  // Only -1 stands for a failed open in these cases; 0 is a handle like others and must still be
  // written to and closed.
  std::intptr_t openResult;
  int writeResult;  // -100: every byte
  bool result;
  // The port numbers expected in the library's open calls, which are one above the printer number:
  // printer 2 opens port 3.
  std::vector<int> opens;
  // Also decides whether a close is expected, since a port that was opened gets one write and is
  // then closed.
  bool written;
};

// Success means that the library reports the full length as written. The command has ten bytes, so
// a result of 9 is a failure, and it must not lead to a second write for the rest.
TEST(SendToUSBPrinter, WritesOnceAndClosesWhatItOpened) {
  const UsbCase cases[] = {
      {"all bytes written", kSetCommand, 0, 42, -100, true, {1}, true},
      {"library numbers count from 1", kSetCommand, 2, 42, -100, true, {3}, true},
      {"no listed printer: the library is not called", kSetCommand, -1, 42, -100, false, {}, false},
      {"port cannot be opened", kSetCommand, 0, -1, -100, false, {1}, false},
      {"short write", kSetCommand, 0, 42, 9, false, {1}, true},
      {"write failed", kSetCommand, 0, 42, -2, false, {1}, true},
      {"handle 0 is a valid handle", kSetCommand, 0, 0, -100, true, {1}, true},
      {"empty command: a zero-length write", {}, 0, 42, -100, true, {1}, true},
  };
  for (const UsbCase& c : cases) {
    SCOPED_TRACE(c.what);
    qv::test::FakePortLibrary library;
    library.openResult = c.openResult;
    library.writeResult = c.writeResult;
    EXPECT_EQ(qv::SendToUSBPrinter(library, c.bytes, c.printer), c.result);
    EXPECT_EQ(library.openArgs, c.opens);
    // A short or failed write still has to close the port, with the very handle the open returned.
    if (c.written) {
      ASSERT_EQ(library.writes.size(), 1u);
      EXPECT_EQ(library.writes[0], c.bytes);
      EXPECT_EQ(library.writeTimeouts[0], 2000);
      EXPECT_EQ(library.closedPorts, std::vector<std::intptr_t>{c.openResult});
    } else {
      // With no open port there is no handle, so neither a write nor a close may reach the
      // library.
      EXPECT_TRUE(library.writes.empty());
      EXPECT_TRUE(library.closedPorts.empty());
    }
  }
}

// ---- SendToPortFile --------------------------------------------------------

class SendToPortFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_temp.emplace("qv-portfile");
    m_tempDir = m_temp->Path();
  }
  void TearDown() override { m_temp.reset(); }
  std::string PathOf(const std::string& name) const { return (m_tempDir / name).string(); }
  // A file that cannot be opened reads as empty, so comparing with a non-empty text also proves
  // that the file exists.
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The stream is a temporary, closed at the end of the statement, so the text is in the file
  // before the next line of a test runs.
  static void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  static bool Send(const Bytes& bytes, const std::string& name) {
    return qv::SendToPortFile(bytes.data(), bytes.size(), name);
  }

  // Optional so that the directory is made in SetUp and given up in TearDown, around each single
  // test.
  std::optional<qv::test::TempDir> m_temp;
  fs::path m_tempDir;
};

TEST_F(SendToPortFileTest, PathIsCreatedPrivateWithExactlyTheBytes) {
  const std::string path = PathOf("setting.prn");
  ASSERT_TRUE(Send(kSetCommand, path));
  EXPECT_EQ(Contents(path), std::string(kSetCommand.begin(), kSetCommand.end()));
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // Neither group nor others may get access to a file the function creates.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SendToPortFileTest, ExistingFileAtAPathIsReplaced) {
  const std::string path = PathOf("setting.prn");
  // The old content is longer than the ten bytes sent, so a file overwritten without being
  // truncated would show its tail of 'o'.
  Write(path, std::string(100, 'o'));
  ASSERT_TRUE(Send(kSetCommand, path));
  EXPECT_EQ(Contents(path), std::string(kSetCommand.begin(), kSetCommand.end()));
}

TEST_F(SendToPortFileTest, EmptyCommandCreatesAnEmptyFile) {
  const std::string path = PathOf("empty.prn");
  // A null pointer is allowed with length 0, and having nothing to write still creates the file.
  EXPECT_TRUE(qv::SendToPortFile(nullptr, 0, path));
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0u);
}

TEST_F(SendToPortFileTest, NeverWritesThroughASymbolicLink) {
  const std::string target = PathOf("victim");
  Write(target, "keep me");
  const std::string link = PathOf("port.prn");
  fs::create_symlink(target, link);
  // The send must fail outright; replacing the link by a new file would not pass either.
  EXPECT_FALSE(Send(kSetCommand, link));
  EXPECT_EQ(Contents(target), "keep me");
  // A dangling link must not create its target either.
  const std::string dangling = PathOf("dangling.prn");
  fs::create_symlink(PathOf("not-there"), dangling);
  EXPECT_FALSE(Send(kSetCommand, dangling));
  EXPECT_FALSE(fs::exists(PathOf("not-there")));
}

TEST_F(SendToPortFileTest, FailsWithoutCreatingAnythingWhereNothingMayBeCreated) {
  const std::string cwd = fs::current_path().string();
  // A plain name is relative to the working directory. Moving into the temporary one lets the
  // check for an empty directory below catch a file created under that name.
  ASSERT_EQ(chdir(m_tempDir.c_str()), 0);
  const struct {
    const char* what;
    std::string name;
  } cases[] = {
      {"a plain name that does not exist", "QVPORT9"},
      {"a path in a missing directory", PathOf("missing/setting.prn")},
      {"an empty name", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(Send(kSetCommand, c.name));
  }
  EXPECT_TRUE(fs::is_empty(m_tempDir));
  // The working directory belongs to the whole process, so it is put back for the tests that
  // follow.
  ASSERT_EQ(chdir(cwd.c_str()), 0);
}

TEST_F(SendToPortFileTest, PortNameOfAMissingDeviceCreatesNoDevice) {
  for (const char* name : {"LPT9", "COM99"}) {
    SCOPED_TRACE(name);
    const std::string device = qv::PortFilePath(name);
    // Without this precondition the send could reach a real port, and the check afterwards would
    // prove nothing.
    ASSERT_FALSE(fs::exists(device)) << "this test needs a machine without " << device;
    EXPECT_FALSE(Send(kSetCommand, name));
    EXPECT_FALSE(fs::exists(device));
  }
}

TEST_F(SendToPortFileTest, PlainNameOpensWhatAlreadyExists) {
  const std::string cwd = fs::current_path().string();
  ASSERT_EQ(chdir(m_tempDir.c_str()), 0);
  // The file has to exist beforehand: a plain name is opened but not created, whereas a full path
  // may be created.
  Write(PathOf("QVPORT1"), "");
  EXPECT_TRUE(Send(kSetCommand, "QVPORT1"));
  EXPECT_EQ(Contents(PathOf("QVPORT1")), std::string(kSetCommand.begin(), kSetCommand.end()));
  ASSERT_EQ(chdir(cwd.c_str()), 0);
}

TEST_F(SendToPortFileTest, DeviceThatRefusesTheBytesIsAFailure) {
  // /dev/full accepts the open and fails every write.
  EXPECT_FALSE(Send(kSetCommand, "/dev/full"));
  // The counterpart to the line above: a device that takes the bytes succeeds, so the failure
  // there comes from the write and not from the path being a device.
  EXPECT_TRUE(Send(kSetCommand, "/dev/null"));
}

// Opening a FIFO for writing normally blocks until a reader appears. If that wait came back, this
// test would hang instead of reporting a failed expectation.
TEST_F(SendToPortFileTest, FifoWithoutReaderFailsInsteadOfWaiting) {
  const std::string fifo = PathOf("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(Send(kSetCommand, fifo));
}

// LPT and COM names are matched in whole and without regard to case, and their numbers count from
// 1 while the devices count from 0, so COM10 is /dev/ttyS9. Names that do not fit, LPT0 among
// them, come back unchanged.
TEST(PortFilePath, NamesTheDeviceOfAWindowsPortName) {
  const struct {
    std::string name;
    std::string path;
  } cases[] = {
      {"LPT1", "/dev/lp0"},   {"LPT3", "/dev/lp2"},     {"lpt2", "/dev/lp1"},     {"COM1", "/dev/ttyS0"},
      {"Com2", "/dev/ttyS1"}, {"COM10", "/dev/ttyS9"},  {"LPT0", "LPT0"},         {"LPT", "LPT"},
      {"LPT1x", "LPT1x"},     {"XLPT1", "XLPT1"},       {"USB001", "USB001"},     {"/dev/usb/lp0", "/dev/usb/lp0"},
      {"./LPT1", "./LPT1"},   {"IP_10.0.0.5", "IP_10.0.0.5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(qv::PortFilePath(c.name), c.path);
  }
}

}  // namespace
