// Which interface of a USB device is its printer interface, from descriptors
// laid out as libusb reports them.
#include "UsbPrinters.h"

#include <libusb.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <vector>

namespace {

constexpr std::uint8_t kBulk = LIBUSB_TRANSFER_TYPE_BULK;
constexpr std::uint8_t kInterrupt = LIBUSB_TRANSFER_TYPE_INTERRUPT;

// Address carries the direction in its top bit, as USB defines it: 0x01 is OUT endpoint 1 and 0x82
// is IN endpoint 2. Type is copied whole into bmAttributes, whose low two bits are the transfer
// type.
struct Ep {
  std::uint8_t Address, Type;
};
struct Alt {
  std::uint8_t Class, SubClass, Protocol;
  std::vector<Ep> Endpoints;
};
using Iface = std::vector<Alt>;  // alternate settings
using UsbConfig = std::vector<Iface>;

// Builds libusb descriptors for a device and keeps them alive.
class Descriptors {
 public:
  // Positions become the numbers a device would report: the second alternate setting of a
  // configuration's first interface gets bInterfaceNumber 0 and bAlternateSetting 1. Each level is
  // filled completely before its parent stores a pointer to it.
  explicit Descriptors(const std::vector<UsbConfig>& configs) {
    for (std::size_t c = 0; c < configs.size(); ++c) {
      auto& ifaces = m_ifaces.emplace_back();
      for (std::size_t i = 0; i < configs[c].size(); ++i) {
        auto& alts = m_alts.emplace_back();
        for (std::size_t a = 0; a < configs[c][i].size(); ++a) {
          const Alt& alt = configs[c][i][a];
          auto& eps = m_eps.emplace_back();
          for (const Ep& ep : alt.Endpoints) {
            libusb_endpoint_descriptor d{};
            d.bEndpointAddress = ep.Address;
            d.bmAttributes = ep.Type;
            eps.push_back(d);
          }
          libusb_interface_descriptor d{};
          d.bInterfaceNumber = static_cast<std::uint8_t>(i);
          d.bAlternateSetting = static_cast<std::uint8_t>(a);
          d.bInterfaceClass = alt.Class;
          d.bInterfaceSubClass = alt.SubClass;
          d.bInterfaceProtocol = alt.Protocol;
          d.bNumEndpoints = static_cast<std::uint8_t>(eps.size());
          // Taken only now that eps is complete: a later push_back could move the elements and
          // leave this pointer dangling. The same holds for alts.data() and ifaces.data() below.
          d.endpoint = eps.data();
          alts.push_back(d);
        }
        ifaces.push_back(libusb_interface{alts.data(), static_cast<int>(alts.size())});
      }
      libusb_config_descriptor d{};
      // Configuration values count from 1, because USB keeps 0 for a device that is not
      // configured. The test therefore expects ConfigValue to be the index plus one.
      d.bConfigurationValue = static_cast<std::uint8_t>(c + 1);
      d.bNumInterfaces = static_cast<std::uint8_t>(ifaces.size());
      d.interface = ifaces.data();
      m_configs.push_back(d);
    }
    for (auto& c : m_configs) m_pointers.push_back(&c);
  }
  // The pointers lead into this object's own deques and vectors, so they hold only while it lives.
  const std::vector<const libusb_config_descriptor*>& Configs() const { return m_pointers; }

