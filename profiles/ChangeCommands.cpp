/*
 * Turns changes given in any order into the commands that carry them, page by page.
 * ComposeCommands gives each three-byte item a command of its own and gathers the rest of a page
 * in one, noting the indices of the changes in each command so that a caller can trace its result
 * back to them.
 */
#include "ChangeCommands.h"

#include "SetCommand.h"

#include <algorithm>

namespace qv {

std::vector<ChangeCommand> ComposeCommands(const MenuModel& model, const std::vector<ValueChange>& changes) {
  const MenuHeader& globals = model.GlobalInfos();
  std::vector<ChangeCommand> commands;
  // Pages in the order they are shown; items in page order within a page.
  std::vector<std::uint8_t> pages = PagesOfChanges(changes);
  // Pages rank by their position in KnownPages. One that is not listed there ranks last, and
  // several such pages keep the order in which they first appeared.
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
    ChangeCommand groupCommand;
    for (std::size_t i : onPage) {
      MenuItem item;
      model.GetItem(page, changes[i].Ref.Index, item);
      if (item.nParameterByte == 3) {
        // These go out before the page's shared command, which is added after the loop: items 1, 2
        // and 3 with 2 a three-byte item give {2}, then {1, 3}.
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
    // A page with three-byte items alone leaves the group empty and adds no further command.
    if (!group.empty()) commands.push_back(std::move(groupCommand));
  }
  return commands;
}

std::vector<std::uint8_t> PagesOfChanges(const std::vector<ValueChange>& changes) {
  std::vector<std::uint8_t> pages;
  for (const ValueChange& c : changes) pages.push_back(c.Ref.Page);
  return UniquePages(pages);
}

std::vector<std::uint8_t> UniquePages(const std::vector<std::uint8_t>& pages) {
  std::vector<std::uint8_t> unique;
  for (std::uint8_t page : pages)
    if (std::find(unique.begin(), unique.end(), page) == unique.end()) unique.push_back(page);
  return unique;
}

}  // namespace qv
