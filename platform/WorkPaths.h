// The program's working directory: a directory private to the user that
// holds the per-printer files (downloaded menu, per-printer INI, report).
#pragma once

#include <optional>
#include <string>

namespace qv {

// "$XDG_RUNTIME_DIR/Quorvant Printer", else "$TMPDIR/Quorvant Printer-UID",
// else "/tmp/Quorvant Printer-UID" (UID the user's number), created with mode
// 0700 when missing. Refused
// (nullopt, reason in *error) when it is a symbolic link, not a directory,
// or belongs to another user; a directory of ours with wider permissions is
// narrowed to 0700.
std::optional<std::string> MakeWorkingDirectory(std::string* error);

// The printer name as a file name inside the working directory: every "/"
// becomes "_". nullopt for "", "." and "..", which name no file there.
std::optional<std::string> PrinterFileName(const std::string& printerName);

}  // namespace qv
