#include "UsbPrinters.h"

#include "DeviceId.h"

#include <libusb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

namespace vxr {
namespace {

constexpr int kDeviceIdBufSize = 1024;
constexpr unsigned kDeviceIdTimeoutMs = 5000;
// Printer class request GET_DEVICE_ID: class, to the interface, device to host.
constexpr std::uint8_t kGetDeviceIdType = 0xA1;

// One libusb context for the life of the process, started on first use and
// tried again on later scans while it cannot start (no USB here); nullptr
// meanwhile. Never freed: ports may outlive any owner.
libusb_context* Context() {
  static std::mutex lock;  // guards ctx
  static libusb_context* ctx = nullptr;
  std::lock_guard guard(lock);
  if (!ctx && libusb_init(&ctx) != LIBUSB_SUCCESS) ctx = nullptr;
  return ctx;
}

struct DeviceKey {
  std::uint8_t Bus, Address;
  int Config, Interface, Alt;
  bool operator<(const DeviceKey& o) const {
    return std::tie(Bus, Address, Config, Interface, Alt) <
           std::tie(o.Bus, o.Address, o.Config, o.Interface, o.Alt);
  }
};

// What a device told about itself, read once while it stays attached so that
// rescanning (every few seconds) neither disturbs a bound printer driver nor
// talks to a printer in the middle of an exchange.
struct Strings {
  std::string DeviceId, Serial, Manufacturer, Product;
};

// By device; guarded by g_CacheLock. Devices no longer attached are dropped
// on each scan.
std::mutex g_CacheLock;
std::map<DeviceKey, Strings> g_Strings;

// Asks for the device ID: LIBUSB_SUCCESS with id set, or the libusb error.
// A reply that holds no device ID counts as LIBUSB_ERROR_PIPE, as a stall
// does: the printer answered.
int QueryDeviceId(libusb_device_handle* h, const UsbPrinterInfo& p, std::string& id) {
  unsigned char buf[kDeviceIdBufSize];
  int n = libusb_control_transfer(
      h, kGetDeviceIdType, 0,
      static_cast<std::uint16_t>(p.ConfigIndex),
      static_cast<std::uint16_t>((p.InterfaceNo << 8) | p.AltSetting), buf, sizeof buf,
      kDeviceIdTimeoutMs);
  if (n < 0) return n;
  auto got = DeviceIdFromReply(buf, static_cast<std::size_t>(n), sizeof buf);
  if (!got) return LIBUSB_ERROR_PIPE;
  id = *got;
  return LIBUSB_SUCCESS;
}

std::string ReadDeviceId(libusb_device_handle* h, const UsbPrinterInfo& p) {
  // Without claiming first: works when no driver is bound, and leaves a bound
  // one alone.
  std::string id;
  int r = QueryDeviceId(h, p, id);
  // A bound kernel driver (usblp) may have the request refused: detach it for
  // the moment of the request; releasing re-attaches it. Not when the
  // printer itself answered no (a stall), was silent, or is gone: detaching
  // would change nothing, and a rescan every few seconds would take the
  // driver away as often.
  if (r == LIBUSB_SUCCESS || r == LIBUSB_ERROR_PIPE || r == LIBUSB_ERROR_TIMEOUT ||
      r == LIBUSB_ERROR_NO_DEVICE || libusb_kernel_driver_active(h, p.InterfaceNo) != 1)
    return id;
  libusb_set_auto_detach_kernel_driver(h, 1);
  if (libusb_claim_interface(h, p.InterfaceNo) == LIBUSB_SUCCESS) {
    QueryDeviceId(h, p, id);
    libusb_release_interface(h, p.InterfaceNo);
  }
  return id;
}

// A string descriptor as ASCII (others bytes become '?'); empty when none.
std::string StringDescriptor(libusb_device_handle* h, std::uint8_t index) {
  if (!index) return {};
  unsigned char s[256];
  int len = libusb_get_string_descriptor_ascii(h, index, s, sizeof s);
  return len > 0 ? std::string(reinterpret_cast<char*>(s), static_cast<std::size_t>(len))
                 : std::string();
}

int ErrnoFor(int usbError) {
  switch (usbError) {
    case LIBUSB_ERROR_TIMEOUT: return ETIMEDOUT;
    case LIBUSB_ERROR_NO_DEVICE: return ENODEV;
    case LIBUSB_ERROR_PIPE: return EPIPE;
    case LIBUSB_ERROR_OVERFLOW: return EOVERFLOW;
    case LIBUSB_ERROR_INTERRUPTED: return EINTR;
    case LIBUSB_ERROR_NO_MEM: return ENOMEM;
    default: return EIO;
  }
}

// libusb takes a time-out of 0 as "wait for ever".
unsigned TimeoutFor(int timeoutMs) { return timeoutMs > 0 ? static_cast<unsigned>(timeoutMs) : 1u; }

class UsbPort final : public Port {
 public:
  UsbPort(libusb_device_handle* h, const UsbPrinterInfo& p)
      : m_handle(h), m_interface(p.InterfaceNo), m_endpointOut(p.EndpointOut),
        m_endpointIn(p.EndpointIn) {
    if (m_endpointIn) {
      int packet = libusb_get_max_packet_size(libusb_get_device(h), m_endpointIn);
      if (packet > 0) m_packetIn = packet;
    }
  }
  ~UsbPort() override {
    libusb_release_interface(m_handle, m_interface);  // re-attaches a detached driver
    libusb_close(m_handle);
  }
  UsbPort(const UsbPort&) = delete;
  UsbPort& operator=(const UsbPort&) = delete;

