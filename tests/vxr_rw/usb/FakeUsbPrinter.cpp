/*
 * Plays a USB printer on a umockdev testbed by answering the usbfs ioctls that a host such as
 * libusb makes on an emulated device node. Plugging in attaches the node and announces the device;
 * from then on GLib signals carry each ioctl into one request handler. Control transfers are
 * answered at submission, while bulk transfers wait in a queue until printer data or output room
 * lets them end. Ended transfers sit in a second queue until the host reaps them. Test calls and
 * ioctl handlers share one state under one mutex, and that state outlives unplugging so open nodes
 * can still reap.
 */
#include "FakeUsbPrinter.h"

#include <umockdev.h>

#include <sys/ioctl.h>
#include <linux/usbdevice_fs.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <stdexcept>

namespace qv::test {
namespace {

// usbfs URB statuses, negative errno values as the kernel writes them.
constexpr int kShutdown = -ESHUTDOWN;  // the device went away under the transfer
constexpr int kUnlinked = -ECONNRESET; // the host cancelled the transfer
constexpr int kStall = -EPIPE;
constexpr int kOverflow = -EOVERFLOW;  // the device sent more than the buffer held

// Addresses on bus 1: the root hub has 1, and every device plugged in takes
// the next one, as the kernel hands them out.
std::atomic<int> g_NextAddress{2};
// Shared by all printers in the process. Each printer takes one port for life, so replugging keeps
// its sysfs name but gets a new address.
std::atomic<int> g_NextPort{1};

// Little-endian, as USB descriptors need: 0x0200 is appended as 00 02.
void Put16(std::vector<std::uint8_t>& v, std::uint16_t x) {
  v.push_back(static_cast<std::uint8_t>(x & 0xff));
  v.push_back(static_cast<std::uint8_t>(x >> 8));
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
  std::string s;
  // Two hex digits and the terminating NUL.
  char b[3];
  for (auto c : bytes) {
    std::snprintf(b, sizeof b, "%02x", c);
    s += b;
  }
  return s;
}

// The length byte counts the two header bytes and two bytes per character, so "AB" gives 6, 3,
// 0x41, 0, 0x42, 0. One byte holds the length of at most 126 characters.
std::vector<std::uint8_t> StringDescriptor(const std::string& ascii) {
  std::vector<std::uint8_t> d{static_cast<std::uint8_t>(2 + 2 * ascii.size()), 3};
  for (char c : ascii) Put16(d, static_cast<std::uint8_t>(c));
  return d;
}

// One URB the host submitted, kept until it is reaped.
struct Urb {
  UMockdevIoctlClient* Client = nullptr;  // ref held
  UMockdevIoctlData* Urb = nullptr;       // the struct usbdevfs_urb, ref held
  UMockdevIoctlData* Buffer = nullptr;    // its data, ref held
  // Set for bulk transfers only; a control URB keeps false and never enters Pending.
  bool In = false;

  usbdevfs_urb& Fields() const { return *reinterpret_cast<usbdevfs_urb*>(Urb->data); }
  std::uint8_t* Data() const { return Buffer ? Buffer->data : nullptr; }
  // Bytes still to be transferred; it shrinks as Pump raises actual_length.
  int Room() const { return Fields().buffer_length - Fields().actual_length; }
  // Copying an Urb takes no new refs, so moving one between queues hands its refs over, and
  // exactly one copy may be released. The pointers are cleared, so a second call on the same
  // object does nothing and the entry no longer matches a client in Reap.
  void Release() {
    if (Buffer) g_object_unref(Buffer);
    if (Urb) g_object_unref(Urb);
    if (Client) g_object_unref(Client);
    Buffer = nullptr;
    Urb = nullptr;
    Client = nullptr;
  }
};

}  // namespace

// One time the printer was plugged in: its device node, its address and what
// the kernel keeps for it.
struct PluggingState {
  // A raw back pointer: State owns the pluggings, so a shared_ptr here would form a cycle.
  FakeUsbPrinter::State* State = nullptr;
  std::uint8_t Address = 0;
  std::string DevNode;  // /dev/bus/usb/001/NNN
  std::string SysPath;  // as the testbed names it
  UMockdevIoctlBase* Handler = nullptr;
  // Set once by Unplug; from then on every ioctl but the reap gets ENODEV.
  bool Gone = false;
  // Holder of interface 0: a kernel driver (by name) or one open device node.
  std::string KernelDriver;
  UMockdevIoctlClient* Claimer = nullptr;  // no ref: cleared when it vanishes
  // Index into Model.Interface0. It changes only to a checked index or back to 0, and Submit
  // dereferences the setting without a null test, so a model needs at least one alternate setting.
  int Alt = 0;
  std::deque<Urb> Pending;  // in submission order
  std::deque<Urb> Done;     // in completion order
};

// Shared ownership lets a reap timer that is still waiting keep the state, and with it the
// pluggings, alive after the printer object is destroyed.
struct FakeUsbPrinter::State : std::enable_shared_from_this<FakeUsbPrinter::State> {
  UMockdevTestbed* Testbed = nullptr;
  UsbPrinterModel Model;
  std::vector<std::uint8_t> Descriptors;
  int Port = 0;  // the hub port, which names the sysfs entry ("1-N")

