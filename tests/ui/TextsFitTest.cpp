// No text of the main window, the item dialog and the notice windows is cut
// off or overlaps, in English, Simplified and Traditional Chinese, with the
// desktop's font and the sample menu.
#include "UiFixture.h"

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
    session->Model().LoadAllFromFile(SampleMenu());  // titles in this language
  }
};

TEST_P(TextsFit, MainWindowOnEveryPage) {
  for (std::uint8_t page : {qv::kPageBase, qv::kPageMaintenance, qv::kPageAdvance}) {
    SCOPED_TRACE(int(page));
    state.page = page;
    state.startPage = page;
    qv::ui::TfrmMainView2 window(*session, frontEnd, state);
    window.show();
    EXPECT_EQ(CutOrOverlapping(&window), std::vector<std::string>{});
  }
}

TEST_P(TextsFit, ItemDialogForEveryItemOfTheBasePage) {
  for (std::int32_t item = 0; item < session->Model().GetItemLength(qv::kPageBase); ++item) {
    SCOPED_TRACE(item);
    state.page = qv::kPageBaseItemDialog;
    state.currentItem = item;
    qv::ui::TfrmSetItem dialog(*session, frontEnd, state);
    dialog.show();
    EXPECT_EQ(CutOrOverlapping(&dialog), std::vector<std::string>{});
  }
}

TEST_P(TextsFit, NoticeWindows) {
  qv::ui::TfrmWarning warning(frontEnd);
  warning.show();
  EXPECT_EQ(CutOrOverlapping(&warning), std::vector<std::string>{});
  qv::ui::TfrmWaiting waiting(frontEnd);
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
