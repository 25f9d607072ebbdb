// The main window's port list writes to what the user chose: a USB entry's
// print file name goes through the port library, a name from the options
// file is opened, and nothing named by a printer or the spooler is ever
// opened as a path.
#include "FakePortLibrary.h"
#include "LocalPortWrite.h"
#include "TempDir.h"

#include <optional>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using qv::test::FakePortLibrary;

namespace {

class LocalPortWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    temp.emplace("qv-localport");
    dir = temp->Path();
    usb.printers = {
        {"USB001", "MFG:Quorvant;MDL:QA-210;SN:A;", "usb://Quorvant/QA-210?serial=A"},
        {"USB002", "MFG:Quorvant;MDL:QA-210;SN:B;", (dir / "virtual.sock").string()},
    };
  }
  void TearDown() override { temp.reset(); }

  bool Send(const std::string& portFile, const std::string& localPorts) {
    return qv::SendToLocalPort(usb, bytes.data(), bytes.size(), portFile, localPorts);
  }

  std::optional<qv::test::TempDir> temp;
  fs::path dir;
  FakePortLibrary usb;
  const std::vector<std::uint8_t> bytes{0x1B, 0x1D, 0x1E, 0x05, 0x01};
};

TEST_F(LocalPortWrite, UsbPrintFileIsWrittenThroughThePortLibrary) {
  const std::string socketPath = usb.printers[1].printFile;
  EXPECT_EQ(qv::GetUSBPrinterIndexByPrintFile(usb, socketPath), 1);
  EXPECT_EQ(qv::GetUSBPrinterIndexByPrintFile(usb, "usb://other"), -1);
  ASSERT_TRUE(Send(socketPath, "LPT1  _USB"));
  ASSERT_EQ(usb.openArgs, std::vector<int>{2});  // printer number + 1
  EXPECT_EQ(usb.writes.at(0), bytes);
  EXPECT_EQ(usb.writeTimeouts.at(0), 2000);
  EXPECT_FALSE(fs::exists(socketPath)) << "a print file name must never be opened as a path";
}

TEST_F(LocalPortWrite, NamesNotWrittenByTheUserAreNeverOpened) {
  const std::string gone = (dir / "unplugged.sock").string();     // a USB printer that went away
  const std::string written = (dir / "port.out").string();        // a file the user listed
  struct Case {
    std::string portFile;
    std::string localPorts;
    bool sent;
  };
  const Case cases[] = {
      {gone, "LPT1 _USB", false},
      {gone, "_" + gone, false},                 // "_" names stand for no file
      {written, "LPT1 \"" + written + "\"", true},
      {"", "LPT1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.portFile + " with " + c.localPorts);
    EXPECT_EQ(Send(c.portFile, c.localPorts), c.sent);
  }
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_TRUE(fs::exists(written));
  EXPECT_EQ(fs::file_size(written), bytes.size());
  EXPECT_TRUE(usb.writes.empty());
}

}  // namespace
