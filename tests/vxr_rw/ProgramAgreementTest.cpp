// The port library links nothing of the program but the base library, yet
// must agree with it: the virtual printers' file is documented to read as the
// program's INI files do. These compare the library's own reader with the
// program's. (Both take code pages and text conversions from the base
// library; tests/base checks those.)
#include "Locale.h"
#include "ProfileFile.h"
#include "TestSupport.h"
#include "VirtualPrinters.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

namespace {


// UTF-16LE with its byte-order mark.
std::string Utf16File(const std::u16string& text) {
  std::string out = "\xFF\xFE";
  for (char16_t c : text) out += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  return out;
}

// What the program's reader makes of a file: each section's Socket, DeviceID
// and PrintFile (default: the Socket value).
std::vector<std::string> AsTheProgramReadsIt(const std::string& bytes) {
  std::vector<std::string> out;
  const auto ini = qv::ProfileFile::FromBytes(bytes);
  for (const std::string& section : ini.SectionNames()) {
    const std::string socket = ini.ReadString(section, "Socket", "");
    out.push_back(section + "|" + socket + "|" + ini.ReadString(section, "DeviceID", "") + "|" +
                  ini.ReadString(section, "PrintFile", socket));
  }
  return out;
}

std::vector<std::string> AsTheLibraryReadsIt(const vxrtest::TempDir& dir, const std::string& bytes) {
  std::vector<std::string> out;
  const auto names = vxr::SectionNamesInOrder(bytes);
  const auto printers = vxr::LoadVirtualPrinters(dir.Write("printers.ini", bytes));
  if (names.size() != printers.size()) return {"sections and printers differ"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    // A relative path is taken from the file's directory, which the
    // program's reader does not know of.
    std::string socket = printers[i].Socket;
    if (const std::string prefix = dir.Path() + "/"; socket.rfind(prefix, 0) == 0)
      socket.erase(0, prefix.size());
    out.push_back(names[i] + "|" + socket + "|" + printers[i].DeviceId + "|" + printers[i].PrintFile);
  }
  return out;
}

TEST(ProgramAgreement, VirtualPrintersFileReadsAsTheProgramsIniFiles) {
  const std::string cafe1252 = "Caf\xE9", cafeUtf8 = "Caf\xC3\xA9";
  const std::string fixtures[] = {
      "[a]\nSocket=/s/a\nDeviceID=MFG:Q;\nPrintFile=P\n[b]\nSocket=/s/b\n",
      "  [ One ] \r\nSOCKET = /x \r\n[Two\r\ndeviceid=\"q\"\r\n",
      "[A]\rSocket=/1\r[a]\rSocket=/2\rDeviceID=d\r",
      "DeviceID=before\n[p]\nDeviceID='x'\nDeviceID=y\n[]\n[ ]x\n[q]]\nSocket=/q\n",
      "[p]\nSocket=/" + cafe1252 + "\nPrintFile=" + cafe1252 + "\n",
      "\xEF\xBB\xBF[p]\nSocket=/" + cafeUtf8 + "\nDeviceID=" + std::string(2100, 'x') + "\n",
      Utf16File(u"[p]\nSocket=/\xD800\nDeviceID=\x6253\x5370\x673A\n"),  // a lone surrogate
      "[p]\r\n\r\n=\r\n==\r\nSocket\r\n\"Socket\"=/q\r\nSocket==/e\r\n",
      "[\t]\nSocket=/t\n[x\n",
      "",
  };
  vxrtest::TempDir dir;
  for (const char* lang : {"en_US.UTF-8", "zh_CN.UTF-8"}) {
    qv::test::ScopedLanguage language(lang);
    for (const std::string& bytes : fixtures) {
      SCOPED_TRACE(std::string(lang) + ": " + bytes);
      EXPECT_EQ(AsTheLibraryReadsIt(dir, bytes), AsTheProgramReadsIt(bytes));
    }
  }
}

// Many small files of the characters that matter to the rules.
TEST(ProgramAgreement, GeneratedVirtualPrintersFiles) {
  const std::string pieces[] = {"[", "]", "=", "\n", "\r", "\r\n", " ", "\t", "\"", "'", "a",
                                "B", "Socket", "socket", "DeviceID", "PrintFile", "/", "\xE9"};
  std::mt19937 random(1284);
  vxrtest::TempDir dir;
  qv::test::ScopedLanguage language("en_US.UTF-8");
  for (int i = 0; i < 2000; ++i) {
    std::string bytes;
    const int n = static_cast<int>(random() % 40);
    for (int k = 0; k < n; ++k) bytes += pieces[random() % std::size(pieces)];
    SCOPED_TRACE(bytes);
    ASSERT_EQ(AsTheLibraryReadsIt(dir, bytes), AsTheProgramReadsIt(bytes));
  }
}

}  // namespace
