/*
 * Loads a settings profile and reports how well it suits a printer. LoadProfile says itself why it
 * failed, whereas ModelRefusal returns its reason for the caller to report. NameMisfits gathers
 * the misfits into at most two messages, one for missing items and one for refused values.
 */
#include "ProfileFit.h"

#include "base/FileUtil.h"
#include "Output.h"
#include "ProfileFile.h"

#include <iostream>
#include <iterator>

namespace qv::ctl {

void NameMisfits(Output& out, const std::string& printer, const ProfileFit& fit) {
  if (!fit.Missing.empty()) {
    std::string text = "the printer's menu lacks these items of the profile:";
    for (const auto& m : fit.Missing) text += " " + m;
    out.PrinterMessage(printer, text);
  }
  if (!fit.Refused.empty()) {
    std::string text = "the printer's menu does not list these values of the profile:";
    for (const auto& m : fit.Refused) text += " " + m;
    out.PrinterMessage(printer, text);
  }
}

std::optional<SettingsProfile> LoadProfile(Output& out, const std::string& path) {
  std::optional<std::string> bytes;
  if (path == "-") {
    // Reads to the end of input and always sets bytes, so empty input goes on to the parser
    // instead of counting as unreadable.
    bytes.emplace(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
  } else {
    bytes = ReadWholeFile(path);
  }
  if (!bytes) {
    out.Message("cannot read the profile " + path);
    return std::nullopt;
  }
  ProfileParse parse = ParseSettingsProfile(*bytes);
  if (!parse.Profile) {
    out.Message("the profile " + path + " cannot be used: " + parse.Error);
    return std::nullopt;
  }
  // A member is not moved implicitly on return; without std::move the profile would be copied.
  return std::move(parse.Profile);
}

std::optional<std::string> ModelRefusal(const QvctlSession& session, const SettingsProfile& profile, bool force) {
  const auto mismatch = ModelMismatch(session.ModelName(), profile);
  if (!mismatch) return std::nullopt;
  const std::string& text = *mismatch;
  if (force) {
    // With force the mismatch is only a message, and nullopt lets the caller go on.
    session.Out().PrinterMessage(session.Name(), text + " (used anyway: --force)");
    return std::nullopt;
  }
  return text + "; --force uses it anyway";
}

}  // namespace qv::ctl
