// USB printers out of this user's reach: the device nodes found in sysfs,
// the message that names them, and when the user is told (a printer wanted
// and not listed, an open refused), against a scripted port library.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DirectWrites.h"
#include "FakePortLibrary.h"
#include "GlobalStrings.h"
#include "Messages.h"
#include "PortDiscovery.h"
#include "PortLibrary.h"
#include "TempDir.h"
#include "UsbAccess.h"

namespace fs = std::filesystem;

namespace {

class TRecordingMessages final : public qv::IUserMessages {
 public:
  void ShowMessage(qv::TMessageKind kind, const std::string& caption, const std::string& text) override {
    Kinds.push_back(kind);
    Captions.push_back(caption);
    Texts.push_back(text);
  }
  std::vector<qv::TMessageKind> Kinds;
  std::vector<std::string> Captions;
  std::vector<std::string> Texts;
};

// A sysfs tree as /sys/bus/usb/devices lays it out.
class FakeSysfs {
 public:
  FakeSysfs() : m_Root(m_Dir.Path()) {}
  void Device(const std::string& name, int bus, int address) {
    Write(name + "/busnum", std::to_string(bus) + "\n");
    Write(name + "/devnum", std::to_string(address) + "\n");
  }
  void Interface(const std::string& name, const std::string& interfaceClass) {
    Write(name + "/bInterfaceClass", interfaceClass + "\n");
  }
  const std::string& Root() const { return m_Root; }

