// Entry point of the emulated-USB tests. umockdev redirects /sys, /dev and the
// usbfs requests only inside its preload library, which must be there from
// the process's start: a program started without it starts itself again
// with it, so ctest, test discovery and a developer's shell all run the
// tests the same way. Without umockdev the program fails; it never passes
// by testing nothing.
#include "UsbTestbed.h"

#include "ScopedEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <umockdev.h>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace qv::test {
namespace {

constexpr const char* kPreload = QV_UMOCKDEV_PRELOAD;  // full path, from the build

bool PreloadActive() {
  void* h = ::dlopen(kPreload, RTLD_NOW | RTLD_NOLOAD);
  if (!h) return false;
  ::dlclose(h);
  return true;
}

// A sanitizer runtime loaded as a shared library (a sanitizer build) must
// stay first in the list of libraries; empty when there is none.
std::string SanitizerRuntime() {
  std::string found;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        std::string name = info->dlpi_name ? info->dlpi_name : "";
        std::string base = name.substr(name.rfind('/') + 1);
        bool runtime = base.rfind("libclang_rt.", 0) == 0 || base.rfind("libasan.so", 0) == 0 ||
                       base.rfind("libtsan.so", 0) == 0 || base.rfind("libubsan.so", 0) == 0;
        if (runtime && static_cast<std::string*>(data)->empty()) *static_cast<std::string*>(data) = name;
        return 0;
      },
      &found);
  return found;
}

// "NAME=a=1:log_path=x:b=2" -> "NAME=a=1:b=2".
std::string WithoutLogPath(const std::string& var) {
  const std::size_t eq = var.find('=');
  std::string out = var.substr(0, eq + 1);
  std::string rest = var.substr(eq + 1);
  bool first = true;
  for (std::size_t pos = 0; pos <= rest.size();) {
    std::size_t end = rest.find(':', pos);
    if (end == std::string::npos) end = rest.size();
    const std::string option = rest.substr(pos, end - pos);
    if (!option.empty() && option.rfind("log_path=", 0) != 0 && option.rfind("log_exe_name=", 0) != 0) {
      out += (first ? "" : ":") + option;
      first = false;
    }
    pos = end + 1;
  }
  return out;
}

// Starts this program again with the preload library in LD_PRELOAD; returns
// only on failure.
[[noreturn]] void RestartUnderPreload(char** argv) {
  std::vector<std::string> env;
  std::string sanitizer = SanitizerRuntime();
  std::string preload = sanitizer.empty() ? kPreload : sanitizer + ":" + kPreload;
  bool tried = false;
  for (char** e = environ; *e; ++e) {
    std::string var = *e;
    // The preload library takes over file opens and cannot serve the
    // sanitizer runtime's own log file at start (the program crashes): under
    // umockdev, reports go to standard error, and the failing test shows them.
    for (const char* name : {"ASAN_OPTIONS=", "UBSAN_OPTIONS=", "TSAN_OPTIONS=", "LSAN_OPTIONS="})
      if (var.rfind(name, 0) == 0) var = WithoutLogPath(var);
    if (var.rfind("LD_PRELOAD=", 0) == 0) {
      std::string old = var.substr(11);
      tried = old.find(kPreload) != std::string::npos;
      if (!old.empty()) preload += ":" + old;
      continue;
    }
    env.push_back(var);
  }
  if (tried) {
    std::fprintf(stderr, "umockdev's preload library %s did not load; install the package umockdev\n",
                 kPreload);
    std::exit(1);
  }
  env.push_back("LD_PRELOAD=" + preload);
  std::vector<char*> envp;
  for (auto& v : env) envp.push_back(v.data());
  envp.push_back(nullptr);
  ::execve("/proc/self/exe", argv, envp.data());
  std::perror("cannot start the tests again under umockdev");
  std::exit(1);
}

UMockdevTestbed* g_pTestbed = nullptr;

// Bus 1's root hub: a device that is no printer, listed by libusb as on any
// machine.
constexpr const char* kRootHub =
    "P: /devices/pci0000:00/0000:00:14.0/usb1\n"
    "N: bus/usb/001/001\n"
    "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DRIVER=usb\n"
    "E: BUSNUM=001\nE: DEVNUM=001\nE: DEVNAME=/dev/bus/usb/001/001\n"
    "A: busnum=1\\n\nA: devnum=1\\n\nA: speed=480\\n\nA: bConfigurationValue=1\\n\n"
    "H: descriptors=12010002090001406b1d020006060302010109021900010100e0000904000001090000000705810304000c\n";

class TestbedEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    g_pTestbed = umockdev_testbed_new();
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(g_pTestbed, kRootHub, &error)) {
      ADD_FAILURE() << "cannot add the root hub: " << (error ? error->message : "?");
      g_clear_error(&error);
    }
    // The port numbers go to a file of this run, and no virtual printers are
    // listed.
    m_dir = std::make_unique<qv::test::TempDir>("qv-usb");
    m_portsFile = std::make_unique<ScopedEnv>("QV_USB_PORTS_FILE", m_dir->File("usb-ports.ini"));
    m_virtual = std::make_unique<ScopedEnv>("VXR_RW_VIRTUAL", std::nullopt);
  }
  void TearDown() override {
    g_object_unref(g_pTestbed);  // removes its directory
    g_pTestbed = nullptr;
    m_virtual.reset();
    m_portsFile.reset();
    m_dir.reset();
  }

 private:
  std::unique_ptr<qv::test::TempDir> m_dir;
  std::unique_ptr<ScopedEnv> m_portsFile;
  std::unique_ptr<ScopedEnv> m_virtual;
};

}  // namespace

UMockdevTestbed* UsbTestbed() { return g_pTestbed; }

}  // namespace qv::test

int main(int argc, char** argv) {
  if (!qv::test::PreloadActive()) qv::test::RestartUnderPreload(argv);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new qv::test::TestbedEnvironment);
  return RUN_ALL_TESTS();
}
