// Names of items and values on the command line and in profiles.
//
// An item's stable key is its get instruction as the printer knows it, in
// upper-case hexadecimal without blanks ("21" for line spacing): the same in
// every language and every copy of the menu. An item without a get
// instruction (the printer cannot report it) is keyed by its Name.
//
// On the command line an item is named by its key, its Name or its title in
// the current language, all without regard to (ASCII) case; "PAGE:ITEM"
// (for example "191:29") picks one page where a name fits items of several.
// A value is named by its title (the whole title or its short form, without
// regard to case) or by its value code ("#N" is always the code); an item
// of three value bytes takes a selection mask as a number or its entries'
// titles joined by "+".
#pragma once

#include "MenuModel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The pages of a menu in the order they are shown and saved: basic (100),
// advanced (0), maintenance (99), then the setting groups 128, 129, 191.
const std::vector<std::uint8_t>& KnownPages();
// The known pages that have items in this model.
std::vector<std::uint8_t> PagesOf(const MenuModel& model);

// The item's stable key (see above); upper-case letters, digits, "_", "-", ".".
std::string ItemKey(const MenuItem& item);

// The title of a page: the page header of 0, 99 and 100, for a group page
// the title of the item that leads to it; "Page N" when there is none.
std::string PageTitle(const MenuModel& model, std::uint8_t page);

struct ItemRef {
  std::uint8_t Page = 0;
  std::int32_t Index = 0;
  bool operator==(const ItemRef&) const = default;
};

// The item a text names, looked up on `pages` (all pages of the model when
// empty). nullopt with the reason in *error when no item or more than one
// fits: the reason lists what fits or what is there to choose from.
std::optional<ItemRef> FindItem(const MenuModel& model, std::string_view text, std::string* error,
                                 const std::vector<std::uint8_t>& pages = {});

// The item of a page with this key; nullopt when the page has none.
std::optional<std::int32_t> FindItemByKey(const MenuModel& model, std::uint8_t page, std::string_view key);

// Whether the item's rule lists the value (for a three-byte item: whether
// every bit of the mask stands for one of its entries).
bool ValueAllowed(const MenuItem& item, std::int32_t value);

// The value code a text names for the item; nullopt with the reason and the
// allowed values in *error when the rule lists no such value or the text
// fits two values.
std::optional<std::int32_t> FindValue(const MenuItem& item, std::string_view text, std::string* error);

// A title on one line: control characters (the menu's tabs) and runs of
// blanks become one blank, none at either end. Titles are shown and
// compared this way.
std::string CleanTitle(std::string_view title);

// "code = title" of every value of the rule, one per line, indented.
std::string AllowedValues(const MenuItem& item);

// The title of a value as the main window shows it (empty for a value the
// rule does not list).
std::string ValueTitle(const MenuModel& model, const ItemRef& ref, std::int32_t value);

// A copy of the item (the menu model hands out copies).
MenuItem ItemOf(const MenuModel& model, const ItemRef& ref);
// "PAGE:KEY" of an item.
std::string RefName(const MenuModel& model, const ItemRef& ref);
// Whether the printer, holding `held`, holds `wanted` (the two are the same
// value bytes); never for no value.
bool HoldsValue(const MenuModel& model, const ItemRef& ref, std::int32_t held, std::int32_t wanted);

// The value as the printer receives it: the value bytes of its set command
// ("1B" / "2C 01" / "A0 00 00"). Two values the printer stores alike have
// the same bytes.
std::string ValueBytes(const MenuItem& item, std::int32_t value);

}  // namespace qv
