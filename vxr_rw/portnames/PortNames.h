// Port names as the windows show them ("USB001", "LPT1", "COM1", ...),
// derived from a CUPS device URI. The spooler layer and the port library both
// use this, so one attached USB printer has the same port name in both. It
// depends on nothing but the C and C++ libraries.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// usb://...              -> "USBnnn" (see UsbPortNameForUri)
// parallel:/dev/lpN      -> "LPT" + (N + 1)
// serial:/dev/ttySN[?..] -> "COM" + (N + 1)
// socket://HOST[:PORT]   -> "IP_" + HOST
// file:PATH, file://PATH -> PATH
// anything else          -> the URI unchanged
std::string PortNameFromDeviceUri(const std::string& uri);

// "USBnnn" for a usb:// device URI: three digits from 001, one number per URI,
// given out in order of first sight and remembered in a per-user file
// (UsbPortRegistryPath), so a device keeps its name across runs and after it
// was unplugged. Safe when several programs start at once.
std::string UsbPortNameForUri(const std::string& uri);

// The per-user file that keeps the USB port numbers:
// $QV_USB_PORTS_FILE when set, else $XDG_CONFIG_HOME/qvsettings/usb-ports.ini,
// else $HOME/.config/qvsettings/usb-ports.ini.
std::string UsbPortRegistryPath();

// The device URI CUPS's usb backend gives a printer: manufacturer and model
// from the IEEE 1284 device ID (MANUFACTURER or MFG, MODEL or MDL, keys
// without regard to case, "Hewlett-Packard" becomes "HP"), serial from the
// USB serial-number string, percent-encoded as CUPS encodes it; interface only
// when above 0.
std::string MakeUsbDeviceUri(std::string_view deviceId, std::string_view serial, int interfaceNo = 0);

}  // namespace qv
