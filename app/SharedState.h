// Process-wide state: what the command line said, where the per-printer files
// live, which menu model is in use and which page and item are worked on.
// Written on the user-interface thread, except g_iReadPrinterCount and
// g_bReadPrinterLast, which the read/write worker writes while the
// user-interface thread waits for it (one exchange at a time, so no lock).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace qv {

class TSchemeOptions2;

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

extern std::string g_strPrinterName;
extern std::uint8_t g_iPage;
extern std::uint8_t g_iStartPage;
extern std::int32_t g_iCurrentItem;
extern std::string g_strTempDir;
extern std::string g_strPrinterIni;
extern std::string g_strMenuFile;
extern std::string g_strActiveMenuFile;
extern bool g_bMenuDownloaded;
extern std::string g_strPrinterModel;
extern std::string g_strPortFile;
extern std::atomic<std::int32_t> g_iReadPrinterCount;
extern std::atomic<bool> g_bReadPrinterLast;
extern TSchemeOptions2* g_SchemeOptions;

// Back to the values before start-up (tests run several starts in a process).
void ResetSharedState();

}  // namespace qv
