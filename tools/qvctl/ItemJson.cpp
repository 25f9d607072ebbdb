#include "ItemJson.h"

#include "Output.h"
#include "QvctlSession.h"

namespace qv::ctl {

TJson JsonValue(std::int32_t value) { return value == kNoValue ? TJson() : TJson(static_cast<std::int64_t>(value)); }

TJson JsonValueTitle(const TSchemeOptions2& model, const TItemRef& ref, std::int32_t value) {
  return value == kNoValue ? TJson() : TJson(ValueTitle(model, ref, value));
}

TJson ItemJson(const TSchemeOptions2& model, const TItemRef& ref) {
  const TSettingItem item = ItemOf(model, ref);
  TJson j = TJson::Object();
  j.Set("page", static_cast<int>(ref.Page));
  j.Set("index", ref.Index);
  j.Set("key", ItemKey(item));
  j.Set("name", item.Name);
  j.Set("title", item.Title);
  return j;
}

TJson PrinterHeadJson(const TPrinterSession& session) {
  TJson doc = TJson::Object();
  doc.Set("printer", session.Name());
  doc.Set("model", session.ModelName());
  doc.Set("menu_hash", session.MenuHash());
  doc.Set("port", session.Port());
  doc.Set("route", session.RouteKey());
  return doc;
}

TJson StringsJson(const std::vector<std::string>& list) {
  TJson a = TJson::Array();
  for (const auto& s : list) a.Push(s);
  return a;
}

}  // namespace qv::ctl
