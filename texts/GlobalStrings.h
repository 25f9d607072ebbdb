// The user-visible texts of the program in the language of the session.
// g_GlobalString is filled once, before anything else runs, from the embedded
// "RESSTRING" resource (a UTF-16LE INI text with every text in CN, CHT and EN);
// English defaults compiled in fill any text the resource lacks.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace qv {

enum ProgramLanguage : std::uint8_t { kSimplifiedChinese = 0, kTraditionalChinese = 1, kEnglish = 2 };

struct Texts {
  ProgramLanguage Language = kEnglish;
  std::string CurrentValue;
  std::string OutOfIndex;
  std::string NO;
  std::string ReadingPrinter;
  std::string WaitingForPrinterRW;
  std::string PrinterNotOnline;
  std::string HintTitle;
  std::string ErrorTitle;
  std::string ReadPrinterFailRetry;
  std::string ReadTimeout;
  std::string PrinterNotFound;
  std::string SetPrinterSuccess;
  std::string SetPrinterTimeout;
  std::string SetPrinterFail;
  std::string SetPrinterCantAffirm;
  std::string SetPrinterFailRetry;
  std::string HaveToSelectAnItem;
  std::string PrinterStatusError;
  std::string PrinterNotFoundOnPort;
  std::string CanSelectAnItem;
  std::string CanSelectMultiItem;
  std::string SpecialNoteTitle;
  std::string SpecialNote;
  std::string OnlyForTechnical;
  std::string ParametersCaption;
  std::string ParametersTitle;
  std::string ParametersNoteTitle;
  std::string ParametersBtnSet;
  std::string ParametersBtnCancel;
  std::string ParametersBtnReturn;
  std::string ParametersBtnDefault;
  std::string ParametersBtnOK;
  std::string MainCaption;
  std::string Group64_Name1;
  std::string Group64_Name2;
  std::string Group64_Name3;
  std::string Group64_Name4;
  std::string Group64_Name21;
  std::string Group64_btnDetect;
  std::string Group64_Info;
  std::string PutTheCard;
  std::string PaperLengthInvalid;
  std::string Inch;
  std::string Layer;
  std::string Auto;
  std::string ON_;
  std::string OFF;
  // Why start-up found no menu: added below ReadPrinterFailRetry.
  std::string StartUnknownQueue;
  std::string StartBadModel;
  std::string StartNoDriverMenu;
  std::string StartPrinterSilent;
  std::string StartNoMenuInReply;
  // Texts of this program's own: its command line, the printer chooser and
  // USB printers it may not open.
  std::string CommandLineHelp;
  std::string ChooserCaption;
  std::string ChooserPrompt;
  std::string ChooserNoPrinter;
  std::string ChooserOpen;
  std::string UsbNoPermission;
  std::string UsbPrinterBusy;
  // Serial and network printers, and a queue whose line settings must follow
  // the printer's.
  std::string SerialNoPermission;
  std::string SerialLineBusy;
  std::string SerialLineGone;
  std::string NetworkPrinterBusy;
  std::string NetworkPrinterGone;
  std::string DeviceUriUnusable;
  std::string DeviceUriUnknownOptions;
  std::string QueueUriMustChange;
  std::string QueueUriChanged;
  std::string QueueUriNotChanged;
  // A menu of a version this program does not know, and rule entries that
  // cannot be read (a menu fault, reported while parsing goes on).
  std::string StartUnknownMenuVersion;
  std::string RuleEnumFault;
  std::string RuleSerialFault;
  // Settings profiles in the main window: its menu, the file dialogs, the
  // compare and restore dialogs and their messages.
  std::string ProfileMenu;
  std::string ProfileSave;
  std::string ProfileCompare;
  std::string ProfileRestore;
  std::string ProfileNoReadBack;
  std::string ProfileFileKind;
  std::string ProfileAllFiles;
  std::string ProfileSaved;
  std::string ProfileNotWritten;
  std::string ProfileUnusable;
  std::string ProfileOtherModel;
  std::string ProfileOtherModelAgain;
  std::string ProfileCompareCaption;
  std::string ProfileRestoreCaption;
  std::string ProfileItem;
  std::string ProfilePrinterValue;
  std::string ProfileFileValue;
  std::string ProfileDiffers;
  std::string ProfileDiffersOne;  // the form for one setting
  std::string ProfileMatches;
  std::string ProfileMissing;
  std::string ProfileRestoreButton;
  std::string ProfileRestoreAsk;
  std::string ProfileRestoreAskOne;
  std::string ProfileUseAnyway;
  std::string ProfileConfirmed;
  std::string ProfileMismatch;
  std::string ProfileNotSent;
  std::string ProfileWriteFailed;
  std::string ProfileUnanswered;
  std::string ProfileAlreadyHeld;
  std::string ProfileRestored;
  // The licence line of the about box.
  std::string AboutLicense;
  // The main window's Help menu and its command that shows the about box.
  std::string HelpMenu;
  std::string HelpAbout;
  // The main window started without a printer.
  std::string MainNoPrinter;
  // No display for the windows: the lead text and a line for each display
  // the windows were tried on.
  std::string NoDisplay;
  std::string NoDisplayX11;
  std::string NoDisplayX11Unset;
  std::string NoDisplayWayland;
  std::string NoDisplayPlatform;
};

// Texts of the current language (UTF-8). Filled by LoadGlobalStrings.
extern Texts g_GlobalString;

// Language from a Windows language identifier: 0x0404, 0x0C04, 0x1404 give
// kTraditionalChinese; 0x0804, 0x1004 give kSimplifiedChinese; anything else kEnglish.
ProgramLanguage LanguageFromLangID(std::uint16_t langId);

// Fills g_GlobalString for the session's language from the embedded resource
// of that name ("RESSTRING"). Throws std::runtime_error when there is no such
// resource.
void LoadGlobalStrings(std::string_view resourceName);
// The same, for a given language and resource text (UTF-16LE INI bytes, with
// byte-order mark); used by tests and by LoadGlobalStrings itself.
void LoadGlobalStringsFrom(ProgramLanguage language, std::string_view resourceBytes);

// text = stem followed by the key tail of the current language ("CN", "CHT",
// "EN"): AddLangStrTail(".", t) gives ".EN".
void AddLangStrTail(std::string_view stem, std::string& text);

// result = text with every two-character sequence "\r\n" replaced by CR LF.
void UnescapeLineBreaks(std::string_view text, std::string& result);

// Embedded resources of the program by name; empty view when there is none.
std::string_view FindEmbeddedResource(std::string_view name);

// Replaces the first "%d" (or "%s") of a text by a value; the texts keep the
// C format placeholders of the resource.
std::string FormatText(std::string_view text, long long value);
std::string FormatText(std::string_view text, std::string_view value);
// Replaces the placeholders of a text in their order, one value each, in one
// pass: a "%d" or "%s" within a value stays as it is. Placeholders beyond the
// values stay too.
std::string FormatTextInOrder(std::string_view text, std::initializer_list<std::string_view> values);

}  // namespace qv
