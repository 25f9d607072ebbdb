/*
 * Defines the process-wide variables with their start values, and one function that puts the same
 * values back. The two lists must stay in step: a variable missing from the second would carry its
 * value into the next start.
 */
#include "SharedState.h"

namespace qv {

std::string g_strPrinterName;
std::uint8_t g_iPage = kPageBase;
std::uint8_t g_iStartPage = kPageBase;
std::int32_t g_iCurrentItem = 0;
std::string g_strTempDir;
std::string g_strPrinterIni;
std::string g_strMenuFile;
std::string g_strActiveMenuFile;
bool g_bMenuDownloaded = false;
std::string g_strPrinterModel;
std::string g_strPortFile;
std::atomic<std::int32_t> g_iReadPrinterCount{0};
std::atomic<bool> g_bReadPrinterLast{false};
TSchemeOptions2* g_SchemeOptions = nullptr;

void ResetSharedState() {
  g_strPrinterName.clear();
  g_iPage = kPageBase;
  g_iStartPage = kPageBase;
  g_iCurrentItem = 0;
  g_strTempDir.clear();
  g_strPrinterIni.clear();
  g_strMenuFile.clear();
  g_strActiveMenuFile.clear();
  g_bMenuDownloaded = false;
  g_strPrinterModel.clear();
  g_strPortFile.clear();
  g_iReadPrinterCount = 0;
  g_bReadPrinterLast = false;
  // Only the pointer is cleared; the object it pointed to is not deleted here.
  g_SchemeOptions = nullptr;
}

}  // namespace qv
