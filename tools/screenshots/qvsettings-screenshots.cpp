// qvsettings-screenshots: opens every window of the program against the
// printer "QA-210" and saves a picture of each.
//
//   qvsettings-screenshots [--dark] [--windows LIST] [--tag TAG] DIR
//
// --dark shows the windows in a dark colour scheme (the Fusion style with a
// dark palette, as a desktop with a dark theme gives the program); --windows
// takes only the pictures whose names begin with one of the comma-separated
// LIST ("main,item": the main window and the item dialog); --tag puts TAG into
// the file names (DIR/<lang>-<TAG>-<name>.png). The screen's scale is Qt's
// (QT_SCALE_FACTOR): the pictures have the pixels of the screen.
//
// The windows are started as the program starts them (the texts of the
// user's language, the windows' front end, the printer's session as start-up
// opens it) and read the printer as they do for a user. Messages go to
// standard error instead of message boxes, and OK/Cancel questions are
// answered Cancel, so nothing waits for a user. The pictures are DIR/<lang>-<name>.png, <lang>
// being the language of the texts ("en", "zh_CN" or "zh_TW"); each file
// written is printed with the window's title. The exit status is 0 when
// every picture was written.
#include "DriverSettings.h"
#include "base/FileUtil.h"
#include "GlobalStrings.h"
#include "PrinterSession.h"
#include "QtFrontEnd.h"
#include "SessionJob.h"
#include "RunState.h"
#include "AboutBox.h"
#include "GroupDialog.h"
#include "MenuModel.h"
#include "PrinterChooser.h"
#include "CardDialog.h"
#include "MainWindow.h"
#include "ItemDialog.h"
#include "PrinterProfile.h"
#include "ProfileDialog.h"
#include "WaitingWindow.h"
#include "SpecialNote.h"
#include "UiSupport.h"
#include "WorkPaths.h"

#include <QDir>
#include <QPalette>
#include <QStyleFactory>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPixmap>
#include <QTemporaryDir>

#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace qv;
using namespace qv::ui;

constexpr const char* kPrinter = "QA-210";

// The windows' front end, but what a window would have told the user goes
// to standard error with the picture it came up in, and questions are
// answered Cancel.
class PrintedMessages final : public QtFrontEnd {
 public:
  void ShowMessageNow(MessageKind kind, const std::string& caption, const std::string& text) override {
    const char* what = kind == MessageKind::Error ? "error" : kind == MessageKind::Warning ? "warning" : "information";
    std::cerr << "qvsettings-screenshots: " << Shot << ": " << what << " \"" << caption << "\": " << text << std::endl;
    Shown = true;
  }
  bool AskNow(const std::string& caption, const std::string& text, const std::string&) override {
    std::cerr << "qvsettings-screenshots: " << Shot << ": question \"" << caption << "\": " << text
              << " (answered Cancel)" << std::endl;
    return false;
  }
  std::string Shot = "start-up";
  bool Shown = false;
};

