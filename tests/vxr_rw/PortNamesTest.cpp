// Port names from device URIs, the per-user USB port registry, and the device
// URIs built as CUPS's usb backend builds them.
#include "PortNames.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using vxrtest::EnvVar;
using vxrtest::TempDir;

class PortNames : public ::testing::Test {
 protected:
  TempDir m_tempDir;
  EnvVar m_file{"QV_USB_PORTS_FILE", m_tempDir.File("usb-ports.ini")};
};

TEST_F(PortNames, FromDeviceUri) {
  struct Row {
    const char* Uri;
    const char* Port;
  };
  const Row rows[] = {
      {"usb://Quorvant/QA-210?serial=VQ0001", "USB001"},
      {"usb://Quorvant/QA-310?serial=VQ0002", "USB002"},
      {"usb://Quorvant/QA-210?serial=VQ0001", "USB001"},
      {"parallel:/dev/lp0", "LPT1"},
      {"parallel:/dev/lp2", "LPT3"},
      {"parallel:/dev/lp", "parallel:/dev/lp"},
      {"parallel:/dev/lpx", "parallel:/dev/lpx"},
      {"parallel:/dev/usb/lp0", "parallel:/dev/usb/lp0"},
      {"serial:/dev/ttyS0", "COM1"},
      {"serial:/dev/ttyS1?baud=9600+bits=8+parity=none", "COM2"},
      {"serial:/dev/ttyUSB0", "serial:/dev/ttyUSB0"},
      {"socket://192.168.1.5", "IP_192.168.1.5"},
      {"socket://127.0.0.1:9100", "IP_127.0.0.1"},
      {"socket://printer.local:9100/?waiteof=false", "IP_printer.local"},
      {"socket://[::1]:9100", "IP_::1"},
      {"file:/tmp/out.prn", "/tmp/out.prn"},
      {"file:///tmp/out.prn", "/tmp/out.prn"},
      {"ipp://host/printers/q", "ipp://host/printers/q"},
      {"", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Uri);
    EXPECT_EQ(qv::PortNameFromDeviceUri(row.Uri), row.Port);
  }
}

TEST_F(PortNames, RegistryPathFromTheEnvironment) {
  struct Row {
    const char* PortsFile;
    const char* XdgConfig;
    const char* Home;
    const char* Path;
  };
  const Row rows[] = {
      {"/x/ports.ini", "/cfg", "/home/u", "/x/ports.ini"},
      {"", "/cfg", "/home/u", "/cfg/qvsettings/usb-ports.ini"},
      {"", "", "/home/u", "/home/u/.config/qvsettings/usb-ports.ini"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Path);
    EnvVar a("QV_USB_PORTS_FILE", row.PortsFile), b("XDG_CONFIG_HOME", row.XdgConfig),
        c("HOME", row.Home);
    EXPECT_EQ(qv::UsbPortRegistryPath(), row.Path);
  }
}

