// The simulator's protocol, spoken over its real socket.
#include "SimHarness.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace simtest;

namespace {

// A simulator on the test menu, in a temporary directory of its own.
class SimTest : public ::testing::Test {
 protected:
  // Returns void because gtest's ASSERT_ macros can only be used in functions that return nothing.
  // The extra options go after the standard ones, so a case adds to the socket, menu and log
  // arguments and need not repeat them.
  void StartSim(std::vector<std::string> extra = {}, const std::string& menu = "sim-menu.ini") {
    std::vector<std::string> args{"--socket", Socket(), "--menu", DataFile(menu), "--log", Log()};
    args.insert(args.end(), extra.begin(), extra.end());
    ASSERT_TRUE(m_sim.Start(args)) << m_sim.Error();
  }
  std::string Socket() const { return m_tempDir.File("printer.sock"); }
  std::string Log() const { return m_tempDir.File("printer.log"); }
  // Takes the request as hex text and returns raw bytes, so callers wrap the result in ToHex to
  // compare it with readable text. Two calls are two connections, which the tests on lasting
  // values and on the log rely on.
  Bytes Ask(std::string_view requestHex) { return Transact(Socket(), Hex(requestHex)); }

  // Declared before m_sim so that it is destroyed after it: the directory holding the socket and
  // the log outlives the object that runs the simulator.
  TempDir m_tempDir;
  SimProcess m_sim;
};

// Reads four bytes, low byte first. The loop starts at the highest byte, so each step shifts the
// earlier ones up: C9 00 00 00 gives 201, 00 01 00 00 gives 256. The cast keeps a byte of 80 or
// more from being sign-extended where char is signed. The caller must make sure that at + 4 bytes
// exist, as nothing is checked here.
std::uint32_t Le32(std::string_view b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

// Inflates zlib data to exactly `size` bytes; nullopt when it is damaged.
std::optional<std::string> Inflate(std::string_view packed, std::uint32_t size) {
  // uncompress takes outLen as the room available and sets it to the bytes written. Data that
  // inflates to more than `size` fails for lack of room; data that gives less returns Z_OK, which
  // is why outLen is compared as well.
  std::string out(size, '\0');
  uLongf outLen = size;
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &outLen,
                 reinterpret_cast<const Bytef*>(packed.data()), static_cast<uLong>(packed.size())) != Z_OK ||
      outLen != size)
    return std::nullopt;
  return out;
}

// Ends with a space so that more hex text can be appended directly; kSave has none. The log tests
// compare whole lines built from these strings, so the spacing here is part of what they expect.
const char kEnter[] = "1B 1D 1E 05 01 1B 1D 1F ";
const char kSave[] = "1B 1D 1E 05 02 1B 1D 1F";

// ---- value reads -----------------------------------------------------------

struct ReadCase {
  // Becomes the last part of the gtest name, so it must be unique within its table and hold only
  // letters, digits and underscores.
  const char* name;
  const char* request;
  const char* reply;
};
// gtest finds this by argument lookup and uses it in failure messages; without it the struct would
// be printed as raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }


class ValueRead : public SimTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ValueRead, AnswersRecordsInRequestOrder) {
  // Each case gets a fresh simulator, so the expected values are the start values of the menu and
  // no case depends on another.
  StartSim();
  EXPECT_EQ(ToHex(Ask(GetParam().request)), GetParam().reply);
}

