// The pieces of qvctl's JSON documents that several commands share: items,
// values, a printer's head, lists of names. The keys are an interface
// (listed in the README): add keys, never rename or remove one.
#pragma once

#include "ItemNames.h"
#include "Json.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv::ctl {

class QvctlSession;

// A value code; null for no value.
JsonNode JsonValue(std::int32_t value);
// A value's title; null for no value.
JsonNode JsonValueTitle(const MenuModel& model, const ItemRef& ref, std::int32_t value);
// {page, index, key, name, title} of an item, for the caller to add to.
JsonNode ItemJson(const MenuModel& model, const ItemRef& ref);
// {printer, model, menu_hash, port, route} of a session, for the caller to add to.
JsonNode PrinterHeadJson(const QvctlSession& session);
// An array of texts.
JsonNode StringsJson(const std::vector<std::string>& list);

}  // namespace qv::ctl
