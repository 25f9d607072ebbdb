// Waiting for a worker on the user-interface thread without freezing it.
//
// The windows install a message pump (QCoreApplication::processEvents); the
// headless run modes install none. The wait returns as soon as the worker
// has ended: it sleeps on the worker's end notification, waking at least
// every 50 ms to run the pump.
#pragma once

#include "TRWPrinter.h"

#include <functional>

namespace qv {

using TMessagePump = std::function<void()>;

// Installs the pump the waits call; an empty function removes it.
void SetMessagePump(TMessagePump pump);

// Runs the pump and waits until the worker has finished.
void WaitForWorker(TRWPrinter& worker);

}  // namespace qv
