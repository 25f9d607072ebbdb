// The pictures as the windows show them: legible on a dark palette (light
// ink on dark paper) and back to their own colours on a light one. Their
// sharpness at scale 2 is PicturesAtScaleTwo.cpp's.
#include "UiFixture.h"

#include "AboutBox.h"
#include "MainWindow.h"
#include "PictureDrawing.h"
#include "UiSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QRegularExpression>
#include <QResource>
#include <QSvgRenderer>
#include <QToolButton>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

using qv::ui::AboutBox;
using qv::ui::MainWindow;
using namespace uitest;

namespace {

// The application's palette for the life of the object.
class ScopedPalette {
 public:
  explicit ScopedPalette(const QPalette& palette) : m_old(QApplication::palette()) { Use(palette); }
  ~ScopedPalette() { Use(m_old); }
  ScopedPalette(const ScopedPalette&) = delete;
  ScopedPalette& operator=(const ScopedPalette&) = delete;
  static void Use(const QPalette& palette) {
    QApplication::setPalette(palette);
    QCoreApplication::processEvents();
  }

 private:
  QPalette m_old;
};

// A dark scheme as a desktop gives it: every colour derived from a dark
// button colour.
QPalette DarkPalette() { return QPalette(QColor(0x30, 0x30, 0x30)); }

bool Near(QRgb pixel, QRgb colour, int tolerance) {
  return std::abs(qRed(pixel) - qRed(colour)) <= tolerance && std::abs(qGreen(pixel) - qGreen(colour)) <= tolerance &&
         std::abs(qBlue(pixel) - qBlue(colour)) <= tolerance;
}

int Lightness(QRgb pixel) { return QColor(pixel).lightness(); }

class Pictures : public UiPrinterTest {
 public:  // for the places a picture is shown in
  void SetUp() override {
    UiPrinterTest::SetUp();
    const std::string options = dir.File("qvsettings.ini");
    std::ofstream(options) << "[Settings]\nLocalPorts=LPT1\n";
    state.optionsFile = options;
    state.page = qv::kPageBase;
    state.startPage = qv::kPageBase;
  }
  void TearDown() override {
    window.reset();
    about.reset();
    UiPrinterTest::TearDown();
  }
  MainWindow& OpenMain() {
    window = std::make_unique<MainWindow>(*session, frontEnd, state);
    window->show();
    uitest::WaitForJobs();
    return *window;
  }
  static QImage Shot(QWidget* widget) { return widget->grab().toImage().convertToFormat(QImage::Format_RGB32); }

  std::unique_ptr<MainWindow> window;
  std::unique_ptr<AboutBox> about;
};

// Where a picture is shown, opened anew under the palette of the moment.
struct Place {
  const char* name;
  std::function<QWidget*(Pictures&)> open;
};

}  // namespace

class PicturesOnPalettes : public Pictures {
 protected:
  // Compares what `place` shows on the light palette with what it shows on
  // the dark one: the ink (the outline colour on light) must be light there
  // and the paper (white on light) dark, so ink on paper and ink on the
  // window both keep their contrast.
  void CheckDarkVariant(const QImage& light, const QImage& dark) {
    ASSERT_EQ(light.size(), dark.size());
    int ink = 0, paper = 0, darkInk = 0, lightPaper = 0;
    for (int y = 0; y < light.height(); ++y) {
      for (int x = 0; x < light.width(); ++x) {
        const QRgb before = light.pixel(x, y);
        const QRgb after = dark.pixel(x, y);
        if (Near(before, qRgb(0x2f, 0x3b, 0x4c), 10)) {
          ++ink;
          if (Lightness(after) < 170) ++darkInk;
        } else if (before == qRgb(0xff, 0xff, 0xff)) {
          ++paper;
          if (Lightness(after) > 70) ++lightPaper;
        }
      }
    }
    EXPECT_GT(ink, 40);
    EXPECT_GT(paper, 40);
    EXPECT_EQ(darkInk, 0) << "of " << ink << " ink pixels";
    EXPECT_EQ(lightPaper, 0) << "of " << paper << " paper pixels";
  }
};

TEST_F(PicturesOnPalettes, InkTurnsLightAndPaperDarkOnADarkPalette) {
  ASSERT_FALSE(qv::ui::IsDarkPalette(QApplication::palette()));
  const Place places[] = {
      {"item button (line spacing)", [](Pictures& t) -> QWidget* { return t.OpenMain().itemButtons[0]; }},
      {"about box", [](Pictures& t) -> QWidget* {
         t.about = std::make_unique<AboutBox>();
         t.about->show();
         return t.about->findChild<QLabel*>("ProgramIcon");
       }},
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    const QImage light = Shot(place.open(*this));
    QImage dark;
    {
      ScopedPalette palette(DarkPalette());
      ASSERT_TRUE(qv::ui::IsDarkPalette(QApplication::palette()));
      dark = Shot(place.open(*this));
    }
    CheckDarkVariant(light, dark);
    // The light palette back: the pictures in their own colours again.
    EXPECT_EQ(Shot(place.open(*this)), light);
  }
}

