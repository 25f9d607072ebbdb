// Loading of the menu file and the lookups of items and value titles.
#include "TSchemeOptions2.h"

#include "FileUtil.h"
#include "GlobalStrings.h"
#include "ProfileFile.h"

#include <cstdio>
#include <iostream>
#include <optional>

namespace qv {
namespace {

constexpr std::size_t kLongRuleChars = 4095;

// One row of the page table that LoadSettings walks. The flag only picks the length limit passed
// to ReadString for the rule text; without it the limit is TProfileFile::kValueChars.
struct TPageLayout {
  const char* section;  // holds ItemCount
  const char* prefix;   // item sections: prefix + number (two digits at least)
  bool longRules;       // rule texts read with room for 4095 characters
};

}  // namespace

TSchemeOptions2::TSchemeOptions2() = default;
TSchemeOptions2::~TSchemeOptions2() = default;

void TSchemeOptions2::LoadFromFile(const std::string& fileName) {
  // A file that is missing or cannot be read gives the global settings their
  // documented defaults: the exchanges made without a menu (the menu fetch)
  // then wait the usual times instead of none at all.
  std::optional<TProfileFile> ini;
  if (FileExists(fileName)) ini = TProfileFile::Load(fileName);
  // This also covers a file that exists but gives no profile from Load. The empty profile has no
  // keys, so settings from an earlier load are replaced by defaults rather than kept.
  if (!ini) ini = TProfileFile::FromBytes("");
  LoadDriverSettings(&*ini);
}

// A missing or unreadable file leaves the pages already loaded as they are, whereas LoadFromFile
// resets the global settings in that case. An EQvError from LoadSettings passes through to the
// caller.
void TSchemeOptions2::LoadPrinterMenu(const std::string& fileName) {
  if (!FileExists(fileName)) return;
  auto ini = TProfileFile::Load(fileName);
  if (ini) LoadSettings(&*ini);
}

// When the file cannot be loaded, nothing changes and no defaults are set, unlike LoadFromFile.
// Otherwise the global settings are stored before the pages, so they stay changed even if
// LoadSettings throws.
void TSchemeOptions2::LoadAllFromFile(const std::string& fileName) {
  if (!FileExists(fileName)) return;
  auto ini = TProfileFile::Load(fileName);
  if (!ini) return;
  LoadDriverSettings(&*ini);
  LoadSettings(&*ini);
}

// Fills only these four fields; the others keep what the item held. The Title and Note keys carry
// the language suffix, so m_strLangStrTail must be set before the call.
void TSchemeOptions2::LoadIndexItem(const TProfileFile& ini, const char* section,
                                    TSettingItem& item) {
  item.Name = ini.ReadString(section, "Name", "");
  item.Icon = ini.ReadString(section, "Icon", "");
  item.Title = ini.ReadString(section, "Title" + m_strLangStrTail, "");
  item.Note = ini.ReadString(section, "Note" + m_strLangStrTail, "");
}

void TSchemeOptions2::LoadDriverSettings(const TProfileFile* ini) {
  if (!ini) return;
  AddLangStrTail(".", m_strLangStrTail);
  const char* g = "GlobalSettings";
  TTagSections& s = m_Sections;
  s.PrinterName = ini->ReadString(g, "PrinterName", "Quorvant Printer");
  s.MenuVersion = ini->ReadInteger(g, "MenuVersion", 0);
  s.nSectionCount = static_cast<std::uint32_t>(ini->ReadInteger(g, "SectionCount", 0));
  // The instructions stay hex text because set commands are joined as text and turned into bytes
  // later. ReturnPrefix is converted at once because it is compared with raw reply bytes.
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
  s.ReturnPrefix = HexStrToBytes(ini->ReadString(g, "ReturnPrefix", "1B 1D 1E 05 03"));
  // "IconScheme" is part of the format but kept nowhere.
  LoadIndexItem(*ini, "BaseItemME", m_IndexItems[100]);
}

void TSchemeOptions2::LoadSettings(const TProfileFile* ini) {
  if (!ini) return;
  // Repeated here because LoadPrinterMenu arrives without a call to LoadDriverSettings.
  AddLangStrTail(".", m_strLangStrTail);
  LoadIndexItem(*ini, "BaseItem00", m_IndexItems[0]);
  LoadIndexItem(*ini, "BaseItem99", m_IndexItems[99]);

  // Pages load in this order. If one throws, those before it already hold the new items and those
  // after it still hold the old ones.
  const std::pair<TPageLayout, ArrSettingItems*> pages[] = {
      {{"BaseSection", "BaseItem", true}, &m_BaseItems},
      {{"AdvanceSection", "AdvanceItem", true}, &m_AdvanceItems},
      {{"MaintenanceSection", "MaintenanceItem", true}, &m_Maintenance},
      {{"SubGroup01", "SubGroup01Item", false}, &m_CustomItems},
      {{"SubGroup02", "SubGroup02Item", false}, &m_CustomItems2},
      {{"SubGroup64", "SubGroup64Item", false}, &m_CustomItems64},
  };
  const std::string ruleKey = "Rule" + m_strLangStrTail;
  const std::string titleKey = "Title" + m_strLangStrTail;
  const std::string noteKey = "Note" + m_strLangStrTail;
  for (const auto& [layout, list] : pages) {
    std::int32_t count = ini->ReadInteger(layout.section, "ItemCount", 0);
    // The check must precede the cast to size_t, where a count of -1 would become an enormous
    // size. A missing ItemCount reads as 0 and empties the page.
    if (count < 0 || count > kMaxItemCount) {
      throw EQvError("[" + std::string(layout.section) + "] ItemCount=" + std::to_string(count) +
                     " is out of range (0 to " + std::to_string(kMaxItemCount) + ")");
    }
    // Every item starts blank, so nothing from an earlier load survives; references to the page's
    // former items are no longer valid.
    list->assign(static_cast<std::size_t>(count), TSettingItem{});
    for (std::int32_t n = 1; n <= count; ++n) {
      char section[64];
      // Sections count from 1 while the list counts from 0: on the base page, position 0 comes
      // from BaseItem01 and position 99 from BaseItem100.
      std::snprintf(section, sizeof section, "%s%.2d", layout.prefix, n);
      TSettingItem& item = (*list)[static_cast<std::size_t>(n - 1)];
      item.TaskIndex = ini->ReadInteger(section, "TaskIndex", 0);
      item.Name = ini->ReadString(section, "Name", "");
      item.Icon = ini->ReadString(section, "Icon", "");
      item.Title = ini->ReadString(section, titleKey, "");
      item.Note = ini->ReadString(section, noteKey, "");
      item.GetInstruction = ini->ReadString(section, "GetInstruction", "");
      item.SetInstruction = ini->ReadString(section, "SetInstruction", "");
      item.nParameterByte = static_cast<std::uint32_t>(ini->ReadInteger(section, "ParameterCount", 1));
      item.RuleType = ini->ReadString(section, "RuleType", "");
      item.RuleString = ini->ReadString(section, ruleKey, "",
                                        layout.longRules ? kLongRuleChars : TProfileFile::kValueChars);
      item.ValueDefault = ini->ReadInteger(section, "Default", 0);
      item.iSubGroup = ini->ReadInteger(section, "SubGroup", 0);
      // Until a reply is stored or a value is set, the current value is the menu's default, not
      // something read from the printer.
      item.ValueCurrent = item.ValueDefault;
      // Must follow the reads above, since the values and titles are built from RuleType and
      // RuleString.
      ParseItemRule(item);
    }
  }
}

// Lasts only until the next LoadDriverSettings, which takes the flag from the menu file again.
void TSchemeOptions2::SetAffirmReadDisableStatus(bool bStatus) {
  m_Sections.AffirmReadDisable = bStatus;
}

void TSchemeOptions2::ReportRuleFault(const std::string& text) {
  static const std::string kCaption = "Rule parse error";
  if (m_pFaultReporter) {
    m_pFaultReporter->ReportRuleFault(kCaption, text);
  } else {
    std::cerr << kCaption << ": " << text << std::endl;
  }
}

// Three codes share the base list, so a value stored through one of them is seen through the other
// two. The returned list belongs to the model, and a later LoadSettings changes its contents.
const ArrSettingItems* TSchemeOptions2::PageItems(std::uint8_t page) const {
  switch (page) {
    case kPageAdvance: return &m_AdvanceItems;
    case kPageBaseItemDialog:
    case kPageBase:
    case kPageBaseReport: return &m_BaseItems;
    case kPageMaintenance: return &m_Maintenance;
    case kPageCustom1: return &m_CustomItems;
    case kPageCustom2: return &m_CustomItems2;
    case kPageCard: return &m_CustomItems64;
    default: return nullptr;
  }
}

ArrSettingItems* TSchemeOptions2::PageItemsMutable(std::uint8_t page) {
  // The cast removes only the const that PageItems adds: this method is not const, so the list
  // belongs to a model that may be changed.
  return const_cast<ArrSettingItems*>(PageItems(page));
}

void TSchemeOptions2::GetIndexItem(std::uint8_t index, TSettingItem& item) const {
  // An index past the array gives a blank item instead of the error GetItem throws. The loaders
  // here fill entries 0, 99 and 100.
  item = index < m_IndexItems.size() ? m_IndexItems[index] : TSettingItem{};
}

void TSchemeOptions2::GetItem(std::uint8_t page, std::int32_t position, TSettingItem& item) const {
  const ArrSettingItems* list = PageItems(page);
  // A code that names no page has no items, so every position is outside it.
  if (!list || position < 0 || static_cast<std::size_t>(position) >= list->size())
    throw EQvError("GetItem error, " + FormatText(g_GlobalString.OutOfIndex, position));
  // The caller gets a copy, so a new current value must go through SetItem_ValueCurrent to reach
  // the model.
  item = (*list)[static_cast<std::size_t>(position)];
}

std::int32_t TSchemeOptions2::GetItemLength(std::uint8_t page) const {
  const ArrSettingItems* list = PageItems(page);
  return list ? static_cast<std::int32_t>(list->size()) : 0;
}

void TSchemeOptions2::SetItem_ValueCurrent(std::uint8_t page, std::int32_t position,
                                           std::int32_t value) {
  ArrSettingItems* list = PageItemsMutable(page);
  // An unknown page or a position outside it is ignored silently, while GetItem throws for the
  // same arguments.
  if (!list || position < 0 || static_cast<std::size_t>(position) >= list->size()) return;
  (*list)[static_cast<std::size_t>(position)].ValueCurrent = value;
}

void TSchemeOptions2::GetTitleFromValue(std::uint8_t page, std::int32_t position,
                                        std::string& title, std::int32_t value) const {
  // Cleared first, so the title stays empty when no value matches or the width is not 1, 2 or 3.
  // It is also empty if GetItem throws.
  title.clear();
  TSettingItem item;
  GetItem(page, position, item);
  const TTagItemRuleValues& rv = *item.RuleValues;
  if (item.nParameterByte == 1 || item.nParameterByte == 2) {
    // The search does not stop at a match, so the last of several equal values supplies the title.
    for (std::size_t i = 0; i < rv.RuleValue.size(); ++i)
      if (rv.RuleValue[i] == value) title = rv.RuleTitle[i];
  } else if (item.nParameterByte == 3) {
    if (value == 0) {
      title = g_GlobalString.NO;
      return;
    }
    // Position p (from 1) is bit 24 - p; positions beyond the 24th have no bit.
    std::string list;
    // The cap keeps the shift below from going under zero. With at least three rule values,
    // 0xA00000 has bits 23 and 21 set and gives "1, 3".
    std::size_t count = std::min<std::size_t>(rv.RuleValue.size(), 24);
    for (std::size_t p = 1; p <= count; ++p) {
      if (static_cast<std::uint32_t>(value) & (1u << (24 - p))) {
        if (!list.empty()) list += ", ";
        list += std::to_string(p);
      }
    }
    // The list can be empty for a nonzero value, when its only set bits belong to positions the
    // rule does not have.
    title = list.empty() ? g_GlobalString.NO : list;
  }
}

std::string ShortValueTitle(const std::string& title) {
  // For "High (8)" the match is at 4 and five characters are kept, giving "High " with its
  // trailing blank.
  auto pos = title.find(" (");
  return pos == std::string::npos ? title : title.substr(0, pos + 1);
}

}  // namespace qv