  mutable std::mutex Lock;  // guards everything below
  // Notified when the transfer queues or the holder of the interface change; WaitForPendingRead
  // sleeps on it.
  mutable std::condition_variable Changed;
  std::vector<std::unique_ptr<PluggingState>> Pluggings;  // kept: open nodes outlive an unplug
  PluggingState* Current = nullptr;                        // nullptr while unplugged
  // Belongs to the printer and not to one plugging, so packets left at an unplug go to reads after
  // the next plug.
  std::deque<std::string> ToHost;  // packets, each at most MaxPacket bytes
  std::string Received;
  // Bytes the printer will still accept; SIZE_MAX means no limit and is not counted down.
  std::size_t OutRoom = SIZE_MAX;
  std::function<std::string(const std::string&)> Respond;
  int Detaches = 0;
  int Attaches = 0;
  int DeviceIdRequests = 0;
  std::vector<std::string> Unknown;

  const UsbAltSetting* AltSetting(int alt) const {
    return alt >= 0 && static_cast<std::size_t>(alt) < Model.Interface0.size()
               ? &Model.Interface0[static_cast<std::size_t>(alt)]
               : nullptr;
  }

  // The kernel's claim of interface 0 for a device node that uses it without
  // claiming first: taken when free, EBUSY when someone else holds it.
  int CheckInterface(PluggingState& p, UMockdevIoctlClient* client) {
    // Claiming again from the same node succeeds and changes nothing.
    if (p.Claimer == client) return 0;
    if (p.Claimer || !p.KernelDriver.empty()) return EBUSY;
    p.Claimer = client;
    return 0;
  }

  // Moves data between the printer and the host's waiting bulk transfers.
  void Pump(PluggingState& p) {
    // Needs Lock held. The queue is walked in submission order, so older transfers get data or
    // room first, and a stuck write doesn't keep a later read from being served.
    for (auto it = p.Pending.begin(); it != p.Pending.end();) {
      Urb& u = *it;
      usbdevfs_urb& f = u.Fields();
      bool done = false;
      if (!u.In) {
        // A write may be taken in parts. With OutRoom 60, a 100-byte write hands over 60 bytes and
        // stays pending; SetOutRoom(40) lets the remaining 40 through and ends it.
        std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(u.Room()), OutRoom);
        if (take > 0) {
          Received.append(reinterpret_cast<const char*>(u.Data()) + f.actual_length, take);
          if (OutRoom != SIZE_MAX) OutRoom -= take;
          f.actual_length += static_cast<int>(take);
        }
        if (u.Room() == 0) {
          done = true;
          f.status = 0;
          // Called once per completed write with that transfer's whole data, not with everything
          // received. Lock is held and isn't recursive, so the responder must not call back into
          // the printer's locking methods.
          if (Respond)
            Queue(Respond(std::string(reinterpret_cast<const char*>(u.Data()),
                                      static_cast<std::size_t>(f.buffer_length))));
        }
      } else {
        // Full packets are joined until a short one or a full buffer. With MaxPacket 64, packets
        // of 64 and 36 bytes end a 128-byte read with actual_length 100.
        while (!ToHost.empty() && !done) {
          const std::string& packet = ToHost.front();
          std::size_t room = static_cast<std::size_t>(u.Room());
          std::size_t copy = std::min(packet.size(), room);
          std::memcpy(u.Data() + f.actual_length, packet.data(), copy);
          f.actual_length += static_cast<int>(copy);
          // The part that fits has been copied and counted already. A 64-byte packet meeting 10
          // bytes of room delivers 10 bytes and the overflow status.
          if (packet.size() > room) {
            done = true;  // the rest of the packet is lost
            f.status = kOverflow;
          } else if (packet.size() < Model.MaxPacket || u.Room() == 0) {
            done = true;  // a short packet or a full buffer ends the transfer
            f.status = 0;
          }
          // Popped last, because packet refers to this front element.
          ToHost.pop_front();
        }
      }
      if (done) {
        // Copied before the erase, which invalidates u; the refs now belong to the entry in Done.
        p.Done.push_back(u);
        it = p.Pending.erase(it);
        Changed.notify_all();
      } else {
        ++it;
      }
    }
  }

  // An answer of the printer: full packets and a short one to end it (none
  // when it ends on a full packet).
  void Queue(const std::string& bytes) {
    // Only queues; the caller has to Pump. With MaxPacket 64, 130 bytes become packets of 64, 64
    // and 2, and 128 bytes become two full ones, after which a larger read goes on waiting. An
    // empty string queues nothing. MaxPacket must not be 0, or the loop would not advance.
    for (std::size_t at = 0; at < bytes.size(); at += Model.MaxPacket)
      ToHost.push_back(bytes.substr(at, Model.MaxPacket));
  }

