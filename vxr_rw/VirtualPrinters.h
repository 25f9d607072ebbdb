// Virtual printers: each section of an INI file is one printer that listens
// on a Unix-domain stream socket.
//
//   [any name]
//   Socket=/run/user/1000/qa210.sock   ; relative paths are taken from the
//                                      ; INI file's directory
//   DeviceID=MFG:Quorvant;MDL:QA-210;CMD:ESC/P;SN:VQ0001;
//   PrintFile=QA-210 (virtual)         ; default: Socket as written
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vxr {

struct TVirtualPrinter {
  std::string Socket;    // path to connect to (UTF-8, as the file system has it)
  std::string DeviceId;  // UTF-8
  std::string PrintFile; // UTF-8
};

// The printers of the INI file at iniPath, in the order of their sections
// (a section name repeated later adds no printer: its keys are looked up in
// the first, by the profile rules). Empty when the file cannot be read.
std::vector<TVirtualPrinter> LoadVirtualPrinters(const std::string& iniPath);

// The section names of an INI file's bytes in file order, each once
// (compared without regard to case), decoded as the profile reader decodes
// the file.
std::vector<std::string> SectionNamesInOrder(std::string_view bytes);

}  // namespace vxr