// A reply repeats the five-byte head, then gives a record count and, for each record, code, value
// length and value. In "03 21 01 05 22 02 05 80 23 03 01 02 03" code 22 has two bytes, 05 80:
// magnitude 5 with the top bit of the high byte set, so -5. The count is that of the records sent,
// not of the codes asked for: asking for 21 77 23 gives 02, because 77 is unknown.
const ReadCase kReadCases[] = {
    {"OneItem", "1B 1D 1E 05 03 01 21 1B 1D 1F", "1B 1D 1E 05 03 01 21 01 05 1B 1D 1F"},
    // widths 1, 2 (sign and magnitude, low byte first) and 3 (high byte first)
    {"PageOfThreeWidths", "1B 1D 1E 05 03 03 21 22 23 1B 1D 1F",
     "1B 1D 1E 05 03 03 21 01 05 22 02 05 80 23 03 01 02 03 1B 1D 1F"},
    {"RequestOrderKept", "1B 1D 1E 05 03 03 23 21 22 1B 1D 1F",
     "1B 1D 1E 05 03 03 23 03 01 02 03 21 01 05 22 02 05 80 1B 1D 1F"},
    {"UnknownCodeHasNoRecord", "1B 1D 1E 05 03 03 21 77 23 1B 1D 1F",
     "1B 1D 1E 05 03 02 21 01 05 23 03 01 02 03 1B 1D 1F"},
    {"NothingKnown", "1B 1D 1E 05 03 01 77 1B 1D 1F", "1B 1D 1E 05 03 00 1B 1D 1F"},
    // lower-case code "2a" and a "$10" default in the menu; other pages
    {"OtherPagesAndHexDefault", "1B 1D 1E 05 03 03 2A 31 41 1B 1D 1F",
     "1B 1D 1E 05 03 03 2A 02 10 00 31 01 00 41 01 02 1B 1D 1F"},
    // a page whose count is larger than its codes (an item without code)
    {"CountAboveCodes", "1B 1D 1E 05 03 03 21 22 1B 1D 1F",
     "1B 1D 1E 05 03 02 21 01 05 22 02 05 80 1B 1D 1F"},
    // card group at its start values: 4B at bytes 8-9, 0A at 12, 0F at 15, 4D at 18-19
    {"CardGroup", "1B 1D 1E 05 03 04 4B 0A 0F 4D 1B 1D 1F",
     "1B 1D 1E 05 03 04 4B 02 00 00 0A 01 00 0F 01 07 4D 02 00 00 1B 1D 1F"},
    // bytes before the frame and an unknown frame are skipped
    {"NoiseAroundFrame", "00 FF 1B 1D 1E 09 09 1B 1D 1F 1B 1D 1E 05 03 01 21 1B 1D 1F",
     "1B 1D 1E 05 03 01 21 01 05 1B 1D 1F"},
    // two reads in one write: two replies in order
    {"TwoFramesOneWrite", "1B 1D 1E 05 03 01 21 1B 1D 1F 1B 1D 1E 05 03 01 0F 1B 1D 1F",
     "1B 1D 1E 05 03 01 21 01 05 1B 1D 1F 1B 1D 1E 05 03 01 0F 01 07 1B 1D 1F"},
};
// The lambda names the instances after the case, as in
// Sim/ValueRead.AnswersRecordsInRequestOrder/OneItem; without it gtest would number them, and
// inserting a case would rename those after it.
INSTANTIATE_TEST_SUITE_P(Sim, ValueRead, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimTest, ReadSplitOverTwoWritesGetsOneReply) {
  StartSim();
  SimClient c(Socket());
  // The cut falls after the count 02 and before the codes it announces, so the simulator has to
  // keep an unfinished frame until the next bytes arrive.
  ASSERT_TRUE(c.Write(Hex("1B 1D 1E 05 03 02")));
  ::usleep(50000);  // lets the first part arrive on its own
  ASSERT_TRUE(c.Write(Hex("21 23 1B 1D 1F")));
  // Ending the client's side says that no more requests will come, so the connection can be
  // finished and ReadToEnd sees its end.
  c.ShutdownWrite();
  EXPECT_EQ(ToHex(c.ReadToEnd()), "1B 1D 1E 05 03 02 21 01 05 23 03 01 02 03 1B 1D 1F");
}

TEST_F(SimTest, SilentConnectionDoesNotBlockOthers) {
  StartSim();
  // Stays open, without sending a byte, until the test returns. A simulator that served one
  // connection to its end before taking the next would never get to the request below.
  SimClient silent(Socket());
  ASSERT_TRUE(silent.Connected());
  EXPECT_EQ(ToHex(Ask("1B 1D 1E 05 03 01 21 1B 1D 1F")), "1B 1D 1E 05 03 01 21 01 05 1B 1D 1F");
}

// ---- set commands ----------------------------------------------------------

struct SetCase {
  const char* name;
  std::vector<std::string> args;
  // A std::string, unlike the read request, because the cases build it from kEnter, their set
  // frames and kSave.
  std::string write;  // one connection
  const char* read;   // the next connection
  const char* reply;
};
void PrintTo(const SetCase& c, std::ostream* os) { *os << c.name; }


