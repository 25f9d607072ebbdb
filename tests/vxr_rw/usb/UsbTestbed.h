// The umockdev testbed of a USB test program: one per process, made before
// the port library starts libusb (whose hot-plug monitor listens to the
// testbed from then on), with bus 1's root hub on it.
#pragma once

typedef struct _UMockdevTestbed UMockdevTestbed;

namespace qv::test {

// The testbed; valid while the tests run.
UMockdevTestbed* UsbTestbed();

}  // namespace qv::test
