/*
 * Translates between the text people type or store and the model's item positions and value codes.
 * FindItem and FindValue go from text to ItemRef and code, while ItemKey, RefName, ValueTitle and
 * AllowedValues go the other way. Titles are compared through SameName, which cleans both sides
 * first, and a failed lookup fills *error with a list of the choices. The model is only read here,
 * and items are worked on as local copies.
 */
#include "ItemNames.h"

#include "GlobalStrings.h"
#include "ProfileFile.h"
#include "SetCommand.h"

#include <algorithm>
#include <cstdio>

namespace qv {
namespace {

std::string_view Trim(std::string_view s) { return TrimBlanks(s, TrimSet::BlanksAndControls); }

// An empty name equals nothing, not even another empty one, so an item without a Name or title is
// not hit by blank input.
bool SameName(std::string_view a, std::string_view b) {
  const std::string x = CleanTitle(a), y = CleanTitle(b);
  return !x.empty() && EqualsNoCase(x, y);
}

// The item must have a Rule. Entry k of RuleTitle belongs to entry k of RuleValue, but the two
// lists may differ in length, so callers check both bounds.
const std::vector<std::int32_t>& Values(const MenuItem& item) { return item.Rule->RuleValue; }
const std::vector<std::string>& Titles(const MenuItem& item) { return item.Rule->RuleTitle; }

// The bits a three-byte item's entries stand for: entry p (from 1) is bit
// 24 - p, for at most 24 entries.
std::uint32_t MaskBits(const MenuItem& item) {
  std::uint32_t bits = 0;
  // The cap keeps the shift count 24 - p from wrapping below zero. Three entries give bits 23, 22
  // and 21, that is 0xE00000.
  const std::size_t count = std::min<std::size_t>(Values(item).size(), 24);
  for (std::size_t p = 1; p <= count; ++p) bits |= 1u << (24 - p);
  return bits;
}

std::string Hex6(std::int32_t v) {
  char buf[16];
  // Only the low three bytes are printed, so the text has six digits even for a negative number.
  std::snprintf(buf, sizeof buf, "0x%06X", static_cast<unsigned>(v) & 0xFFFFFFu);
  return buf;
}

std::string ItemLine(const MenuModel& model, const ItemRef& r) {
  MenuItem item;
  model.GetItem(r.Page, r.Index, item);
  std::string key = std::to_string(r.Page) + ":" + ItemKey(item);
  // Short keys are padded to nine characters so that the titles line up: "100:21" gets three
  // blanks. The max keeps resize from cutting a longer key.
  key.resize(std::max<std::size_t>(key.size(), 9), ' ');
  return "  " + key + " " + item.Title;
}

// Entry titles of a three-byte item joined by "+", each naming one bit.
std::optional<std::int32_t> MaskFromTitles(const MenuItem& item, std::string_view text) {
  // Each part between "+" signs has to match the whole or short title of one entry. With entries
  // A, B and C, "A+C" sets bits 23 and 21 and gives 0xA00000. Naming an entry twice changes
  // nothing, and of two entries with the same title the first is taken.
  std::uint32_t mask = 0;
  const std::size_t count = std::min<std::size_t>(Titles(item).size(), 24);
  while (true) {
    const std::size_t plus = text.find('+');
    const std::string_view part = Trim(text.substr(0, plus));
    bool found = false;
    for (std::size_t k = 0; k < count && !found; ++k) {
      if (SameName(Titles(item)[k], part) || SameName(ShortValueTitle(Titles(item)[k]), part)) {
        mask |= 1u << (23 - k);
        found = true;
      }
    }
    // One unmatched part rejects the whole text. That includes an empty part, as in "A+", because
    // SameName refuses empty names.
    if (!found) return std::nullopt;
    if (plus == std::string_view::npos) break;
    text.remove_prefix(plus + 1);
  }
  return static_cast<std::int32_t>(mask);
}

}  // namespace

// A gap is only remembered when met and written before the next visible character, so a run
// shrinks to one blank and a gap at the end is not written. The cast to unsigned char keeps UTF-8
// bytes above 0x7F from comparing as negative where char is signed.
std::string CleanTitle(std::string_view title) {
  std::string out;
  bool blank = false;
  for (char c : Trim(title)) {
    if (static_cast<unsigned char>(c) <= ' ') {
      blank = true;
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// The order matters to callers: PagesOf filters this list, and through it FindItem's search and
// its error listing follow the same order.
const std::vector<std::uint8_t>& KnownPages() {
  static const std::vector<std::uint8_t> pages{kPageBase, kPageAdvance, kPageMaintenance,
                                               kPageCustom1, kPageCustom2, kPageCard};
  return pages;
}

std::vector<std::uint8_t> PagesOf(const MenuModel& model) {
  std::vector<std::uint8_t> pages;
  for (std::uint8_t p : KnownPages())
    if (model.GetItemLength(p) > 0) pages.push_back(p);
  return pages;
}

std::string ItemKey(const MenuItem& item) {
  // Letters, digits, "_", "-" and "." only, so that a key always reads back
  // from a profile; anything else becomes "_".
  auto keyOf = [](std::string_view text) {
    std::string key;
    for (char c : text) {
      if (static_cast<unsigned char>(c) <= ' ') continue;
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-' || c == '.';
      // This works byte by byte, so a two-byte UTF-8 letter becomes "__". Different names can end
      // up with the same key: "A/B" and "A+B" both give "A_B".
      key += plain ? c : '_';
    }
    return key;
  };
  std::string key = keyOf(item.GetInstruction);
  // Name is used only when the instruction yields no characters at all. The key is empty if both
  // are.
  return key.empty() ? keyOf(item.Name) : key;
}

std::string PageTitle(const MenuModel& model, std::uint8_t page) {
  MenuItem header;
  if (page == kPageBase || page == kPageAdvance || page == kPageMaintenance) {
    model.GetIndexItem(page, header);
    if (!header.Title.empty()) return header.Title;
  } else {
    // A group page is opened by the item whose SubGroup names it.
    const std::int32_t group = page == kPageCard ? 64 : page - kPageCustom1 + 1;
    // Page 128 looks for SubGroup 1 and page 129 for 2. The first match that has a title wins; an
    // untitled one is passed over.
    for (std::uint8_t p : {kPageBase, kPageAdvance, kPageMaintenance}) {
      for (std::int32_t k = 0; k < model.GetItemLength(p); ++k) {
        MenuItem item;
        model.GetItem(p, k, item);
        if (item.iSubGroup == group && !item.Title.empty()) return item.Title;
      }
    }
  }
  return "Page " + std::to_string(page);
}

std::optional<ItemRef> FindItem(const MenuModel& model, std::string_view text, std::string* error,
                                 const std::vector<std::uint8_t>& onPages) {
  // A copy, because a "PAGE:" prefix narrows the list to one page below.
  std::vector<std::uint8_t> pages = onPages.empty() ? PagesOf(model) : onPages;
  std::string_view name = Trim(text);
  // "PAGE:ITEM": the page is a number.
  if (const std::size_t colon = name.find(':'); colon != std::string_view::npos && colon > 0) {
    const auto page = ParseProfileInteger(Trim(name.substr(0, colon)));
    // When the text before the colon is not a number, the name stays whole, so a title that
    // contains a colon can still be found.
    if (page) {
      // The range is tested before the cast to one byte; otherwise 356 would wrap round to page
      // 100.
      if (*page < 0 || *page > 255 ||
          std::find(pages.begin(), pages.end(), static_cast<std::uint8_t>(*page)) == pages.end()) {
        if (error) *error = "the menu has no page " + std::to_string(*page);
        return std::nullopt;
      }
      pages = {static_cast<std::uint8_t>(*page)};
      name = Trim(name.substr(colon + 1));
    }
  }
  // Keys first, then names, then titles: a key never loses to a title that
  // happens to read like it.
  std::vector<ItemRef> found;
  // A later pass runs only if the earlier ones found nothing. Ambiguity is therefore judged within
  // one kind of name: a key matching one item wins even if several titles read the same.
  for (int pass = 0; pass < 3 && found.empty(); ++pass) {
    for (std::uint8_t p : pages) {
      for (std::int32_t k = 0; k < model.GetItemLength(p); ++k) {
        MenuItem item;
        model.GetItem(p, k, item);
        // The conditional yields a temporary string in all three cases, and binding it to the
        // const reference keeps it alive to the end of the loop body.
        const std::string& candidate = pass == 0 ? ItemKey(item) : pass == 1 ? item.Name : item.Title;
        if (SameName(candidate, name)) found.push_back({p, k});
      }
    }
  }
  if (found.size() == 1) return found.front();
  if (error) {
    if (found.empty()) {
      *error = "unknown item \"" + std::string(text) + "\"; the items (PAGE:KEY and title) are:";
      // After a "PAGE:" prefix, pages holds just that page, so the list is limited to it.
      for (std::uint8_t p : pages)
        for (std::int32_t k = 0; k < model.GetItemLength(p); ++k) *error += "\n" + ItemLine(model, {p, k});
    } else {
      *error = "\"" + std::string(text) + "\" names several items; name one as PAGE:KEY:";
      for (const ItemRef& r : found) *error += "\n" + ItemLine(model, r);
    }
  }
  return std::nullopt;
}

// If two items of the page share a key, the lower index is returned. PageOf likewise saves only
// the first of them.
std::optional<std::int32_t> FindItemByKey(const MenuModel& model, std::uint8_t page, std::string_view key) {
  for (std::int32_t k = 0; k < model.GetItemLength(page); ++k) {
    MenuItem item;
    model.GetItem(page, k, item);
    if (EqualsNoCase(ItemKey(item), key)) return k;
  }
  return std::nullopt;
}

bool ValueAllowed(const MenuItem& item, std::int32_t value) {
  // A mask of 0, with no entry selected, is allowed. Negative values are refused before the cast.
  // With three entries 0xA00000 passes, but 0x100000 does not, as bit 20 stands for no entry.
  if (item.nParameterByte == 3) return value >= 0 && (static_cast<std::uint32_t>(value) & ~MaskBits(item)) == 0;
  const auto& values = Values(item);
  return std::find(values.begin(), values.end(), value) != values.end();
}

// Reads the text both as a number and as a title and accepts it when only one reading fits or both
// agree. If code 3 has the title "5" and 5 is also a code, "5" is refused, while "#5" gives code
// 5.
std::optional<std::int32_t> FindValue(const MenuItem& item, std::string_view text, std::string* error) {
  const std::string_view want = Trim(text);
  auto refuse = [&](const std::string& why) -> std::optional<std::int32_t> {
    if (error) *error = why + "; the values of " + item.Title + " (" + ItemKey(item) + ") are:\n" + AllowedValues(item);
    return std::nullopt;
  };
  const bool forcedCode = !want.empty() && want.front() == '#';
  const auto number = ParseProfileInteger(forcedCode ? Trim(want.substr(1)) : want);
  // A number the rule does not list is dropped here, which leaves the text a chance to be a title.
  const std::optional<std::int32_t> byNumber =
      number && ValueAllowed(item, *number) ? number : std::optional<std::int32_t>();
  // Text with "#" is settled here and does not reach the title search.
  if (forcedCode) {
    if (byNumber) return byNumber;
    return refuse("\"" + std::string(want) + "\" is no value code of this item");
  }

  std::optional<std::int32_t> byTitle;
  if (item.nParameterByte == 3) {
    byTitle = MaskFromTitles(item, want);
  } else {
    // The whole title first; the short title only when no whole one fits.
    for (int pass = 0; pass < 2 && !byTitle; ++pass) {
      // Both bounds are needed: a title without a code has no value to return, and a code without
      // a title has nothing to compare.
      for (std::size_t k = 0; k < Titles(item).size() && k < Values(item).size(); ++k) {
        const std::string& title = Titles(item)[k];
        if (!SameName(pass == 0 ? title : ShortValueTitle(title), want)) continue;
        // Two entries with the same title are a conflict only if their codes differ.
        if (byTitle && *byTitle != Values(item)[k]) return refuse("\"" + std::string(want) + "\" fits several values");
        byTitle = Values(item)[k];
      }
    }
  }
  if (byTitle && byNumber && *byTitle != *byNumber)
    return refuse("\"" + std::string(want) + "\" is the title of code " + std::to_string(*byTitle) +
                  " and also code " + std::to_string(*byNumber) + " itself; write \"#" + std::to_string(*byNumber) +
                  "\" for the code or the whole title");
  if (byTitle) return byTitle;
  if (byNumber) return byNumber;
  return refuse("\"" + std::string(want) + "\" is not a value of this item");
}

std::string AllowedValues(const MenuItem& item) {
  std::string text;
  const auto& values = Values(item);
  const auto& titles = Titles(item);
  if (item.nParameterByte == 3) {
    text = "  a selection of these entries, joined with \"+\" or as the sum of their codes:";
    // The codes shown come from the position, not from the rule's values: the first entry is
    // 0x800000, the second 0x400000. This is the numbering MaskFromTitles uses.
    for (std::size_t k = 0; k < values.size() && k < 24; ++k)
      text += "\n  " + Hex6(static_cast<std::int32_t>(1u << (23 - k))) + " = " + (k < titles.size() ? CleanTitle(titles[k]) : "");
    return text;
  }
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (!text.empty()) text += "\n";
    text += "  " + std::to_string(values[k]) + " = " + (k < titles.size() ? CleanTitle(titles[k]) : "");
  }
  return text.empty() ? "  (none)" : text;
}

std::string ValueTitle(const MenuModel& model, const ItemRef& ref, std::int32_t value) {
  if (value == kNoValue) return {};
  std::string title;
  model.GetTitleFromValue(ref.Page, ref.Index, title, value);
  return CleanTitle(title);
}

MenuItem ItemOf(const MenuModel& model, const ItemRef& ref) {
  MenuItem item;
  model.GetItem(ref.Page, ref.Index, item);
  return item;
}

std::string RefName(const MenuModel& model, const ItemRef& ref) {
  return std::to_string(ref.Page) + ":" + ItemKey(ItemOf(model, ref));
}

bool HoldsValue(const MenuModel& model, const ItemRef& ref, std::int32_t held, std::int32_t wanted) {
  // Without this test the marker for "no value" would be encoded like a real value and could
  // compare equal to one.
  if (held == kNoValue) return false;
  const MenuItem item = ItemOf(model, ref);
  return ValueBytes(item, held) == ValueBytes(item, wanted);
}

// Encodes the item twice, once with the value and once with no parameter bytes, and cuts the
// length of the second text off the first. If the full part is "AA BB 2C 01" and the bare one "AA
// BB", "2C 01" remains.
std::string ValueBytes(const MenuItem& item, std::int32_t value) {
  // The item part minus its instruction: what the printer is sent as the value.
  const std::string part = SetCommandItemPart(item, value);
  MenuItem bare = item;
  bare.nParameterByte = 0;
  const std::string head = SetCommandItemPart(bare, 0);
  // The min keeps substr from throwing if the bare part is the longer one; the result is then
  // empty. Trim drops the blank left between instruction and value.
  return std::string(Trim(std::string_view(part).substr(std::min(head.size(), part.size()))));
}

}  // namespace qv