class SetThenRead : public SimTest, public ::testing::WithParamInterface<SetCase> {};

TEST_P(SetThenRead, ValuesTakeEffectAtSave) {
  const SetCase& c = GetParam();
  StartSim(c.args);
  // Set commands are not confirmed, so the writing connection must end without a single reply
  // byte. The result shows only in the read on the next connection, which also proves that the
  // values belong to the simulator and not to the connection.
  EXPECT_EQ(ToHex(Transact(Socket(), Hex(c.write))), "");
  EXPECT_EQ(ToHex(Ask(c.read)), c.reply);
}

// Code 31 is read along with the first page because LongestHeadWins has to show which of two items
// took the value: 31 must change and 22 must not.
const char kReadPage[] = "1B 1D 1E 05 03 04 21 22 23 31 1B 1D 1F";
// The codes for reading differ from the heads for setting. In CardDialogExample the frame 04 13
// sets what 4B reads, 00 1A what 4D reads, 00 0B what 0A reads and 00 10 what 0F reads.
const char kReadCard[] = "1B 1D 1E 05 03 04 4B 0A 0F 4D 1B 1D 1F";

// One-byte numbers are two's complement (-2 is 256 - 2 = FE), two-byte ones sign and magnitude:
// 300 is 01 2C, sent as 2C 01, and -300 sets the top bit of the high byte, 2C 81. In
// LongestHeadWins the bytes 22 03 07 could be code 22 with the value 03 07, or the longer head 22
// 03 with the value 07; the second is expected, so 31 reads 07. The measurement cases send neither
// enter nor save and still change 4E: to C9 00 (201) by default, to 2C 01 with 300 as the option.
const SetCase kSetCases[] = {
    // -2 as FE, -300 as 2C 81, mask A00000 high byte first
    {"AllWidths", {},
     std::string(kEnter) + "1B 1D 1E 00 21 FE 1B 1D 1F 1B 1D 1E 00 22 2C 81 1B 1D 1F "
                            "1B 1D 1E 00 23 A0 00 00 1B 1D 1F " + kSave,
     kReadPage, "1B 1D 1E 05 03 04 21 01 FE 22 02 2C 81 23 03 A0 00 00 31 01 00 1B 1D 1F"},
    {"PositiveTwoBytes", {}, std::string(kEnter) + "1B 1D 1E 00 22 2C 01 1B 1D 1F " + kSave,
     kReadPage, "1B 1D 1E 05 03 04 21 01 05 22 02 2C 01 23 03 01 02 03 31 01 00 1B 1D 1F"},
    {"WithoutSaveNothingChanges", {}, std::string(kEnter) + "1B 1D 1E 00 21 09 1B 1D 1F",
     kReadPage, "1B 1D 1E 05 03 04 21 01 05 22 02 05 80 23 03 01 02 03 31 01 00 1B 1D 1F"},
    {"WithoutEnterNothingChanges", {}, std::string("1B 1D 1E 00 21 09 1B 1D 1F ") + kSave,
     kReadPage, "1B 1D 1E 05 03 04 21 01 05 22 02 05 80 23 03 01 02 03 31 01 00 1B 1D 1F"},
    // 1B 1D 1E 00 22 03 07 fits FormLength (03 07) and LineSpacing (07): the longer head wins
    {"LongestHeadWins", {}, std::string(kEnter) + "1B 1D 1E 00 22 03 07 1B 1D 1F " + kSave,
     kReadPage, "1B 1D 1E 05 03 04 21 01 05 22 02 05 80 23 03 01 02 03 31 01 07 1B 1D 1F"},
    // the card dialog's 54-byte example: top -3/60, height 85.0 mm, margin 2, two layers
    {"CardDialogExample", {},
     std::string(kEnter) + "1B 1D 1E 04 13 03 80 1B 1D 1F 1B 1D 1E 00 1A C9 00 1B 1D 1F "
                            "1B 1D 1E 00 0B 02 1B 1D 1F 1B 1D 1E 00 10 01 1B 1D 1F " + kSave,
     kReadCard, "1B 1D 1E 05 03 04 4B 02 03 80 0A 01 02 0F 01 01 4D 02 C9 00 1B 1D 1F"},
    {"MeasurementDefaultHeight", {}, "1B 1D 1E 00 1B 00 00 1B 1D 1F",
     "1B 1D 1E 05 03 01 4E 1B 1D 1F", "1B 1D 1E 05 03 01 4E 02 C9 00 1B 1D 1F"},
    {"MeasurementChosenHeight", {"--measure-height", "300"}, "1B 1D 1E 00 1B 00 00 1B 1D 1F",
     "1B 1D 1E 05 03 01 4E 1B 1D 1F", "1B 1D 1E 05 03 01 4E 02 2C 01 1B 1D 1F"},
};
INSTANTIATE_TEST_SUITE_P(Sim, SetThenRead, ::testing::ValuesIn(kSetCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimTest, ValuesLastAcrossConnectionsAndLaterSetsWin) {
  StartSim();
  Transact(Socket(), Hex(std::string(kEnter) + "1B 1D 1E 00 21 07 1B 1D 1F " + kSave));
  // This second round sets only code 22, so the 07 saved for code 21 by the first must survive
  // another enter and save.
  Transact(Socket(), Hex(std::string(kEnter) + "1B 1D 1E 00 22 01 80 1B 1D 1F " + kSave));
  EXPECT_EQ(ToHex(Ask("1B 1D 1E 05 03 02 21 22 1B 1D 1F")),
            "1B 1D 1E 05 03 02 21 01 07 22 02 01 80 1B 1D 1F");
}

TEST_F(SimTest, SetAndReadInOneWriteSeesTheSavedValue) {
  StartSim();
  // The read follows the save on the same connection, so frames have to be carried out in the
  // order they arrive, and a saved value must count at once and not only after the connection
  // closes. The set commands add nothing ahead of the read's reply.
  EXPECT_EQ(ToHex(Ask(std::string(kEnter) + "1B 1D 1E 00 21 03 1B 1D 1F " + kSave +
                      " 1B 1D 1E 05 03 01 21 1B 1D 1F")),
            "1B 1D 1E 05 03 01 21 01 03 1B 1D 1F");
}

// ---- model query -----------------------------------------------------------

struct ModelCase {
  const char* name;
  std::vector<std::string> args;
  const char* menu;
  std::string model;
  // False only for the bad-crc case, where the checksum must differ while the rest of the reply
  // stays as usual.
  bool crcRight;
};
void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }


