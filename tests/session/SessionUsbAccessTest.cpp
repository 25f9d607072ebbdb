// A USB printer out of this user's reach, as the session tells the user:
// when the printer wanted is not listed for want of permission, and when an
// open is refused, against a scripted port library.
#include "FakeSpooler.h"
#include "FakePortLibrary.h"
#include "GlobalStrings.h"
#include "PrinterSession.h"
#include "RecordingFrontEnd.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

namespace {

class SessionUsbAccess : public ::testing::Test {
 protected:
  void SetUp() override { qv::LoadGlobalStringsFrom(qv::kEnglish, qv::FindEmbeddedResource("RESSTRING")); }

  qv::test::FakePortLibrary library;
  qvtest::FakeSpooler spooler;
  qvtest::RecordingFrontEnd frontEnd;
  qv::PrinterSession session{"QA-210", frontEnd, {library, spooler}};
};

// The printer of the queue's port is not listed: the user hears why when
// the port library left a printer out for want of permission, and only then.
TEST_F(SessionUsbAccess, PrinterNotListedForWantOfPermission) {
  library.printers = {{"USB002", "MFG:Quorvant;MDL:QA-210;", "usb://Quorvant/QA-210?serial=2"}};
  library.refreshErrno = EACCES;
  const auto findOn = [&](const char* port) {
    spooler.queues["QA-210"] = {"Quorvant QA-210", port, true};
    return session.FindRoute();
  };
  EXPECT_NE(findOn("USB001"), std::nullopt);
  EXPECT_FALSE(session.CanRead());
  ASSERT_EQ(frontEnd.texts.size(), 1u);
  EXPECT_EQ(frontEnd.kinds[0], qv::MessageKind::Warning);
  EXPECT_EQ(frontEnd.captions[0], qv::g_GlobalString.HintTitle);
  EXPECT_NE(frontEnd.texts[0].find("permission"), std::string::npos) << frontEnd.texts[0];

  // The printer wanted is listed: whatever else is out of reach, nothing is said.
  EXPECT_EQ(findOn("USB002"), std::nullopt);
  EXPECT_EQ(session.RouteKey(), "usb");
  // Nothing left out: a missing printer is just missing.
  library.refreshErrno = 0;
  EXPECT_NE(findOn("USB001"), std::nullopt);
  EXPECT_EQ(frontEnd.texts.size(), 1u);
}

// An open refused, by a plain write or by an exchange: the reason is told
// once, right after the failure.
TEST_F(SessionUsbAccess, OpenRefusedSaysWhy) {
  struct Case {
    int error;
    const char* says;  // empty: nothing is said
  } cases[] = {
      {EBUSY, "another program"},
      {EACCES, "permission"},
      {ENODEV, ""},
      {ECONNREFUSED, ""},
  };
  library.printers = {{"USB001", "MFG:Quorvant;MDL:QA-210;", "usb://Quorvant/QA-210?serial=1"}};
  spooler.queues["QA-210"] = {"Quorvant QA-210", "USB001", true};
  ASSERT_EQ(session.FindRoute(), std::nullopt);
  ASSERT_EQ(session.RouteKey(), "usb");
  const std::vector<std::pair<const char*, std::function<bool()>>> routes = {
      {"write", [&] { return session.Send({0x1B, 0x40}); }},
      {"exchange",
       [&] {
         qv::ExchangeRequest request;
         request.bytes = {0x1B, 0x40};
         return session.Exchange(request).Ok();
       }},
  };
  library.openResult = -1;
  for (const auto& [route, send] : routes) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(route) + " " + std::to_string(c.error));
      frontEnd.Clear();
      library.openErrno = c.error;
      EXPECT_FALSE(send());
      if (*c.says) {
        ASSERT_EQ(frontEnd.texts.size(), 1u);
        EXPECT_NE(frontEnd.texts[0].find(c.says), std::string::npos) << frontEnd.texts[0];
        EXPECT_EQ(frontEnd.kinds[0], qv::MessageKind::Warning);
      } else {
        EXPECT_TRUE(frontEnd.texts.empty());
      }
    }
  }
  // A later successful write leaves nothing to tell.
  frontEnd.Clear();
  library.openResult = 42;
  EXPECT_TRUE(session.Send({0x1B, 0x40}));
  EXPECT_TRUE(frontEnd.texts.empty());
}

}  // namespace
