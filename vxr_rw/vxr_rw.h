/* The port library libvxr_rw.so: the seven calls through which the program
 * reaches USB printers. Real printers are found with libusb (every device with
 * a printer-class interface); virtual printers are the sections of the INI
 * file named by VXR_RW_VIRTUAL and are reached over Unix-domain sockets. Real
 * printers are numbered first, then the virtual ones in file order.
 *
 * Texts are zero-terminated 8-bit ANSI and are always terminated within the
 * buffer size given. Every call may come from any thread; the printer list is
 * shared (guarded by a lock), handles are independent of each other.
 */
#ifndef VXR_RW_H
#define VXR_RW_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(VXR_RW_BUILDING)
#define VXR_RW_API __attribute__((visibility("default")))
#else
#define VXR_RW_API
#endif

/* Rescans; returns the number n of printers, numbered 0 .. n-1 afterwards.
 * errno afterwards: EACCES when a USB printer is attached that this user may
 * not open (it is not listed), 0 otherwise. */
VXR_RW_API int USBPrintRefresh(void);

/* Writes the printer's print file name (a virtual printer's PrintFile, a real
 * printer's device URI) into fileName, which has *size bytes of room. For a
 * known printer *size then holds the room the whole name needs (its length
 * + 1). Returns
 * 1 when the whole name was written, 0 for an unknown printer or a name that
 * had to be cut. */
VXR_RW_API int GetUSBPrintFileName(int printer, char *fileName, unsigned int *size);

/* Writes the port name ("USB001") into portName and the IEEE 1284 device ID
 * into deviceId, each cut to its buffer size. Returns 1 when both fit whole,
 * 0 for an unknown printer or a text that had to be cut. */
VXR_RW_API int GetUSBHWID(int printer, char *portName, int portSize, char *deviceId,
                          int deviceIdSize);

/* Opens printer printerPlusOne - 1 for one exchange. Returns a handle, or -1
 * when the printer cannot be reached (unknown number, nothing listening on a
 * virtual printer's socket, a USB device that is gone or claimed by another
 * program). Never waits more than about two seconds. errno after -1: EBUSY
 * when another program holds the USB printer, EACCES when this user may not
 * open it, ENODEV when it is gone or the number is unknown, another non-zero
 * value for other failures. */
VXR_RW_API intptr_t OpenPrinterUSBPort(int printerPlusOne);

/* Sends count bytes, waiting at most timeoutMs in all. Returns count; the
 * number sent before a failure or the time-out when some were sent; -2 when
 * none were. Never raises SIGPIPE. */
VXR_RW_API int WritePort(intptr_t port, const void *data, int count, int timeoutMs);

/* Returns the bytes that have arrived, up to count, waiting at most timeoutMs
 * for the first one. errno afterwards: 0 when bytes were read; ETIMEDOUT when
 * none came in time; ECONNRESET when the printer closed the connection (a
 * virtual printer's peer closed its end, a USB device went away: ENODEV);
 * EBADF for an unknown handle; another non-zero value for other failures. */
VXR_RW_API int ReadPort(intptr_t port, void *buffer, int count, int timeoutMs);

/* Ends the exchange and releases the handle. Returns 1, or 0 for an unknown
 * handle. */
VXR_RW_API int CloseUSBPort(intptr_t port);

#ifdef __cplusplus
}
#endif

#endif /* VXR_RW_H */
