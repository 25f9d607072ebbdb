#include "StartUp.h"

#include "DriverSettings.h"
#include "FileUtil.h"
#include "GlobalStrings.h"
#include "Messages.h"
#include "ProfileFile.h"
#include "SharedState.h"
#include "TSchemeOptions2.h"
#include "WorkPaths.h"

#include <memory>
#include <optional>

namespace qv {
namespace {

// The start-up model; it lives for the whole process.
std::unique_ptr<TSchemeOptions2> g_pStartUpModel;

int ShowError(const std::string& text) {
  UserMessages().ShowMessage(TMessageKind::Error, g_GlobalString.ErrorTitle, text);
  return 1;
}

// The communication error with the reason why no menu could be loaded.
std::string NoMenu(const std::string& reason) { return g_GlobalString.ReadPrinterFailRetry + "\n\n" + reason; }

std::string FetchFailure(const TSchemeOptions2& model) {
  return model.LastMenuFetchFailure() == TSchemeOptions2::TMenuFetchFailure::NoAnswer
             ? g_GlobalString.StartPrinterSilent
             : g_GlobalString.StartNoMenuInReply;
}

int NoWindows() {
  return ShowError(
      "qvsettings: no display is available, so the windows cannot be shown. Start it on a desktop, "
      "or run \"qvsettings PRINTER 101\" to write the report of the printer's current values.");
}

}  // namespace

TCommandLine ReadCommandLine(const std::vector<std::string>& args) {
  TCommandLine line;
  if (args.empty() || args[0].empty() || args[0][0] != '-') {
    line.Args = args;
    return line;
  }
  const std::string& first = args[0];
  if (first == "--") {
    line.Args.assign(args.begin() + 1, args.end());
    return line;
  }
  const TProgramAction action = first == "--help" || first == "-h" ? TProgramAction::Help
                                : first == "--version"             ? TProgramAction::Version
                                : first == "--choose"              ? TProgramAction::Choose
                                                                   : TProgramAction::Wrong;
  if (action == TProgramAction::Wrong) {
    line.Action = action;
    line.Wrong = "unknown option \"" + first + "\" (a printer name that begins with \"-\" follows \"--\")";
  } else if (args.size() > 1) {
    line.Action = TProgramAction::Wrong;
    line.Wrong = "\"" + first + "\" takes no further arguments";
  } else {
    line.Action = action;
  }
  return line;
}

std::string UsageText() {
  std::string text;
  for (char c : g_GlobalString.CommandLineHelp)
    if (c != '\r') text += c;
  return text + "\n";
}

std::string VersionText() { return std::string("qvsettings ") + QV_VERSION; }

int StartChooser(IRunModeWindows* windows) {
  if (!windows) return NoWindows();
  const std::vector<TMenuPrinter> printers = PrintersWithDriverMenu();
  std::string chosen;
  if (printers.size() == 1) {
    chosen = printers[0].Name;
  } else if (!windows->ChoosePrinter(printers, chosen)) {
    return 0;
  }
  return StartUp({chosen}, windows);
}

int CommandLineInteger(const std::string& text) { return ParseProfileInteger(text).value_or(0); }

std::uint8_t RunModeOf(const std::vector<std::string>& args) {
  return args.size() >= 2 ? static_cast<std::uint8_t>(CommandLineInteger(args[1]) & 0xFF)
                          : static_cast<std::uint8_t>(kPageBase);
}

std::optional<std::string> OpenPrinterMenu(const std::string& printerName, TSchemeOptions2& model) {
  g_strPrinterName = printerName;
  g_strMenuFile.clear();
  g_bMenuDownloaded = false;
  std::string why;
  auto workDir = MakeWorkingDirectory(&why);
  if (!workDir) return why;
  auto fileName = PrinterFileName(printerName);
  if (!fileName) return "The printer name \"" + printerName + "\" cannot name a file.";
  g_strTempDir = *workDir + "/" + *fileName;
  g_strPrinterIni = g_strTempDir + ".ini";

  const TDriverMenuFile driver = FindDriverMenuFile(printerName);
  if (driver.Status == TDriverMenuStatus::BadModel)
    return FormatText(g_GlobalString.StartBadModel, driver.DriverName);
  if (driver.Status == TDriverMenuStatus::Found) g_strMenuFile = driver.FileName;
  model.LoadFromFile(g_strMenuFile);
  const std::int32_t version = model.GlobalInfos().MenuVersion;
  if (version == 0) {
    g_strActiveMenuFile = g_strMenuFile;
  } else if (version == 1) {
    g_strActiveMenuFile = g_strTempDir + ".DAT";
  } else {
    return FormatText(g_GlobalString.StartUnknownMenuVersion, version);
  }

  if (!FileExists(g_strActiveMenuFile)) {
    model.GetPrinterMenuResources();
    g_bMenuDownloaded = true;
  }
  if (!FileExists(g_strActiveMenuFile)) {
    if (driver.Status == TDriverMenuStatus::UnknownQueue)
      return NoMenu(FormatText(g_GlobalString.StartUnknownQueue, printerName));
    if (version == 0) return NoMenu(FormatText(g_GlobalString.StartNoDriverMenu, driver.FileName));
    return NoMenu(FetchFailure(model));
  }

  g_strMenuFile = g_strActiveMenuFile;
  model.LoadPrinterMenu(g_strActiveMenuFile);
  return std::nullopt;
}

int StartUp(const std::vector<std::string>& args, IRunModeWindows* windows) {
  g_bMenuDownloaded = false;
  g_strPrinterName.clear();
  g_iPage = kPageBase;
  g_iStartPage = kPageBase;
  if (args.empty()) return windows ? windows->RunMainWindow() : NoWindows();  // without a printer

  if (args.size() >= 2) g_iPage = static_cast<std::uint8_t>(CommandLineInteger(args[1]) & 0xFF);
  if (args.size() >= 3) g_iCurrentItem = CommandLineInteger(args[2]);
  g_iStartPage = g_iPage;
  g_strPrinterName = args[0];

  g_pStartUpModel = std::make_unique<TSchemeOptions2>();
  g_SchemeOptions = g_pStartUpModel.get();
  TSchemeOptions2& model = *g_pStartUpModel;
  if (auto why = OpenPrinterMenu(g_strPrinterName, model)) return ShowError(*why);
  const std::int32_t version = model.GlobalInfos().MenuVersion;

  switch (g_iPage) {
    case kPageBaseReport:
      if (model.CreatePrinterValuesIni_ForPage(kPageBaseReport)) return 0;
      UserMessages().ShowMessage(TMessageKind::Error, g_GlobalString.ErrorTitle,
                                 "qvsettings: no report was written: the printer \"" + g_strPrinterName +
                                     "\" could not be read");
      return 1;
    case kModeFetchMenu:
      // With menu version 0 the menu is the driver's own: nothing to fetch.
      if (!g_bMenuDownloaded && version == 1) model.GetPrinterMenuResources();
      if (!FileExists(g_strActiveMenuFile)) return ShowError(NoMenu(FetchFailure(model)));
      return 0;
    case kPageBaseItemDialog:
      return windows ? windows->RunItemDialogs() : NoWindows();
    default:
      return windows ? windows->RunMainWindow() : NoWindows();
  }
}

}  // namespace qv
