// The virtual printers' INI file.
#include "Locale.h"
#include "TestSupport.h"
#include "VirtualPrinters.h"

#include <gtest/gtest.h>

namespace {

TEST(SectionNamesInOrder, FileOrderEachNameOnce) {
  struct TRow {
    const char* What;
    std::string Bytes;
    std::vector<std::string> Names;
  };
  const TRow rows[] = {
      {"file order", "[Zeta]\nk=1\n[alpha]\n[Mid]\n", {"Zeta", "alpha", "Mid"}},
      {"repeated without regard to case", "[A]\n[b]\n[a]\n[B]\n", {"A", "b"}},
      {"blanks, CR LF, no closing bracket", "  [ One ] \r\n[Two\r\n", {"One", "Two"}},
      {"UTF-16LE", "\xFF\xFE" + qv::Utf8ToUtf16Le("[P1]\r\nSocket=x\r\n[P2]\r\n"), {"P1", "P2"}},
      {"none", "Socket=x\n", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.What);
    EXPECT_EQ(vxr::SectionNamesInOrder(row.Bytes), row.Names);
  }
}

TEST(LoadVirtualPrinters, KeysAndPaths) {
  vxrtest::TTempDir dir;
  std::string ini = dir.Write("printers.ini",
                              "[a]\nsocket = rel.sock\nDeviceID=\"MFG:Q;MDL:A;\"\n"
                              "[b]\nSocket=/abs/b.sock\nPrintFile=Printer B\n"
                              "[c]\n");
  auto printers = vxr::LoadVirtualPrinters(ini);
  ASSERT_EQ(printers.size(), 3u);
  EXPECT_EQ(printers[0].Socket, dir.File("rel.sock"));
  EXPECT_EQ(printers[0].PrintFile, "rel.sock");
  EXPECT_EQ(printers[0].DeviceId, "MFG:Q;MDL:A;");
  EXPECT_EQ(printers[1].Socket, "/abs/b.sock");
  EXPECT_EQ(printers[1].PrintFile, "Printer B");
  EXPECT_EQ(printers[2].Socket, "");
  EXPECT_TRUE(vxr::LoadVirtualPrinters(dir.File("missing.ini")).empty());
}

}  // namespace
