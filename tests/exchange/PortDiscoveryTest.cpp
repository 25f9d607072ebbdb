// Port discovery over a scripted set of attached USB printers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakePortLibrary.h"
#include "PortDiscovery.h"
#include "ScopedEnv.h"

namespace {

using qv::test::FakePrinter;
using qv::test::FakePortLibrary;
using Lines = std::vector<std::string>;

const FakePrinter kQa210{"USB001", "MFG:Quorvant;CMD:ESC/P;MDL:QA-210;CLS:PRINTER;", "/dev/usb/lp0"};
const FakePrinter kQa330{"USB002", "MFG:Quorvant;MDL:QA-330;", "/dev/usb/lp1"};
// Has a maker but no MDL field, so enumeration leaves it out; tests put it before or between other
// printers to show what that does to positions.
const FakePrinter kNoModel{"USB003", "MFG:Quorvant;CMD:ESC/P;", "/dev/usb/lp2"};
// Has a model but no MFG field, which is enough to be listed.
const FakePrinter kNoMaker{"USB004", "CMD:ESC/P;MDL:QA-210;", "/dev/usb/lp3"};

// ---- GetDeviceIdField ------------------------------------------------------

struct FieldCase {
  const char* what;
  std::string deviceId;
  std::string key;
  // Tells whether the key occurs, not whether a value could be read: a key without a ';' in reach
  // is found with an empty value.
  bool found;
  std::string value;  // "(kept)" when the value must stay as it was
};

// The count is in copies, not bytes: 49 copies of a two-byte character make 98 bytes but 49
// characters.
std::string Repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

TEST(GetDeviceIdField, FindsTheFieldAsTheDeviceIdGivesIt) {
  // The closing ';' must lie within the first 50 characters after the key. With 49 characters of
  // value it is the 50th and the value is returned; with 50 it is the 51st, and the value comes
  // back empty instead of cut.
  const FieldCase cases[] = {
      {"plain field", "MFG:Quorvant;MDL:QA-210;CMD:ESC/P;", "MDL:", true, "QA-210"},
      {"first field", "MFG:Quorvant;MDL:QA-210;", "MFG:", true, "Quorvant"},
      {"key compared with case", "mfg:Quorvant;mdl:QA-210;", "MDL:", false, "(kept)"},
      {"missing key", "MFG:Quorvant;CMD:ESC/P;", "MDL:", false, "(kept)"},
      {"empty device ID", "", "MDL:", false, "(kept)"},
      {"first occurrence wins", "MDL:first;MDL:second;", "MDL:", true, "first"},
      {"key found inside a longer key", "XMDL:inner;MDL:outer;", "MDL:", true, "inner"},
      {"key at the very end", "MFG:Quorvant;MDL:", "MDL:", true, ""},
      {"empty value", "MDL:;MFG:Q;", "MDL:", true, ""},
      {"no ';' at all", "MDL:QA-210", "MDL:", true, ""},
      {"';' as the 50th character", "MDL:" + std::string(49, 'x') + ";", "MDL:", true, std::string(49, 'x')},
      {"';' as the 51st character", "MDL:" + std::string(50, 'x') + ";", "MDL:", true, ""},
      {"the window counts characters, not bytes", "MDL:" + Repeat("\xC3\xA9", 49) + ";", "MDL:", true,
       Repeat("\xC3\xA9", 49)},
      {"a wide character past the window", "MDL:" + Repeat("\xE6\xB8\x85", 50) + ";", "MDL:", true, ""},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A preset text tells an untouched value from one that was emptied: a missing key must leave
    // it, while an empty field must clear it.
    std::string value = "(kept)";
    EXPECT_EQ(qv::GetDeviceIdField(c.deviceId, c.key, value), c.found);
    EXPECT_EQ(value, c.value);
  }
}

// ---- EnumUSBPrinters -------------------------------------------------------

struct EnumCase {
  const char* what;
  std::vector<FakePrinter> printers;
  // Set apart from the list to claim more printers than can be queried, as with 3 for a single
  // one, or a negative count.
  std::optional<int> refreshCount;  // unset: as many as printers
  const char* separator;
  // Starts off both lists, the display names and the port files, so that they have equal length
  // before the call.
  Lines displayBefore;
  Lines display;
  Lines portFiles;
};

TEST(EnumUSBPrinters, ListsEveryPrinterWithAModel) {
  // A missing MDL field and an unreadable one differ. The device ID with 60 letters and no ';'
  // still has the field, so its printer is listed with maker and port only, while one without MDL
  // is dropped from both lists.
  const EnumCase cases[] = {
      {"two printers", {kQa210, kQa330}, {}, " - ", {},
       {"QuorvantQA-210 - USB001", "QuorvantQA-330 - USB002"}, {"/dev/usb/lp0", "/dev/usb/lp1"}},
      {"separator for the number lookup", {kQa210}, {}, "=", {}, {"QuorvantQA-210=USB001"}, {"/dev/usb/lp0"}},
      {"no MDL: left out", {kNoModel, kQa330}, {}, " - ", {}, {"QuorvantQA-330 - USB002"}, {"/dev/usb/lp1"}},
      {"no MFG: the model alone", {kNoMaker}, {}, " - ", {}, {"QA-210 - USB004"}, {"/dev/usb/lp3"}},
      {"model without ';' within reach: listed with an empty model",
       {{"USB005", "MFG:Quorvant;MDL:" + std::string(60, 'Q'), "/dev/usb/lp4"}}, {}, " - ", {},
       {"Quorvant - USB005"}, {"/dev/usb/lp4"}},
      {"printers whose queries fail are left out", {kQa210}, 3, " - ", {}, {"QuorvantQA-210 - USB001"},
       {"/dev/usb/lp0"}},
      {"none attached", {}, 0, " - ", {}, {}, {}},
      {"negative count", {kQa210}, -1, " - ", {}, {}, {}},
      {"appended after what the lists hold", {kQa210}, {}, " - ", {"LPT1"}, {"LPT1", "QuorvantQA-210 - USB001"},
       {"LPT1", "/dev/usb/lp0"}},
  };
  for (const EnumCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakePortLibrary library;
    library.printers = c.printers;
    library.refreshCount = c.refreshCount;
    Lines display = c.displayBefore;
    Lines portFiles = c.displayBefore;
    // The result is the length of the whole list, not the number added: one printer appended after
    // LPT1 gives 2.
    EXPECT_EQ(qv::EnumUSBPrinters(library, display, portFiles, c.separator), static_cast<int>(c.display.size()));
    EXPECT_EQ(display, c.display);
    EXPECT_EQ(portFiles, c.portFiles);
    // The attached printers are looked up once per call, however many there are.
    EXPECT_EQ(library.refreshes, 1);
    for (int size : library.bufferSizes) EXPECT_EQ(size, 1024);
  }
}

TEST(EnumUSBPrinters, ConvertsLibraryTextsFromTheAnsiCodePage) {
  // Selects the Chinese locale, whose ANSI code page is 936, and has to be in place before the
  // library's texts are converted.
  qv::test::ScopedEnv lcAll("LC_ALL", "zh_CN.UTF-8");
  FakePortLibrary library;
  // "清华" and "打印机" in code page 936.
  library.printers = {{"USB001", "MFG:\xC7\xE5\xBB\xAA;MDL:\xB4\xF2\xD3\xA1\xBB\xFA;", "/tmp/\xC7\xE5"}};
  Lines display, portFiles;
  ASSERT_EQ(qv::EnumUSBPrinters(library, display, portFiles, " - "), 1);
  // Each character goes from two bytes in the code page to three in UTF-8, for example C7 E5 to E6
  // B8 85. The device ID is searched for its fields and the port file name is converted in the
  // same way.
  EXPECT_EQ(display[0], "\xE6\xB8\x85\xE5\x8D\x8E\xE6\x89\x93\xE5\x8D\xB0\xE6\x9C\xBA - USB001");
  EXPECT_EQ(portFiles[0], "/tmp/\xE6\xB8\x85");
}

// ---- GetUSBPrinterIndex ----------------------------------------------------

struct IndexCase {
  const char* what;
  std::vector<FakePrinter> printers;
  std::string port;
  // Position among the listed printers, counted from 0, or -1 when no listed printer is on the
  // port.
  int index;
};

// The port name must match in whole and in case, and the last match wins. Only printers with a
// model take up a position, so with kNoModel in front the printer on USB002 is number 0.
TEST(GetUSBPrinterIndex, GivesThePositionOfThePrinterOnThePort) {
  // A second model on the first one's port, so that the result shows which of two matches is
  // taken.
  FakePrinter sameAsFirst = kQa330;
  sameAsFirst.port = "USB001";
  const IndexCase cases[] = {
      {"first", {kQa210, kQa330}, "USB001", 0},
      {"second", {kQa210, kQa330}, "USB002", 1},
      {"two printers on one port: the later", {kQa210, sameAsFirst}, "USB001", 1},
      {"letter case differs", {kQa210}, "usb001", -1},
      {"port prefix only", {kQa210}, "USB", -1},
      {"unknown port", {kQa210, kQa330}, "USB009", -1},
      {"no printers", {}, "USB001", -1},
      {"empty port name", {kQa210}, "", -1},
      {"a printer without model before it lowers the number", {kNoModel, kQa330}, "USB002", 0},
      {"a printer without model is not found", {kNoModel, kQa330}, "USB003", -1},
  };
  for (const IndexCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakePortLibrary library;
    library.printers = c.printers;
    EXPECT_EQ(qv::GetUSBPrinterIndex(library, c.port), c.index);
  }
}

// ---- GetLocalPorts ---------------------------------------------------------

struct LocalCase {
  const char* what;
  std::string text;
  Lines display;
  Lines portFiles;
};

TEST(GetLocalPorts, ListsTheNamedPortsAndTheUsbPrintersInOrder) {
  const std::string qa210 = "QuorvantQA-210 - USB001";
  const std::string qa330 = "QuorvantQA-330 - USB002";
  const std::string lp0 = "/dev/usb/lp0";
  const std::string lp1 = "/dev/usb/lp1";
  // Blanks, commas and control characters separate names, and empty names vanish. Quotes keep
  // blanks inside a name, and a doubled quote within them stands for one: "a ""b""" is read as a
  // "b". Quoting does not take away a special meaning, so "_USB" in quotes still expands to the
  // printers.
  const LocalCase cases[] = {
      {"the options file's default", "LPT1  COM1  _USB", {"LPT1", "COM1", qa210, qa330}, {"LPT1", "COM1", lp0, lp1}},
      {"_USB first", "_USB LPT1", {qa210, qa330, "LPT1"}, {lp0, lp1, "LPT1"}},
      {"_USB twice", "_USB _USB", {qa210, qa330, qa210, qa330}, {lp0, lp1, lp0, lp1}},
      {"other special names and _usb are ignored", "_usb _COM LPT1 _", {"LPT1"}, {"LPT1"}},
      {"commas", "LPT1,COM1", {"LPT1", "COM1"}, {"LPT1", "COM1"}},
      {"comma with blanks and a trailing comma", "LPT1 , COM1,", {"LPT1", "COM1"}, {"LPT1", "COM1"}},
      {"empty names between commas", ",,LPT1,,COM1,,", {"LPT1", "COM1"}, {"LPT1", "COM1"}},
      {"tabs and line ends", "\tLPT1\r\nCOM1\x01", {"LPT1", "COM1"}, {"LPT1", "COM1"}},
      {"quoted name with blanks", "\"My Port\" LPT1", {"My Port", "LPT1"}, {"My Port", "LPT1"}},
      {"doubled quote inside quotes", "\"a \"\"b\"\"\"", {"a \"b\""}, {"a \"b\""}},
      {"quoted special name", "\"_USB\"", {qa210, qa330}, {lp0, lp1}},
      {"empty quotes", "\"\" LPT1", {"LPT1"}, {"LPT1"}},
      {"unterminated quote runs to the end", "LPT1 \"COM 1", {"LPT1", "COM 1"}, {"LPT1", "COM 1"}},
      {"a file path", "/var/spool/qa.prn", {"/var/spool/qa.prn"}, {"/var/spool/qa.prn"}},
      {"empty text", "", {}, {}},
      {"blanks only", "   ", {}, {}},
  };
  for (const LocalCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakePortLibrary library;
    // The printer without a model sits between the two others, so each expansion of _USB has to
    // skip it and keep their order.
    library.printers = {kQa210, kNoModel, kQa330};
    Lines display = {"left over"};
    // Leftovers of different lengths show that both lists are emptied first; EnumUSBPrinters, by
    // contrast, appends to what it is given.
    Lines portFiles = {"left over", "from before"};
    // Each printer counts as an entry of its own: "LPT1  COM1  _USB" names three things but gives
    // 4.
    EXPECT_EQ(qv::GetLocalPorts(library, c.text, display, portFiles), static_cast<int>(c.portFiles.size()));
    EXPECT_EQ(display, c.display);
    EXPECT_EQ(portFiles, c.portFiles);
  }
}

// With no printer attached, _USB expands to nothing and leaves no gap or placeholder between its
// neighbours.
TEST(GetLocalPorts, WithoutUsbPrintersKeepsTheOtherNamesInOrder) {
  FakePortLibrary library;
  Lines display, portFiles;
  EXPECT_EQ(qv::GetLocalPorts(library, "LPT1 _USB COM1", display, portFiles), 2);
  EXPECT_EQ(display, (Lines{"LPT1", "COM1"}));
  EXPECT_EQ(portFiles, (Lines{"LPT1", "COM1"}));
  // The library was asked even though the answer was that there are no printers.
  EXPECT_EQ(library.refreshes, 1);
}

}  // namespace
