#include "WindowsApplication.h"

#include "FrontEnd.h"
#include "GlobalStrings.h"
#include "StartUp.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace qv::ui {
namespace {

// A message Qt gave while it started, kept until it is known whether it
// started at all.
struct HeldMessage {
  QtMsgType type;
  std::string file, function, category;
  int line;
  QString text;
};

// Qt's message handler takes no context of its own: these two live only
// while the application is made, on the main thread.
QtMessageHandler g_handlerBefore = nullptr;
std::vector<HeldMessage>* g_held = nullptr;

void WhileStarting(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    // Qt would abort now: it found no platform it could start.
    ConsoleFrontEnd console;
    console.ShowMessage(MessageKind::Error, g_GlobalString.ErrorTitle, NoDisplayText());
    std::cout.flush();
    std::fflush(nullptr);
    std::_Exit(1);
  }
  g_held->push_back({type, context.file ? context.file : "", context.function ? context.function : "",
                     context.category ? context.category : "", context.line, text});
}

}  // namespace

std::unique_ptr<Application> OpenWindowsApplication(int& argc, char** argv) {
  std::vector<HeldMessage> held;
  g_held = &held;
  g_handlerBefore = qInstallMessageHandler(WhileStarting);
  auto app = std::make_unique<Application>(argc, argv);
  qInstallMessageHandler(g_handlerBefore);
  g_held = nullptr;
  for (const HeldMessage& m : held) {
    const QMessageLogContext context(m.file.empty() ? nullptr : m.file.c_str(), m.line,
                                     m.function.empty() ? nullptr : m.function.c_str(),
                                     m.category.empty() ? nullptr : m.category.c_str());
    qt_message_output(m.type, context, m.text);
  }
  return app;
}

}  // namespace qv::ui