  // A control transfer's answer: the data stage and its length, or a stall.
  void Control(Urb& u) {
    usbdevfs_urb& f = u.Fields();
    // The buffer starts with the 8-byte setup packet, whose 16-bit fields are little-endian;
    // Submit has checked that it is that long. Setup bytes 80 06 00 01 00 00 12 00 give value
    // 0x0100 and length 18, a request for the device descriptor.
    std::uint8_t* setup = u.Data();
    const std::uint8_t type = setup[0], request = setup[1];
    const std::uint16_t value = static_cast<std::uint16_t>(setup[2] | (setup[3] << 8));
    const std::uint16_t index = static_cast<std::uint16_t>(setup[4] | (setup[5] << 8));
    const std::uint16_t length = static_cast<std::uint16_t>(setup[6] | (setup[7] << 8));
    std::vector<std::uint8_t> reply;
    bool stall = false;
    if (type == 0x80 && request == 6) {  // GET_DESCRIPTOR
      const int kind = value >> 8, n = value & 0xff;
      if (kind == 1) {
        // Relies on the layout UsbDescriptors builds: 18 bytes of device descriptor, then the
        // whole configuration.
        reply.assign(Descriptors.begin(), Descriptors.begin() + 18);
      } else if (kind == 2 && n == 0) {
        reply.assign(Descriptors.begin() + 18, Descriptors.end());
      } else if (kind == 3 && n == 0) {
        reply = {4, 3, 0x09, 0x04};  // English (United States)
      } else if (kind == 3 && n >= 1 && n <= 3) {
        // The numbers 1 to 3 must match the string indexes written into the device descriptor.
        const std::string& s = n == 1 ? Model.Manufacturer : n == 2 ? Model.Product : Model.Serial;
        if (s.empty()) stall = true;
        else reply = StringDescriptor(s);
      } else {
        stall = true;
      }
    } else if (type == 0xA1 && request == 0) {  // printer class GET_DEVICE_ID
      // The high byte of index is the interface and the low byte the alternate setting, so only
      // interface 0 with an existing setting gets an answer.
      if (value != 0 || (index >> 8) != 0 || !AltSetting(index & 0xff) || Model.DeviceId.empty()) {
        stall = true;
      } else {
        ++DeviceIdRequests;
        // The two-byte length is big-endian, unlike the descriptors, and counts itself: a
        // 300-character ID gives 302, sent as 01 2E.
        const std::size_t n = Model.DeviceId.size() + 2;
        reply = {static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n & 0xff)};
        reply.insert(reply.end(), Model.DeviceId.begin(), Model.DeviceId.end());
      }
    } else if (type == 0xA1 && request == 1) {  // GET_PORT_STATUS: selected, no error
      reply = {0x18};
    } else {
      stall = true;
    }
    if (stall) {
      f.status = kStall;
      f.actual_length = 0;
    } else {
      // The reply is cut to what the host asked for and to the room behind the setup packet. A
      // host asking for 9 bytes of the configuration gets its header, which holds the total
      // length. actual_length leaves out the 8 setup bytes.
      const std::size_t n = std::min<std::size_t>(reply.size(), length);
      const std::size_t room = static_cast<std::size_t>(f.buffer_length) - 8;
      std::memcpy(setup + 8, reply.data(), std::min(n, room));
      f.status = 0;
      f.actual_length = static_cast<int>(std::min(n, room));
    }
  }

  // Returns the errno of a failed SUBMITURB, 0 when the URB was taken.
  int Submit(PluggingState& p, UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    UMockdevIoctlData* urbData = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
    if (!urbData) return EFAULT;
    Urb u;
    u.Urb = urbData;
    usbdevfs_urb& f = u.Fields();
    if (f.buffer_length < 0 || (f.buffer_length > 0 && !f.buffer)) {
      u.Release();
      return EINVAL;
    }
    if (f.buffer_length > 0) {
      // Follows the buffer pointer inside the URB to the host's data; a failure here is reported
      // as EFAULT, like an unreadable URB.
      u.Buffer = umockdev_ioctl_data_resolve(urbData, offsetof(usbdevfs_urb, buffer),
                                             static_cast<gsize>(f.buffer_length), nullptr);
      if (!u.Buffer) {
        u.Release();
        return EFAULT;
      }
    }
    f.actual_length = 0;
    f.status = -EINPROGRESS;
    int err = 0;
    if (f.type == USBDEVFS_URB_TYPE_CONTROL) {
      if (f.buffer_length < 8) {
        err = EINVAL;
      } else {
        const std::uint8_t type = u.Data()[0], request = u.Data()[1];
        const std::uint16_t index = static_cast<std::uint16_t>(u.Data()[4] | (u.Data()[5] << 8));
        // usbfs lets a printer-class GET_DEVICE_ID through whoever holds the
        // interface; other requests to an interface need it.
        bool deviceId = type == 0xA1 && request == 0 && (index >> 8) == 0 &&
                        AltSetting(index & 0xff) && AltSetting(index & 0xff)->Class == 7;
        // With this option a bound kernel driver makes GET_DEVICE_ID an ordinary interface
        // request, which CheckInterface then refuses with EBUSY.
        if (deviceId && Model.RefuseUnclaimedClassRequests && !p.KernelDriver.empty())
          deviceId = false;
        // The low five bits name the recipient, and 1 is an interface: 0xA1 needs the claim, while
        // 0x80, used for GET_DESCRIPTOR, goes to the device and needs none.
        if (!deviceId && (type & 0x1f) == 1) {
          if ((index & 0xff) != 0) err = ENOENT;
          else err = CheckInterface(p, client);
        }
      }
      if (!err) {
        // The answer is ready at once but still goes through Done, since the host collects it by
        // reaping. A stall is likewise a URB status and not a failed submission.
        Control(u);
        u.Client = client;
        g_object_ref(client);
        p.Done.push_back(u);
        Changed.notify_all();
        return 0;
      }
    } else if (f.type == USBDEVFS_URB_TYPE_BULK) {
      const UsbAltSetting* alt = AltSetting(p.Alt);
      if (std::find(alt->BulkEndpoints.begin(), alt->BulkEndpoints.end(), f.endpoint) ==
          alt->BulkEndpoints.end()) {
        err = ENOENT;  // no such endpoint in the interface's current setting
      } else {
        err = CheckInterface(p, client);
      }
      if (!err) {
        // Bit 7 of the endpoint address is the direction: 0x81 is read by the host, 0x02 written.
        u.In = (f.endpoint & 0x80) != 0;
        u.Client = client;
        g_object_ref(client);
        p.Pending.push_back(u);
        Pump(p);
        // Pump notifies only for ended transfers; a read that stays pending has to wake
        // WaitForPendingRead too.
        Changed.notify_all();
        return 0;
      }
    } else {
      err = EINVAL;
    }
    // Client is still null on this path, as its ref is taken only once the URB is accepted.
    u.Release();
    return err;
  }

  // REAPURBNDELAY: the oldest ended URB of this node; false when none.
  bool Reap(PluggingState& p, UMockdevIoctlClient* client) {
    for (auto it = p.Done.begin(); it != p.Done.end(); ++it) {
      // Several nodes can be open on one plugging, and each gets back only its own URBs.
      if (it->Client != client) continue;
      Urb u = *it;
      p.Done.erase(it);
      UMockdevIoctlData* where =
          umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, sizeof(void*), nullptr);
      // The host receives the address of the URB it submitted, which is how it recognizes the
      // transfer.
      umockdev_ioctl_data_set_ptr(where, 0, u.Urb);
      umockdev_ioctl_client_complete(client, 0, 0);
      g_object_unref(where);
      u.Release();
      return true;
    }
    return false;
  }

  int Discard(PluggingState& p, UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    gulong addr = 0;
    // The argument is itself the URB's address in the host's memory, so it is compared with
    // client_addr and not resolved.
    std::memcpy(&addr, arg->data, std::min<std::size_t>(sizeof addr, static_cast<std::size_t>(arg->data_len)));
    for (auto it = p.Pending.begin(); it != p.Pending.end(); ++it) {
      if (it->Client != client || it->Urb->client_addr != addr) continue;
      it->Fields().status = kUnlinked;  // keeps the bytes that went through
      p.Done.push_back(*it);
      p.Pending.erase(it);
      Changed.notify_all();
      return 0;
    }
    return EINVAL;  // not in flight: already ended
  }

  // Needs Lock held. Without this, a read left by a closed node would swallow packets meant for
  // the next one.
  void Forget(PluggingState& p, UMockdevIoctlClient* client) {
    if (p.Claimer == client) p.Claimer = nullptr;  // the kernel releases it; no driver comes back
    for (auto* list : {&p.Pending, &p.Done}) {
      for (auto it = list->begin(); it != list->end();) {
        if (it->Client == client) {
          it->Release();
          it = list->erase(it);
        } else {
          ++it;
        }
      }
    }
    Changed.notify_all();
  }

  // Answers one usbfs request; the client is completed here or later.
  void Handle(PluggingState& p, UMockdevIoctlClient* client);
  void ScheduleReap(PluggingState& p, UMockdevIoctlClient* client);
};