// A window already open follows a change of palette at its next paint, both
// ways; the program's icon keeps its colours.
TEST_F(PicturesOnPalettes, OpenWindowFollowsTheChangeOfPalette) {
  MainWindow& w = OpenMain();
  QToolButton* item = w.itemButtons[0];
  const QImage light = Shot(item);
  const QImage icon = qv::ui::ProgramIcon().pixmap(64).toImage();
  QImage dark;
  {
    ScopedPalette palette(DarkPalette());
    dark = Shot(item);
    EXPECT_EQ(qv::ui::ProgramIcon().pixmap(64).toImage(), icon);
  }
  CheckDarkVariant(light, dark);
  EXPECT_EQ(Shot(item), light);
}

// The pictures are drawn only with the colours that have a dark counterpart,
// written so that the swap finds them: "#rrggbb", "none" or a gradient.
TEST(PictureColours, EveryColourHasItsDarkCounterpart) {
  const QRegularExpression paint(R"re((fill|stroke|stop-color|color)\s*(=\s*"|:\s*)([^";]*))re");
  std::vector<QString> files;
  for (const QString& entry : QDir(":/pictures").entryList({"*.svg"}, QDir::Files))
    files.push_back(":/pictures/" + entry);
  files.push_back(":/pictures/app/about.svg");
  ASSERT_GT(files.size(), 40u);
  for (const QString& path : files) {
    SCOPED_TRACE(path.toStdString());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString svg = QString::fromUtf8(file.readAll());
    for (auto it = paint.globalMatch(svg); it.hasNext();) {
      const QString value = it.next().captured(3).trimmed();
      if (value == "none" || value.startsWith("url(#")) continue;
      EXPECT_FALSE(qv::ui::DarkPictureColour(value).isEmpty()) << value.toStdString();
    }
  }
}

// The button pictures drawn ahead by the build are the very pixels the SVG
// draws at that size, in both variants, and an icon hands them out only
// where they fit: at that size and scale 1, not disabled. Other sizes are
// drawn from the SVG.
TEST(PicturesDrawnAhead, SameAsTheSvgDrawsAndUsedOnlyAtTheirSize) {
  const QSize size(qv::ui::kDrawnAheadWidth, qv::ui::kDrawnAheadHeight);
  const QStringList entries = QDir(":/pictures").entryList({"*.svg"}, QDir::Files);
  ASSERT_GT(entries.size(), 40);
  for (const QString& entry : entries) {
    SCOPED_TRACE(entry.toStdString());
    const QString file = ":/pictures/" + entry;
    QFile source(file);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray svg = source.readAll();
    for (const bool dark : {false, true}) {
      SCOPED_TRACE(dark ? "dark" : "light");
      const QResource raster(qv::ui::DrawnAheadResource(file, dark));
      ASSERT_TRUE(raster.isValid());
      const QByteArray pixels = raster.uncompressedData();
      QSvgRenderer renderer(dark ? qv::ui::DarkPictureSource(svg) : svg);
      const QImage drawn = qv::ui::PictureImage(renderer, size, false);
      ASSERT_EQ(pixels.size(), drawn.sizeInBytes());
      EXPECT_EQ(std::memcmp(pixels.constData(), drawn.constBits(), std::size_t(pixels.size())), 0);
    }
  }

  // Through the icon, as a button asks for it.
  const QString name = "01_LINE_SPACING";
  QFile source(":/pictures/" + name + ".svg");
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  QSvgRenderer renderer(source.readAll());
  const QIcon icon = qv::ui::ButtonPicture(name.toStdString());
  const QImage normal = icon.pixmap(size, 1.0).toImage();
  EXPECT_EQ(normal.convertToFormat(QImage::Format_ARGB32_Premultiplied), qv::ui::PictureImage(renderer, size, false));
  // Faded when disabled, drawn from the SVG.
  const QImage disabled = icon.pixmap(size, 1.0, QIcon::Disabled).toImage();
  EXPECT_EQ(disabled.convertToFormat(QImage::Format_ARGB32_Premultiplied), qv::ui::PictureImage(renderer, size, true));
  EXPECT_NE(disabled, normal);
  // Another size, and scale 2: drawn from the SVG at that many pixels.
  const QSize wider(60, 50);
  EXPECT_EQ(icon.pixmap(wider, 1.0).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
            qv::ui::PictureImage(renderer, wider, false));
  const QPixmap sharp = icon.pixmap(size, 2.0);
  EXPECT_EQ(sharp.toImage().size(), size * 2);
  EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
}
