// The printer menu model: the menu file's global settings, its pages of
// setting items with their values and titles, the lookups the windows and
// reports use, and the printer operations that take their framing and
// time-outs from the menu.
#pragma once

#include "HexText.h"
#include "TRWPrinter.h"

#include <array>
#include <functional>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class TProfileFile;

// An error that stops a load or a lookup; its message is meant for the user.
class EQvError : public std::runtime_error {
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
struct TTagItemRuleValues {
  std::vector<std::int32_t> RuleValue;
  std::vector<std::string> RuleTitle;
};

struct TSettingItem {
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
  std::shared_ptr<const TTagItemRuleValues> RuleValues = std::make_shared<TTagItemRuleValues>();
  std::int32_t iSubGroup = 0;
};

using ArrSettingItems = std::vector<TSettingItem>;

struct TSettingSection {
  std::string Title;
  std::uint32_t nItemCount = 0;
  ArrSettingItems Item;
};

struct TTagSections {
  std::int32_t MenuVersion = 0;
  std::string PrinterName;
  std::uint32_t nSectionCount = 0;
  std::vector<TSettingSection> Section;
  std::string InstructionTail;
  std::string EnterInstruction;
  std::string SaveInstruction;
  std::string InstructionGetValueClass;
  bool AffirmReadDisable = false;
  std::int32_t ReadOnLastFail = 0;
  std::int32_t TimeOutItem = 0;
  std::int32_t TimeOutPage = 0;
  TBytes ReturnPrefix;
  std::uint32_t WriteReadDelay = 0;
  std::uint32_t ReadMenuDelay = 0;
  std::uint32_t SleepBeforeRead = 0;
  bool ClearBeforeReadMenu = false;
  bool MultiReadRetry = false;
  bool MinusEnable = false;
};

// Bounds on what a menu file may ask for; a file beyond them is refused with
// an EQvError instead of exhausting memory.
constexpr std::int32_t kMaxItemCount = 10000;        // items of one page
constexpr std::int64_t kMaxRuleValues = 65536;       // values of one rule
constexpr std::int64_t kMaxModelRuleValues = 1000000;  // values of all rules

// The waiting window shown while the menu is fetched. The windows provide
// one; headless runs have none.
class IWaitingWindow {
 public:
  virtual ~IWaitingWindow() = default;
  virtual void Show() = 0;     // shown without waiting for it
  virtual void Succeeded() = 0;  // the read succeeded (keep it up a moment)
  virtual void Close() = 0;    // hidden and freed
};
using TWaitingWindowFactory = std::function<std::unique_ptr<IWaitingWindow>()>;
// Installs the factory (empty: no waiting window).
void SetWaitingWindowFactory(TWaitingWindowFactory factory);

class TSchemeOptions2 : public IExchangeOwner {
 public:
  TSchemeOptions2();
  ~TSchemeOptions2() override;

  // --- loading ---------------------------------------------------------
  // Global settings and [BaseItemME] from a menu file; nothing when the file
  // does not exist.
  void LoadFromFile(const std::string& fileName);
  void LoadDriverSettings(const TProfileFile* ini);
  // Item sections and the page headers 0 and 99; nothing when the file does
  // not exist. Throws EQvError when the file asks for something impossible
  // (negative or absurd ItemCount, a series that cannot be built).
  void LoadPrinterMenu(const std::string& fileName);
  void LoadSettings(const TProfileFile* ini);
  // Both of the above from one parse of the file.
  void LoadAllFromFile(const std::string& fileName);

  // Values and titles of an item from its RuleType and RuleString.
  void ParseItemRule(TSettingItem& item);

  void SetAffirmReadDisableStatus(bool bStatus) override;
  std::int32_t ReadOnLastFail() const override { return m_Sections.ReadOnLastFail; }
  const TTagSections& GlobalInfos() const { return m_Sections; }

  // Reporter for faulty rules (not owned); nullptr reports to stderr.
  void SetFaultReporter(IRuleFaultReporter* reporter) { m_pFaultReporter = reporter; }

  // --- item access -----------------------------------------------------
  void GetIndexItem(std::uint8_t index, TSettingItem& item) const;
  // Throws EQvError "GetItem error, " + OutOfIndex for a position outside
  // the page.
  void GetItem(std::uint8_t page, std::int32_t position, TSettingItem& item) const;
  std::int32_t GetItemLength(std::uint8_t page) const;
  void SetItem_ValueCurrent(std::uint8_t page, std::int32_t position, std::int32_t value);
  void GetTitleFromValue(std::uint8_t page, std::int32_t position, std::string& title,
                         std::int32_t value) const;

