/*
 * Hands every caller the same CupsSpooler, built on first call.
 */
#include "Spooler.h"

#include "CupsSpooler.h"

namespace qv {

ISpooler& GetSpooler() {
  static CupsSpooler spooler;
  return spooler;
}

}  // namespace qv
