#include "PortLibrary.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iostream>
#include <mutex>

namespace qv {
namespace {

// The seven calls of libvxr_rw.so, bound once.
struct TVxrTable {
  int (*USBPrintRefresh)();
  int (*GetUSBPrintFileName)(int, char*, unsigned int*);
  int (*GetUSBHWID)(int, char*, int, char*, int);
  std::intptr_t (*OpenPrinterUSBPort)(int);
  int (*WritePort)(std::intptr_t, const void*, int, int);
  int (*ReadPort)(std::intptr_t, void*, int, int);
  int (*CloseUSBPort)(std::intptr_t);
};

std::string ProgramDirectory() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string path(buf, static_cast<std::size_t>(n));
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

template <typename F>
bool Bind(void* handle, const char* name, F& fn, std::string& error) {
  fn = reinterpret_cast<F>(::dlsym(handle, name));
  if (!fn) error = std::string("libvxr_rw.so lacks the function ") + name;
  return fn != nullptr;
}

class TVxrLibrary final : public IPortLibrary {
 public:
  int USBPrintRefresh() override { return Load() ? m_Table.USBPrintRefresh() : 0; }
  int GetUSBPrintFileName(int printer, char* fileName, unsigned int* size) override {
    return Load() ? m_Table.GetUSBPrintFileName(printer, fileName, size) : 0;
  }
  int GetUSBHWID(int printer, char* portName, int portSize, char* deviceId, int deviceIdSize) override {
    return Load() ? m_Table.GetUSBHWID(printer, portName, portSize, deviceId, deviceIdSize) : 0;
  }
  std::intptr_t OpenPrinterUSBPort(int printerPlusOne) override {
    return Load() ? m_Table.OpenPrinterUSBPort(printerPlusOne) : -1;
  }
  int WritePort(std::intptr_t port, const void* data, int count, int timeoutMs) override {
    return Load() ? m_Table.WritePort(port, data, count, timeoutMs) : -2;
  }
  int ReadPort(std::intptr_t port, void* buffer, int count, int timeoutMs) override {
    if (Load()) return m_Table.ReadPort(port, buffer, count, timeoutMs);
    errno = ENODEV;
    return 0;
  }
  int CloseUSBPort(std::intptr_t port) override { return Load() ? m_Table.CloseUSBPort(port) : 0; }

  std::string Error() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_strError;
  }

 private:
  // Loads the library on first use; true when every call is bound.
  bool Load() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_bTried) return m_bLoaded;
    m_bTried = true;
    void* handle = nullptr;
    std::string dir = ProgramDirectory();
    if (!dir.empty()) handle = ::dlopen((dir + "/libvxr_rw.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) handle = ::dlopen("libvxr_rw.so", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = ::dlerror();
      m_strError = std::string("cannot load libvxr_rw.so: ") + (why ? why : "not found");
    } else {
      m_bLoaded = Bind(handle, "USBPrintRefresh", m_Table.USBPrintRefresh, m_strError) &&
                  Bind(handle, "GetUSBPrintFileName", m_Table.GetUSBPrintFileName, m_strError) &&
                  Bind(handle, "GetUSBHWID", m_Table.GetUSBHWID, m_strError) &&
                  Bind(handle, "OpenPrinterUSBPort", m_Table.OpenPrinterUSBPort, m_strError) &&
                  Bind(handle, "WritePort", m_Table.WritePort, m_strError) &&
                  Bind(handle, "ReadPort", m_Table.ReadPort, m_strError) &&
                  Bind(handle, "CloseUSBPort", m_Table.CloseUSBPort, m_strError);
    }
    if (!m_bLoaded) {
      std::cerr << "qvsettings: " << m_strError << "; USB printers cannot be reached" << std::endl;
    }
    return m_bLoaded;
  }

  std::mutex m_Mutex;  // guards the fields below
  bool m_bTried = false;
  bool m_bLoaded = false;
  std::string m_strError;
  TVxrTable m_Table{};
};

TVxrLibrary& RealLibrary() {
  static TVxrLibrary library;
  return library;
}

IPortLibrary* g_pTestLibrary = nullptr;

}  // namespace

int UsbAccessError(int error) { return error == EACCES || error == EBUSY ? error : 0; }

IPortLibrary& GetPortLibrary() { return g_pTestLibrary ? *g_pTestLibrary : RealLibrary(); }

std::string PortLibraryLoadError() { return RealLibrary().Error(); }

void SetPortLibraryForTesting(IPortLibrary* library) { g_pTestLibrary = library; }

}  // namespace qv
