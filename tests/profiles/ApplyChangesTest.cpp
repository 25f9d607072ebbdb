// Writing a list of changes through a session whose route cannot read back
// (a port file behind a queue of a private CUPS server): the commands, each
// item's status, and the notes, which come back with the result and are
// never printed by the core. The read-back route (USB) is tested with the
// simulator through qvctl (tests/qvctl) and the main window (tests/ui).
#include "ApplyChanges.h"

#include "CupsServer.h"
#include "base/FileUtil.h"
#include "GlobalStrings.h"
#include "ScopedEnv.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <list>

namespace {

using qv::ChangeStatus;

class ApplyThroughAPortFile : public ::testing::Test {
 protected:
  void SetUp() override {
    cups = &qv::test::CupsServer::Shared();
    std::filesystem::create_directories(dir.File("drivers/3"));
    std::filesystem::copy_file(QV_SAMPLE_MENU, dir.File("drivers/3/QA-210_Settings.Dat"));
    ::mkdir(dir.File("run").c_str(), 0700);
    env.emplace_back("QV_DRIVER_DIR", dir.File("drivers"));
    env.emplace_back("XDG_RUNTIME_DIR", dir.File("run"));
    env.emplace_back("LC_ALL", "C.UTF-8");
    qv::LoadGlobalStringsFrom(qv::kEnglish, qv::FindEmbeddedResource("RESSTRING"));
    cups->AddQueue("QA-210-Port", "parallel:/dev/null");
  }
  void TearDown() override {
    cups->RemoveQueue("QA-210-Port");
    while (!env.empty()) env.pop_back();
  }
  // Line spacing (page 100) and the pins in use (page 99, a mask): two
  // commands.
  const std::vector<qv::ValueChange> changes{{{100, 0}, 1}, {{99, 1}, 0x800001}};