 private:
  void Write(const std::string& file, const std::string& text) {
    m_Dir.Write(file, text);
  }
  qv::test::TempDir m_Dir{"qv-sysfs"};
  std::string m_Root;
};

TEST(UsbPrinterNodesWithoutAccess, PrinterClassDevicesTheUserMayNotOpen) {
  FakeSysfs sys;
  sys.Device("usb1", 1, 1);        // root hub
  sys.Interface("1-0:1.0", "09");
  sys.Device("1-1", 1, 4);         // a printer
  sys.Interface("1-1:1.0", "07");
  sys.Device("1-2", 1, 5);         // a keyboard
  sys.Interface("1-2:1.0", "03");
  sys.Device("2-1.3", 2, 12);      // a composite device with a printer interface second
  sys.Interface("2-1.3:1.0", "ff");
  sys.Interface("2-1.3:1.1", "07");
  sys.Interface("2-1.3:1.2", "07");
  sys.Interface("3-1:1.0", "07");  // an interface whose device is gone

  const auto refuseAll = [](const std::string&) { return false; };
  EXPECT_EQ(qv::UsbPrinterNodesWithoutAccess(sys.Root(), refuseAll),
            (std::vector<std::string>{"/dev/bus/usb/001/004", "/dev/bus/usb/002/012"}));
  std::vector<std::string> asked;
  const auto onlyTheComposite = [&](const std::string& node) {
    asked.push_back(node);
    return node == "/dev/bus/usb/002/012";
  };
  EXPECT_EQ(qv::UsbPrinterNodesWithoutAccess(sys.Root(), onlyTheComposite),
            std::vector<std::string>{"/dev/bus/usb/001/004"});
  for (const std::string& node : asked) EXPECT_NE(node, "/dev/bus/usb/001/005");  // not a printer
  EXPECT_TRUE(qv::UsbPrinterNodesWithoutAccess(sys.Root() + "/none", refuseAll).empty());
}

TEST(UsbAccessMessage, NamesWhatIsMissingInTheUsersLanguage) {
  for (qv::TProgramLanguage language : {qv::plEN, qv::plCN, qv::plCHT}) {
    qv::LoadGlobalStringsFrom(language, qv::FindEmbeddedResource("RESSTRING"));
    const std::string denied = qv::UsbAccessMessage(EACCES, {"/dev/bus/usb/001/004", "/dev/bus/usb/002/012"});
    EXPECT_NE(denied.find("/dev/bus/usb/001/004, /dev/bus/usb/002/012"), std::string::npos) << denied;
    EXPECT_NE(denied.find("udev"), std::string::npos) << denied;
    EXPECT_EQ(denied.find("%s"), std::string::npos) << denied;
    EXPECT_NE(qv::UsbAccessMessage(EACCES, {}).find("/dev/bus/usb/"), std::string::npos);
    EXPECT_EQ(qv::UsbAccessMessage(EBUSY, {"/dev/bus/usb/001/004"}), qv::g_GlobalString.UsbPrinterBusy);
    for (int other : {0, ETIMEDOUT, ENODEV, EIO}) EXPECT_EQ(qv::UsbAccessMessage(other, {}), "") << other;
  }
  qv::LoadGlobalStringsFrom(qv::plEN, qv::FindEmbeddedResource("RESSTRING"));
}

class UsbAccessReports : public ::testing::Test {
 protected:
  void SetUp() override {
    qv::LoadGlobalStringsFrom(qv::plEN, qv::FindEmbeddedResource("RESSTRING"));
    qv::SetPortLibraryForTesting(&library);
    qv::SetUserMessages(&messages);
    qv::TakeUsbOpenError();
  }
  void TearDown() override {
    qv::SetUserMessages(nullptr);
    qv::SetPortLibraryForTesting(nullptr);
    qv::NoteUsbRefreshError(0);
    qv::TakeUsbOpenError();
  }
  qv::test::FakePortLibrary library;
  TRecordingMessages messages;
};

// The printer of the queue's port is not listed: the user hears why when
// the port library left a printer out for want of permission, and only then.
TEST_F(UsbAccessReports, PrinterNotListedForWantOfPermission) {
  library.printers = {{"USB002", "MFG:Quorvant;MDL:QA-210;", "usb://Quorvant/QA-210?serial=2"}};
  library.refreshErrno = EACCES;
  EXPECT_EQ(qv::GetUSBPrinterIndex("USB001"), -1);
  ASSERT_EQ(messages.Texts.size(), 1u);
  EXPECT_EQ(messages.Kinds[0], qv::TMessageKind::Warning);
  EXPECT_EQ(messages.Captions[0], qv::g_GlobalString.HintTitle);
  EXPECT_NE(messages.Texts[0].find("permission"), std::string::npos) << messages.Texts[0];

  // The printer wanted is listed: whatever else is out of reach, nothing is said.
  EXPECT_EQ(qv::GetUSBPrinterIndex("USB002"), 0);
  // Nothing left out: a missing printer is just missing.
  library.refreshErrno = 0;
  EXPECT_EQ(qv::GetUSBPrinterIndex("USB001"), -1);
  EXPECT_EQ(messages.Texts.size(), 1u);
  // The port list of the main window says nothing of its own.
  std::vector<std::string> display, files;
  library.refreshErrno = EACCES;
  qv::EnumUSBPrinters(display, files, " - ");
  EXPECT_EQ(messages.Texts.size(), 1u);
}

// An open refused: the reason is told once, right after the failure.
TEST_F(UsbAccessReports, OpenRefusedSaysWhy) {
  struct Case {
    int error;
    const char* says;  // empty: nothing is said
  } cases[] = {
      {EBUSY, "another program"},
      {EACCES, "permission"},
      {ENODEV, ""},
      {ECONNREFUSED, ""},
  };
  library.openResult = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    messages.Texts.clear();
    library.openErrno = c.error;
    EXPECT_FALSE(qv::SendToUSBPrinter({0x1B, 0x40}, 0));
    EXPECT_EQ(qv::ReportUsbOpenFailure(), *c.says != '\0');
    EXPECT_FALSE(qv::ReportUsbOpenFailure());  // told once
    if (*c.says) {
      ASSERT_EQ(messages.Texts.size(), 1u);
      EXPECT_NE(messages.Texts[0].find(c.says), std::string::npos) << messages.Texts[0];
    } else {
      EXPECT_TRUE(messages.Texts.empty());
    }
  }
  // A later successful write leaves nothing to tell.
  library.openResult = 42;
  EXPECT_TRUE(qv::SendToUSBPrinter({0x1B, 0x40}, 0));
  EXPECT_FALSE(qv::ReportUsbOpenFailure());
}

}  // namespace
