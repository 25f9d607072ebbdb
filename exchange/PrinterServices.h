// What a printer is reached through: the port library for USB printers and
// the spooler for queues and RAW jobs. The program uses the system's; tests
// give a session fakes of their own, so two sessions may use different ones.
#pragma once

#include "PortLibrary.h"
#include "Spooler.h"

namespace qv {

struct PrinterServices {
  IPortLibrary& ports;
  ISpooler& spooler;

  // libvxr_rw.so and the CUPS server.
  static PrinterServices System() { return {GetPortLibrary(), GetSpooler()}; }
};

}  // namespace qv
