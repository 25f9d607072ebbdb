// Virtual printers: each section of an INI file is one printer that listens
// on a Unix-domain stream socket.
//
//   [any name]
//   Socket=/run/user/1000/qa210.sock
//   DeviceID=MFG:Quorvant;MDL:QA-210;CMD:ESC/P;SN:VQ0001;
//   PrintFile=QA-210 (virtual)
//
// A relative Socket path is taken from the INI file's directory; PrintFile
// defaults to the Socket value as written.
//
// The file is read by the rules the program applies to its own INI files: a
// file beginning with the UTF-16LE byte-order mark is UTF-16LE, one beginning
// with the UTF-8 mark UTF-8, any other in the ANSI code page (base/CodePage.h);
// a line ends at CR, LF or CR LF; section and key names match without regard to
// (ASCII) case and the first matching line wins (a section name given again
// adds its lines to the first section of that name); blanks and tabs around
// names and values are dropped and so is one pair of matching quotes around a
// value; lines before the first section belong to none; a value is cut after
// 2047 characters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vxr {

struct VirtualPrinter {
  std::string Socket;    // path to connect to (UTF-8, as the file system has it)
  std::string DeviceId;  // UTF-8
  std::string PrintFile; // UTF-8
};

// The printers of the INI file at iniPath, in the order of their sections.
// Empty when the file cannot be read.
std::vector<VirtualPrinter> LoadVirtualPrinters(const std::string& iniPath);

// The section names of an INI file's bytes in file order, each once (in its
// first spelling), decoded as LoadVirtualPrinters decodes the file.
std::vector<std::string> SectionNamesInOrder(std::string_view bytes);

}  // namespace vxr