  int Write(const void* data, int count, int timeoutMs) override {
    if (count <= 0) return count == 0 ? 0 : -2;
    int sent = 0;
    int r = libusb_bulk_transfer(m_handle, m_endpointOut,
                                 static_cast<unsigned char*>(const_cast<void*>(data)), count, &sent,
                                 TimeoutFor(timeoutMs));
    if (r == LIBUSB_SUCCESS) return sent;
    return sent > 0 ? sent : -2;
  }

  int Read(void* buffer, int count, int timeoutMs, int& err) override {
    err = 0;
    if (!m_endpointIn) {
      err = EOPNOTSUPP;  // an interface without bulk IN sends nothing back
      return 0;
    }
    if (count <= 0) return 0;
    if (!m_spare.empty()) return TakeSpare(buffer, count);
    int got = 0;
    int r;
    if (count % m_packetIn == 0) {
      r = ReadPackets(static_cast<unsigned char*>(buffer), count, timeoutMs, got);
    } else {
      // A transfer asks for whole packets: a packet larger than the room
      // left would overflow it, and its bytes would be lost. What the caller
      // has no room for waits for the next read.
      m_spare.resize(static_cast<std::size_t>((count / m_packetIn + 1) * m_packetIn));
      r = ReadPackets(m_spare.data(), static_cast<int>(m_spare.size()), timeoutMs, got);
      m_spare.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
      got = TakeSpare(buffer, count);
    }
    // Bytes that came before a time-out are a good read.
    if (r == LIBUSB_SUCCESS || (r == LIBUSB_ERROR_TIMEOUT && got > 0)) return got;
    err = ErrnoFor(r);
    return got;
  }

 private:
  libusb_device_handle* m_handle;
  int m_interface;
  std::uint8_t m_endpointOut;
  std::uint8_t m_endpointIn;
  int m_packetIn = 512;  // wMaxPacketSize of the IN endpoint
  std::vector<unsigned char> m_spare;  // bytes read ahead of the caller, oldest first

  // One bulk IN transfer of whole packets into dst (got: the bytes that
  // came); the libusb result. A zero-length packet ends a transfer without
  // bytes: that is no answer, so the read waits on while time is left.
  int ReadPackets(unsigned char* dst, int size, int timeoutMs, int& got) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      got = 0;
      int r = libusb_bulk_transfer(m_handle, m_endpointIn, dst, size, &got, TimeoutFor(timeoutMs));
      if (r != LIBUSB_SUCCESS || got > 0) return r;
      timeoutMs = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
      if (timeoutMs <= 0) return LIBUSB_ERROR_TIMEOUT;
    }
  }