namespace {

// Owned by its timer: RetryReap drops the client ref and deletes it.
struct DeferredReap {
  std::shared_ptr<FakeUsbPrinter::State> State;  // keeps the plugging too
  PluggingState* Plugging;
  UMockdevIoctlClient* Client;  // ref held
};

// Tries once more and then answers in any case, with EAGAIN or, after an unplug, ENODEV. It
// doesn't rearm; the host's next reap starts a new timer.
gboolean RetryReap(gpointer data) {
  auto* d = static_cast<DeferredReap*>(data);
  FakeUsbPrinter::State& s = *d->Plugging->State;
  {
    std::lock_guard lock(s.Lock);
    if (!s.Reap(*d->Plugging, d->Client))
      umockdev_ioctl_client_complete(d->Client, -1, d->Plugging->Gone ? ENODEV : EAGAIN);
  }
  // The lock's block has ended by now, which matters because deleting d may drop the last
  // reference to the State that owns the mutex.
  g_object_unref(d->Client);
  delete d;
  return G_SOURCE_REMOVE;
}

gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
  auto* p = static_cast<PluggingState*>(data);
  // The raw pointer stays valid because pluggings are kept until State goes, and the destructor
  // disconnects these handlers.
  p->State->Handle(*p, client);
  return TRUE;
}