  // The list of a page code; nullptr for a code that names no page.
  const ArrSettingItems* PageItems(std::uint8_t page) const;

  // --- printer exchange --------------------------------------------------
  // One exchange with USB printer iUSBPrinter on a worker thread, waited for
  // while window messages keep flowing. pBufRead holds nBufReadSize + 1
  // bytes; nBufRead: bytes wanted in, bytes delivered out. The first read
  // waits 1500 ms under AffirmReadDisable, else TimeOutPage + iTimeOutAdd.
  bool DoWriteAndReadPrinter(std::int32_t iUSBPrinter, const std::string& strWriteHex,
                             std::uint8_t* pBufRead, std::int32_t nBufReadSize,
                             std::int32_t& nBufRead, bool bReadData, bool bResetFirst,
                             std::int32_t iTimeOutAdd, bool bFindHead);
  // The same for a printer (queue) by name: false, without a message, when
  // it is offline or not on a USB port.
  bool DoWriteAndReadPrinter(const std::string& strPrinterName, const std::string& strWriteHex,
                             std::uint8_t* pBufRead, std::int32_t nBufReadSize,
                             std::int32_t& nBufRead, bool bReadData, bool bResetFirst,
                             std::int32_t iTimeOutAdd, bool bFindHead);
  // Bytes to g_strPrinterName without reading; PrinterNotFound is shown
  // when the printer is offline.
  bool WritePrinter(const std::uint8_t* pBufWrite, std::int32_t nBufWrite);
  bool WriteAndReadPrinter(const std::uint8_t* pBufWrite, std::int32_t nBufWrite,
                           std::uint8_t* pBufRead, std::int32_t nBufReadSize,
                           std::int32_t& nBufRead, bool bFindHead);
  // Where ReturnPrefix begins in a reply of n bytes; -1 when it does not.
  int FindReturnPrefix(const std::uint8_t* reply, std::int32_t n) const;

  // --- printer operations -------------------------------------------------
  // Fetches the menu file from the printer g_strPrinterName into
  // g_strTempDir + ".DAT"; true when it was saved.
  bool GetPrinterMenuResources();
  // Why the last fetch failed: the printer did not answer one of the queries,
  // or its answers held no usable menu.
  enum class TMenuFetchFailure { None, NoAnswer, NoMenu };
  TMenuFetchFailure LastMenuFetchFailure() const { return m_LastMenuFetchFailure; }
  // Reads every value of a page from USB printer iUSBPrinter and stores them.
  bool GetPrinterValues_ForPage(std::int32_t iUSBPrinter, std::uint8_t iPage);
  // Parses a page reply of nCount bytes (from the prefix on) into the items.
  void SetAllCurrentValues_ForPage(const std::uint8_t* reply, std::int32_t nCount, std::uint8_t iPage);
  // Reads the value of item g_iCurrentItem of page g_iPage.
  bool GetItemValueFromUSBPrinter(std::int32_t iUSBPrinter, std::int32_t& iPrinterItemValue);
  // Writes the current values report of a page to g_strTempDir; true when
  // it was written.
  bool CreatePrinterValuesIni_ForPage(std::uint8_t iPage);

  // Pause before the separate read of a menu image (3000 ms); tests shorten it.
  std::uint32_t m_dwMenuSeparateReadPause = 3000;

 protected:
  ArrSettingItems* PageItemsMutable(std::uint8_t page);
  void ReportRuleFault(const std::string& text);

  TTagSections m_Sections;
  std::string m_strLangStrTail;
  std::array<TSettingItem, 192> m_IndexItems;
  ArrSettingItems m_BaseItems;
  ArrSettingItems m_AdvanceItems;
  ArrSettingItems m_Maintenance;
  ArrSettingItems m_CustomItems;
  ArrSettingItems m_CustomItems2;
  ArrSettingItems m_CustomItems64;

 private:
  void LoadIndexItem(const TProfileFile& ini, const char* section, TSettingItem& item);

  IRuleFaultReporter* m_pFaultReporter = nullptr;
  std::int64_t m_iRuleValuesLoaded = 0;
  TMenuFetchFailure m_LastMenuFetchFailure = TMenuFetchFailure::None;
};

// Replaces a menu image by the menu file it holds. False, with the stream
// unchanged, when the image is damaged, too short for its header or
// announces more than 16 MiB. An empty stream stays empty.
bool DecompressMenuImage(TBytes& stream);

// "^" becomes a blank and "`" a tab, then blanks and control characters are
// removed from both ends.
void RestoreRuleBlanks(std::string_view text, std::string& result);

// Short value title: up to and including the blank before the first " (",
// or the whole title.
std::string ShortValueTitle(const std::string& title);

}  // namespace qv
