#include "ExchangeWait.h"

namespace qv {
namespace {
TMessagePump g_Pump;  // used on the user-interface thread only
}

void SetMessagePump(TMessagePump pump) { g_Pump = std::move(pump); }

void WaitForWorker(TRWPrinter& worker) {
  while (!worker.Finished()) {
    if (g_Pump) g_Pump();
    worker.WaitFor(std::chrono::milliseconds(g_Pump ? 50 : 1000));
  }
}

}  // namespace qv