void OnVanished(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
  auto* p = static_cast<PluggingState*>(data);
  std::lock_guard lock(p->State->Lock);
  p->State->Forget(*p, client);
}

}  // namespace

void FakeUsbPrinter::State::ScheduleReap(PluggingState& p, UMockdevIoctlClient* client) {
  // Nothing has ended: the node is a plain file that always polls ready (a
  // real one reports an error once the device is gone), so libusb asks again
  // at once. Answering a millisecond later keeps that loop from taking a
  // whole core while a transfer waits.
  auto* d = new DeferredReap{shared_from_this(), &p, client};
  g_object_ref(client);
  GSource* timer = g_timeout_source_new(1);
  g_source_set_callback(timer, RetryReap, d, nullptr);
  // Attached to the calling thread's default context, so the retry runs where that context is
  // iterated; a null result means the global default context.
  g_source_attach(timer, g_main_context_get_thread_default());
  // The context holds its own ref after the attach.
  g_source_unref(timer);
}

void FakeUsbPrinter::State::Handle(PluggingState& p, UMockdevIoctlClient* client) {
  const gulong request = umockdev_ioctl_client_get_request(client);
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  std::unique_lock lock(Lock);
  // Takes a positive errno or 0: finish(EBUSY) makes the host's ioctl return -1 with errno EBUSY.
  auto finish = [client](int err) { umockdev_ioctl_client_complete(client, err ? -1 : 0, err); };

  // Handled ahead of the Gone test so that transfers ended by an unplug can still be collected.
  // When nothing is ready, the client stays uncompleted until the timer fires.
  if (request == USBDEVFS_REAPURBNDELAY) {
    if (!Reap(p, client)) ScheduleReap(p, client);
    return;
  }
  if (p.Gone) return finish(ENODEV);  // only reaping works after a disconnect

  auto resolve = [arg](std::size_t size) {
    return umockdev_ioctl_data_resolve(arg, 0, size, nullptr);
  };
  switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
      UMockdevIoctlData* d = resolve(sizeof(std::uint32_t));
      std::uint32_t caps = USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                           USBDEVFS_CAP_REAP_AFTER_DISCONNECT | USBDEVFS_CAP_ZERO_PACKET;
      std::memcpy(d->data, &caps, sizeof caps);
      finish(0);
      // The cases that write into the resolved data complete the ioctl before dropping it; those
      // that only read copy the struct out and drop it first.
      g_object_unref(d);
      return;
    }
    case USBDEVFS_SUBMITURB:
      return finish(Submit(p, client, arg));
    case USBDEVFS_DISCARDURB:
      return finish(Discard(p, client, arg));
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_RELEASEINTERFACE: {
      UMockdevIoctlData* d = resolve(sizeof(unsigned));
      unsigned ifno = 0;
      std::memcpy(&ifno, d->data, sizeof ifno);
      g_object_unref(d);
      if (ifno != 0) return finish(ENOENT);
      // A plain claim doesn't evict a kernel driver: the host gets EBUSY until it has detached it.
      if (request == USBDEVFS_CLAIMINTERFACE) return finish(CheckInterface(p, client));
      if (p.Claimer != client) return finish(EINVAL);
      p.Claimer = nullptr;
      Changed.notify_all();
      return finish(0);
    }
    // Evicts the holder and claims in one step under Lock, so no other node can slip in between.
    case USBDEVFS_DISCONNECT_CLAIM: {
      UMockdevIoctlData* d = resolve(sizeof(usbdevfs_disconnect_claim));
      usbdevfs_disconnect_claim dc{};
      std::memcpy(&dc, d->data, sizeof dc);
      g_object_unref(d);
      // The host fills this array, so it is terminated here before being compared as a string.
      dc.driver[sizeof dc.driver - 1] = '\0';
      if (dc.interface != 0) return finish(EINVAL);
      std::string holder = !p.KernelDriver.empty() ? p.KernelDriver : p.Claimer ? "usbfs" : "";
      if (!holder.empty()) {
        // The flags make eviction conditional on the holder's name. With usblp bound, IF_DRIVER
        // "usbfs" fails; with a node holding the interface, EXCEPT_DRIVER "usbfs" fails, which
        // protects that claim.
        if ((dc.flags & USBDEVFS_DISCONNECT_CLAIM_IF_DRIVER) && holder != dc.driver) return finish(EBUSY);
        if ((dc.flags & USBDEVFS_DISCONNECT_CLAIM_EXCEPT_DRIVER) && holder == dc.driver) return finish(EBUSY);
        if (!p.KernelDriver.empty()) {
          p.KernelDriver.clear();
          // Counts kernel drivers only; taking the interface from another node is not a detach.
          ++Detaches;
        }
        p.Claimer = nullptr;
      }
      p.Claimer = client;
      Changed.notify_all();
      return finish(0);
    }
    case USBDEVFS_GETDRIVER: {
      UMockdevIoctlData* d = resolve(sizeof(usbdevfs_getdriver));
      auto* gd = reinterpret_cast<usbdevfs_getdriver*>(d->data);
      std::string holder = !p.KernelDriver.empty() ? p.KernelDriver : p.Claimer ? "usbfs" : "";
      // A free interface is reported as ENODATA and not as an empty name.
      int err = gd->interface != 0 ? EINVAL : holder.empty() ? ENODATA : 0;
      if (!err) std::snprintf(gd->driver, sizeof gd->driver, "%s", holder.c_str());
      finish(err);
      g_object_unref(d);
      return;
    }
    case USBDEVFS_IOCTL: {
      UMockdevIoctlData* d = resolve(sizeof(usbdevfs_ioctl));
      usbdevfs_ioctl cmd{};
      std::memcpy(&cmd, d->data, sizeof cmd);
      g_object_unref(d);
      if (cmd.ifno != 0) return finish(EINVAL);
      if (cmd.ioctl_code == static_cast<int>(USBDEVFS_DISCONNECT)) {
        if (!p.KernelDriver.empty()) {
          p.KernelDriver.clear();
          ++Detaches;
        } else if (p.Claimer) {
          p.Claimer = nullptr;  // usbfs lets one program unbind another
        } else {
          return finish(ENODATA);
        }
        Changed.notify_all();
        return finish(0);
      }
      if (cmd.ioctl_code == static_cast<int>(USBDEVFS_CONNECT)) {
        if (!p.KernelDriver.empty() || p.Claimer) return finish(EBUSY);
        // Without Usblp the connect still succeeds, but no driver binds and the interface stays
        // free.
        if (Model.Usblp) {  // the driver core probes, and usblp takes it
          p.KernelDriver = "usblp";
          ++Attaches;
          Changed.notify_all();
        }
        return finish(0);
      }
      return finish(ENOTTY);
    }
    case USBDEVFS_SETINTERFACE: {
      UMockdevIoctlData* d = resolve(sizeof(usbdevfs_setinterface));
      usbdevfs_setinterface si{};
      std::memcpy(&si, d->data, sizeof si);
      g_object_unref(d);
      if (si.interface != 0) return finish(ENOENT);
      if (int err = CheckInterface(p, client)) return finish(err);
      if (!AltSetting(static_cast<int>(si.altsetting))) return finish(EINVAL);
      p.Alt = static_cast<int>(si.altsetting);
      return finish(0);
    }
    case USBDEVFS_SETCONFIGURATION: {
      UMockdevIoctlData* d = resolve(sizeof(int));
      int value = 0;
      std::memcpy(&value, d->data, sizeof value);
      g_object_unref(d);
      // Refused while anyone holds the interface. The only configuration is number 1, as in the
      // descriptors, and selecting it returns to alternate setting 0.
      if (p.Claimer || !p.KernelDriver.empty()) return finish(EBUSY);
      if (value != 1) return finish(EINVAL);
      p.Alt = 0;
      return finish(0);
    }
    case USBDEVFS_CLEAR_HALT:
    case USBDEVFS_RESETEP:
      // No halt state is modelled, so there is nothing to reset.
      return finish(0);
    default: {
      char name[32];
      std::snprintf(name, sizeof name, "0x%lx", request);
      Unknown.push_back(name);
      return finish(ENOTTY);
    }
  }
}

