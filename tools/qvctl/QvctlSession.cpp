/*
 * Opens the core's printer session for one queue and adds the menu hash and the check for an empty
 * menu.
 */
#include "QvctlSession.h"

#include "Output.h"

namespace qv::ctl {

QvctlSession::QvctlSession(Output& out) : m_out(out) {}
QvctlSession::~QvctlSession() = default;

std::optional<std::string> QvctlSession::Open(const std::string& printer, const std::string& portFile) {
  m_name = printer;
  m_session = std::make_unique<PrinterSession>(printer, m_out);
  if (auto why = m_session->Open(portFile)) return why;
  // Needs the menu that the session's Open has just loaded, so it stays empty when a first Open
  // fails.
  m_menuHash = SessionMenuHash(*m_session);
  if (PagesOf(Model()).empty()) return "the printer's menu (" + m_session->ActiveMenuFile() + ") has no settings";
  return std::nullopt;
}

}  // namespace qv::ctl
