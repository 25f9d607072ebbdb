// Loading of the menu file and the lookups of items and value titles.
#include "MenuModel.h"

#include "base/FileUtil.h"
#include "GlobalStrings.h"
#include "ProfileFile.h"

#include <cstdio>
#include <iostream>
#include <optional>

namespace qv {
namespace {

// Read limit for the rule texts of the pages marked longRules; the others use
// ProfileFile::kValueChars.
constexpr std::size_t kLongRuleChars = 4095;

// Where one page's items stand in the INI file. LoadSettings pairs each layout with the list it
// fills, so a single loop loads every page.
struct PageLayout {
  const char* section;  // holds ItemCount
  const char* prefix;   // item sections: prefix + number (two digits at least)
  bool longRules;       // rule texts read with room for 4095 characters
};

}  // namespace

MenuModel::MenuModel() = default;
MenuModel::~MenuModel() = default;

// Fills the header and page header 100 only; the item lists stay as they are.
void MenuModel::LoadFromFile(const std::string& fileName) {
  // A file that is missing or cannot be read gives the global settings their
  // documented defaults: the exchanges made without a menu (the menu fetch)
  // then wait the usual times instead of none at all.
  std::optional<ProfileFile> ini;
  if (FileExists(fileName)) ini = ProfileFile::Load(fileName);
  if (!ini) ini = ProfileFile::FromBytes("");
  LoadDriverSettings(&*ini);
}

// Loads the items without touching the header. A missing or unreadable file leaves the model
// unchanged.
void MenuModel::LoadPrinterMenu(const std::string& fileName) {
  if (!FileExists(fileName)) return;
  auto ini = ProfileFile::Load(fileName);
  if (ini) LoadSettings(&*ini);
}

// Reads the file once for both parts. Unlike LoadFromFile, it sets no defaults when the file is
// missing or unreadable; whatever the model held before remains.
void MenuModel::LoadAllFromFile(const std::string& fileName) {
  if (!FileExists(fileName)) return;
  auto ini = ProfileFile::Load(fileName);
  if (!ini) return;
  LoadDriverSettings(&*ini);
  LoadSettings(&*ini);
}

// Title and Note are looked up under keys that end in the language suffix, so callers run
// AddLangStrTail on m_languageSuffix first. Name and Icon are the same for every language.
void MenuModel::LoadIndexItem(const ProfileFile& ini, const char* section,
                                    MenuItem& item) {
  item.Name = ini.ReadString(section, "Name", "");
  item.Icon = ini.ReadString(section, "Icon", "");
  item.Title = ini.ReadString(section, "Title" + m_languageSuffix, "");
  item.Note = ini.ReadString(section, "Note" + m_languageSuffix, "");
}

// Each key missing from the file gets the default given here, so a second load overwrites the
// whole set rather than merging with the earlier one.
void MenuModel::LoadDriverSettings(const ProfileFile* ini) {
  if (!ini) return;
  AddLangStrTail(".", m_languageSuffix);
  const char* g = "GlobalSettings";
  MenuHeader& s = m_header;
  s.PrinterName = ini->ReadString(g, "PrinterName", "Quorvant Printer");
  s.MenuVersion = ini->ReadInteger(g, "MenuVersion", 0);
  s.nSectionCount = static_cast<std::uint32_t>(ini->ReadInteger(g, "SectionCount", 0));
  s.EnterInstruction = ini->ReadString(g, "EnterInstruction", "1B 1D 1E 05 01 1B 1D 1F");
  s.SaveInstruction = ini->ReadString(g, "SaveInstruction", "1B 1D 1E 05 02 1B 1D 1F");
  s.InstructionTail = ini->ReadString(g, "InstructionTail", "1B 1D 1F");
  s.InstructionGetValueClass = ini->ReadString(g, "GetInstructionClass", "1B 1D 1E 05 03");
  s.AffirmReadDisable = ini->ReadBool(g, "AffirmReadDisable", false);
  s.ReadOnLastFail = ini->ReadInteger(g, "ReadOnLastFail", 1);
  s.TimeOutItem = ini->ReadInteger(g, "TimeOutItem", 3000);
  s.TimeOutPage = ini->ReadInteger(g, "TimeOutPage", 3500);
  s.WriteReadDelay = static_cast<std::uint32_t>(ini->ReadInteger(g, "WriteReadDelay", 0));
  s.ReadMenuDelay = static_cast<std::uint32_t>(ini->ReadInteger(g, "ReadMenuDelay", 1000));
  s.SleepBeforeRead = static_cast<std::uint32_t>(ini->ReadInteger(g, "SleepBeforeRead", 30));
  s.ClearBeforeReadMenu = ini->ReadBool(g, "ClearBeforeReadMenu", true);
  s.MultiReadRetry = ini->ReadBool(g, "MultiReadRetry", false);
  s.MinusEnable = ini->ReadBool(g, "MinusEnable", true);
  // Converted to bytes at load, while the instructions above stay as hexadecimal text.
  s.ReturnPrefix = HexStrToBytes(ini->ReadString(g, "ReturnPrefix", "1B 1D 1E 05 03"));
  // "IconScheme" is part of the format but kept nowhere.
  LoadIndexItem(*ini, "BaseItemME", m_pageHeaders[100]);
}

// Throws MenuError on an item count out of range or on a rule that ParseItemRule refuses. Pages
// are replaced one after another, so those done before the throw keep their new items.
void MenuModel::LoadSettings(const ProfileFile* ini) {
  if (!ini) return;
  AddLangStrTail(".", m_languageSuffix);
  LoadIndexItem(*ini, "BaseItem00", m_pageHeaders[0]);
  LoadIndexItem(*ini, "BaseItem99", m_pageHeaders[99]);

  const std::pair<PageLayout, MenuItems*> pages[] = {
      {{"BaseSection", "BaseItem", true}, &m_baseItems},
      {{"AdvanceSection", "AdvanceItem", true}, &m_advancedItems},
      {{"MaintenanceSection", "MaintenanceItem", true}, &m_maintenanceItems},
      {{"SubGroup01", "SubGroup01Item", false}, &m_groupItems1},
      {{"SubGroup02", "SubGroup02Item", false}, &m_groupItems2},
      {{"SubGroup64", "SubGroup64Item", false}, &m_cardItems},
  };
  const std::string ruleKey = "Rule" + m_languageSuffix;
  const std::string titleKey = "Title" + m_languageSuffix;
  const std::string noteKey = "Note" + m_languageSuffix;
  for (const auto& [layout, list] : pages) {
    // The count is checked before it sizes the list, so neither a negative nor a huge number
    // reaches the allocation.
    std::int32_t count = ini->ReadInteger(layout.section, "ItemCount", 0);
    if (count < 0 || count > kMaxItemCount) {
      throw MenuError("[" + std::string(layout.section) + "] ItemCount=" + std::to_string(count) +
                     " is out of range (0 to " + std::to_string(kMaxItemCount) + ")");
    }
    // Starts from blank items; nothing of an earlier load, current values included, survives on
    // this page.
    list->assign(static_cast<std::size_t>(count), MenuItem{});
    for (std::int32_t n = 1; n <= count; ++n) {
      char section[64];
      // Sections are numbered from 1 and padded to two digits: n=3 gives "BaseItem03", n=100
      // "BaseItem100". The item goes to position n - 1.
      std::snprintf(section, sizeof section, "%s%.2d", layout.prefix, n);
      MenuItem& item = (*list)[static_cast<std::size_t>(n - 1)];
      item.TaskIndex = ini->ReadInteger(section, "TaskIndex", 0);
      item.Name = ini->ReadString(section, "Name", "");
      item.Icon = ini->ReadString(section, "Icon", "");
      item.Title = ini->ReadString(section, titleKey, "");
      item.Note = ini->ReadString(section, noteKey, "");
      item.GetInstruction = ini->ReadString(section, "GetInstruction", "");
      item.SetInstruction = ini->ReadString(section, "SetInstruction", "");
      // Also decides how GetTitleFromValue reads a value: 1 or 2 looks it up in the rule table, 3
      // takes it as a set of bits.
      item.nParameterByte = static_cast<std::uint32_t>(ini->ReadInteger(section, "ParameterCount", 1));
      item.RuleType = ini->ReadString(section, "RuleType", "");
      item.RuleString = ini->ReadString(section, ruleKey, "",
                                        layout.longRules ? kLongRuleChars : ProfileFile::kValueChars);
      item.ValueDefault = ini->ReadInteger(section, "Default", 0);
      item.iSubGroup = ini->ReadInteger(section, "SubGroup", 0);
      // The default stands in as the current value until SetItem_ValueCurrent stores another.
      item.ValueCurrent = item.ValueDefault;
      // Comes last because it works from the title, rule type and rule text read above.
      ParseItemRule(item);
    }
  }
}

// Overrides the setting read from the file until LoadDriverSettings runs again.
void MenuModel::SetAffirmReadDisableStatus(bool disabled) {
  m_header.AffirmReadDisable = disabled;
}

// Takes faults that do not stop the load, such as an unreadable ENUM value. Without a reporter the
// text goes to standard error.
void MenuModel::ReportRuleFault(const std::string& text) {
  static const std::string kCaption = "Rule parse error";
  if (m_faultReporter) {
    m_faultReporter->ReportRuleFault(kCaption, text);
  } else {
    std::cerr << kCaption << ": " << text << std::endl;
  }
}

// Several page codes can share a list: the base page, its dialog and its report all show
// m_baseItems. A code that names no page gives null, which each caller has to check.
const MenuItems* MenuModel::PageItems(std::uint8_t page) const {
  switch (page) {
    case kPageAdvance: return &m_advancedItems;
    case kPageBaseItemDialog:
    case kPageBase:
    case kPageBaseReport: return &m_baseItems;
    case kPageMaintenance: return &m_maintenanceItems;
    case kPageCustom1: return &m_groupItems1;
    case kPageCustom2: return &m_groupItems2;
    case kPageCard: return &m_cardItems;
    default: return nullptr;
  }
}

MenuItems* MenuModel::PageItemsMutable(std::uint8_t page) {
  // The cast is valid because the lists are members of this object, which is not const here; it
  // saves a second copy of the switch.
  return const_cast<MenuItems*>(PageItems(page));
}

void MenuModel::GetIndexItem(std::uint8_t index, MenuItem& item) const {
  // An index past the end gives a blank item instead of an error. The loaders fill slots 0, 99 and
  // 100.
  item = index < m_pageHeaders.size() ? m_pageHeaders[index] : MenuItem{};
}

void MenuModel::GetItem(std::uint8_t page, std::int32_t position, MenuItem& item) const {
  const MenuItems* list = PageItems(page);
  // A code that names no page has no items, so every position is outside it.
  if (!list || position < 0 || static_cast<std::size_t>(position) >= list->size())
    throw MenuError("GetItem error, " + FormatText(g_GlobalString.OutOfIndex, position));
  // The caller gets a copy, so changing it does not change the model; SetItem_ValueCurrent is the
  // way to store a value.
  item = (*list)[static_cast<std::size_t>(position)];
}

std::int32_t MenuModel::GetItemLength(std::uint8_t page) const {
  const MenuItems* list = PageItems(page);
  // A code that names no page counts as an empty page, so a loop over its items does nothing.
  return list ? static_cast<std::int32_t>(list->size()) : 0;
}

void MenuModel::SetItem_ValueCurrent(std::uint8_t page, std::int32_t position,
                                           std::int32_t value) {
  MenuItems* list = PageItemsMutable(page);
  // A bad page or position is ignored here, where GetItem throws.
  if (!list || position < 0 || static_cast<std::size_t>(position) >= list->size()) return;
  (*list)[static_cast<std::size_t>(position)].ValueCurrent = value;
}

// The title stays empty when no rule value matches or the parameter count is none of 1, 2 and 3. A
// bad page or position throws from GetItem, with the title already cleared.
void MenuModel::GetTitleFromValue(std::uint8_t page, std::int32_t position,
                                        std::string& title, std::int32_t value) const {
  title.clear();
  MenuItem item;
  GetItem(page, position, item);
  const RuleValues& rv = *item.Rule;
  if (item.nParameterByte == 1 || item.nParameterByte == 2) {
    // The scan does not stop at a match, so among duplicate values the last title wins.
    for (std::size_t i = 0; i < rv.RuleValue.size(); ++i)
      if (rv.RuleValue[i] == value) title = rv.RuleTitle[i];
  } else if (item.nParameterByte == 3) {
    if (value == 0) {
      title = g_GlobalString.NO;
      return;
    }
    // Position p (from 1) is bit 24 - p; positions beyond the 24th have no bit.
    std::string list;
    // The cap keeps the shift below between 23 and 0. For 0xA00000 bits 23 and 21 are set, so with
    // at least three rule values the title is "1, 3".
    std::size_t count = std::min<std::size_t>(rv.RuleValue.size(), 24);
    for (std::size_t p = 1; p <= count; ++p) {
      if (static_cast<std::uint32_t>(value) & (1u << (24 - p))) {
        if (!list.empty()) list += ", ";
        list += std::to_string(p);
      }
    }
    // A value other than 0 can still select nothing, when its bits all lie outside the positions
    // the rule has.
    title = list.empty() ? g_GlobalString.NO : list;
  }
}

// Cuts a title at its first " (", which drops the length a series rule appends. The blank before
// the bracket is kept: "2 line", a tab and " ( 8.46mm )" becomes "2 line", the tab and one blank.
std::string ShortValueTitle(const std::string& title) {
  auto pos = title.find(" (");
  return pos == std::string::npos ? title : title.substr(0, pos + 1);
}

}  // namespace qv