// Lets the windows read the printer, paint and run their timers.
void Settle(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::string LanguageTag() {
  switch (g_GlobalString.Language) {
    case kSimplifiedChinese:
      return "zh_CN";
    case kTraditionalChinese:
      return "zh_TW";
    default:
      return "en";
  }
}

// The palette of a dark theme, on the Fusion style.
void UseDarkScheme(QApplication& app) {
  app.setStyle(QStyleFactory::create("Fusion"));
  QPalette dark;
  const QColor window(0x35, 0x35, 0x35), base(0x24, 0x24, 0x24), text(0xe8, 0xe8, 0xe8), dim(0x80, 0x80, 0x80);
  dark.setColor(QPalette::Window, window);
  dark.setColor(QPalette::WindowText, text);
  dark.setColor(QPalette::Base, base);
  dark.setColor(QPalette::AlternateBase, window);
  dark.setColor(QPalette::ToolTipBase, base);
  dark.setColor(QPalette::ToolTipText, text);
  dark.setColor(QPalette::PlaceholderText, dim);
  dark.setColor(QPalette::Text, text);
  dark.setColor(QPalette::Button, window);
  dark.setColor(QPalette::ButtonText, text);
  dark.setColor(QPalette::BrightText, QColor(0xff, 0x6b, 0x6b));
  dark.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
  dark.setColor(QPalette::Midlight, QColor(0x45, 0x45, 0x45));
  dark.setColor(QPalette::Mid, QColor(0x2c, 0x2c, 0x2c));
  dark.setColor(QPalette::Dark, QColor(0x1e, 0x1e, 0x1e));
  dark.setColor(QPalette::Shadow, QColor(0x10, 0x10, 0x10));
  dark.setColor(QPalette::Link, QColor(0x5f, 0xa8, 0xe6));
  dark.setColor(QPalette::Highlight, QColor(0x2a, 0x6f, 0xb0));
  dark.setColor(QPalette::HighlightedText, Qt::white);
  for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    dark.setColor(QPalette::Disabled, role, dim);
  app.setPalette(dark);
}

class Shots {
 public:
  Shots(std::string dir, PrintedMessages& messages, std::string tag, std::vector<std::string> only)
      : m_messages(messages), m_dirPath(std::move(dir)), m_tag(LanguageTag() + (tag.empty() ? "" : "-" + tag)),
        m_only(std::move(only)) {}

  // Makes the window with `open` (which shows it), lets it settle, saves its
  // picture and hides it again; nothing for a picture not asked for.
  void Take(const std::string& name, const std::function<QWidget*()>& open, int settleMs = 600) {
    if (!Wanted(name)) return;
    m_messages.Shot = name;
    const std::string file = m_dirPath + "/" + m_tag + "-" + name + ".png";
    QWidget* window = nullptr;
    try {
      window = open();
    } catch (const std::exception& e) {
      Fail(name, std::string("the window could not be opened: ") + e.what());
      return;
    }
    if (!window || !window->isVisible()) {
      Fail(name, "the window is not shown");
      if (window) window->hide();
      return;
    }
    // The window reads the printer in a job: the picture shows what it shows
    // once the read (and its linger) is over.
    for (int waited = 0; SessionJob::Running() > 0 && waited < 30000; waited += 20) Settle(20);
    Settle(settleMs);
    if (!window->isVisible()) {
      Fail(name, "the window closed itself");
      return;
    }
    const QPixmap picture = window->grab();
    const std::string title = S(window->windowTitle());
    window->hide();
    Settle(50);
    if (picture.isNull() || !picture.save(Q(file), "PNG")) {
      Fail(name, "cannot write " + file);
      return;
    }
    std::cout << file << "  (" << picture.width() << "x" << picture.height() << ", title \"" << title << "\")"
              << std::endl;
  }

  int Failures() const { return m_failures; }
  bool Wanted(const std::string& name) const {
    if (m_only.empty()) return true;
    for (const std::string& prefix : m_only)
      if (name.rfind(prefix, 0) == 0) return true;
    return false;
  }

 private:
  void Fail(const std::string& name, const std::string& why) {
    std::cerr << "qvsettings-screenshots: " << name << ": " << why << std::endl;
    ++m_failures;
  }

  PrintedMessages& m_messages;
  std::string m_dirPath;
  std::string m_tag;
  std::vector<std::string> m_only;
  int m_failures = 0;
};

// The session of "qvsettings QA-210" as start-up opens it: working paths,
// the driver's menu loaded into its model.
bool OpenSession(PrinterSession& session) {
  std::string why;
  const auto workDir = MakeWorkingDirectory(&why);
  if (!workDir) {
    std::cerr << "qvsettings-screenshots: " << why << std::endl;
    return false;
  }
  std::string menuFile;
  if (!GetDriverSettingsFile(session.Services().spooler, session.PrinterName(), menuFile))
    menuFile = GetPrinterDriverDirectory() + "/3/" + kPrinter + "_Settings.Dat";
  if (!FileExists(menuFile)) {
    std::cerr << "qvsettings-screenshots: no menu file " << menuFile
              << " (set QV_DRIVER_DIR to the folder of 3/QA-210_Settings.Dat)" << std::endl;
    return false;
  }
  session.SetFiles(*workDir + "/" + *PrinterFileName(session.PrinterName()), menuFile);
  MenuModel& model = session.Model();
  model.LoadAllFromFile(menuFile);
  if (model.GlobalInfos().MenuVersion != 0) {
    std::cerr << "qvsettings-screenshots: " << menuFile << " is not a menu of version 0" << std::endl;
    return false;
  }
  return true;
}

// The title of entry `entry` of a base-page item: what the item dialog gives
// the group and card dialogs as caption.
std::string EntryTitle(MenuModel& model, std::int32_t item, std::size_t entry) {
  MenuItem setting;
  model.GetItem(kPageBase, item, setting);
  const auto& titles = setting.Rule->RuleTitle;
  return entry < titles.size() ? titles[entry] : setting.Title;
}

// The base-page item that leads to sub group `subGroup` (-1 for none).
std::int32_t ItemOfSubGroup(MenuModel& model, std::int32_t subGroup) {
  for (std::int32_t k = 0; k < model.GetItemLength(kPageBase); ++k) {
    MenuItem setting;
    model.GetItem(kPageBase, k, setting);
    if (setting.iSubGroup == subGroup) return k;
  }
  return -1;
}

void TakeAll(Shots& shots, PrinterSession& session, QtFrontEnd& frontEnd, const std::string& portsOptions) {
  MenuModel& model = session.Model();
  // The main window as started on each page (it loads the menu anew), with
  // the options the program has beside it; then once more on page 100 with
  // the usual port list, whatever the program has.
  const std::string programOptions = S(QCoreApplication::applicationDirPath()) + "/qvsettings.ini";
  std::unique_ptr<MainWindow> main;
  const auto openMain = [&](std::uint8_t page, const std::string& options) -> QWidget* {
    RunState state;
    state.page = page;
    state.startPage = page;
    state.optionsFile = options;
    main = std::make_unique<MainWindow>(session, frontEnd, state);
    main->show();
    return main.get();
  };
  for (const std::uint8_t page : {std::uint8_t(kPageBase), std::uint8_t(kPageMaintenance), std::uint8_t(kPageAdvance)}) {
    shots.Take("main-" + std::to_string(page), [&] { return openMain(page, programOptions); });
    main.reset();
  }
  shots.Take("main-100-ports", [&] { return openMain(kPageBase, portsOptions); });
  main.reset();

  // The item dialog: three entries as radio buttons, more as a list, and a
  // three-byte item's list of many choices with two chosen. The group and
  // card dialogs are the last item dialog's, as the program has them.
  RunState itemState;
  std::unique_ptr<ItemDialog> item;
  const auto openItem = [&](std::uint8_t page, std::int32_t index) -> ItemDialog* {
    itemState.page = page;
    itemState.currentItem = index;
    item = std::make_unique<ItemDialog>(session, frontEnd, itemState);
    item->show();
    return item.get();
  };
  shots.Take("item-radio", [&] { return openItem(kPageBaseItemDialog, 2); });
  shots.Take("item-list", [&] { return openItem(kPageBaseItemDialog, 4); });
  shots.Take("item-list-long", [&] { return openItem(kPageBaseItemDialog, 1); });
  shots.Take("item-multi", [&]() -> QWidget* {
    ItemDialog* dialog = openItem(kPageMaintenance, 1);
    Settle(300);
    if (dialog->m_showMode != 1 || dialog->valueList->count() < 5) throw std::runtime_error("not a list of five entries");
    dialog->valueList->clearSelection();
    dialog->valueList->item(1)->setSelected(true);
    dialog->valueList->item(4)->setSelected(true);
    dialog->valueList->setCurrentRow(4, QItemSelectionModel::NoUpdate);
    return dialog;
  });
  if (item) item->hide();

  // The group dialog of the black mark settings and the card dialog in both
  // layouts, captioned as the item dialog captions them.
  const std::int32_t groupItem = ItemOfSubGroup(model, 1);
  shots.Take("group", [&]() -> QWidget* {
    if (!item) throw std::runtime_error("no item dialog to open it");
    GroupDialog& group = item->SubGroupDialog();
    group.SetParameters(groupItem >= 0 ? EntryTitle(model, groupItem, 1) : "On", 1);
    group.show();
    return &group;
  });
  const std::int32_t cardItem = ItemOfSubGroup(model, 64);
  for (const bool withHeight : {true, false}) {
    shots.Take(withHeight ? "card-height" : "card", [&]() -> QWidget* {
      if (!item) throw std::runtime_error("no item dialog to open it");
      CardDialog& card = item->CardSettingsDialog();
      card.UseLayoutWithHeight(withHeight);
      card.setWindowTitle(Q(cardItem >= 0 ? EntryTitle(model, cardItem, withHeight ? 4 : 3) : ""));
      card.show();
      return &card;
    });
  }

  // The compare and restore dialogs against a profile of this printer with
  // two values changed and an item its menu lacks.
  const QTemporaryDir profileDir;
  const std::string profileFile = S(profileDir.filePath("QA-210.qvprofile"));
  std::unique_ptr<ProfileDialog> profileDialog;
  const auto openProfile = [&](ProfileDialog::Mode mode) -> QWidget* {
    if (profileDialog) profileDialog->hide();
    if (!FileExists(profileFile)) {
      if (session.FindRoute()) throw std::runtime_error("the printer cannot be found");
      PrinterProfile read = ReadPrinterProfile(session);
      if (!read.Profile) throw std::runtime_error("the printer cannot be read");
      for (ProfilePage& page : read.Profile->Pages) {
        if (page.Page != kPageBase) continue;
        for (ProfileEntry& e : page.Entries) {
          if (e.Key == "21") e.Value = e.Value == 0 ? 1 : 0;
          if (e.Key == "22") e.Value = e.Value == 150 ? 110 : 150;
        }
        page.Entries.push_back({"7A", 1, false, "", 0});
      }
      if (!WriteFileAtomically(profileFile, FormatSettingsProfile(*read.Profile)))
        throw std::runtime_error("cannot write " + profileFile);
    }
    profileDialog = std::make_unique<ProfileDialog>(session, frontEnd, mode);
    std::optional<bool> loaded;
    profileDialog->Load(profileFile, [&loaded](bool ok) { loaded = ok; });
    while (!loaded) Settle(20);
    if (!*loaded) throw std::runtime_error("the profile was not loaded");
    profileDialog->show();
    return profileDialog.get();
  };
  shots.Take("profile-compare", [&] { return openProfile(ProfileDialog::Mode::Compare); });
  shots.Take("profile-restore", [&] { return openProfile(ProfileDialog::Mode::Restore); });
  profileDialog.reset();

  SpecialNote warning(frontEnd);
  shots.Take("warning", [&]() -> QWidget* {
    warning.show();
    return &warning;
  });
  WaitingWindow waiting(frontEnd);
  shots.Take("waiting", [&]() -> QWidget* {
    waiting.show();
    return &waiting;
  }, 1800);
  AboutBox about;
  shots.Take("about", [&]() -> QWidget* {
    about.show();
    return &about;
  });
  // The chooser of the desktop menu entry, with the queue of this printer and
  // a second one, and without any.
  PrinterChooser chooser({{session.PrinterName(), "Quorvant QA-210"}, {"QA-210-Counter-2", "Quorvant QA-210"}},
                      frontEnd);
  shots.Take("chooser", [&]() -> QWidget* {
    chooser.show();
    return &chooser;
  });
  PrinterChooser noPrinter({}, frontEnd);
  shots.Take("chooser-none", [&]() -> QWidget* {
    noPrinter.show();
    return &noPrinter;
  });
}

}  // namespace