 private:
  // deques: the addresses handed out stay valid while more are added
  std::deque<std::vector<libusb_endpoint_descriptor>> m_eps;
  std::deque<std::vector<libusb_interface_descriptor>> m_alts;
  std::deque<std::vector<libusb_interface>> m_ifaces;
  std::deque<libusb_config_descriptor> m_configs;
  std::vector<const libusb_config_descriptor*> m_pointers;
};

TEST(ChoosePrinterInterface, AsCupsChooses) {
  // In these fixtures class 7 with subclass 1 is a printer, and the protocol is 1 for
  // unidirectional, 2 for bidirectional and 4 for IPP over USB. Each fixture has endpoint
  // addresses of its own, so the chosen Out and In also show which setting won: 0x03 and 0x84 can
  // only be bidi.
  const Alt uni{7, 1, 1, {{0x01, kBulk}, {0x82, kBulk}}};
  const Alt bidi{7, 1, 2, {{0x03, kBulk}, {0x84, kBulk}}};
  const Alt ippUsb{7, 1, 4, {{0x05, kBulk}, {0x86, kBulk}}};
  // The bulk endpoint here is IN (0x88) and the OUT one is interrupt, so only the missing bulk OUT
  // rules this setting out.
  const Alt noBulkOut{7, 1, 2, {{0x07, kInterrupt}, {0x88, kBulk}}};
  const Alt scanner{0xFF, 0xFF, 0xFF, {{0x09, kBulk}, {0x8A, kBulk}}};
  const Alt otherSub{7, 2, 2, {{0x0B, kBulk}}};
  struct Row {
    const char* What;
    std::vector<UsbConfig> Device;
    bool Found;
    // Config, Interface and Alt are positions counted from 0. An In of 0 means the chosen setting
    // has no IN endpoint.
    int Config, Interface, Alt, Protocol;
    std::uint8_t Out, In;
  };
  const Row rows[] = {
      {"one bidirectional interface", {{{bidi}}}, true, 0, 0, 0, 2, 0x03, 0x84},
      {"unidirectional, with an IN endpoint all the same", {{{uni}}}, true, 0, 0, 0, 1, 0x01, 0x82},
      {"unidirectional", {{{Alt{7, 1, 1, {{0x01, kBulk}}}}}}, true, 0, 0, 0, 1, 0x01, 0},
      {"bidirectional wins over an earlier unidirectional", {{{uni}, {bidi}}}, true, 0, 1, 0, 2,
       0x03, 0x84},
      {"the first of equals", {{{scanner}, {bidi}, {bidi}}}, true, 0, 1, 0, 2, 0x03, 0x84},
      {"an alternate setting", {{{uni, bidi}}}, true, 0, 0, 1, 2, 0x03, 0x84},
      {"a later configuration", {{{uni}}, {{bidi}}}, true, 1, 0, 0, 2, 0x03, 0x84},
      {"IPP over USB, no bulk OUT, other subclass, other class: none",
       {{{ippUsb}, {noBulkOut}, {otherSub}, {scanner}}}, false, 0, 0, 0, 0, 0, 0},
      {"no configuration", {}, false, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.What);
    Descriptors d(row.Device);
    vxr::UsbPrinterInfo p;
    ASSERT_EQ(vxr::ChoosePrinterInterface(d.Configs(), p), row.Found);
    // With nothing found, the row's remaining numbers are fillers and p is not looked at.
    if (!row.Found) continue;
    EXPECT_EQ(p.ConfigIndex, row.Config);
    EXPECT_EQ(p.ConfigValue, row.Config + 1);
    EXPECT_EQ(p.InterfaceIndex, row.Interface);
    // Index and number are expected to be equal only because Descriptors numbers interfaces by
    // their position.
    EXPECT_EQ(p.InterfaceNo, row.Interface);
    EXPECT_EQ(p.AltSetting, row.Alt);
    EXPECT_EQ(p.Protocol, row.Protocol);
    EXPECT_EQ(p.EndpointOut, row.Out);
    EXPECT_EQ(p.EndpointIn, row.In);
  }
}

}  // namespace

// What the program is told when a real USB printer cannot be opened: only no
// permission and another program's claim carry a reason the user can act on.
TEST(ErrnoOfUsbError, ReasonsTheProgramTellsApart) {
  const struct {
    int libusb;
    int error;
  } cases[] = {
      {LIBUSB_ERROR_ACCESS, EACCES},   {LIBUSB_ERROR_BUSY, EBUSY},   {LIBUSB_ERROR_NO_DEVICE, ENODEV},
      {LIBUSB_ERROR_NOT_FOUND, ENODEV}, {LIBUSB_ERROR_IO, EIO},      {LIBUSB_ERROR_NO_MEM, EIO},
      {LIBUSB_ERROR_OTHER, EIO},
  };
  // The libusb code is printed on failure, since several rows share EIO or ENODEV and the errno
  // alone would not name the row.
  for (const auto& c : cases) EXPECT_EQ(vxr::ErrnoOfUsbError(c.libusb), c.error) << c.libusb;
}
