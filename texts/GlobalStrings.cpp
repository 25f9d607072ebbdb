/*
 * Holds the user-visible texts and fills them from an INI resource embedded in the program. A load
 * goes from the system's language id to a language, from that to a key tail, and then through one
 * table that pairs each text field with its key and English default. Values get their escaped line
 * breaks turned into real ones, and the finished set replaces g_GlobalString in a single
 * assignment. Until a load has run, the texts are empty and the language is English. The
 * formatting functions fill placeholders by plain search, without printf, and keep no state.
 */
#include "GlobalStrings.h"

#include "EmbeddedResources.h"
#include "Locale.h"
#include "ProfileFile.h"

#include <array>
#include <stdexcept>

namespace qv {

// Constant-initialised, so a static initialiser of another file may fill it
// before main without the fill being undone by this file's own initialisation.
// Clang before 15 cannot constant-initialise libstdc++'s std::string; it then
// gets ordinary initialisation (nothing fills the texts before main today).
#if defined(__clang__) && __clang_major__ < 15 && defined(__GLIBCXX__)
#define QV_CONSTINIT
#else
#define QV_CONSTINIT constinit
#endif
// Each load assigns the whole object anew, so a c_str() pointer or string_view taken from a field
// must not be kept across a load.
QV_CONSTINIT Texts g_GlobalString;

namespace {

// One text of the table: the field, its key stem (the field's name) and the
// English default used when the resource lacks the key. The defaults keep the
// "\r\n" escapes of the resource; they are unescaped like resource values.
struct TextField {
  // A pointer to member, not to a string: the loader applies it to a local Texts first, so the
  // table is not tied to g_GlobalString.
  std::string Texts::*Field;
  // The tail is added at load time: "OutOfIndex" is looked up as "OutOfIndex.EN" in an English
  // session.
  const char* Stem;
  // Serves every language: a Chinese session shows this English text where its own key is missing.
  // A default that already holds a real CR LF passes through the unescaping unchanged.
  const char* Default;
};

// The member's name becomes the key stem, so renaming a field of Texts also changes the key looked
// up in the resource. A new field needs an entry here, or it stays empty after a load, and the
// array's extent must grow with it: too small an extent does not compile, too large a one leaves
// entries whose null Stem the loader would use.
#define QV_TEXT(field, def) TextField{&Texts::field, #field, def}

// In the order of the fields of Texts.
const std::array<TextField, 113> kTextFields = {{
    QV_TEXT(CurrentValue, "Current :"),
    QV_TEXT(OutOfIndex, "Out Of Index (%d)"),
    QV_TEXT(NO, "NO"),
    QV_TEXT(ReadingPrinter, "Reading Printer"),
    QV_TEXT(WaitingForPrinterRW, "Reading printer, please wait for a minute."),
    QV_TEXT(PrinterNotOnline, "the printer not online !"),
    QV_TEXT(HintTitle, "Hint"),
    QV_TEXT(ErrorTitle, "Error"),
    QV_TEXT(ReadPrinterFailRetry, "Printer communication error !"),
    QV_TEXT(ReadTimeout,
            "The printer establishes a value to read super! \\r\\nPlease confirm a printer to "
            "support this function, and print a cable exactitude connectivity."),
    QV_TEXT(PrinterNotFound,
            "Don't find out a printer! \\r\\nPlease ensure to print cable correct "
            "connectivity and printer have already been placed in an allied machine status."),
    QV_TEXT(SetPrinterSuccess, "Already successfully set the printer."),
    QV_TEXT(SetPrinterTimeout,
            "When establishing to confirm was super.\\r\\nPlease confirm a printer to support "
            "this function, and print cable the exactitude connectivity is already."),
    QV_TEXT(SetPrinterFail,
            "When establishing to confirm was super.\\r\\nPlease confirm a printer to support "
            "this function, and print cable the exactitude connectivity is already."),
    QV_TEXT(SetPrinterCantAffirm,
            "The printer setup value reads at present super, can not confirm a printer "
            "setup success.\\r\\nPlease confirm a printer to support this function, and print "
            "a cable exactitude connectivity."),
    QV_TEXT(SetPrinterFailRetry, "Set printer failure, please retry soon afterward!"),
    QV_TEXT(HaveToSelectAnItem, "Have to select that then a value can carry on a setup!"),
    QV_TEXT(PrinterStatusError,
            "The parameter obtains failure!The printer may be placed in off-line or lack a "
            "paper status. \\r\\nthe parameter value can not confirm."),
    QV_TEXT(PrinterNotFoundOnPort,
            "Error found, didn't find out an appointed printer!Please the port of selecting "
            "the exactitude!"),
    QV_TEXT(CanSelectAnItem, "Please select an item."),
    QV_TEXT(CanSelectMultiItem,
            "Can select or cancel several values, use a mouse to click an item."),
    QV_TEXT(SpecialNoteTitle, "Specially hint"),
    QV_TEXT(SpecialNote,
            "function of following picking is the setup that acts for the printer control "
            "panel key realization through this interface to the printer."),
    QV_TEXT(OnlyForTechnical, "Be only provided for technical personnel to use !"),
    QV_TEXT(ParametersCaption, "Parameter picking"),
    QV_TEXT(ParametersTitle, "The Parameter of picking :"),
    QV_TEXT(ParametersNoteTitle, "Explain :"),
    QV_TEXT(ParametersBtnSet, "Set"),
    QV_TEXT(ParametersBtnCancel, "Cancel"),
    QV_TEXT(ParametersBtnReturn, "Return"),
    QV_TEXT(ParametersBtnDefault, "Default"),
    QV_TEXT(ParametersBtnOK, "OK"),
    QV_TEXT(MainCaption, "setup of parameter"),
    QV_TEXT(Group64_Name1, "Tof Cut Sheets:"),
    QV_TEXT(Group64_Name2, "Length of the card:"),
    QV_TEXT(Group64_Name3, "Left Space:"),
    QV_TEXT(Group64_Name4, "Copy Mode:"),
    QV_TEXT(Group64_Name21, ""),
    QV_TEXT(Group64_btnDetect, "Detect:"),
    QV_TEXT(Group64_Info,
            "Set card top boundary, the left boundary and starting print position distance, "
            "and page copy ability, etc.."),
    QV_TEXT(PutTheCard, "Place the credentials into printer for gage length !"),
    QV_TEXT(PaperLengthInvalid, "The length of the paper value is invalid, please re-detect!"),
    QV_TEXT(Inch, "Inch"),
    QV_TEXT(Layer, "Layer"),
    QV_TEXT(Auto, "Auto"),
    QV_TEXT(ON_, "ON"),
    QV_TEXT(OFF, "OFF"),
    QV_TEXT(StartUnknownQueue, "CUPS knows no printer queue named \"%s\"."),
    QV_TEXT(StartBadModel, "The driver name \"%s\" of the printer queue cannot name a menu file."),
    QV_TEXT(StartNoDriverMenu, "The driver's menu file is missing: %s"),
    QV_TEXT(StartPrinterSilent, "The printer did not answer the menu query."),
    QV_TEXT(StartNoMenuInReply, "The printer's answer held no menu that can be used."),
    QV_TEXT(CommandLineHelp, "Usage: qvsettings [PRINTER [PAGE [ITEM]]]\\r\\n       qvsettings --choose | --help | --version\\r\\n\\r\\nReads and changes the internal settings of the Quorvant printer behind the\\r\\nCUPS queue PRINTER.\\r\\n  PAGE 100, 99, 0   the main window on the basic (default), maintenance or\\r\\n                    advanced page\\r\\n  PAGE 1 ITEM       the setting dialog for item ITEM of the basic page alone\\r\\n  PAGE 101          write the current values of the basic page to the report\\r\\n                    file and end\\r\\n  PAGE 102          fetch the menu from the printer and end\\r\\n  --choose          choose one of the queues of Quorvant printers and open its\\r\\n                    main window\\r\\n  --help            show this text\\r\\n  --version         show the version\\r\\n  --                the next argument is a printer name, even when it begins\\r\\n                    with -\\r\\nWithout arguments the main window opens without a printer.\\r\\nMore in: man qvsettings"),
    QV_TEXT(ChooserCaption, "Quorvant Printer Settings"),
    QV_TEXT(ChooserPrompt, "Choose the printer whose settings you want to see:"),
    QV_TEXT(ChooserNoPrinter, "No printer here has a Quorvant driver with a settings menu.\\r\\nMake a queue for the printer with the driver \"Quorvant QA-210\" (in the printer settings of the desktop, or with lpadmin -p QA-210 -E -v usb://... -m lsb/usr/qvsettings/QA-210.ppd), then start this program again."),
    QV_TEXT(ChooserOpen, "Open"),
    QV_TEXT(UsbNoPermission, "A USB printer is attached, but you may not open it: you lack permission to read and write %s.\\r\\nThe program's udev rule gives that permission to the person logged in at the computer itself; over a remote login (SSH) or for another user it is missing. Log in at the computer, plug the printer in again, or ask the administrator for access to the device."),
    QV_TEXT(UsbPrinterBusy, "The USB printer is held by another program (a print job in progress, or another settings program).\\r\\nWait until it has finished, then try again."),
    QV_TEXT(SerialNoPermission, "You may not open the serial line %s: you lack permission to read and write it.\\r\\nSerial lines belong to the group \"dialout\". Ask the administrator to add you to that group (adduser YOUR-NAME dialout), then log in again."),
    QV_TEXT(SerialLineBusy, "The serial line %s is held by another program (a print job in progress, or another settings program).\\r\\nWait until it has finished, then try again."),
    QV_TEXT(SerialLineGone, "The serial line %s cannot be reached: the device is not there or has stopped working. Is the USB-serial adapter plugged in?"),
    QV_TEXT(NetworkPrinterBusy, "The printer at %s did not take the connection: it refuses it, or it is busy with a print job. Nothing was sent.\\r\\nWait until the job has finished, then try again."),
    QV_TEXT(NetworkPrinterGone, "The connection to the printer at %s could not be made or was cut off."),
    QV_TEXT(DeviceUriUnusable, "The device URI of the printer queue cannot be used: %s."),
    QV_TEXT(DeviceUriUnknownOptions, "The device URI of the printer queue has options this program does not know; they are passed over: %s"),
    QV_TEXT(QueueUriMustChange, "The printer now uses other serial line settings. The printer queue must use them too: change its device URI with\\r\\n%s"),
    QV_TEXT(QueueUriChanged, "The device URI of the printer queue is now %s."),
    QV_TEXT(QueueUriNotChanged, "CUPS did not change the device URI of the printer queue (%s). Change it yourself with\\r\\n%s"),
    QV_TEXT(StartUnknownMenuVersion, "Menu version [%d] is not implemented!"),
    QV_TEXT(RuleEnumFault, "while parseing Enum rule\"%s\"(%d)Exception !"),
    QV_TEXT(RuleSerialFault, "while parseing Serial rule\"%s\"Exception !\\r\\nMay be leak to write a key word"),
    QV_TEXT(ProfileMenu, "&Profile"),
    QV_TEXT(ProfileSave, "Save settings…"),
    QV_TEXT(ProfileCompare, "Compare with a profile…"),
    QV_TEXT(ProfileRestore, "Restore settings…"),
    QV_TEXT(ProfileNoReadBack, "The printer is not on a USB port (%s): its settings cannot be read back, so they cannot be saved, compared or restored here."),
    QV_TEXT(ProfileFileKind, "Settings profiles"),
    QV_TEXT(ProfileAllFiles, "All files"),
    QV_TEXT(ProfileSaved, "The settings of %s were saved to %s."),
    QV_TEXT(ProfileNotWritten, "The profile %s cannot be written; the file that was there, if any, is unchanged."),
    QV_TEXT(ProfileUnusable, "The file %s cannot be used as a settings profile:\r\n%s"),
    QV_TEXT(ProfileOtherModel, "The profile was saved from a printer of model %s; this printer is a %s.\r\nUse it anyway?"),
    QV_TEXT(ProfileOtherModelAgain, "Settings of a %s may not suit a %s. Really write them to this printer?"),
    QV_TEXT(ProfileCompareCaption, "Compare with a profile"),
    QV_TEXT(ProfileRestoreCaption, "Restore settings"),
    QV_TEXT(ProfileItem, "Setting"),
    QV_TEXT(ProfilePrinterValue, "Printer's value"),
    QV_TEXT(ProfileFileValue, "Profile's value"),
    QV_TEXT(ProfileDiffers, "%d settings differ from the profile %s."),
    QV_TEXT(ProfileDiffersOne, "%d setting differs from the profile %s."),
    QV_TEXT(ProfileMatches, "The printer's settings match the profile %s."),
    QV_TEXT(ProfileMissing, "Not in this printer's menu (the setting or its value):"),
    QV_TEXT(ProfileRestoreButton, "Restore"),
    QV_TEXT(ProfileRestoreAsk, "Write the %d ticked settings to the printer?"),
    QV_TEXT(ProfileRestoreAskOne, "Write the ticked setting to the printer?"),
    QV_TEXT(ProfileUseAnyway, "Use it"),
    QV_TEXT(ProfileConfirmed, "confirmed"),
    QV_TEXT(ProfileMismatch, "mismatch: the printer reports %s"),
    QV_TEXT(ProfileNotSent, "not sent"),
    QV_TEXT(ProfileWriteFailed, "write failed"),
    QV_TEXT(ProfileUnanswered, "written, not confirmed: no answer to the read-back"),
    QV_TEXT(ProfileAlreadyHeld, "already held"),
    QV_TEXT(ProfileRestored, "Every ticked setting was written and confirmed."),
    QV_TEXT(AboutLicense, "License: Apache-2.0"),
    QV_TEXT(HelpMenu, "&Help"),
    QV_TEXT(HelpAbout, "&About…"),
    QV_TEXT(MainNoPrinter, "No printer was named. Start the program with the name of the printer's CUPS queue, for example: qvsettings QA-210"),
    QV_TEXT(NoDisplay, "qvsettings cannot open a display, so its windows cannot be shown:\\r\\n%s\\r\\nWithout windows, \"qvsettings PRINTER 101\" writes the report of the printer's current values, and qvctl reads and changes the settings from the command line (qvctl --help). Over SSH, log in with X forwarding (ssh -X)."),
    QV_TEXT(NoDisplayX11, "the X display \"%s\" (DISPLAY) cannot be reached"),
    QV_TEXT(NoDisplayX11Unset, "no X display is named (DISPLAY is not set)"),
    QV_TEXT(NoDisplayWayland, "the Wayland socket \"%s\" (WAYLAND_DISPLAY) cannot be reached"),
    QV_TEXT(NoDisplayPlatform, "the Qt platform \"%s\" (QT_QPA_PLATFORM) cannot be started"),
}};

#undef QV_TEXT

// Shared by the loader and AddLangStrTail, so both build keys with the same tails. The dot before
// the tail is left to the caller. The default branch covers kEnglish and any value outside the
// enumeration.
const char* KeyTail(ProgramLanguage language) {
  switch (language) {
    case kSimplifiedChinese: return "CN";
    case kTraditionalChinese: return "CHT";
    default: return "EN";
  }
}

// Independent of the C locale, unlike toupper: 'a' (97) becomes 'A' (65), and bytes outside a to
// z, those of multi-byte UTF-8 characters included, come back unchanged.
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

}  // namespace

// Compares the whole identifier because the primary language, its low ten bits, is 0x004 in all
// five Chinese cases and cannot tell the two scripts apart. Just these five are recognised; an id
// such as 0x0004 gives English.
ProgramLanguage LanguageFromLangID(std::uint16_t langId) {
  switch (langId) {
    case 0x0404:
    case 0x0C04:
    case 0x1404: return kTraditionalChinese;
    case 0x0804:
    case 0x1004: return kSimplifiedChinese;
    default: return kEnglish;
  }
}

void LoadGlobalStrings(std::string_view resourceName) {
  const ProgramLanguage language = LanguageFromLangID(GetSystemDefaultLangID());
  // Set before the lookup that may throw: after a failure the language is the session's, while the
  // strings are still those from before the call.
  g_GlobalString.Language = language;
  const std::string_view bytes = FindEmbeddedResource(resourceName);
  // An entry of size zero is treated like a missing one, since both give an empty view.
  if (bytes.empty())
    throw std::runtime_error("The program carries no resource \"" + std::string(resourceName) +
                             "\"; its texts cannot be loaded. The build is incomplete.");
  LoadGlobalStringsFrom(language, bytes);
}

// Reads every text into a local Texts and publishes it at the end, so an exception on the way
// leaves g_GlobalString as it was. Keys the resource lacks raise no error; they take their
// defaults.
void LoadGlobalStringsFrom(ProgramLanguage language, std::string_view resourceBytes) {
  const ProfileFile ini = ProfileFile::FromBytes(resourceBytes);
  Texts texts;
  // Needed although LoadGlobalStrings has set the global language already: the assignment at the
  // end replaces that field too, and without this line it would fall back to English.
  texts.Language = language;
  const std::string tail = std::string(".") + KeyTail(language);
  for (const TextField& text : kTextFields) {
    // For the stem "Inch" and Traditional Chinese this reads the key "Inch.CHT" of the section
    // "Infos", with "Inch" as the default.
    const std::string value = ini.ReadString("Infos", text.Stem + tail, text.Default);
    // Resource values and defaults take the same path here, which is why the table can write its
    // line breaks in escaped form.
    UnescapeLineBreaks(value, texts.*text.Field);
  }
  g_GlobalString = std::move(texts);
}

// Uses the language of the last load, so a call before any load gives the tail "EN". The stem is
// copied before text is assigned, so it may be a view of text itself.
void AddLangStrTail(std::string_view stem, std::string& text) {
  text = std::string(stem) + KeyTail(g_GlobalString.Language);
}

// The sequence searched for is four characters long: backslash, r, backslash, n. The six
// characters a\r\nb thus become four: a, CR, LF, b. An escaped \n or \r on its own stays as
// written.
void UnescapeLineBreaks(std::string_view text, std::string& result) {
  std::string out;
  // Enough for any input, because each replacement makes the text two characters shorter.
  out.reserve(text.size());
  std::size_t pos = 0;
  for (;;) {
    const std::size_t found = text.find("\\r\\n", pos);
    if (found == std::string_view::npos) break;
    out.append(text.substr(pos, found - pos));
    out.append("\r\n");
    // Continues after the four characters replaced, so inserted text is not searched again and the
    // loop always advances.
    pos = found + 4;
  }
  // Appends what follows the last match, or the whole text when there was none. After a match at
  // the very end pos equals the size, for which substr gives an empty view instead of throwing.
  out.append(text.substr(pos));
  result = std::move(out);  // text may view result itself
}

// Searches the table in order, so the first of two entries with equal names wins. Case is ignored
// for ASCII letters alone; other bytes must match exactly.
std::string_view FindEmbeddedResource(std::string_view name) {
  for (std::size_t i = 0; i < embedded::kResourceCount; ++i) {
    const embedded::EmbeddedResource& res = embedded::kResources[i];
    const std::string_view resName = res.Name;
    // Equal lengths are what make index k valid in both names in the loop below.
    if (resName.size() != name.size()) continue;
    bool same = true;
    for (std::size_t k = 0; k < name.size() && same; ++k)
      same = AsciiUpper(resName[k]) == AsciiUpper(name[k]);
    // The view refers to the table's own bytes without copying them, so it stays valid while the
    // program runs. It may hold zero bytes, as UTF-16 text does, and must be used with its size,
    // not as a C string.
    if (same) return {reinterpret_cast<const char*>(res.Data), res.Size};
  }
  return {};
}

namespace {

// Only the exact pairs %d and %s count as placeholders: a width as in %5d is not recognised, and
// %% has no special meaning. "Out Of Index (%d)" with "7" has its placeholder at 14, and the text
// goes on from 16, giving "Out Of Index (7)".
std::string ReplaceFirstPlaceholder(std::string_view text, std::string_view value) {
  const std::size_t d = text.find("%d");
  const std::size_t s = text.find("%s");
  // npos is the largest std::size_t, so the smaller position is the earlier placeholder, or the
  // only one present; it is npos just when both searches failed.
  const std::size_t at = d < s ? d : s;
  if (at == std::string_view::npos) return std::string(text);
  std::string out(text.substr(0, at));
  out.append(value);
  out.append(text.substr(at + 2));
  return out;
}

}  // namespace

// The letter of the placeholder is not checked against the type: a number also fills a %s when
// that comes first.
std::string FormatText(std::string_view text, long long value) {
  return ReplaceFirstPlaceholder(text, std::to_string(value));
}

// For a text with several placeholders use FormatTextInOrder instead of nested calls: the outer
// call would search the inserted value too, so a file name containing %s would take the second
// value in the wrong place.
std::string FormatText(std::string_view text, std::string_view value) {
  return ReplaceFirstPlaceholder(text, value);
}

// With "%d settings differ from the profile %s." and the values "3" and "a.ini", the first round
// finds %d at 0 and goes on from 2, the second finds %s at 36, and the result is "3 settings
// differ from the profile a.ini."
std::string FormatTextInOrder(std::string_view text, std::initializer_list<std::string_view> values) {
  std::string out;
  std::size_t pos = 0;
  for (std::string_view value : values) {
    const std::size_t d = text.find("%d", pos);
    const std::size_t s = text.find("%s", pos);
    const std::size_t at = d < s ? d : s;
    // Values left over when the placeholders run out are dropped without an error.
    if (at == std::string_view::npos) break;
    out.append(text.substr(pos, at - pos));
    out.append(value);
    // Moves on in text, not in out, which is what keeps inserted values from being searched.
    pos = at + 2;
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace qv