  // Hands out up to count bytes read ahead earlier.
  int TakeSpare(void* buffer, int count) {
    std::size_t n = std::min(m_spare.size(), static_cast<std::size_t>(count));
    std::memcpy(buffer, m_spare.data(), n);
    m_spare.erase(m_spare.begin(), m_spare.begin() + static_cast<std::ptrdiff_t>(n));
    return static_cast<int>(n);
  }
};

}  // namespace

bool ChoosePrinterInterface(const std::vector<const libusb_config_descriptor*>& configs,
                            UsbPrinterInfo& out) {
  bool found = false;
  for (std::size_t c = 0; c < configs.size(); ++c) {
    const libusb_config_descriptor* cfg = configs[c];
    if (!cfg) continue;
    for (int i = 0; i < cfg->bNumInterfaces; ++i) {
      const libusb_interface& itf = cfg->interface[i];
      for (int a = 0; a < itf.num_altsetting; ++a) {
        const libusb_interface_descriptor& alt = itf.altsetting[a];
        if (alt.bInterfaceClass != LIBUSB_CLASS_PRINTER || alt.bInterfaceSubClass != 1 ||
            (alt.bInterfaceProtocol != 1 && alt.bInterfaceProtocol != 2))
          continue;
        if (found && alt.bInterfaceProtocol <= out.Protocol) continue;
        std::uint8_t epOut = 0, epIn = 0;
        for (int e = 0; e < alt.bNumEndpoints; ++e) {
          const libusb_endpoint_descriptor& ep = alt.endpoint[e];
          if ((ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) != LIBUSB_TRANSFER_TYPE_BULK) continue;
          if (ep.bEndpointAddress & LIBUSB_ENDPOINT_IN) {
            if (!epIn) epIn = ep.bEndpointAddress;
          } else if (!epOut) {
            epOut = ep.bEndpointAddress;
          }
        }
        if (!epOut) continue;
        found = true;
        out.ConfigIndex = static_cast<int>(c);
        out.ConfigValue = cfg->bConfigurationValue;
        out.InterfaceIndex = i;
        out.InterfaceNo = alt.bInterfaceNumber;
        out.AltSetting = alt.bAlternateSetting;
        out.AltSettings = itf.num_altsetting;
        out.Protocol = alt.bInterfaceProtocol;
        out.EndpointOut = epOut;
        // Read from a bulk IN endpoint even on a protocol 1 interface that
        // has one: the printer's answers are what this library is for.
        out.EndpointIn = epIn;
      }
    }
  }
  return found;
}

int ErrnoOfUsbError(int libusbError) {
  switch (libusbError) {
    case LIBUSB_ERROR_ACCESS: return EACCES;
    case LIBUSB_ERROR_BUSY: return EBUSY;
    case LIBUSB_ERROR_NO_DEVICE:
    case LIBUSB_ERROR_NOT_FOUND: return ENODEV;
    default: return EIO;
  }
}

