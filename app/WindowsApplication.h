// The Qt application of the windows, made so that a display that cannot be
// reached ends the program with a message of its own instead of Qt's abort.
#pragma once

#include "UiSupport.h"

#include <memory>

namespace qv::ui {

// The application for the interactive run modes. When Qt cannot start its
// platform (the X display or the Wayland socket cannot be reached, or the
// platform QT_QPA_PLATFORM names cannot be started), the program ends at once
// with exit status 1 after NoDisplayText() on standard error; Qt's own
// messages of that attempt are left out. The messages Qt gives while it
// starts successfully reach the message handler that was in place.
std::unique_ptr<Application> OpenWindowsApplication(int& argc, char** argv);

}  // namespace qv::ui
