// The main window on a screen at scale 2 (QT_SCALE_FACTOR=2, which Qt takes
// when the application starts, so this is a test program of its own): its
// pictures are drawn anew with twice the pixels, not enlarged.
#include "UiFixture.h"

#include "MainWindow.h"
#include "OffscreenTests.h"
#include "ScopedEnv.h"
#include "UiSupport.h"

#include <QImage>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

using namespace uitest;

namespace {

int Lightness(QRgb pixel) { return QColor(pixel).lightness(); }

class ScaleTwo : public UiPrinterTest {
 protected:
  void TearDown() override {
    window.reset();
    UiPrinterTest::TearDown();
  }
  std::unique_ptr<qv::ui::MainWindow> window;
};

// The edges of a picture drawn for the screen stay one device pixel sharp; an
// enlarged one is either blurred (no full step between neighbours) or made
// of 2 x 2 blocks of one colour.
TEST_F(ScaleTwo, PicturesAreDrawnWithThePixelsOfTheScreen) {
  const std::string options = dir.File("qvsettings.ini");
  std::ofstream(options) << "[Settings]\nLocalPorts=LPT1\n";
  state.optionsFile = options;
  state.page = qv::kPageBase;
  state.startPage = qv::kPageBase;
  window = std::make_unique<qv::ui::MainWindow>(*session, frontEnd, state);
  window->show();
  uitest::WaitForJobs();
  QToolButton* item = window->itemButtons[0];
  ASSERT_EQ(item->devicePixelRatioF(), 2.0);
  const QImage sharp = item->grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(sharp.size(), item->size() * 2);

  // The picture's area: centred in the button.
  const QRect area(QPoint((item->width() - qv::ui::kPictureWidth) / 2 * 2, (item->height() - qv::ui::kPictureHeight) / 2 * 2),
                   QSize(qv::ui::kPictureWidth * 2, qv::ui::kPictureHeight * 2));
  int darkest = 255, lightest = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      darkest = std::min(darkest, Lightness(sharp.pixel(x, y)));
      lightest = std::max(lightest, Lightness(sharp.pixel(x, y)));
    }
  }
  const int contrast = lightest - darkest;
  ASSERT_GT(contrast, 150);
  int fullSteps = 0, mixedBlocks = 0;
  for (int y = area.top(); y < area.bottom(); ++y) {
    for (int x = area.left(); x < area.right(); ++x) {
      const int here = Lightness(sharp.pixel(x, y));
      if (std::abs(here - Lightness(sharp.pixel(x + 1, y))) >= contrast * 3 / 4 ||
          std::abs(here - Lightness(sharp.pixel(x, y + 1))) >= contrast * 3 / 4)
        ++fullSteps;
      if ((x - area.left()) % 2 == 0 && (y - area.top()) % 2 == 0) {
        const QRgb corner = sharp.pixel(x, y);
        if (sharp.pixel(x + 1, y) != corner || sharp.pixel(x, y + 1) != corner || sharp.pixel(x + 1, y + 1) != corner)
          ++mixedBlocks;
      }
    }
  }
  EXPECT_GT(fullSteps, 50);
  EXPECT_GT(mixedBlocks, 50);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // A screen at scale 2 on the offscreen platform, whatever the caller has.
  qv::test::ScopedEnv scale("QT_SCALE_FACTOR", "2");
  qv::test::ScopedEnv screens("QT_SCREEN_SCALE_FACTORS", std::nullopt);
  qv::test::ScopedEnv dpi("QT_FONT_DPI", std::nullopt);
  return qv::test::RunOffscreenTests(argc, argv);
}
