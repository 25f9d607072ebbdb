// Waiting for a worker on the user-interface thread without freezing it.
//
// The windows install a waiter that runs their event loop until the worker's
// end wakes it (see TRWPrinter::NotifyWhenFinished); the headless run modes
// install none and simply block until the worker has ended. Either way the
// wait returns as soon as the worker has ended, and only one exchange runs
// at a time: the windows hold back whatever would start a second one until
// the first has returned.
#pragma once

#include "TRWPrinter.h"

#include <functional>

namespace qv {

// Runs until `worker` has finished; must not return before that.
using TExchangeWaiter = std::function<void(TRWPrinter& worker)>;

// Installs the waiter that WaitForWorker uses; an empty function restores the
// plain blocking wait.
void SetExchangeWaiter(TExchangeWaiter waiter);

// Waits until the worker has finished, with the installed waiter.
void WaitForWorker(TRWPrinter& worker);

// True while WaitForWorker runs (on the user-interface thread).
bool ExchangeInProgress();

}  // namespace qv