int main(int argc, char** argv) {
  bool dark = false;
  std::string tag;
  std::vector<std::string> only;
  std::string dir;
  bool usage = false;
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (arg == "--dark") {
      dark = true;
    } else if ((arg == "--windows" || arg == "--tag") && k + 1 < argc && argv[k + 1][0] != '\0') {
      const std::string value = argv[++k];
      if (arg == "--tag") {
        tag = value;
      } else {
        for (const QString& prefix : Q(value).split(',', Qt::SkipEmptyParts)) only.push_back(S(prefix));
      }
    } else if (dir.empty() && !arg.empty() && arg[0] != '-') {
      dir = arg;
    } else {
      usage = true;
    }
  }
  if (usage || dir.empty()) {
    std::cerr << "usage: qvsettings-screenshots [--dark] [--windows LIST] [--tag TAG] DIR" << std::endl;
    return 2;
  }
  try {
    LoadGlobalStrings("RESSTRING");
  } catch (const std::exception& e) {
    std::cerr << "qvsettings-screenshots: " << e.what() << std::endl;
    return 1;
  }
  // Qt gets the program name alone: the folder is none of its options.
  int qtArgc = 1;
  PrintedMessages messages;
  Application app(qtArgc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  app.SetFrontEnd(&messages);
  if (dark) UseDarkScheme(app);
  if (!QDir().mkpath(Q(dir))) {
    std::cerr << "qvsettings-screenshots: cannot make the folder " << dir << std::endl;
    return 1;
  }

  int failures = 0;
  {
    PrinterSession session(kPrinter, messages);
    try {
      const QTemporaryDir temp;
      const std::string portsOptions = S(temp.filePath("qvsettings.ini"));
      if (!temp.isValid() || !WriteFileAtomically(portsOptions, "[Settings]\nLocalPorts=LPT1  COM1  _USB\n")) {
        std::cerr << "qvsettings-screenshots: cannot write the options of the port list" << std::endl;
        failures = 1;
      } else if (OpenSession(session)) {
        Shots shots(dir, messages, tag, only);
        TakeAll(shots, session, messages, portsOptions);
        failures = shots.Failures();
      } else {
        failures = 1;
      }
    } catch (const std::exception& e) {
      std::cerr << "qvsettings-screenshots: " << e.what() << std::endl;
      failures = 1;
    }
  }
  if (messages.Shown)
    std::cerr << "qvsettings-screenshots: the windows had messages for the user (above); their pictures may lack "
                 "what the printer holds"
              << std::endl;
  if (failures) std::cerr << "qvsettings-screenshots: not every picture was written" << std::endl;
  return failures ? 1 : 0;
}
