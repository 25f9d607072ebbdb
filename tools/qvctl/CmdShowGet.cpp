// qvctl show and get: the printer's current values of pages or of the items
// named.
#include "CommandEntries.h"

#include "Commands.h"
#include "ItemJson.h"
#include "Output.h"
#include "ProfileFile.h"
#include "Reading.h"

#include <algorithm>
#include <iostream>

namespace qv::ctl {
namespace {

// The pages --page names (every page of the menu when it is not given).
std::vector<std::uint8_t> PagesOption(const Args& a, const MenuModel& model) {
  if (!a.Page || EqualsNoCase(*a.Page, "all")) return PagesOf(model);
  const auto page = ParseProfileInteger(*a.Page);
  const auto& known = KnownPages();
  if (!page || std::find(known.begin(), known.end(), *page) == known.end())
    throw EUsage("--page takes 100, 0, 99, 128, 129, 191 or all, not \"" + *a.Page + "\"");
  if (model.GetItemLength(static_cast<std::uint8_t>(*page)) == 0)
    throw EUsage("the printer's menu has no page " + *a.Page);
  return {static_cast<std::uint8_t>(*page)};
}

// The items named after the printer; nullopt (the message given) when an
// argument names no item.
std::optional<std::vector<ItemRef>> ItemsNamed(const QvctlSession& session, const Args& a) {
  std::vector<ItemRef> refs;
  for (std::size_t i = 1; i < a.Positional.size(); ++i) {
    std::string error;
    const auto ref = FindItem(session.Model(), ArgumentText(a.Positional[i]), &error);
    if (!ref) {
      PrinterMessage(session.Name(), error);
      return std::nullopt;
    }
    refs.push_back(*ref);
  }
  return refs;
}

// The items with the values just read: into *items as JSON, or as lines
// (under a head per page when `withPageHeads`).
void PrintItemLines(const QvctlSession& session, const std::vector<ItemRef>& refs, JsonNode* items,
                    bool withPageHeads) {
  const MenuModel& model = session.Model();
  int lastPage = -1;
  for (const ItemRef& ref : refs) {
    const MenuItem item = ItemOf(model, ref);
    if (items) {
      JsonNode j = ItemJson(model, ref);
      j.Set("value", JsonValue(item.ValueCurrent));
      j.Set("value_title", JsonValueTitle(model, ref, item.ValueCurrent));
      items->Push(std::move(j));
      continue;
    }
    if (withPageHeads && ref.Page != lastPage) {
      std::cout << "[" << static_cast<int>(ref.Page) << "] " << PageTitle(model, ref.Page) << "\n";
      lastPage = ref.Page;
    }
    std::cout << "  " << std::to_string(ref.Page) << ":" << ItemKey(item) << "  #" << ref.Index << "  "
              << item.Title << " = " << ValueText(model, ref, item.ValueCurrent) << "\n";
  }
}

void PrintItemsJson(const QvctlSession& session, const std::vector<ItemRef>& refs, bool withPageHeads) {
  JsonNode doc = PrinterHeadJson(session);
  JsonNode items = JsonNode::Array();
  PrintItemLines(session, refs, &items, withPageHeads);
  doc.Set("items", std::move(items));
  PrintJson(doc);
}

}  // namespace

int CmdShow(const Args& a) {
  if (a.Positional.size() != 1) throw EUsage("show takes one PRINTER");
  QvctlSession session;
  std::string error;
  if (!OpenForReading(session, a.Positional[0], &error)) return kExitError;
  const std::vector<std::uint8_t> pages = PagesOption(a, session.Model());
  if (!ReadPages(session, pages)) return kExitError;
  std::vector<ItemRef> refs;
  for (std::uint8_t p : pages)
    for (std::int32_t k = 0; k < session.Model().GetItemLength(p); ++k) refs.push_back({p, k});
  if (a.Json) {
    PrintItemsJson(session, refs, true);
  } else {
    std::cout << session.Name() << " (" << session.ModelName() << ", " << session.Port() << ")\n";
    PrintItemLines(session, refs, nullptr, true);
  }
  return kExitOk;
}

int CmdGet(const Args& a) {
  if (a.Positional.size() < 2) throw EUsage("get takes a PRINTER and at least one ITEM");
  QvctlSession session;
  std::string error;
  if (!OpenForReading(session, a.Positional[0], &error)) return kExitError;
  const auto refs = ItemsNamed(session, a);
  if (!refs) return kExitUsage;
  std::vector<std::uint8_t> pages;
  for (const ItemRef& r : *refs) pages.push_back(r.Page);
  if (!ReadPages(session, pages)) return kExitError;
  if (a.Json) PrintItemsJson(session, *refs, false);
  else PrintItemLines(session, *refs, nullptr, false);
  return kExitOk;
}

}  // namespace qv::ctl
