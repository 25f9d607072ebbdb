// Real USB printers through libusb: finding them and one exchange with one.
#pragma once

#include "Port.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct libusb_config_descriptor;

namespace vxr {

// A USB device with a printer-class interface (class 7, subclass 1,
// protocol 1 or 2, with a bulk OUT endpoint). Of several such interfaces the
// first with the highest protocol is used, as CUPS's usb backend chooses, so
// that the device URI built from it is the one CUPS gives the device.
struct UsbPrinterInfo {
  std::uint8_t Bus = 0;
  std::uint8_t Address = 0;         // changes when the device is plugged anew
  int ConfigIndex = 0;              // index of the configuration
  int ConfigValue = 0;              // its bConfigurationValue
  int InterfaceIndex = 0;           // index in the configuration (the URI's interface)
  int InterfaceNo = 0;              // bInterfaceNumber (what is claimed)
  int AltSetting = 0;
  int AltSettings = 1;              // settings the interface has
  int Protocol = 0;                 // 1 unidirectional, 2 bidirectional
  std::uint8_t EndpointOut = 0;
  std::uint8_t EndpointIn = 0;      // 0: none
  std::string DeviceId;             // IEEE 1284 device ID, empty when it could not be read
  std::string Serial;               // iSerialNumber as ASCII, empty when none
  std::string Manufacturer;         // iManufacturer as ASCII, empty when none
  std::string Product;              // iProduct as ASCII, empty when none
};

// Chooses the printer interface among a device's configurations (configs[i]
// is the configuration of index i; nullptr for one that could not be read)
// and fills the interface fields of out. False when the device has none.
bool ChoosePrinterInterface(const std::vector<const libusb_config_descriptor*>& configs,
                            UsbPrinterInfo& out);

// The printers attached now; empty when libusb cannot start or finds none.
// A device that cannot be opened is left out; *accessDenied (when given)
// tells whether one was left out for want of permission. Device IDs and
// USB strings are read once per attached device and kept while it stays
// attached, so that rescanning does not disturb a printer driver bound to it.
std::vector<UsbPrinterInfo> FindUsbPrinters(bool* accessDenied = nullptr);

// Starts an exchange: opens the device, detaches a kernel driver bound to the
// interface (re-attached when the port is destroyed) and claims the
// interface. nullptr when the device is gone or another program holds it,
// with errno saying why: ENODEV gone, EBUSY held by another program, EACCES
// no permission, EIO anything else.
std::unique_ptr<Port> OpenUsbPrinter(const UsbPrinterInfo& printer);

// The errno value for a libusb error code, as OpenUsbPrinter reports it.
int ErrnoOfUsbError(int libusbError);

}  // namespace vxr
