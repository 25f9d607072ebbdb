// Writing a command to the port chosen in the main window's port list.
//
// The list offers the ports of the LocalPorts option and, for "_USB", the
// attached USB printers. A USB entry's port file is the print file name the
// port library reports (a device URI, or a virtual printer's socket): it is
// written through the port library to that printer and never opened as a
// path. Any other port file must be a name the user wrote in the options
// file ("LPT1", "COM2", or a file path); a name that came from a printer or
// the spooler is never opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

class IPortLibrary;

// The number (from 0, as GetUSBPrinterIndex counts) of the attached USB
// printer whose print file name is `printFile`; -1 when none has it.
int GetUSBPrinterIndexByPrintFile(IPortLibrary& ports, const std::string& printFile);

// Writes `count` bytes to `portFile`: to the USB printer of that print file
// name (SendToUSBPrinter, 2000 ms), else with SendToPortFile when `portFile`
// is one of the port names of `localPorts` (the LocalPorts option). False,
// with nothing written, for any other name or when the write fails.
bool SendToLocalPort(IPortLibrary& ports, const std::uint8_t* bytes, std::size_t count, const std::string& portFile,
                     std::string_view localPorts);

}  // namespace qv
