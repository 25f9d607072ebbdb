// One printer as qvctl works with it: its CUPS queue, the route its settings
// take, its menu (found and loaded as the program does at start) and the
// reads and writes of its values.
//
// Routes: a printer on a USB port is written and read through the port
// library, so every write is confirmed by reading the value back. Any other
// printer gets its set commands as a RAW job through CUPS, or written to the
// port file the user names (--port); neither can be read back, so nothing
// sent that way is ever called confirmed.
//
// The menu model and the per-printer files live in the process-wide state
// (g_SchemeOptions, g_strTempDir, ...): open one session at a time.
#pragma once

#include "HexText.h"
#include "ItemNames.h"
#include "TSchemeOptions2.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv::ctl {

enum class TRoute { Usb, Raw, PortFile };

// One value to be written.
struct TChange {
  TItemRef Ref;
  std::int32_t Value = 0;
};

// The set commands for a list of changes, as they go to the printer: per
// page, the one- and two-byte items in one group command (one enter, one
// save; a single item alone as an item command), each three-byte item in a
// command of its own, whose mask the group command cannot carry.
struct TCommand {
  std::string Hex;                  // hex command text
  std::vector<std::size_t> Changes;  // indices into the list of changes
};
std::vector<TCommand> ComposeCommands(const TSchemeOptions2& model, const std::vector<TChange>& changes);

class TPrinterSession {
 public:
  TPrinterSession();
  ~TPrinterSession();
  TPrinterSession(const TPrinterSession&) = delete;
  TPrinterSession& operator=(const TPrinterSession&) = delete;

  // Finds the queue and its route and loads the menu. `portFile` non-empty:
  // commands go to that port file, and the queue need not be online. nullopt
  // on success, else the message for the user.
  std::optional<std::string> Open(const std::string& printer, const std::string& portFile = {});

  const std::string& Name() const { return m_strName; }
  TSchemeOptions2& Model() { return *m_pModel; }
  const TSchemeOptions2& Model() const { return *m_pModel; }
  // The menu's model name (its PrinterName).
  std::string ModelName() const;
  const std::string& MenuHash() const { return m_strMenuHash; }
  const std::string& Port() const { return m_strPort; }
  TRoute Route() const { return m_Route; }
  bool CanRead() const { return m_Route == TRoute::Usb; }
  // "USB", "RAW job through CUPS", "port file NAME".
  std::string RouteText() const;
  std::string RouteKey() const;  // "usb", "raw", "port-file" (for --json)

  // The message why values cannot be read on this route (empty when they can).
  std::string WhyNoRead() const;

  // Reads every value of a page into the model; false when the printer did
  // not answer as it should.
  bool ReadPage(std::uint8_t page);
  // The value the latest read of the page gave (kNoValue when none).
  std::int32_t Current(const TItemRef& ref) const;

  // Sends command bytes on the session's route; true when they were
  // accepted (by the USB printer, the spooler or the port file).
  bool Send(const TBytes& bytes);
  // The pause the menu asks for between a write and the read after it.
  void PauseBeforeRead() const;

 private:
  std::string m_strName;
  std::unique_ptr<TSchemeOptions2> m_pModel;
  std::string m_strMenuHash;
  std::string m_strPort;
  std::string m_strPortFile;
  int m_iUsbPrinter = -1;
  TRoute m_Route = TRoute::Raw;
};

// A text of the text table on one line (its line breaks become blanks).
std::string OneLineText(const std::string& text);

}  // namespace qv::ctl