class ModelQuery : public SimTest, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(ModelQuery, AnswersCrcAndName) {
  const ModelCase& m = GetParam();
  StartSim(m.args, m.menu);
  // The challenge holds the frame tail: the query must be framed by its length.
  const Bytes challenge = Hex("01 1B 1D 1F 05 06 07 08");
  // The 08 after the head is the length of the challenge. A parser that looked for the first 1B 1D
  // 1F would end the frame after one challenge byte, and the checksum would then be wrong.
  Bytes reply = Transact(Socket(), Hex("1B 1D 1E 04 0F 08") + challenge + Hex("1B 1D 1F"));
  // Head 5, checksum 4, two zero bytes, name length 1, the name, tail 3: for QF-100 that is 21
  // bytes. Fatal on mismatch, because the checks below use fixed offsets into the reply.
  ASSERT_EQ(reply.size(), 5 + 4 + 2 + 1 + m.model.size() + 3) << ToHex(reply);
  EXPECT_EQ(ToHex(reply.substr(0, 5)), "1B 1D 1E 04 0F");
  // The checksum covers the eight challenge bytes alone, without head, length byte or tail, and
  // starts from zlib's initial value 0.
  const auto crc = static_cast<std::uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(challenge.data()), static_cast<uInt>(challenge.size())));
  // Compared with the flag, not asserted equal, so that BadCrc fails if the checksum happens to be
  // right.
  EXPECT_EQ(Le32(reply, 5) == crc, m.crcRight);
  EXPECT_EQ(ToHex(reply.substr(9, 2)), "00 00");
  EXPECT_EQ(static_cast<unsigned char>(reply[11]), m.model.size());
  EXPECT_EQ(reply.substr(12, m.model.size()), m.model);
  EXPECT_EQ(ToHex(reply.substr(reply.size() - 3)), "1B 1D 1F");
}

