#include "ExchangeWait.h"

namespace qv {
namespace {
// Both used on the user-interface thread only.
TExchangeWaiter g_Waiter;
bool g_bInProgress = false;

class TInProgress {
 public:
  TInProgress() : m_bOuter(!g_bInProgress) { g_bInProgress = true; }
  ~TInProgress() {
    if (m_bOuter) g_bInProgress = false;
  }

 private:
  bool m_bOuter;
};
}  // namespace

void SetExchangeWaiter(TExchangeWaiter waiter) { g_Waiter = std::move(waiter); }

bool ExchangeInProgress() { return g_bInProgress; }

void WaitForWorker(TRWPrinter& worker) {
  TInProgress busy;
  if (g_Waiter) g_Waiter(worker);
  // Whatever the waiter did, nothing returns before the worker has ended.
  while (!worker.Finished()) worker.WaitFor(std::chrono::milliseconds(1000));
}

}  // namespace qv