std::vector<UsbPrinterInfo> FindUsbPrinters(bool* accessDenied) {
  if (accessDenied) *accessDenied = false;
  std::vector<UsbPrinterInfo> printers;
  libusb_context* ctx = Context();
  if (!ctx) return printers;
  libusb_device** list = nullptr;
  ssize_t n = libusb_get_device_list(ctx, &list);
  if (n < 0) return printers;

  std::lock_guard lock(g_CacheLock);
  std::map<DeviceKey, Strings> stillAttached;
  for (ssize_t d = 0; d < n; ++d) {
    libusb_device* dev = list[d];
    libusb_device_descriptor dd{};
    if (libusb_get_device_descriptor(dev, &dd) != LIBUSB_SUCCESS) continue;
    std::vector<libusb_config_descriptor*> configs(dd.bNumConfigurations, nullptr);
    for (std::size_t c = 0; c < configs.size(); ++c)
      if (libusb_get_config_descriptor(dev, static_cast<std::uint8_t>(c), &configs[c]) !=
          LIBUSB_SUCCESS)
        configs[c] = nullptr;
    UsbPrinterInfo p;
    bool isPrinter = ChoosePrinterInterface(
        std::vector<const libusb_config_descriptor*>(configs.begin(), configs.end()), p);
    for (auto* cfg : configs) libusb_free_config_descriptor(cfg);
    if (!isPrinter) continue;
    p.Bus = libusb_get_bus_number(dev);
    p.Address = libusb_get_device_address(dev);
    DeviceKey key{p.Bus, p.Address, p.ConfigIndex, p.InterfaceNo, p.AltSetting};
    if (auto cached = g_Strings.find(key); cached != g_Strings.end()) {
      p.DeviceId = cached->second.DeviceId;
      p.Serial = cached->second.Serial;
      p.Manufacturer = cached->second.Manufacturer;
      p.Product = cached->second.Product;
    } else {
      libusb_device_handle* h = nullptr;
      if (const int r = libusb_open(dev, &h); r != LIBUSB_SUCCESS) {
        if (r == LIBUSB_ERROR_ACCESS && accessDenied) *accessDenied = true;
        continue;
      }
      p.Serial = StringDescriptor(h, dd.iSerialNumber);
      p.Manufacturer = StringDescriptor(h, dd.iManufacturer);
      p.Product = StringDescriptor(h, dd.iProduct);
      p.DeviceId = ReadDeviceId(h, p);
      libusb_close(h);
    }
    // A device whose ID could not be read is asked again on the next scan.
    if (!p.DeviceId.empty())
      stillAttached.emplace(key, Strings{p.DeviceId, p.Serial, p.Manufacturer, p.Product});
    printers.push_back(std::move(p));
  }
  libusb_free_device_list(list, 1);
  g_Strings = std::move(stillAttached);
  return printers;
}

std::unique_ptr<Port> OpenUsbPrinter(const UsbPrinterInfo& printer) {
  libusb_context* ctx = Context();
  if (!ctx) {
    errno = ENODEV;
    return nullptr;
  }
  libusb_device** list = nullptr;
  ssize_t n = libusb_get_device_list(ctx, &list);
  if (n < 0) {
    errno = ErrnoOfUsbError(static_cast<int>(n));
    return nullptr;
  }
  libusb_device_handle* h = nullptr;
  int result = LIBUSB_ERROR_NO_DEVICE;
  for (ssize_t d = 0; d < n && !h; ++d) {
    if (libusb_get_bus_number(list[d]) == printer.Bus &&
        libusb_get_device_address(list[d]) == printer.Address) {
      result = libusb_open(list[d], &h);
      if (result != LIBUSB_SUCCESS) h = nullptr;
      break;
    }
  }
  libusb_free_device_list(list, 1);
  if (!h) {
    errno = ErrnoOfUsbError(result);
    return nullptr;
  }
  // Gives up the device; errno says why.
  auto fail = [&](int r) -> std::unique_ptr<Port> {
    libusb_close(h);
    errno = ErrnoOfUsbError(r);
    return nullptr;
  };

  int active = 0;
  if (libusb_get_configuration(h, &active) == LIBUSB_SUCCESS && active != printer.ConfigValue)
    if (const int r = libusb_set_configuration(h, printer.ConfigValue); r != LIBUSB_SUCCESS) return fail(r);
  libusb_set_auto_detach_kernel_driver(h, 1);
  // Another program's claim is refused at once (LIBUSB_ERROR_BUSY): no wait.
  if (const int r = libusb_claim_interface(h, printer.InterfaceNo); r != LIBUSB_SUCCESS) return fail(r);
  // Selected whenever there is a choice: another program (an IPP-over-USB
  // daemon) may have left another setting selected.
  if (printer.AltSetting != 0 || printer.AltSettings > 1) {
    if (const int r = libusb_set_interface_alt_setting(h, printer.InterfaceNo, printer.AltSetting);
        r != LIBUSB_SUCCESS) {
      libusb_release_interface(h, printer.InterfaceNo);
      return fail(r);
    }
  }
  return std::make_unique<UsbPort>(h, printer);
}

}  // namespace vxr
