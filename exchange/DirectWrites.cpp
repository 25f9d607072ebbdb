/*
 * Sends command bytes out by one of three separate routes: a USB port of the port library, a raw
 * spooler job, or a device or file opened by name. The USB and file routes open, write and close
 * within one call, so nothing stays open afterwards and no state is shared between calls. File
 * names go through PortFilePath, which turns LPTn and COMn into device paths.
 */
#include "DirectWrites.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string_view>

#include "PortLibrary.h"
#include "Spooler.h"

namespace qv {

namespace {

constexpr int kUsbWriteTimeoutMs = 2000;

// n of "LPTn" / "COMn" (prefix matched without regard to case), or 0 when
// `name` is not of that form.
int DeviceNumber(std::string_view name, std::string_view prefix) {
  // One to three digits may follow the prefix, so n never passes 999 and a bare "COM" is refused.
  if (name.size() <= prefix.size() || name.size() > prefix.size() + 3) return 0;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if ((name[i] & ~0x20) != prefix[i]) return 0;
  }
  int n = 0;
  for (std::size_t i = prefix.size(); i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t count) {
  // A write may take only some of the bytes, so the loop goes on from the first one left. An
  // interrupted call is repeated; a result of zero counts as failure, since retrying it could spin
  // for ever.
  while (count > 0) {
    const ssize_t n = write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool SendToUSBPrinter(IPortLibrary& library, const std::vector<std::uint8_t>& bytes, int usbPrinter,
                      int* openError) {
  if (usbPrinter < 0 || bytes.size() > static_cast<std::size_t>(INT_MAX)) return false;
  // Cleared so that an errno left by an earlier call is not reported as the reason.
  errno = 0;
  const std::intptr_t port = library.OpenPrinterUSBPort(usbPrinter + 1);
  if (port == -1) {
    if (openError) *openError = UsbAccessError(errno);
    return false;
  }
  const int count = static_cast<int>(bytes.size());
  const int written = library.WritePort(port, bytes.data(), count, kUsbWriteTimeoutMs);
  library.CloseUSBPort(port);
  return written == count;
}

bool SendRawToPrinter(ISpooler& spooler, const std::string& printerName, const std::vector<std::uint8_t>& bytes,
                      const std::string& documentName) {
  const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return spooler.SubmitRawJob(printerName, data, documentName);
}

std::string PortFilePath(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  if (const int n = DeviceNumber(name, "LPT"); n > 0) return "/dev/lp" + std::to_string(n - 1);
  if (const int n = DeviceNumber(name, "COM"); n > 0) return "/dev/ttyS" + std::to_string(n - 1);
  return name;
}

bool SendToPortFile(const std::uint8_t* bytes, std::size_t count, const std::string& name) {
  if (name.empty() || (count > 0 && !bytes)) return false;
  // O_NONBLOCK keeps the open itself from waiting (a serial line without
  // carrier, a FIFO without reader); the writes then block as usual.
  int flags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  // This tests the name, not the mapped path: "LPT1" becomes /dev/lp0 without O_CREAT, so a
  // missing device fails the open instead of leaving an ordinary file there.
  if (name.find('/') != std::string::npos) flags |= O_CREAT | O_TRUNC | O_NOFOLLOW;
  const int fd = open(PortFilePath(name).c_str(), flags, 0600);
  if (fd < 0) return false;
  const int status = fcntl(fd, F_GETFL);
  bool ok = status != -1 && fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != -1;
  ok = ok && WriteAll(fd, bytes, count);
  // A device may report a failed transfer only when it is closed.
  if (close(fd) != 0) ok = false;
  return ok;
}

}  // namespace qv
