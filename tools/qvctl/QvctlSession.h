// One printer as qvctl works with it: the core's printer session, with the
// menu's hash for settings profiles and the values of items by reference,
// and the output that what is said of the printer goes to. Each QvctlSession
// owns its session, so any number may be open at once.
#pragma once

#include "ChangeCommands.h"
#include "FrontEnd.h"
#include "base/HexText.h"
#include "ItemNames.h"
#include "PrinterProfile.h"
#include "PrinterSession.h"
#include "MenuModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv::ctl {

using qv::SettingsRoute;

class Output;

class QvctlSession {
 public:
  // `out` is the session's front end too; it must outlive the session.
  explicit QvctlSession(Output& out);
  ~QvctlSession();
  QvctlSession(const QvctlSession&) = delete;
  QvctlSession& operator=(const QvctlSession&) = delete;

  // Finds the queue and its route and loads the menu (PrinterSession::Open),
  // and refuses a menu without settings. nullopt on success, else the
  // message for the user.
  std::optional<std::string> Open(const std::string& printer, const std::string& portFile = {});

  PrinterSession& Session() { return *m_session; }
  // Where messages and data about this printer go.
  Output& Out() const { return m_out; }
  const std::string& Name() const { return m_name; }
  MenuModel& Model() { return m_session->Model(); }
  const MenuModel& Model() const { return m_session->Model(); }
  // The menu's model name (its PrinterName).
  std::string ModelName() const { return m_session ? MenuModelName(*m_session) : ""; }
  const std::string& MenuHash() const { return m_menuHash; }
  const std::string& Port() const { return m_session->Port(); }
  SettingsRoute Route() const { return m_session->Route(); }
  bool CanRead() const { return m_session->CanRead(); }
  std::string RouteText() const { return m_session->RouteText(); }
  std::string RouteKey() const { return m_session->RouteKey(); }
  std::string WhyNoRead() const { return m_session->WhyNoRead(); }
  bool ReadPage(std::uint8_t page) { return m_session->ReadPage(page); }
  std::int32_t Current(const ItemRef& ref) const { return m_session->Current(ref.Page, ref.Index); }
  bool Send(const Bytes& bytes) { return m_session->Send(bytes); }
  void PauseBeforeRead() const { m_session->PauseBeforeRead(); }

 private:
  Output& m_out;
  std::string m_name;
  std::unique_ptr<PrinterSession> m_session;
  std::string m_menuHash;
};

using qv::OneLineText;

}  // namespace qv::ctl