// The three sources of the name: the --model option wins over the menu's name, and with the
// minimal menu and no option the name is QA-210.
const ModelCase kModelCases[] = {
    {"NameFromMenu", {}, "sim-menu.ini", "QF-100", true},
    {"NameFromOption", {"--model", "QA-350 Plus"}, "sim-menu.ini", "QA-350 Plus", true},
    {"DefaultName", {}, "sim-menu-minimal.ini", "QA-210", true},
    {"BadCrc", {"--fault", "bad-crc"}, "sim-menu.ini", "QF-100", false},
};
INSTANTIATE_TEST_SUITE_P(Sim, ModelQuery, ::testing::ValuesIn(kModelCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- menu query ------------------------------------------------------------

struct MenuCase {
  const char* name;
  std::vector<std::string> args;
  bool separate;             // image on the next connection
  // The length in the reply header, which counts the image bytes only.
  std::uint32_t length;      // announced L; 0 = the image's own length
  bool inflates;             // the image gives the menu file back
  // The size written inside the image, which may differ from what the packed data really inflates
  // to.
  std::uint32_t inflatedSize;  // announced S; 0 = the menu file's size
};
void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }


class MenuQuery : public SimTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(MenuQuery, HandsOutTheMenuFileAsImage) {
  const MenuCase& m = GetParam();
  StartSim(m.args);
  const std::string file = ReadFile(DataFile("sim-menu.ini"));
  ASSERT_FALSE(file.empty());

  Bytes reply = Ask("1B 1D 1E 06 03 1B 1D 1F");
  // The header is 11 bytes: head 5, image length 4, two zero bytes. Unlike the other replies it
  // has no frame tail; the image follows directly.
  ASSERT_GE(reply.size(), 11u) << ToHex(reply);
  EXPECT_EQ(ToHex(reply.substr(0, 5)), "1B 1D 1E 06 03");
  EXPECT_EQ(ToHex(reply.substr(9, 2)), "00 00");
  const std::uint32_t length = Le32(reply, 5);
  Bytes image;
  if (m.separate) {
    // Exactly the header, so that no image byte slips into the first connection; the image is
    // handed to the next one even though that asks for nothing.
    EXPECT_EQ(reply.size(), 11u);
    image = Transact(Socket(), "");  // writes nothing, only reads
  } else {
    image = reply.substr(11);
  }
  // Holds for OversizedLength too: 40000 bytes are announced and 40000 must really arrive. The
  // image still inflates there, because uncompress stops at the end of the zlib stream and ignores
  // what follows.
  ASSERT_EQ(image.size(), length);
  if (m.length != 0) {
    EXPECT_EQ(length, m.length);
  }

  // 16 bytes of image header and at least the two bytes that begin a zlib stream; the offsets
  // below depend on it.
  ASSERT_GE(image.size(), 18u);
  EXPECT_EQ(ToHex(image.substr(0, 4)), "51 56 01 00");
  EXPECT_EQ(Le32(image, 4), m.inflatedSize ? m.inflatedSize : file.size());
  EXPECT_EQ(image.substr(8, 8), std::string(8, '\0'));
  // Uses the size of the menu file, not the one announced in the image. OversizedImage announces
  // 32 MiB over sound data; inflating to that size would come out short and return nullopt, though
  // the case expects the menu file back.
  auto inflated = Inflate(image.substr(16), static_cast<std::uint32_t>(file.size()));
  EXPECT_EQ(inflated.has_value(), m.inflates);
  // The check above does not end the test on failure, so `inflated` is tested again before it is
  // dereferenced.
  if (m.inflates && inflated) {
    EXPECT_EQ(*inflated, file);
  }
}

// BadImage is the one case whose data must not inflate; its length and image header must still be
// right. The option --menu-separate and the fault menu-separate are expected to behave alike.
const MenuCase kMenuCases[] = {
    {"SameReply", {}, false, 0, true, 0},
    {"Separate", {"--menu-separate"}, true, 0, true, 0},
    {"SeparateAsFault", {"--fault", "menu-separate"}, true, 0, true, 0},
    {"BadImage", {"--fault", "bad-image"}, false, 0, false, 0},
    {"OversizedImage", {"--fault", "oversized-image"}, false, 0, true, 32u << 20},
    {"OversizedLength", {"--fault", "oversized-length"}, false, 40000, true, 0},
};
INSTANTIATE_TEST_SUITE_P(Sim, MenuQuery, ::testing::ValuesIn(kMenuCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimTest, EmptyMenuAnnouncesLengthZero) {
  StartSim({"--fault", "empty-menu"});
  // The whole reply is the 11-byte header with length 0: no image and no tail.
  EXPECT_EQ(ToHex(Ask("1B 1D 1E 06 03 1B 1D 1F")), "1B 1D 1E 06 03 00 00 00 00 00 00");
}

// ---- delivery faults -------------------------------------------------------

struct FaultCase {
  const char* name;
  std::vector<std::string> args;
  // False where the simulator has to close by itself. Were the client to end its side there, the
  // close would prove nothing.
  bool endWriting;  // the client ends its side after writing
  const char* reply;
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }


class Fault : public SimTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(Fault, ChangesOnlyTheDelivery) {
  const FaultCase& f = GetParam();
  StartSim(f.args);
  SimClient c(Socket());
  // A write may fail for short-write; what matters is that no reply comes.
  c.Write(Hex("1B 1D 1E 05 03 01 21 1B 1D 1F"));
  if (f.endWriting) c.ShutdownWrite();
  bool timedOut = false;
  Bytes reply = c.ReadToEnd(&timedOut);
  // Tells an empty reply from a connection left hanging: even with no-answer the simulator must
  // end the connection, not just stay silent.
  EXPECT_FALSE(timedOut);
  EXPECT_EQ(ToHex(reply), f.reply);
}

// Stray puts 00 FF 00 ahead of an otherwise unchanged reply. Pieces expects the plain reply, since
// ReadToEnd joins whatever arrives. StrayInPieces shows that --fault can be given more than once
// and that the faults add up.
const FaultCase kFaultCases[] = {
    {"NoAnswer", {"--fault", "no-answer"}, true, ""},
    {"Stray", {"--fault", "stray"}, true, "00 FF 00 1B 1D 1E 05 03 01 21 01 05 1B 1D 1F"},
    {"Pieces", {"--fault", "pieces"}, true, "1B 1D 1E 05 03 01 21 01 05 1B 1D 1F"},
    {"LateAnswer", {"--fault", "late-answer", "--late-ms", "150"}, true,
     "1B 1D 1E 05 03 01 21 01 05 1B 1D 1F"},
    {"StrayInPieces", {"--fault", "stray", "--fault", "pieces"}, true,
     "00 FF 00 1B 1D 1E 05 03 01 21 01 05 1B 1D 1F"},
    // the printer itself closes: the client never ends its side
    {"Drop", {"--fault", "drop"}, false, ""},
    {"ShortWrite", {"--fault", "short-write"}, false, ""},
};
INSTANTIATE_TEST_SUITE_P(Sim, Fault, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimTest, NoAnswerStillTakesTheValues) {
  StartSim({"--fault", "no-answer"});
  Transact(Socket(), Hex(std::string(kEnter) + "1B 1D 1E 00 21 09 1B 1D 1F " + kSave));
  Transact(Socket(), Hex("1B 1D 1E 05 03 01 21 1B 1D 1F"));
  // The simulator is stopped before the log is read, because the line of a connection still open
  // is written only at the end. With no replies to go by, the log is the evidence that both
  // requests were received.
  ASSERT_EQ(m_sim.Stop(SIGTERM), 0);
  EXPECT_EQ(ReadFile(Log()),
            std::string(kEnter) + "1B 1D 1E 00 21 09 1B 1D 1F " + kSave + "\n" +
                "1B 1D 1E 05 03 01 21 1B 1D 1F\n");
}

// The printer that takes a setting and does not confirm it: of the reads,
// only the first one after a set command taken goes unanswered, on whatever
// connection it comes.
TEST_F(SimTest, NoReadBackLosesOnlyTheFirstReadAfterASet) {
  StartSim({"--fault", "no-read-back"});
  const std::string read = "1B 1D 1E 05 03 01 21 1B 1D 1F";
  const auto reply = [](const char* value) { return "1B 1D 1E 05 03 01 21 01 " + std::string(value) + " 1B 1D 1F"; };
  // The steps share one simulator and build on each other, so their order matters: the 09 set in
  // the third step is what the fifth and seventh read, and the last page still shows the 03 set in
  // the eighth. Each request is a connection of its own, so the lost read is remembered across
  // connections.
  struct Step {
    const char* what;
    std::string request;  // one connection
    std::string answer;
  } steps[] = {
      {"read before any set", read, reply("05")},
      {"reads alone lose nothing", read, reply("05")},
      {"the set", std::string(kEnter) + "1B 1D 1E 00 21 09 1B 1D 1F " + kSave, ""},
      {"the read-back", read, ""},
      {"the read after it: written all the same", read, reply("09")},
      {"a set outside setting mode is not taken", "1B 1D 1E 00 21 07 1B 1D 1F", ""},
      {"so the read after it is answered", read, reply("09")},
      {"set and read-back on one connection", std::string(kEnter) + "1B 1D 1E 00 21 03 1B 1D 1F " + kSave + " " + read,
       ""},
      {"answered again", read, reply("03")},
      {"a page read is a read too: set", std::string(kEnter) + "1B 1D 1E 00 22 01 00 1B 1D 1F " + kSave, ""},
      {"the page read-back", "1B 1D 1E 05 03 02 21 22 1B 1D 1F", ""},
      {"the page read after it", "1B 1D 1E 05 03 02 21 22 1B 1D 1F", "1B 1D 1E 05 03 02 21 01 03 22 02 01 00 1B 1D 1F"},
  };
  for (const Step& s : steps) {
    // Names the step in a failure message; the check below does not stop the loop, so several
    // steps may fail in one run.
    SCOPED_TRACE(s.what);
    EXPECT_EQ(ToHex(Ask(s.request)), s.answer);
  }
}

TEST_F(SimTest, SeparateImageWithStrayBytesStillHoldsTheImage) {
  StartSim({"--menu-separate", "--fault", "stray"});
  Bytes header = Ask("1B 1D 1E 06 03 1B 1D 1F");
  // Three stray bytes and the 11-byte header. The strays come before both deliveries, so every
  // offset below is moved by 3.
  ASSERT_EQ(header.size(), 3u + 11u) << ToHex(header);
  EXPECT_EQ(ToHex(header.substr(0, 3)), "00 FF 00");
  Bytes next = Transact(Socket(), "");
  // The announced length, at 3 + 5 in the header, does not include the stray bytes ahead of the
  // image.
  EXPECT_EQ(next.size(), 3 + Le32(header, 3 + 5));
  EXPECT_EQ(ToHex(next.substr(3, 4)), "51 56 01 00");
}

// ---- log ---------------------------------------------------------------------

TEST_F(SimTest, LogHasOneLinePerConnectionThatSentSomething) {
  StartSim();
  Ask("1B 1D 1E 05 03 01 21 1B 1D 1F");
  Transact(Socket(), "");  // sends nothing: no line
  // bytes outside frames are logged as received
  Ask(std::string(kEnter) + "00 1B 1D 1E 00 21 0a 1B 1D 1F " + kSave);
  ASSERT_EQ(m_sim.Stop(SIGTERM), 0);
  // Three connections, two lines. The 00 between the frames is kept, and the byte sent as 0a
  // appears as 0A, as the log writes hex in upper case.
  EXPECT_EQ(ReadFile(Log()), "1B 1D 1E 05 03 01 21 1B 1D 1F\n" + std::string(kEnter) +
                                 "00 1B 1D 1E 00 21 0A 1B 1D 1F " + kSave + "\n");
}

TEST_F(SimTest, LogLineOfAConnectionStillOpenIsWrittenAtTheEnd) {
  StartSim();
  SimClient open(Socket());
  ASSERT_TRUE(open.Write(Hex("1B 1D 1E 05 03 01 21 1B 1D 1F")));
  // Its reply shows that the printer has the bytes.
  ASSERT_EQ(ToHex(open.ReadAtLeast(12)), "1B 1D 1E 05 03 01 21 01 05 1B 1D 1F");
  // Stopped while the client is still open, so the line can only come from the shutdown itself.
  ASSERT_EQ(m_sim.Stop(SIGTERM), 0);
  EXPECT_EQ(ReadFile(Log()), "1B 1D 1E 05 03 01 21 1B 1D 1F\n");
}

// --log-times: "START END HEX" per connection. A connection closed before the
// next one opens lies wholly before it; two open at once overlap.
TEST_F(SimTest, LogTimesShowWhichConnectionsWereOpenAtOnce) {
  StartSim({"--log-times"});
  Ask("1B 1D 1E 05 03 01 21 1B 1D 1F");
  Ask("1B 1D 1E 05 03 01 22 1B 1D 1F");
  {
    // Both clients live until the end of this block, so neither closes before both have been
    // answered, which makes their times overlap.
    SimClient first(Socket());
    SimClient second(Socket());
    ASSERT_TRUE(first.Write(Hex("1B 1D 1E 05 03 01 21 1B 1D 1F")));
    ASSERT_TRUE(second.Write(Hex("1B 1D 1E 05 03 01 22 1B 1D 1F")));
    // Both answered: both taken, neither closed yet.
    ASSERT_FALSE(first.ReadAtLeast(12).empty());
    ASSERT_FALSE(second.ReadAtLeast(12).empty());
  }
  ASSERT_EQ(m_sim.Stop(SIGTERM), 0);
  struct Line {
    // A line without a readable start leaves -1 or 0 here, and the check for a start above 0 then
    // fails.
    long long start = -1, end = -1;
    std::string bytes;
  };
  std::vector<Line> lines;
  std::istringstream log(ReadFile(Log()));
  for (std::string text; std::getline(log, text);) {
    std::istringstream in(text);
    Line line;
    in >> line.start >> line.end >> std::ws;
    // The rest of the line after the two times; std::ws has already taken the blank in between.
    std::getline(in, line.bytes);
    lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), 4u);
  for (const Line& line : lines) {
    EXPECT_GT(line.start, 0);
    EXPECT_LE(line.start, line.end);
    // Accepts either request, because the two overlapping connections may be logged in either
    // order.
    EXPECT_TRUE(line.bytes == "1B 1D 1E 05 03 01 21 1B 1D 1F" || line.bytes == "1B 1D 1E 05 03 01 22 1B 1D 1F")
        << line.bytes;
  }
  // Equal times are allowed, as one connection may close and the next open within the same clock
  // tick.
  EXPECT_LE(lines[0].end, lines[1].start);
  // Two spans overlap when the later start lies before the earlier end: 10 to 30 and 12 to 28 give
  // 12 < 28. Written this way it does not matter which of the two was logged first.
  EXPECT_LT(std::max(lines[2].start, lines[3].start), std::min(lines[2].end, lines[3].end));
}

TEST_F(SimTest, LogIsReadableByItsUserOnly) {
  StartSim();
  Ask("1B 1D 1E 05 03 01 21 1B 1D 1F");
  ASSERT_EQ(m_sim.Stop(SIGTERM), 0);
  struct stat st {};
  ASSERT_EQ(::stat(Log().c_str(), &st), 0);
  // The mask 077 picks the group and other bits: mode 0600 gives 0, 0644 gives 044 and fails. The
  // message shows the mode in octal.
  EXPECT_EQ(st.st_mode & 077, 0u) << std::oct << (st.st_mode & 0777);
}

// ---- TCP ---------------------------------------------------------------------

TEST_F(SimTest, ServesLoopbackTcpLikeTheSocket) {
  const int port = FreeTcpPort();
  ASSERT_GT(port, 0);
  // The simulator listens on the port in addition to its socket, which StartSim passes in any
  // case.
  StartSim({"--tcp", std::to_string(port)});
  SimClient tcp("127.0.0.1", port);
  ASSERT_TRUE(tcp.Connected());
  ASSERT_TRUE(tcp.Write(Hex(std::string(kEnter) + "1B 1D 1E 00 21 04 1B 1D 1F " + kSave)));
  tcp.ShutdownWrite();
  // Waits for the end of the TCP connection before the read below, so the set has been dealt with
  // by then.
  EXPECT_EQ(tcp.ReadToEnd(), "");
  // Read over the socket on purpose: the value set over TCP must show there, so both ways lead to
  // the same stored values.
  EXPECT_EQ(ToHex(Ask("1B 1D 1E 05 03 01 21 1B 1D 1F")), "1B 1D 1E 05 03 01 21 01 04 1B 1D 1F");
}

}  // namespace
