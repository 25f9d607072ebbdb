/*
 * Builds the JSON nodes that commands put into their documents, from a menu model or an open
 * session. The functions keep no state and print nothing; each returns a fresh node that the
 * caller extends, as show and get add "value" and "value_title" to an item.
 */
#include "ItemJson.h"

#include "Output.h"
#include "QvctlSession.h"

namespace qv::ctl {

JsonNode JsonValue(std::int32_t value) { return value == kNoValue ? JsonNode() : JsonNode(static_cast<std::int64_t>(value)); }

// Tests for kNoValue as JsonValue does, so a value and its title are null together.
JsonNode JsonValueTitle(const MenuModel& model, const ItemRef& ref, std::int32_t value) {
  return value == kNoValue ? JsonNode() : JsonNode(ValueTitle(model, ref, value));
}

JsonNode ItemJson(const MenuModel& model, const ItemRef& ref) {
  const MenuItem item = ItemOf(model, ref);
  JsonNode j = JsonNode::Object();
  j.Set("page", static_cast<int>(ref.Page));
  j.Set("index", ref.Index);
  j.Set("key", ItemKey(item));
  j.Set("name", item.Name);
  j.Set("title", item.Title);
  return j;
}

JsonNode PrinterHeadJson(const QvctlSession& session) {
  JsonNode doc = JsonNode::Object();
  doc.Set("printer", session.Name());
  doc.Set("model", session.ModelName());
  doc.Set("menu_hash", session.MenuHash());
  doc.Set("port", session.Port());
  doc.Set("route", session.RouteKey());
  return doc;
}

JsonNode StringsJson(const std::vector<std::string>& list) {
  JsonNode a = JsonNode::Array();
  for (const auto& s : list) a.Push(s);
  return a;
}

}  // namespace qv::ctl
