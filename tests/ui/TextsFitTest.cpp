// No text of the main window, the item dialog and the notice windows is cut
// off or overlaps, in English, Simplified and Traditional Chinese, with the
// desktop's font and the sample menu.
#include "UiFixture.h"

#include "SharedState.h"
#include "TAboutBox.h"
#include "TfrmMainView2.h"
#include "TfrmSetItem.h"
#include "TfrmWaiting.h"
#include "TfrmWarning.h"
#include "UiSupport.h"

#include <QPushButton>
#include <QTest>

#include <memory>

using namespace uitest;

namespace {

class TextsFit : public UiPrinterTest, public ::testing::WithParamInterface<qv::TProgramLanguage> {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    UseLanguage(GetParam());
    model.LoadAllFromFile(SampleMenu());  // titles in this language
    qv::ui::TfrmMainView2::SetOptionsFileForTesting(dir.File("none.ini"));
  }
  void TearDown() override {
    qv::ui::FreefrmWarning();
    qv::ui::TfrmMainView2::SetOptionsFileForTesting("");
    UiPrinterTest::TearDown();
  }
};

TEST_P(TextsFit, MainWindowOnEveryPage) {
  for (std::uint8_t page : {qv::kPageBase, qv::kPageMaintenance, qv::kPageAdvance}) {
    SCOPED_TRACE(int(page));
    qv::g_iPage = page;
    qv::g_iStartPage = page;
    qv::ui::TfrmMainView2 window;
    window.show();
    EXPECT_EQ(CutOrOverlapping(&window), std::vector<std::string>{});
  }
}

TEST_P(TextsFit, ItemDialogForEveryItemOfTheBasePage) {
  for (std::int32_t item = 0; item < model.GetItemLength(qv::kPageBase); ++item) {
    SCOPED_TRACE(item);
    qv::g_iPage = qv::kPageBaseItemDialog;
    qv::g_iCurrentItem = item;
    qv::ui::TfrmSetItem dialog;
    dialog.show();
    EXPECT_EQ(CutOrOverlapping(&dialog), std::vector<std::string>{});
  }
}

TEST_P(TextsFit, NoticeWindows) {
  qv::ui::TfrmWarning warning;
  warning.show();
  EXPECT_EQ(CutOrOverlapping(&warning), std::vector<std::string>{});
  qv::ui::TfrmWaiting waiting;
  waiting.show();
  EXPECT_EQ(CutOrOverlapping(&waiting), std::vector<std::string>{});
  qv::ui::TAboutBox about;
  about.show();
  EXPECT_EQ(CutOrOverlapping(&about), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Languages, TextsFit, ::testing::Values(qv::plEN, qv::plCN, qv::plCHT),
                         [](const auto& info) {
                           return std::string(info.param == qv::plEN ? "EN" : info.param == qv::plCN ? "CN" : "CHT");
                         });

}  // namespace
