// The GET_DEVICE_ID reply and device ID fields.
#include "DeviceId.h"
#include "PortNames.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

std::string Reply(unsigned char hi, unsigned char lo, const std::string& text) {
  // The braces build the string from two characters, so a zero length byte is kept. The length
  // counts these two bytes as well.
  return std::string{static_cast<char>(hi), static_cast<char>(lo)} + text;
}

TEST(DeviceIdFromReply, LengthPrefix) {
  const std::string id = "MFG:Q;MDL:QA-210;";  // 17 bytes, 19 with the prefix
  struct Row {
    const char* What;
    std::string Bytes;
    std::optional<std::string> Id;
  };
  // A length is tried in both byte orders: 19, 0 read big-endian is 4864, more than the 19 bytes
  // that came, so the little-endian 19 holds. A length of 16 leaves 14 characters,
  // "MFG:Q;MDL:QA-2". The last row gives its size, 17, because a plain literal would end at the
  // embedded zero.
  const Row rows[] = {
      {"big-endian", Reply(0, 19, id), id},
      {"little-endian", Reply(19, 0, id), id},
      {"length counts only part of what came", Reply(0, 16, id), id.substr(0, 14)},
      {"under 14 either way", Reply(0, 13, id), std::nullopt},
      {"claims more than came", Reply(0, 60, id), std::nullopt},
      {"no prefix", std::string(1, '\0'), std::nullopt},
      {"a zero byte ends the text", Reply(0, 19, std::string("MFG:Q;\0MDL:QA-210;", 17)),
       "MFG:Q;"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.What);
    auto got = vxr::DeviceIdFromReply(reinterpret_cast<const unsigned char*>(row.Bytes.data()),
                                      row.Bytes.size(), 1024);
    EXPECT_EQ(got, row.Id);
  }
}

TEST(DeviceIdValue, FieldsAsCupsReadsThem) {
  struct Row {
    const char* Id;
    std::optional<std::string> Sn;
  };
  // The key matches in either case but only as a whole, so SNX is not SN. Blanks around a value go
  // while inner ones stay, the last of several equal keys wins, and a field without its closing
  // semicolon does not count.
  const Row rows[] = {
      {"MFG:Quorvant;MDL:QA-210;SN:VQ0001;", "VQ0001"},
      {"MFG:Quorvant;sn: VQ 2 ;", "VQ 2"},
      {"SN:first;SN:last;", "last"},
      {"MFG:Quorvant;SN:VQ0001", std::nullopt},
      {"MFG:Quorvant;SNX:1;", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Id);
    EXPECT_EQ(vxr::DeviceIdValue(row.Id, "SN"), row.Sn);
  }
}

// Building a device URI, CUPS keeps 255 bytes of each key and value and then
// drops the blanks at their end; a key or value read whole is not cut.
TEST(DeviceIdValue, CutAsCupsBuffersCutThem) {
  const std::string a254 = std::string(254, 'A');
  struct Row {
    const char* What;
    std::string Id;
    std::optional<std::string> Cut, Whole;
  };
  // 254 letters leave room for one more byte: B stays and C goes, or the blank stays and is then
  // trimmed. In the third row "MFG" and 252 blanks fill the 255 bytes, so the X is cut off and the
  // trimmed key matches; read whole, it does not.
  const Row rows[] = {
      {"a long value", "MFG:" + a254 + "BC;", a254 + "B", a254 + "BC"},
      {"blanks at the cut", "MFG:" + a254 + " B;", a254, a254 + " B"},
      {"a key that is MFG within the cut", "MFG" + std::string(252, ' ') + "X:v;", "v", std::nullopt},
      {"short fields", "MFG: Q ;", "Q", "Q"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.What);
    EXPECT_EQ(vxr::DeviceIdValue(row.Id, "MFG", vxr::kCupsFieldBytes), row.Cut);
    EXPECT_EQ(vxr::DeviceIdValue(row.Id, "MFG"), row.Whole);
  }
}

// A real printer's URI: what its device ID lacks comes from its USB strings.
TEST(DeviceIdWithUsbStrings, UriOfARealPrinter) {
  struct Row {
    const char* DeviceId;
    const char* Manufacturer;
    const char* Product;
    const char* Uri;
  };
  // The ID's own fields win over the USB strings, and MANUFACTURER serves as well as MFG. A
  // product string that begins with the manufacturer loses that part, so "Quorvant QA-210" gives
  // QA-210. With nothing to go by, the URI falls back to Unknown and Printer.
  const Row rows[] = {
      {"MFG:Quorvant;MDL:QA-210;", "USB Maker", "USB Product", "usb://Quorvant/QA-210"},
      {"MDL:QA-210;", "Quorvant", "USB Product", "usb://Quorvant/QA-210"},
      {"MANUFACTURER:Quorvant;", "USB Maker", "QA 210", "usb://Quorvant/QA%20210"},
      {"", "Quorvant", "Quorvant QA-210", "usb://Quorvant/QA-210"},
      {"MFG:Quorvant;MDL:QA-210", "", "QA-310", "usb://Quorvant/QA-310"},  // MDL not ended
      {"", "", "", "usb://Unknown/Printer"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.DeviceId);
    // The serial is passed empty, so the expected URIs end after the model.
    EXPECT_EQ(qv::MakeUsbDeviceUri(
                  vxr::DeviceIdWithUsbStrings(row.DeviceId, row.Manufacturer, row.Product), ""),
              row.Uri);
  }
}

}  // namespace
