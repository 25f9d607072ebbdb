// qvctl: the settings of Quorvant printers from the command line, settings
// profiles and the drift check, for people who look after many printers.
// See `qvctl --help` and the README.
#include "Commands.h"
#include "GlobalStrings.h"

#include <exception>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  try {
    qv::LoadGlobalStrings("RESSTRING");
  } catch (const std::exception& e) {
    std::cerr << "qvctl: " << e.what() << std::endl;
    return qv::ctl::kExitError;
  }
  try {
    return qv::ctl::RunQvctl(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    std::cerr << "qvctl: " << e.what() << std::endl;
    return qv::ctl::kExitError;
  }
}