  qv::test::CupsServer* cups = nullptr;
  qv::test::TempDir dir;
  std::list<qv::test::ScopedEnv> env;
  qv::ConsoleFrontEnd console;
};

TEST_F(ApplyThroughAPortFile, SentButNeverConfirmedAndTheNotesComeBack) {
  const std::string port = dir.File("port.out");
  qv::PrinterSession session("QA-210-Port", console);
  ASSERT_EQ(session.Open(port), std::nullopt);
  ASSERT_FALSE(session.CanRead());
  testing::internal::CaptureStderr();
  const qv::ApplyReport r = qv::ApplyChanges(session, changes, false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // nothing printed
  EXPECT_FALSE(r.Failed);
  EXPECT_TRUE(r.Unconfirmed);
  ASSERT_EQ(r.Outcomes.size(), 2u);
  for (const qv::ChangeOutcome& o : r.Outcomes) {
    EXPECT_EQ(o.Status, ChangeStatus::Unconfirmed);
    EXPECT_EQ(o.From, qv::kNoValue);  // not read: cannot be
  }
  ASSERT_EQ(r.Commands.size(), 2u);
  EXPECT_TRUE(r.Commands[0].Sent && r.Commands[1].Sent);
  EXPECT_EQ(r.Commands[0].Outcomes, std::vector<std::size_t>{0});  // page 100 first
  EXPECT_EQ(r.Commands[1].Outcomes, std::vector<std::size_t>{1});
  ASSERT_EQ(r.Notes.size(), 1u);
  EXPECT_NE(r.Notes[0].find("port file"), std::string::npos) << r.Notes[0];
  // Each command opens the port anew: the pins command was the last.
  const qv::Bytes last = r.Commands[1].Data;
  EXPECT_EQ(qv::ReadWholeFile(port), std::string(last.begin(), last.end()));
}

TEST_F(ApplyThroughAPortFile, AFailedWriteLeavesTheRestNotSent) {
  qv::PrinterSession session("QA-210-Port", console);
  ASSERT_EQ(session.Open("/dev/full"), std::nullopt);
  const qv::ApplyReport r = qv::ApplyChanges(session, changes, false);
  EXPECT_TRUE(r.Failed);
  EXPECT_FALSE(r.Unconfirmed);
  EXPECT_EQ(r.Error, qv::OneLineText(qv::g_GlobalString.SetPrinterFail));
  EXPECT_EQ(r.Notes, std::vector<std::string>{r.Error});
  ASSERT_EQ(r.Outcomes.size(), 2u);
  EXPECT_EQ(r.Outcomes[0].Status, ChangeStatus::Failed);
  EXPECT_EQ(r.Outcomes[1].Status, ChangeStatus::NotSent);
  ASSERT_EQ(r.Commands.size(), 2u);
  EXPECT_FALSE(r.Commands[0].Sent || r.Commands[1].Sent);
}

TEST_F(ApplyThroughAPortFile, ADryRunWritesNothing) {
  const std::string port = dir.File("dry.out");
  qv::PrinterSession session("QA-210-Port", console);
  ASSERT_EQ(session.Open(port), std::nullopt);
  const qv::ApplyReport r = qv::ApplyChanges(session, changes, true);
  EXPECT_FALSE(r.Failed || r.Unconfirmed);
  for (const qv::ChangeOutcome& o : r.Outcomes) EXPECT_EQ(o.Status, ChangeStatus::WouldSend);
  EXPECT_EQ(r.Commands.size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(port));
}

// The group dialog's shape: the items of its page in one group command (a
// three-byte item without its value bytes), the enter and save alone when
// nothing is chosen, and nothing of another page.
TEST_F(ApplyThroughAPortFile, AGroupCommandCarriesItsPageInOneCommand) {
  const std::string port = dir.File("group.out");
  qv::PrinterSession session("QA-210-Port", console);
  ASSERT_EQ(session.Open(port), std::nullopt);
  qv::WriteRequest request;
  request.SkipHeld = false;
  request.GroupPage = 128;
  request.Changes = {{{128, 2}, 1}, {{128, 0}, -5}};
  qv::ApplyReport r = qv::WriteChanges(session, request);
  ASSERT_EQ(r.Commands.size(), 1u);
  EXPECT_EQ(qv::BytesToHexStr(r.Commands[0].Data.data(), r.Commands[0].Data.size()),
            "1B1D1E05011B1D1F1B1D1E007005801B1D1F1B1D1E0072011B1D1F1B1D1E05021B1D1F");
  EXPECT_EQ(r.Commands[0].Outcomes, (std::vector<std::size_t>{1, 0}));  // page order
  for (const qv::ChangeOutcome& o : r.Outcomes) EXPECT_EQ(o.Status, ChangeStatus::Unconfirmed);

  request.Changes.clear();
  r = qv::WriteChanges(session, request);
  ASSERT_EQ(r.Commands.size(), 1u);
  EXPECT_TRUE(r.Commands[0].Sent);
  EXPECT_EQ(qv::BytesToHexStr(r.Commands[0].Data.data(), r.Commands[0].Data.size()),
            "1B1D1E05011B1D1F1B1D1E05021B1D1F");

  request.Changes = {{{100, 0}, 1}};
  EXPECT_THROW(qv::WriteChanges(session, request), qv::MenuError);
}

// A port of the user's choice takes the commands in place of the session's
// route; it is never read back, and a failed write there stops the rest.
TEST_F(ApplyThroughAPortFile, CommandsSentElsewhereAreNeverConfirmed) {
  const std::string port = dir.File("route.out");
  qv::PrinterSession session("QA-210-Port", console);
  ASSERT_EQ(session.Open(port), std::nullopt);
  std::vector<qv::Bytes> elsewhere;
  qv::WriteRequest request;
  request.Changes = changes;
  request.SkipHeld = false;
  request.SendElsewhere = [&](const qv::Bytes& bytes) {
    elsewhere.push_back(bytes);
    return elsewhere.size() < 2;
  };
  const qv::ApplyReport r = qv::WriteChanges(session, request);
  EXPECT_FALSE(std::filesystem::exists(port));  // not on the session's route
  ASSERT_EQ(elsewhere.size(), 2u);
  EXPECT_EQ(elsewhere[0], r.Commands[0].Data);
  EXPECT_TRUE(r.Failed);
  EXPECT_EQ(r.Outcomes[0].Status, ChangeStatus::Unconfirmed);
  EXPECT_EQ(r.Outcomes[1].Status, ChangeStatus::Failed);
}

}  // namespace