std::vector<std::uint8_t> UsbDescriptors(const UsbPrinterModel& m) {
  std::vector<std::uint8_t> d{18, 1};
  Put16(d, 0x0200);
  d.insert(d.end(), {0, 0, 0, 64});
  Put16(d, m.VendorId);
  Put16(d, m.ProductId);
  Put16(d, 0x0100);
  // Strings 1 and 2 are announced even when empty, and reading them then stalls; an empty serial
  // number gets index 0, meaning none.
  d.insert(d.end(), {1, 2, static_cast<std::uint8_t>(m.Serial.empty() ? 0 : 3), 1});

  // Bytes 2 and 3 hold the total length and are filled in once all interfaces are appended.
  std::vector<std::uint8_t> cfg{9, 2, 0, 0, 1, 1, 0, 0xC0, 50};
  for (std::size_t a = 0; a < m.Interface0.size(); ++a) {
    const UsbAltSetting& alt = m.Interface0[a];
    // Every alternate setting is its own interface descriptor, all with interface number 0.
    cfg.insert(cfg.end(), {9, 4, 0, static_cast<std::uint8_t>(a),
                           static_cast<std::uint8_t>(alt.BulkEndpoints.size()), alt.Class,
                           alt.SubClass, alt.Protocol, 0});
    for (std::uint8_t ep : alt.BulkEndpoints) {
      cfg.insert(cfg.end(), {7, 5, ep, 2});
      Put16(cfg, m.MaxPacket);
      cfg.push_back(0);
    }
  }
  // The length covers the header too: one setting with two endpoints makes 9 + 9 + 2 * 7 = 32,
  // stored as 20 00.
  cfg[2] = static_cast<std::uint8_t>(cfg.size() & 0xff);
  cfg[3] = static_cast<std::uint8_t>(cfg.size() >> 8);
  d.insert(d.end(), cfg.begin(), cfg.end());
  return d;
}

