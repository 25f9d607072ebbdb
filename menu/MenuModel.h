// The printer menu model: the menu file's global settings, its pages of
// setting items with their values and titles, the lookups the windows and
// reports use, and the printer operations that take their framing and
// time-outs from the menu.
#pragma once

#include "base/HexText.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class ProfileFile;

// Page codes. A page code is one byte; the command line's page code also
// selects the run mode.
enum : std::uint8_t {
  kPageAdvance = 0,
  kPageBaseItemDialog = 1,
  kPageMaintenance = 99,
  kPageBase = 100,
  kPageBaseReport = 101,
  kModeFetchMenu = 102,
  kPageCustom1 = 128,
  kPageCustom2 = 129,
  kPageCard = 191,
};

// The no-value marker: the latest page read did not cover the item.
constexpr std::int32_t kNoValue = INT32_MIN;

// An error that stops a load or a lookup; its message is meant for the user.
class MenuError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where the rule parser reports a faulty rule. The load goes on after a
// report; the windows show a message box, the tools write to stderr.
class IRuleFaultReporter {
 public:
  virtual ~IRuleFaultReporter() = default;
  virtual void ReportRuleFault(const std::string& caption, const std::string& text) = 0;
};

// A setting's values and the title of each (parallel lists).
struct RuleValues {
  std::vector<std::int32_t> RuleValue;
  std::vector<std::string> RuleTitle;
};

struct MenuItem {
  std::int32_t TaskIndex = 0;
  std::string Name;
  std::string GetInstruction;
  std::string SetInstruction;
  std::string Icon;
  std::uint32_t nParameterByte = 0;
  std::string RuleType;
  std::string RuleString;
  std::string Title;
  std::string Note;
  std::int32_t ValueDefault = 0;
  std::uint32_t MinusType = 0;
  std::int32_t ValueCurrent = 0;
  std::uint32_t nRuleValueCount = 0;
  // Shared between the model's item and the copies GetItem hands out; every
  // caller treats it as read-only.
  std::shared_ptr<const RuleValues> Rule = std::make_shared<RuleValues>();
  std::int32_t iSubGroup = 0;
};

using MenuItems = std::vector<MenuItem>;

struct MenuSection {
  std::string Title;
  std::uint32_t nItemCount = 0;
  MenuItems Item;
};

struct MenuHeader {
  std::int32_t MenuVersion = 0;
  std::string PrinterName;
  std::uint32_t nSectionCount = 0;
  std::vector<MenuSection> Section;
  std::string InstructionTail;
  std::string EnterInstruction;
  std::string SaveInstruction;
  std::string InstructionGetValueClass;
  bool AffirmReadDisable = false;
  std::int32_t ReadOnLastFail = 0;
  std::int32_t TimeOutItem = 0;
  std::int32_t TimeOutPage = 0;
  Bytes ReturnPrefix;
  std::uint32_t WriteReadDelay = 0;
  std::uint32_t ReadMenuDelay = 0;
  std::uint32_t SleepBeforeRead = 0;
  bool ClearBeforeReadMenu = false;
  bool MultiReadRetry = false;
  bool MinusEnable = false;
};

// Bounds on what a menu file may ask for; a file beyond them is refused with
// an MenuError instead of exhausting memory.
constexpr std::int32_t kMaxItemCount = 10000;        // items of one page
constexpr std::int64_t kMaxRuleValues = 65536;       // values of one rule
constexpr std::int64_t kMaxModelRuleValues = 1000000;  // values of all rules

class MenuModel {
 public:
  MenuModel();
  ~MenuModel();
  MenuModel(const MenuModel&) = default;
  MenuModel& operator=(const MenuModel&) = default;
  MenuModel(MenuModel&&) = default;
  MenuModel& operator=(MenuModel&&) = default;

  // --- loading ---------------------------------------------------------
  // Global settings and [BaseItemME] from a menu file; nothing when the file
  // does not exist.
  void LoadFromFile(const std::string& fileName);
  void LoadDriverSettings(const ProfileFile* ini);
  // Item sections and the page headers 0 and 99; nothing when the file does
  // not exist. Throws MenuError when the file asks for something impossible
  // (negative or absurd ItemCount, a series that cannot be built).
  void LoadPrinterMenu(const std::string& fileName);
  void LoadSettings(const ProfileFile* ini);
  // Both of the above from one parse of the file.
  void LoadAllFromFile(const std::string& fileName);

  // Values and titles of an item from its RuleType and RuleString.
  void ParseItemRule(MenuItem& item);

  // Confirmation reads switched off (or on again) after a failed exchange.
  void SetAffirmReadDisableStatus(bool disabled);
  std::int32_t ReadOnLastFail() const { return m_header.ReadOnLastFail; }
  const MenuHeader& GlobalInfos() const { return m_header; }

  // Reporter for faulty rules (not owned); nullptr reports to stderr.
  void SetFaultReporter(IRuleFaultReporter* reporter) { m_faultReporter = reporter; }

  // --- item access -----------------------------------------------------
  void GetIndexItem(std::uint8_t index, MenuItem& item) const;
  // Throws MenuError "GetItem error, " + OutOfIndex for a position outside
  // the page.
  void GetItem(std::uint8_t page, std::int32_t position, MenuItem& item) const;
  std::int32_t GetItemLength(std::uint8_t page) const;
  void SetItem_ValueCurrent(std::uint8_t page, std::int32_t position, std::int32_t value);
  void GetTitleFromValue(std::uint8_t page, std::int32_t position, std::string& title,
                         std::int32_t value) const;

  // The list of a page code; nullptr for a code that names no page.
  const MenuItems* PageItems(std::uint8_t page) const;

  // --- replies ------------------------------------------------------------
  // Where ReturnPrefix begins in a reply of n bytes; -1 when it does not.
  int FindReturnPrefix(const std::uint8_t* reply, std::int32_t n) const;
  // Parses a page reply of count bytes (from the prefix on) into the items.
  void StorePageValues(const std::uint8_t* reply, std::int32_t count, std::uint8_t page);
  // The value a reply to the value query of one item gives, from its
  // ReturnPrefix on (n bytes); nullopt when the width field is unknown.
  static std::optional<std::int32_t> ItemValueFromReply(const std::uint8_t* reply, std::int32_t n,
                                                        const MenuItem& item);

 protected:
  MenuItems* PageItemsMutable(std::uint8_t page);
  void ReportRuleFault(const std::string& text);

  MenuHeader m_header;
  std::string m_languageSuffix;
  std::array<MenuItem, 192> m_pageHeaders;
  MenuItems m_baseItems;
  MenuItems m_advancedItems;
  MenuItems m_maintenanceItems;
  MenuItems m_groupItems1;
  MenuItems m_groupItems2;
  MenuItems m_cardItems;

 private:
  void LoadIndexItem(const ProfileFile& ini, const char* section, MenuItem& item);

  IRuleFaultReporter* m_faultReporter = nullptr;
  std::int64_t m_ruleValuesLoaded = 0;
};

// Replaces a menu image by the menu file it holds. False, with the stream
// unchanged, when the image is damaged, too short for its header or
// announces more than 16 MiB. An empty stream stays empty.
bool DecompressMenuImage(Bytes& stream);

// "^" becomes a blank and "`" a tab, then blanks and control characters are
// removed from both ends.
void RestoreRuleBlanks(std::string_view text, std::string& result);

// Short value title: up to and including the blank before the first " (",
// or the whole title.
std::string ShortValueTitle(const std::string& title);

}  // namespace qv
