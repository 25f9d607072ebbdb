// USB printers out of this user's reach: the device nodes found in sysfs,
// the message that names them, and the reasons the port library's calls
// give, against a scripted port library. When the user is told is the
// session's (tests/session).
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
#include "PortDiscovery.h"
#include "PortLibrary.h"
#include "TempDir.h"
#include "UsbAccess.h"

namespace fs = std::filesystem;

namespace {

// A sysfs tree as /sys/bus/usb/devices lays it out.
class FakeSysfs {
 public:
  FakeSysfs() : m_root(m_tempDir.Path()) {}
  void Device(const std::string& name, int bus, int address) {
    Write(name + "/busnum", std::to_string(bus) + "\n");
    Write(name + "/devnum", std::to_string(address) + "\n");
  }
  void Interface(const std::string& name, const std::string& interfaceClass) {
    Write(name + "/bInterfaceClass", interfaceClass + "\n");
  }
  const std::string& Root() const { return m_root; }

 private:
  void Write(const std::string& file, const std::string& text) {
    m_tempDir.Write(file, text);
  }
  qv::test::TempDir m_tempDir{"qv-sysfs"};
  std::string m_root;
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
  for (qv::ProgramLanguage language : {qv::kEnglish, qv::kSimplifiedChinese, qv::kTraditionalChinese}) {
    qv::LoadGlobalStringsFrom(language, qv::FindEmbeddedResource("RESSTRING"));
    const std::string denied = qv::UsbAccessMessage(EACCES, {"/dev/bus/usb/001/004", "/dev/bus/usb/002/012"});
    EXPECT_NE(denied.find("/dev/bus/usb/001/004, /dev/bus/usb/002/012"), std::string::npos) << denied;
    EXPECT_NE(denied.find("udev"), std::string::npos) << denied;
    EXPECT_EQ(denied.find("%s"), std::string::npos) << denied;
    EXPECT_NE(qv::UsbAccessMessage(EACCES, {}).find("/dev/bus/usb/"), std::string::npos);
    EXPECT_EQ(qv::UsbAccessMessage(EBUSY, {"/dev/bus/usb/001/004"}), qv::g_GlobalString.UsbPrinterBusy);
    for (int other : {0, ETIMEDOUT, ENODEV, EIO}) EXPECT_EQ(qv::UsbAccessMessage(other, {}), "") << other;
  }
  qv::LoadGlobalStringsFrom(qv::kEnglish, qv::FindEmbeddedResource("RESSTRING"));
}

// What the port library's calls say of a USB printer out of reach: the
// rescan and the open give UsbAccessError's reading of errno (EACCES and
// EBUSY kept, anything else 0), for the session to explain to the user.
TEST(UsbAccessErrors, RescanAndOpenSayWhatKeptAPrinterOut) {
  qv::test::FakePortLibrary library;
  library.printers = {{"USB002", "MFG:Quorvant;MDL:QA-210;", "usb://Quorvant/QA-210?serial=2"}};
  for (int error : {EACCES, 0}) {
    SCOPED_TRACE(error);
    library.refreshErrno = error;
    int refreshError = -1;
    EXPECT_EQ(qv::GetUSBPrinterIndex(library, "USB001", &refreshError), -1);
    EXPECT_EQ(refreshError, error);
    refreshError = -1;
    EXPECT_EQ(qv::GetUSBPrinterIndex(library, "USB002", &refreshError), 0);
    EXPECT_EQ(refreshError, error);
    std::vector<std::string> display, files;
    refreshError = -1;
    EXPECT_EQ(qv::EnumUSBPrinters(library, display, files, " - ", &refreshError), 1);
    EXPECT_EQ(refreshError, error);
  }

  struct Case {
    int error;
    int kept;
  } cases[] = {{EBUSY, EBUSY}, {EACCES, EACCES}, {ENODEV, 0}, {ECONNREFUSED, 0}};
  library.openResult = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    library.openErrno = c.error;
    int openError = -1;
    EXPECT_FALSE(qv::SendToUSBPrinter(library, {0x1B, 0x40}, 0, &openError));
    EXPECT_EQ(openError, c.kept);
    EXPECT_EQ(qv::UsbAccessError(c.error), c.kept);
  }
  library.openResult = 42;
  EXPECT_TRUE(qv::SendToUSBPrinter(library, {0x1B, 0x40}, 0, nullptr));
}

}  // namespace