FakeUsbPrinter::FakeUsbPrinter(UMockdevTestbed* testbed, UsbPrinterModel model)
    : m_state(std::make_shared<State>()) {
  // No ref is taken, so the testbed must outlive the printer, whose destructor still uses it.
  m_state->Testbed = testbed;
  m_state->Model = std::move(model);
  m_state->Descriptors = UsbDescriptors(m_state->Model);
  m_state->Port = g_NextPort++;
}

FakeUsbPrinter::~FakeUsbPrinter() {
  if (Address()) Unplug();
  std::vector<PluggingState*> all;
  {
    std::lock_guard lock(m_state->Lock);
    for (auto& p : m_state->Pluggings) all.push_back(p.get());
  }
  // Done without Lock, because the signal handlers take the same mutex.
  for (PluggingState* p : all) {
    umockdev_testbed_detach_ioctl(m_state->Testbed, p->DevNode.c_str(), nullptr);
    g_signal_handlers_disconnect_by_data(p->Handler, p);
    g_object_unref(p->Handler);
  }
  // Runs once the handlers are disconnected. The released entries have a null client, so a reap
  // timer that is still waiting finds no match.
  std::lock_guard lock(m_state->Lock);
  for (PluggingState* p : all)
    for (auto* list : {&p->Pending, &p->Done})
      for (auto& u : *list) u.Release();
}

void FakeUsbPrinter::Plug() {
  State& s = *m_state;
  auto p = std::make_unique<PluggingState>();
  p->State = &s;
  const int address = g_NextAddress++;
  // USB addresses end at 127. Numbers are not reused, so all printers in the process share 126
  // pluggings.
  if (address > 127) throw std::runtime_error("bus 1 has no free address");
  p->Address = static_cast<std::uint8_t>(address);
  char node[32];
  std::snprintf(node, sizeof node, "bus/usb/001/%03d", address);
  p->DevNode = std::string("/dev/") + node;
  p->Handler = umockdev_ioctl_base_new();
  g_signal_connect(p->Handler, "handle-ioctl", G_CALLBACK(OnIoctl), p.get());
  g_signal_connect(p->Handler, "client-vanished", G_CALLBACK(OnVanished), p.get());
  GError* error = nullptr;
  // The node answers before the device is announced, as the kernel's does.
  if (!umockdev_testbed_attach_ioctl(s.Testbed, p->DevNode.c_str(), p->Handler, &error)) {
    std::string why = error ? error->message : "?";
    g_clear_error(&error);
    throw std::runtime_error("cannot emulate " + p->DevNode + ": " + why);
  }
  const UsbPrinterModel& m = s.Model;
  char text[1024];
  // The doubled backslash puts a literal \n into each attribute value, and the real newline after
  // it ends the record line.
  std::snprintf(text, sizeof text,
                "P: /devices/pci0000:00/0000:00:14.0/usb1/1-%d\n"
                "N: %s\n"
                "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DRIVER=usb\n"
                "E: BUSNUM=001\nE: DEVNUM=%03d\nE: DEVNAME=/dev/%s\n"
                "E: PRODUCT=%x/%x/100\n"
                "A: busnum=1\\n\nA: devnum=%d\\n\nA: speed=12\\n\n"
                "A: bConfigurationValue=1\\n\nA: bNumConfigurations=1\\n\n"
                "A: idVendor=%04x\\n\nA: idProduct=%04x\\n\n",
                s.Port, node, address, node, m.VendorId, m.ProductId, address, m.VendorId,
                m.ProductId);
  std::string record = text;
  // An empty string gets no attribute at all.
  for (auto [name, value] : {std::pair{"manufacturer", &m.Manufacturer}, {"product", &m.Product},
                             {"serial", &m.Serial}})
    if (!value->empty()) record += std::string("A: ") + name + "=" + *value + "\\n\n";
  record += "H: descriptors=" + Hex(s.Descriptors) + "\n";
  {
    std::lock_guard lock(s.Lock);
    if (s.Current) throw std::logic_error("the printer is plugged in already");
    // The driver is bound and Current set before the device appears, so a host that reacts at once
    // finds the state complete.
    p->KernelDriver = m.Usblp ? "usblp" : "";
    s.Current = p.get();
    s.Pluggings.push_back(std::move(p));
  }
  if (!umockdev_testbed_add_from_string(s.Testbed, record.c_str(), &error)) {
    std::string why = error ? error->message : "?";
    g_clear_error(&error);
    throw std::runtime_error("cannot add the printer to the testbed: " + why);
  }
  // Must match the P: line of the record, since the uevents and the removal use this path.
  std::string sysPath = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(s.Port);
  {
    std::lock_guard lock(s.Lock);
    s.Current->SysPath = sysPath;
  }
  umockdev_testbed_uevent(s.Testbed, sysPath.c_str(), "add");
}

