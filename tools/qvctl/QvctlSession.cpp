#include "QvctlSession.h"

#include "FileUtil.h"
#include "Output.h"
#include "SetCommand.h"
#include "SettingsProfile.h"

#include <algorithm>

namespace qv::ctl {

std::vector<Command> ComposeCommands(const MenuModel& model, const std::vector<ValueChange>& changes) {
  const MenuHeader& globals = model.GlobalInfos();
  std::vector<Command> commands;
  // Pages in the order they are shown; items in page order within a page.
  std::vector<std::uint8_t> pages;
  for (const ValueChange& c : changes)
    if (std::find(pages.begin(), pages.end(), c.Ref.Page) == pages.end()) pages.push_back(c.Ref.Page);
  std::stable_sort(pages.begin(), pages.end(), [](std::uint8_t a, std::uint8_t b) {
    const auto& order = KnownPages();
    return std::find(order.begin(), order.end(), a) < std::find(order.begin(), order.end(), b);
  });
  for (std::uint8_t page : pages) {
    std::vector<std::size_t> onPage;
    for (std::size_t i = 0; i < changes.size(); ++i)
      if (changes[i].Ref.Page == page) onPage.push_back(i);
    std::stable_sort(onPage.begin(), onPage.end(),
                     [&](std::size_t a, std::size_t b) { return changes[a].Ref.Index < changes[b].Ref.Index; });
    std::vector<GroupChoice> group;
    Command groupCommand;
    for (std::size_t i : onPage) {
      MenuItem item;
      model.GetItem(page, changes[i].Ref.Index, item);
      if (item.nParameterByte == 3) {
        commands.push_back({ComposeSetItemCommand(globals, item, changes[i].Value), {i}});
        continue;
      }
      group.push_back({item, changes[i].Value});
      groupCommand.Changes.push_back(i);
    }
    if (group.size() == 1) {
      groupCommand.Hex = ComposeSetItemCommand(globals, group[0].item, *group[0].value);
    } else if (group.size() > 1) {
      groupCommand.Hex = ComposeSetGroupCommand(globals, group);
    }
    if (!group.empty()) commands.push_back(std::move(groupCommand));
  }
  return commands;
}

QvctlSession::QvctlSession(Output& out) : m_out(out) {}
QvctlSession::~QvctlSession() = default;

std::optional<std::string> QvctlSession::Open(const std::string& printer, const std::string& portFile) {
  m_name = printer;
  m_session = std::make_unique<PrinterSession>(printer, m_out);
  if (auto why = m_session->Open(portFile)) return why;
  m_menuHash = MenuHashOf(ReadWholeFile(m_session->ActiveMenuFile()).value_or(""));
  if (PagesOf(Model()).empty()) return "the printer's menu (" + m_session->ActiveMenuFile() + ") has no settings";
  return std::nullopt;
}

}  // namespace qv::ctl
