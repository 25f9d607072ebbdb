/*
 * Binds libvxr_rw.so at run time, so the program still starts on a machine without it. One
 * VxrLibrary serves the whole process, and its calls go through Load, which makes a single attempt
 * and remembers the outcome. After a success the calls are passed on through the function table.
 * After a failure they give the answers of a library that has no printers, while the reason stays
 * readable through PortLibraryLoadError.
 */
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
struct VxrTable {
  // dlsym carries no type information, so each signature here must match the library's export
  // exactly; the compiler cannot notice a difference.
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
  // readlink adds no terminating zero, so the path is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string path(buf, static_cast<std::size_t>(n));
  auto slash = path.rfind('/');
  // "/opt/qv/qvsettings" gives "/opt/qv". An empty result makes Load skip the program's directory
  // and go straight to the system search.
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

template <typename F>
bool Bind(void* handle, const char* name, F& fn, std::string& error) {
  fn = reinterpret_cast<F>(::dlsym(handle, name));
  if (!fn) error = std::string("libvxr_rw.so lacks the function ") + name;
  return fn != nullptr;
}

class VxrLibrary final : public IPortLibrary {
 public:
  int USBPrintRefresh() override { return Load() ? m_table.USBPrintRefresh() : 0; }
  int GetUSBPrintFileName(int printer, char* fileName, unsigned int* size) override {
    return Load() ? m_table.GetUSBPrintFileName(printer, fileName, size) : 0;
  }
  int GetUSBHWID(int printer, char* portName, int portSize, char* deviceId, int deviceIdSize) override {
    return Load() ? m_table.GetUSBHWID(printer, portName, portSize, deviceId, deviceIdSize) : 0;
  }
  std::intptr_t OpenPrinterUSBPort(int printerPlusOne) override {
    return Load() ? m_table.OpenPrinterUSBPort(printerPlusOne) : -1;
  }
  int WritePort(std::intptr_t port, const void* data, int count, int timeoutMs) override {
    return Load() ? m_table.WritePort(port, data, count, timeoutMs) : -2;
  }
  int ReadPort(std::intptr_t port, void* buffer, int count, int timeoutMs) override {
    if (Load()) return m_table.ReadPort(port, buffer, count, timeoutMs);
    // Zero bytes alone would look like a silent printer; the errno is what makes this a failure to
    // the caller.
    errno = ENODEV;
    return 0;
  }
  int CloseUSBPort(std::intptr_t port) override { return Load() ? m_table.CloseUSBPort(port) : 0; }

  // Does not load the library itself, so an empty text may also mean that no call has been made
  // yet.
  std::string Error() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_error;
  }

 private:
  // Loads the library on first use; true when every call is bound.
  bool Load() {
    // Held only while loading, not during the library call that follows, so a slow read on one
    // thread does not hold up a write on another.
    std::lock_guard<std::mutex> lock(m_mutex);
    // A failed attempt is not repeated: a library installed later is found only after a restart.
    if (m_tried) return m_loaded;
    m_tried = true;
    void* handle = nullptr;
    std::string dir = ProgramDirectory();
    // RTLD_NOW makes unresolved symbols fail here, where the failure can be reported, and not in
    // the middle of a later call.
    if (!dir.empty()) handle = ::dlopen((dir + "/libvxr_rw.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) handle = ::dlopen("libvxr_rw.so", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = ::dlerror();
      m_error = std::string("cannot load libvxr_rw.so: ") + (why ? why : "not found");
    } else {
      // Stops at the first missing function, which m_error then names. A partly filled table is
      // never called, since m_loaded stays false.
      m_loaded = Bind(handle, "USBPrintRefresh", m_table.USBPrintRefresh, m_error) &&
                  Bind(handle, "GetUSBPrintFileName", m_table.GetUSBPrintFileName, m_error) &&
                  Bind(handle, "GetUSBHWID", m_table.GetUSBHWID, m_error) &&
                  Bind(handle, "OpenPrinterUSBPort", m_table.OpenPrinterUSBPort, m_error) &&
                  Bind(handle, "WritePort", m_table.WritePort, m_error) &&
                  Bind(handle, "ReadPort", m_table.ReadPort, m_error) &&
                  Bind(handle, "CloseUSBPort", m_table.CloseUSBPort, m_error);
    }
    if (!m_loaded) {
      std::cerr << "qvsettings: " << m_error << "; USB printers cannot be reached" << std::endl;
    }
    return m_loaded;
  }

  std::mutex m_mutex;  // guards the fields below
  bool m_tried = false;
  bool m_loaded = false;
  std::string m_error;
  // Written only during the first Load. Callers read it without the lock, but only after Load has
  // returned true.
  VxrTable m_table{};
};

VxrLibrary& RealLibrary() {
  static VxrLibrary library;
  return library;
}

}  // namespace

int UsbAccessError(int error) { return error == EACCES || error == EBUSY ? error : 0; }

IPortLibrary& GetPortLibrary() { return RealLibrary(); }

std::string PortLibraryLoadError() { return RealLibrary().Error(); }

}  // namespace qv
