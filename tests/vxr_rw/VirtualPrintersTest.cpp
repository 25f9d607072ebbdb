// The virtual printers' INI file.
#include "TestSupport.h"
#include "VirtualPrinters.h"

#include <gtest/gtest.h>

namespace {

// ASCII text as UTF-16LE with its byte-order mark.
std::string Utf16File(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  // The braces build a two-character string, so the zero high byte is kept: "[" becomes 5B 00.
  // This widening is right only for ASCII.
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

// A repeated name keeps the place and spelling of its first appearance: [A], [b], [a], [B] give
// "A" and "b".
TEST(SectionNamesInOrder, FileOrderEachNameOnce) {
  struct Row {
    const char* What;
    std::string Bytes;
    std::vector<std::string> Names;
  };
  const Row rows[] = {
      {"file order", "[Zeta]\nk=1\n[alpha]\n[Mid]\n", {"Zeta", "alpha", "Mid"}},
      {"repeated without regard to case", "[A]\n[b]\n[a]\n[B]\n", {"A", "b"}},
      {"blanks, CR LF, no closing bracket", "  [ One ] \r\n[Two\r\n", {"One", "Two"}},
      {"CR alone ends a line", "[One]\r[Two]\rk=v\r", {"One", "Two"}},
      {"UTF-16LE", Utf16File("[P1]\r\nSocket=x\r\n[P2]\r\n"), {"P1", "P2"}},
      {"UTF-8 with its mark", "\xEF\xBB\xBF[P1]\n", {"P1"}},
      {"none", "Socket=x\n", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.What);
    EXPECT_EQ(vxr::SectionNamesInOrder(row.Bytes), row.Names);
  }
}

// A relative Socket is resolved against the INI file's directory, while PrintFile falls back to
// the Socket text as written. So "rel.sock" gives a full path in one field and stays "rel.sock" in
// the other.
TEST(LoadVirtualPrinters, KeysAndPaths) {
  vxrtest::TempDir dir;
  std::string ini = dir.Write("printers.ini",
                              "[a]\nsocket = rel.sock\nDeviceID=\"MFG:Q;MDL:A;\"\n"
                              "[b]\nSocket=/abs/b.sock\nPrintFile=Printer B\n"
                              "[c]\n");
  auto printers = vxr::LoadVirtualPrinters(ini);
  // Fatal on a mismatch, because the lines below index three entries.
  ASSERT_EQ(printers.size(), 3u);
  EXPECT_EQ(printers[0].Socket, dir.File("rel.sock"));
  EXPECT_EQ(printers[0].PrintFile, "rel.sock");
  EXPECT_EQ(printers[0].DeviceId, "MFG:Q;MDL:A;");
  EXPECT_EQ(printers[1].Socket, "/abs/b.sock");
  EXPECT_EQ(printers[1].PrintFile, "Printer B");
  // A section without keys still counts as a printer, and its empty Socket stays empty instead of
  // turning into the directory's path.
  EXPECT_EQ(printers[2].Socket, "");
  // A file that does not exist gives an empty list, not an exception.
  EXPECT_TRUE(vxr::LoadVirtualPrinters(dir.File("missing.ini")).empty());
}

// The profile rules the program reads its own INI files by.
TEST(LoadVirtualPrinters, ValuesByTheProfileRules) {
  struct Row {
    const char* What;
    std::string File;
    std::string DeviceId;  // of the one printer
  };
  // DeviceID shows the rule in each row. For the quotes, '"x"' loses just its outer pair and
  // leaves "x" with the double quotes still on.
  const Row rows[] = {
      {"the first line of a key wins", "[p]\nDeviceID=first\ndeviceid=second\n", "first"},
      {"a section given again adds its lines", "[p]\nSocket=s\n[q]\n[P]\nDeviceID=later\n", "later"},
      {"lines before any section count for none", "DeviceID=none\n[p]\n", ""},
      {"blanks and tabs around the value", "[p]\nDeviceID = \t MFG:Q; \t\n", "MFG:Q;"},
      {"one pair of matching quotes", "[p]\nDeviceID='\"x\"'\n", "\"x\""},
      {"quotes that do not match stay", "[p]\nDeviceID=\"x'\n", "\"x'"},
      {"cut after 2047 characters", "[p]\nDeviceID=" + std::string(3000, 'x') + "\n",
       std::string(2047, 'x')},
      {"an empty value", "[p]\nDeviceID=\n", ""},
  };
  vxrtest::TempDir dir;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.What);
    auto printers = vxr::LoadVirtualPrinters(dir.Write("printers.ini", row.File));
    // Checks for at least one printer, not exactly one: the row with [p], [q] and [P] names two
    // sections, and the late DeviceID must land on the first.
    ASSERT_FALSE(printers.empty());
    EXPECT_EQ(printers[0].DeviceId, row.DeviceId);
  }
}

}  // namespace
