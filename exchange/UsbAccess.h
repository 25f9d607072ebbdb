// USB printers this user cannot use: the device nodes that lack permission,
// and telling the user what is missing instead of a bare "not found".
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qv {

// The device nodes ("/dev/bus/usb/001/004") of the attached USB devices that
// have a printer-class interface (class 07) and that `mayOpen` refuses
// (default: this user may not both read and write the node), sorted. Found
// in sysfs below `sysDevices` (the layout of /sys/bus/usb/devices: device
// "1-2" with files busnum and devnum, its interface "1-2:1.0" with file
// bInterfaceClass).
std::vector<std::string> UsbPrinterNodesWithoutAccess(
    const std::string& sysDevices = "/sys/bus/usb/devices",
    const std::function<bool(const std::string& node)>& mayOpen = {});

// The message for a noted USB error (PortLibrary.h): EACCES names the nodes
// (any node below /dev/bus/usb when none is known), EBUSY says that another
// program holds the printer; empty for anything else.
std::string UsbAccessMessage(int error, const std::vector<std::string>& nodes);

// The same, with the nodes of this machine that lack permission.
std::string UsbAccessMessage(int error);

}  // namespace qv
