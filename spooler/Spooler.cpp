#include <atomic>

#include "CupsSpooler.h"
#include "Spooler.h"

namespace qv {

namespace {
std::atomic<ISpooler*> g_pSpoolerForTesting{nullptr};
}  // namespace

ISpooler& GetSpooler() {
  if (ISpooler* fake = g_pSpoolerForTesting.load()) return *fake;
  static CupsSpooler spooler;
  return spooler;
}

void SetSpoolerForTesting(ISpooler* spooler) { g_pSpoolerForTesting.store(spooler); }

}  // namespace qv
