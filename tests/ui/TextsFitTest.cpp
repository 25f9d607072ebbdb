// No text of the main window, the item dialog and the notice windows is cut
// off, overlaps or shows as boxes, in English, Simplified and Traditional
// Chinese, with the desktop's font and the sample menu.
#include "UiFixture.h"

#include "AboutBox.h"
#include "MainWindow.h"
#include "ItemDialog.h"
#include "WaitingWindow.h"
#include "SpecialNote.h"
#include "UiSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace uitest;

namespace {

class TextsFit : public UiPrinterTest, public ::testing::WithParamInterface<qv::ProgramLanguage> {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    UseLanguage(GetParam());
    session->Model().LoadAllFromFile(SampleMenu());  // titles in this language
  }
};

// Han characters among the texts a window shows: the Chinese windows must
// have them, or the glyph check of CutOrOverlapping would pass on nothing.
int HanCharacters(QWidget* window) {
  int count = 0;
  const auto countIn = [&](const QString& text) {
    for (char32_t c : text.toUcs4()) count += QChar::script(c) == QChar::Script_Han;
  };
  for (QLabel* label : window->findChildren<QLabel*>()) countIn(label->text());
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) countIn(button->text());
  return count;
}

TEST_P(TextsFit, MainWindowOnEveryPage) {
  for (std::uint8_t page : {qv::kPageBase, qv::kPageMaintenance, qv::kPageAdvance}) {
    SCOPED_TRACE(int(page));
    state.page = page;
    state.startPage = page;
    qv::ui::MainWindow window(*session, frontEnd, state);
    window.show();
    uitest::WaitForJobs();
    EXPECT_EQ(CutOrOverlapping(&window), std::vector<std::string>{});
    if (GetParam() == qv::kEnglish) EXPECT_EQ(HanCharacters(&window), 0);
    else EXPECT_GT(HanCharacters(&window), 10);
  }
}

TEST_P(TextsFit, ItemDialogForEveryItemOfTheBasePage) {
  for (std::int32_t item = 0; item < session->Model().GetItemLength(qv::kPageBase); ++item) {
    SCOPED_TRACE(item);
    state.page = qv::kPageBaseItemDialog;
    state.currentItem = item;
    qv::ui::ItemDialog dialog(*session, frontEnd, state);
    dialog.show();
    uitest::WaitForJobs();
    EXPECT_EQ(CutOrOverlapping(&dialog), std::vector<std::string>{});
  }
}

TEST_P(TextsFit, NoticeWindows) {
  qv::ui::SpecialNote warning(frontEnd);
  warning.show();
  EXPECT_EQ(CutOrOverlapping(&warning), std::vector<std::string>{});
  qv::ui::WaitingWindow waiting(frontEnd);
  waiting.show();
  EXPECT_EQ(CutOrOverlapping(&waiting), std::vector<std::string>{});
  qv::ui::AboutBox about;
  about.show();
  EXPECT_EQ(CutOrOverlapping(&about), std::vector<std::string>{});
}

// The glyph check itself: a character no font has is found, with the
// families that were tried, and Chinese in both scripts is drawn with a font
// that has it (scripts/install-deps.sh installs one), never as boxes.
TEST(MissingGlyphs, FindsBoxesAndChineseHasItsFont) {
  const QFont font = QApplication::font();
  EXPECT_EQ(MissingGlyphs(QString::fromUtf8("Settings 打印机设置 印表機設定 \t(0.35mm)\r\n"), font), "");
  // U+10FFFD: a private use character that no font has.
  const std::string missing = MissingGlyphs(QString::fromUtf8("a\U0010FFFD"), font);
  EXPECT_EQ(missing.rfind("no glyph for \"\U0010FFFD\" in ", 0), 0u) << missing;
}

INSTANTIATE_TEST_SUITE_P(Languages, TextsFit, ::testing::Values(qv::kEnglish, qv::kSimplifiedChinese, qv::kTraditionalChinese),
                         [](const auto& info) {
                           return std::string(info.param == qv::kEnglish ? "EN" : info.param == qv::kSimplifiedChinese ? "CN" : "CHT");
                         });

}  // namespace