TEST_F(PortNames, NumbersAreKeptInTheFileAcrossProcesses) {
  EnvVar nested("QV_USB_PORTS_FILE", m_tempDir.File("new/dirs/usb-ports.ini"));
  pid_t child = ::fork();
  if (child == 0) {
    bool ok = qv::UsbPortNameForUri("usb://A/a?serial=1") == "USB001";
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  EXPECT_EQ(qv::UsbPortNameForUri("usb://B/b?serial=2"), "USB002");
  EXPECT_EQ(qv::UsbPortNameForUri("usb://A/a?serial=1"), "USB001");
  std::string file = vxrtest::ReadFile(m_tempDir.File("new/dirs/usb-ports.ini"));
  EXPECT_NE(file.find("USB001=usb://A/a?serial=1\n"), std::string::npos) << file;
  EXPECT_NE(file.find("USB002=usb://B/b?serial=2\n"), std::string::npos) << file;
}

TEST_F(PortNames, ExistingEntriesAreKeptAndNewOnesFollowTheHighest) {
  m_tempDir.Write("usb-ports.ini",
              "[USB]\r\nUSB007=usb://Old/seven\r\n; a comment\r\nUSB002=usb://Old/two\r\n");
  EXPECT_EQ(qv::UsbPortNameForUri("usb://Old/two"), "USB002");
  EXPECT_EQ(qv::UsbPortNameForUri("usb://New/one"), "USB008");
  std::string file = vxrtest::ReadFile(m_tempDir.File("usb-ports.ini"));
  EXPECT_EQ(file.find("[USB]\r\nUSB007=usb://Old/seven\r\n; a comment\r\nUSB002=usb://Old/two\r\n"),
            0u)
      << file;
}

// Numbers have at most nine digits: past the highest one, the lowest free
// number is given, so that every name written also reads back.
TEST_F(PortNames, PastTheHighestNumberTheLowestFreeOneIsGiven) {
  m_tempDir.Write("usb-ports.ini", "[USB]\nUSB999999999=usb://Old/last\nUSB001=usb://Old/one\n");
  const std::string a = qv::UsbPortNameForUri("usb://New/a");
  const std::string b = qv::UsbPortNameForUri("usb://New/b");
  EXPECT_EQ(a, "USB002");
  EXPECT_EQ(b, "USB003");
  // Read back from the file alone.
  EnvVar again("QV_USB_PORTS_FILE", m_tempDir.File("usb-ports.ini"));
  EXPECT_EQ(qv::UsbPortNameForUri("usb://New/a"), "USB002");
  EXPECT_EQ(qv::UsbPortNameForUri("usb://Old/last"), "USB999999999");
}

// Whatever the file says, two devices never get one name, and a device keeps
// the name it was given.
TEST_F(PortNames, DevicesNeverShareANameWhateverTheFileSays) {
  struct Row {
    const char* Name;
    const char* File;
    std::vector<std::pair<const char*, const char*>> Expected;  // URI, name ("" any)
  };
  const Row rows[] = {
      {"one number on two lines: the first keeps it",
       "[USB]\r\nUSB003=usb://A/a\r\nUSB003=usb://B/b\r\n",
       {{"usb://A/a", "USB003"}, {"usb://B/b", "USB004"}, {"usb://C/c", "USB005"}}},
      {"the highest number the file can hold is taken",
       "[USB]\nUSB999999999=usb://Last/l\n",
       {{"usb://Last/l", "USB999999999"}, {"usb://A/a", ""}, {"usb://B/b", ""}}},
      {"a device on two lines leaves the second number to a new one",
       "[USB]\nUSB999999999=usb://Last/l\nUSB002=usb://X/x\nUSB001=usb://X/x\n",
       {{"usb://X/x", "USB002"}, {"usb://A/a", "USB001"}, {"usb://B/b", "USB003"}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    m_tempDir.Write("usb-ports.ini", row.File);
    std::map<std::string, std::string> given;
    std::set<std::string> names;
    for (const auto& [uri, expected] : row.Expected) {
      std::string name = qv::UsbPortNameForUri(uri);
      if (*expected) {
        EXPECT_EQ(name, expected) << uri;
      }
      EXPECT_TRUE(names.insert(name).second) << uri << " got " << name << " again";
      given[uri] = name;
    }
    for (const auto& [uri, name] : given) EXPECT_EQ(qv::UsbPortNameForUri(uri), name) << uri;
  }
}

TEST_F(PortNames, WithoutAWritableFileNamesStillHoldInTheProcess) {
  m_tempDir.Write("plain", "");
  EnvVar blocked("QV_USB_PORTS_FILE", m_tempDir.File("plain/usb-ports.ini"));
  std::string a = qv::UsbPortNameForUri("usb://Q/unsaved-a");
  std::string b = qv::UsbPortNameForUri("usb://Q/unsaved-b");
  EXPECT_NE(a, b);
  EXPECT_EQ(qv::UsbPortNameForUri("usb://Q/unsaved-a"), a);
  EXPECT_EQ(a.substr(0, 3), "USB");
}

// Several programs start at once and each names its printers: no number is
// given twice, no entry is lost, and a device seen by all gets one number.
TEST_F(PortNames, ProgramsStartingAtOnceGetDistinctNumbers) {
  constexpr int kPrograms = 8, kEach = 5;
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  struct Child {
    pid_t Pid;
    int Out;
  };
  std::vector<Child> children;
  for (int c = 0; c < kPrograms; ++c) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
      ::close(start[1]);
      ::close(out[0]);
      char go;
      (void)!::read(start[0], &go, 1);  // returns when the parent closes its end
      std::string report;
      for (int i = 0; i < kEach; ++i) {
        std::string uri = "usb://P" + std::to_string(c) + "/M?serial=" + std::to_string(i);
        report += uri + " " + qv::UsbPortNameForUri(uri) + "\n";
        report += "common " + qv::UsbPortNameForUri("usb://Common/M") + "\n";
      }
      (void)!::write(out[1], report.data(), report.size());
      ::_exit(0);
    }
    ::close(out[1]);
    children.push_back({pid, out[0]});
  }
  ::close(start[0]);
  ::close(start[1]);  // all start now

  std::map<std::string, std::string> named;  // URI -> port name
  std::set<std::string> common;
  for (auto& child : children) {
    std::string report;
    char buf[4096];
    for (ssize_t n; (n = ::read(child.Out, buf, sizeof buf)) > 0;) report.append(buf, n);
    ::close(child.Out);
    int status = 0;
    ::waitpid(child.Pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::size_t pos = 0;
    for (std::size_t nl; (nl = report.find('\n', pos)) != std::string::npos; pos = nl + 1) {
      std::string line = report.substr(pos, nl - pos);
      std::string uri = line.substr(0, line.find(' ')), port = line.substr(line.find(' ') + 1);
      if (uri == "common")
        common.insert(port);
      else
        named[uri] = port;
    }
  }
  ASSERT_EQ(named.size(), static_cast<std::size_t>(kPrograms * kEach));
  EXPECT_EQ(common.size(), 1u);
  std::set<std::string> numbers(common);
  for (const auto& [uri, port] : named) numbers.insert(port);
  EXPECT_EQ(numbers.size(), named.size() + 1) << "a number was given twice";

  // The file holds every one of them, under the name each program was told.
  std::string file = vxrtest::ReadFile(m_tempDir.File("usb-ports.ini"));
  for (const auto& [uri, port] : named)
    EXPECT_NE(file.find(port + "=" + uri + "\n"), std::string::npos) << uri;
  EXPECT_NE(file.find(*common.begin() + "=usb://Common/M\n"), std::string::npos);
  EXPECT_EQ(qv::UsbPortNameForUri("usb://Common/M"), *common.begin());
  EXPECT_EQ(qv::UsbPortNameForUri("usb://Later/M"),
            "USB0" + std::to_string(kPrograms * kEach + 2));
}

TEST(MakeUsbDeviceUri, AsCupsBuildsIt) {
  struct Row {
    const char* DeviceId;
    const char* Serial;
    int Interface;
    const char* Uri;
  };
  const Row rows[] = {
      {"MFG:Quorvant;MDL:QA-210;CMD:ESC/P;SN:VQ0001;", "VQ0001", 0,
       "usb://Quorvant/QA-210?serial=VQ0001"},
      // MANUFACTURER and MODEL come before MFG and MDL; keys in any case.
      {"MFG:Other;MANUFACTURER:Quorvant Ltd;MDL:Other;MODEL:QA 210;", "", 0,
       "usb://Quorvant%20Ltd/QA%20210"},
      {"mfg:Quorvant;mdl:QA-210;", "", 0, "usb://Quorvant/QA-210"},
      // Hewlett-Packard becomes HP, and a model that repeats the maker loses it.
      {"MFG:Hewlett-Packard;MDL:HP LaserJet P1006;", "ABC", 0,
       "usb://HP/LaserJet%20P1006?serial=ABC"},
      {"MFG:hewlett-packard;MDL:DeskJet 940C;", "", 0, "usb://HP/DeskJet%20940C"},
      {"MFG:Quorvant;MDL:QuorvantQA;", "", 0, "usb://Quorvant/QuorvantQA"},
      {"MFG: Quorvant ;MDL:  QA-210  ;", "", 0, "usb://Quorvant/QA-210"},
      // Serial and interface options.
      {"MFG:Q;MDL:M;", "S1", 1, "usb://Q/M?serial=S1&interface=1"},
      {"MFG:Q;MDL:M;", "", 2, "usb://Q/M?interface=2"},
      {"MFG:Q;MDL:M;", "S1", 0, "usb://Q/M?serial=S1"},
      // Percent-encoding: blanks, "%", bytes above 127, and "/" in the host.
      {"MFG:Q;MDL:M;", "A B%C", 0, "usb://Q/M?serial=A%20B%25C"},
      {"MFG:A/B;MDL:C/D;", "", 0, "usb://A%2FB/C/D"},
      {"MFG:Q;MDL:Caf\xE9;", "", 0, "usb://Q/Caf%E9"},
      // Fields CUPS does not count: a last one without ";"; a repeated key
      // gives its last value.
      {"MFG:Quorvant;MDL:QA-210", "", 0, "usb://Quorvant/Unknown%20Model"},
      {"MDL:A;MFG:Q;MDL:B;", "", 0, "usb://Q/B"},
      {"", "", 0, "usb://Unknown/Printer"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.DeviceId);
    EXPECT_EQ(qv::MakeUsbDeviceUri(row.DeviceId, row.Serial, row.Interface), row.Uri);
  }
}

// Fields full of characters that need encoding overflow a 1024-byte URI;
// such printers must still get URIs of their own, not one empty URI.
// A manufacturer that reads as an address in brackets ("%" and ":" in it)
// keeps its control characters out of the URI all the same.
TEST(MakeUsbDeviceUri, ControlCharactersNeverReachTheUri) {
  const std::string cr = qv::MakeUsbDeviceUri("MFG:a%b:c\rd;MDL:M;", "", 0);
  const std::string lf = qv::MakeUsbDeviceUri("MFG:a%b:c\nd;MDL:M;", "", 0);
  for (const std::string& uri : {cr, lf}) {
    EXPECT_EQ(uri.rfind("usb://", 0), 0u) << uri;
    for (unsigned char c : uri) EXPECT_TRUE(c >= 0x20 && c != 0x7F) << uri;
  }
  EXPECT_NE(cr, lf);
}

TEST(MakeUsbDeviceUri, LongEncodedFieldsStillGiveDistinctUris) {
  const std::string percents(255, '%');
  const std::string a = qv::MakeUsbDeviceUri("MFG:" + percents + ";MDL:" + percents + ";", "A", 0);
  const std::string b = qv::MakeUsbDeviceUri("MFG:" + percents + ";MDL:" + percents + ";", "B", 0);
  EXPECT_GT(a.size(), 1024u);
  EXPECT_EQ(a.rfind("usb://%25%25", 0), 0u) << a;
  EXPECT_NE(a, b);
}

}  // namespace