void FakeUsbPrinter::Unplug() {
  State& s = *m_state;
  std::string sysPath;
  {
    std::lock_guard lock(s.Lock);
    PluggingState* p = s.Current;
    if (!p) return;
    s.Current = nullptr;
    // The plugging itself stays in Pluggings for nodes that are still open. Clearing the driver
    // here isn't counted as a detach.
    p->Gone = true;
    p->KernelDriver.clear();
    p->Claimer = nullptr;
    for (Urb& u : p->Pending) {
      // actual_length is left alone, so the host sees how much went through before the unplug.
      u.Fields().status = kShutdown;
      p->Done.push_back(u);
    }
    p->Pending.clear();
    sysPath = p->SysPath;
    s.Changed.notify_all();
  }
  // Sent before the removal, while the testbed still has the device.
  umockdev_testbed_uevent(s.Testbed, sysPath.c_str(), "remove");
  umockdev_testbed_remove_device(s.Testbed, sysPath.c_str());
}

std::uint8_t FakeUsbPrinter::Address() const {
  std::lock_guard lock(m_state->Lock);
  // 0 can't be mistaken for a device, as addresses start at 2.
  return m_state->Current ? m_state->Current->Address : 0;
}

void FakeUsbPrinter::Send(const std::string& bytes) {
  std::lock_guard lock(m_state->Lock);
  // Works while unplugged too; the packets then wait for the next plugging's reads.
  m_state->Queue(bytes);
  if (m_state->Current) m_state->Pump(*m_state->Current);
}

void FakeUsbPrinter::SendZeroLengthPacket() {
  std::lock_guard lock(m_state->Lock);
  // Ends a waiting read with the bytes it has so far, possibly none. Needed after an answer whose
  // size is a multiple of MaxPacket.
  m_state->ToHost.push_back({});
  if (m_state->Current) m_state->Pump(*m_state->Current);
}

void FakeUsbPrinter::SetResponder(std::function<std::string(const std::string&)> respond) {
  std::lock_guard lock(m_state->Lock);
  m_state->Respond = std::move(respond);
}

void FakeUsbPrinter::SetOutRoom(std::size_t bytes) {
  std::lock_guard lock(m_state->Lock);
  // Replaces the remaining room and doesn't add to it; SIZE_MAX lifts the limit. Waiting writes
  // may end in this call.
  m_state->OutRoom = bytes;
  if (m_state->Current) m_state->Pump(*m_state->Current);
}

std::string FakeUsbPrinter::Received() const {
  std::lock_guard lock(m_state->Lock);
  return m_state->Received;
}

std::string FakeUsbPrinter::Driver() const {
  std::lock_guard lock(m_state->Lock);
  const PluggingState* p = m_state->Current;
  if (!p) return {};
  // Names the holder as USBDEVFS_GETDRIVER does; empty means free or unplugged.
  return !p->KernelDriver.empty() ? p->KernelDriver : p->Claimer ? "usbfs" : "";
}

int FakeUsbPrinter::DriverDetaches() const {
  std::lock_guard lock(m_state->Lock);
  return m_state->Detaches;
}

int FakeUsbPrinter::DriverAttaches() const {
  std::lock_guard lock(m_state->Lock);
  return m_state->Attaches;
}

int FakeUsbPrinter::DeviceIdRequests() const {
  std::lock_guard lock(m_state->Lock);
  return m_state->DeviceIdRequests;
}

bool FakeUsbPrinter::WaitForPendingRead(std::chrono::milliseconds limit) const {
  std::unique_lock lock(m_state->Lock);
  // A read already waiting returns true at once, and a timeout gives false. The ioctls must be
  // served by another thread, or no new read could arrive while this one sleeps.
  return m_state->Changed.wait_for(lock, limit, [this] {
    const PluggingState* p = m_state->Current;
    return p && std::any_of(p->Pending.begin(), p->Pending.end(), [](const Urb& u) { return u.In; });
  });
}

std::vector<std::string> FakeUsbPrinter::UnknownRequests() const {
  std::lock_guard lock(m_state->Lock);
  // Request codes in hex, in order of arrival and with repeats.
  return m_state->Unknown;
}

}  // namespace qv::test
