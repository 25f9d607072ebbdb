// The port library encodes device URIs itself; CUPS must read the queue's URI
// as the same bytes. Compared here with libcups's own httpAssembleURIf, with
// the arguments CUPS's usb backend passes it.
#include "DeviceUri.h"

#include <cups/http.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

std::string AsCupsAssemblesIt(const std::string& manufacturer, const std::string& model,
                              const std::string& options) {
  char uri[8192];
  if (httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "usb", nullptr, manufacturer.c_str(), 0,
                       "/%s%s", model.c_str(), options.c_str()) != HTTP_URI_STATUS_OK)
    return std::string();
  return uri;
}

struct Case {
  std::string Manufacturer, Model, Options;
};

void ExpectAsCups(const Case& c) {
  EXPECT_EQ(vxr::AssembleUsbUri(c.Manufacturer, c.Model, c.Options),
            AsCupsAssemblesIt(c.Manufacturer, c.Model, c.Options))
      << "manufacturer \"" << c.Manufacturer << "\", model \"" << c.Model << "\", options \""
      << c.Options << "\"";
}

TEST(AssembleUsbUri, AsCupsEncodesIt) {
  const Case cases[] = {
      {"Quorvant", "QA-210", "?serial=VQ0001"},
      {"Quorvant Ltd", "QA 210", "?serial=A B%C&interface=1"},
      {"", "", ""},
      // Every character CUPS reserves in a host name, and the edges of what it
      // encodes: control characters, blank, DEL, bytes above 127.
      {"\"#/:<>?@[\\]^`{|}", "\"#/:<>?@[\\]^`{|}", "?\"#/:<>?@[\\]^`{|}"},
      {"a\x01\x1F \x7F\x80\xFF" "b", "a\x01\x1F \x7F\x80\xFF" "b", "?s=\x01 \x7F\xE9"},
      {"100%", "100%", "?serial=100%"},
      // Hosts CUPS takes for IPv6 addresses, with and without a zone, and
      // those it does not.
      {"fe80::1", "M", ""},
      {"::", "M", ""},
      {"fe80::1%eth0", "M", ""},
      {"a%b:c\rd", "M", ""},
      {"ab:cd%", "M", ""},
      {"1:2._tcp", "M", ""},
      {"fe80::1%en0._tcp", "M", ""},
      {"g:1", "M", ""},
      {"abc:", "M", ""},
      {"[::1]", "M", ""},
      {"%:1", "M", ""},
      // A "?" in the model starts CUPS's query part early.
      {"Q", "A?B C", "?serial=S T"},
      {"Q", "M", "?x?y z"},
      // Texts end at a zero byte, as C strings do.
      {std::string("Quor\0vant", 9), std::string("QA\0-210", 7), std::string("?serial=A\0B", 11)},
      // The resource CUPS formats first holds 1023 bytes and its zero.
      {"Q", std::string(1022, 'm'), ""},
      {"Q", std::string(1023, 'm'), ""},
      {"Q", std::string(255, '%'), "?serial=" + std::string(760, 'x')},
      {"Q", std::string(255, '%'), "?serial=" + std::string(767, 'x')},
      {std::string(255, '%'), std::string(255, '\xE9'), "?serial=" + std::string(255, ' ')},
  };
  for (const Case& c : cases) ExpectAsCups(c);
}

// Many texts of the pieces that matter to the encoding, as a fuzzer would
// make them; the same seed every run.
TEST(AssembleUsbUri, GeneratedTextsAsCupsEncodesThem) {
  const std::string pieces[] = {"a", "F", "0", "9", "g", ":", "%", "?", "&", "=", "/", " ", ".",
                                "._tcp", "[", "]", "@", "#", "\x01", "\x7F", "\x80", "\xE9",
                                "\xFF", std::string(1, '\0')};
  std::mt19937 random(2024);
  auto text = [&](unsigned maxPieces) {
    std::string s;
    for (unsigned n = random() % (maxPieces + 1); n > 0; --n) s += pieces[random() % std::size(pieces)];
    return s;
  };
  for (int i = 0; i < 20000; ++i) {
    const Case c{text(8), text(8), (random() % 2 ? "?" : "") + text(8)};
    ExpectAsCups(c);
    if (HasFailure()) return;
  }
}

}  // namespace
