#include "base/HexText.h"

#include <gtest/gtest.h>

#include "ScopedEnv.h"

#include <cstdlib>

using qv::Bytes;

namespace {

struct HexCase {
  const char* text;
  Bytes general;  // HexStrToBytes
  Bytes worker;   // the worker's conversion
};

const HexCase kCases[] = {
    {"1B 1D 1E 05 01 1B 1D 1F", {0x1B, 0x1D, 0x1E, 0x05, 0x01, 0x1B, 0x1D, 0x1F},
     {0x1B, 0x1D, 0x1E, 0x05, 0x01, 0x1B, 0x1D, 0x1F}},
    {"1b1d1e", {0x1B, 0x1D, 0x1E}, {0x1B, 0x1D, 0x1E}},
    {"1B 1D 1", {0x1B, 0x1D}, {0x1B, 0x1D}},           // lone last digit dropped
    {"1 B 1 D", {0x1B, 0x1D}, {0x1B, 0x1D}},           // blanks go before pairing
    {"1B\t1D", {0x1B, 0x1D}, {0x1B, 0x1D}},
    {"1B ZZ 1D", {0x1B, 0x1D}, {0x1B, 0x00, 0x1D}},    // invalid pair: left out / 00
    {"+1 1B", {0x1B}, {0x00, 0x1B}},                   // a sign is no digit
    {"0x1B", {0x1B}, {0x00, 0x1B}},                    // no prefixes
    {"", {}, {}},
    {" \t ", {}, {}},
    {"1B\r\n", {0x1B}, {0x1B, 0x00}},                  // a line break is no separator
};

TEST(HexText, BothConversions) {
  for (const HexCase& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(qv::HexStrToBytes(c.text), c.general);
    EXPECT_EQ(qv::WorkerHexToBytes(c.text), c.worker);
  }
}

TEST(HexText, NonAsciiCountsInCodePageBytesOrUtf16Units) {
  qv::test::ScopedLanguage chinese("zh_CN.UTF-8");
  // U+4E2D is two bytes in code page 936 but one UTF-16 unit.
  EXPECT_EQ(qv::HexStrToBytes("\xE4\xB8\xAD" "1B"), (Bytes{0x1B}));
  EXPECT_EQ(qv::WorkerHexToBytes("\xE4\xB8\xAD" "1B"), (Bytes{0x00}));
}

TEST(HexText, BytesToTextRoundTripsThroughTheWorker) {
  Bytes all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
  std::string text = qv::BytesToHexStr(all);
  EXPECT_EQ(text.size(), 512u);
  EXPECT_EQ(text.substr(0, 8), "00010203");
  EXPECT_EQ(text.substr(508), "FEFF");
  EXPECT_EQ(qv::WorkerHexToBytes(text), all);
  EXPECT_EQ(qv::HexByte(0x0a), "0A");
  EXPECT_EQ(qv::HexByte(0x1FF), "1FF");
}

TEST(HexText, FindBytes) {
  const std::uint8_t head[] = {0x1B, 0x1D, 0x1E};
  const std::uint8_t a[] = {0x00, 0x1B, 0x1D, 0x1E, 0x05};
  const std::uint8_t b[] = {0x00, 0x00, 0x1B, 0x1D};
  const std::uint8_t c[] = {0x1B, 0x1D, 0x1B, 0x1D, 0x1E};
  EXPECT_EQ(qv::FindBytes(head, 3, a, 5), 1);
  EXPECT_EQ(qv::FindBytes(head, 3, b, 4), -1);  // would reach past the count
  EXPECT_EQ(qv::FindBytes(head, 3, a, 3), -1);  // only the first count bytes count
  EXPECT_EQ(qv::FindBytes(head, 3, c, 5), 2);   // after a partial match
  EXPECT_EQ(qv::FindBytes(head, 3, a, 0), -1);
  EXPECT_EQ(qv::FindBytes(head, 0, a, 5), 0);
  EXPECT_EQ(qv::FindBytes(head, 0, a, 0), -1);
}

}  // namespace
