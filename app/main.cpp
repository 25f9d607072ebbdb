// qvsettings: reads and changes the internal settings of Quorvant printers.
//   qvsettings PRINTER [PAGE [ITEM [IGNORED]]]
// PAGE 101 writes the current values report of the base page and ends; 102
// fetches the menu from the printer and ends.
#include "GlobalStrings.h"
#include "Messages.h"
#include "StartUp.h"

#include <exception>
#include <iostream>

int main(int argc, char** argv) {
  try {
    qv::LoadGlobalStrings("RESSTRING");
  } catch (const std::exception& e) {
    std::cerr << "qvsettings: " << e.what() << std::endl;
    return 1;
  }
  try {
    return qv::StartUp(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& e) {
    qv::UserMessages().ShowMessage(qv::TMessageKind::Error, qv::g_GlobalString.ErrorTitle, e.what());
    return 1;
  }
}
