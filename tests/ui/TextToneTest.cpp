// Labels with a colour of their own (the offline port in red, the special
// note's audience) stay legible on a light and a dark colour scheme, also
// when the scheme changes while the window is open.
#include "TextTone.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstdlib>

namespace {

using qv::TextTone;

class SchemeOfTheTest {
 public:
  SchemeOfTheTest() : m_old(QApplication::palette()) {}
  ~SchemeOfTheTest() { QApplication::setPalette(m_old); }
  SchemeOfTheTest(const SchemeOfTheTest&) = delete;
  SchemeOfTheTest& operator=(const SchemeOfTheTest&) = delete;

 private:
  QPalette m_old;
};

QPalette LightScheme() { return QPalette(QColor(0xef, 0xef, 0xef)); }
QPalette DarkScheme() { return QPalette(QColor(0x30, 0x30, 0x30)); }

struct ToneCase {
  const char* name;
  TextTone tone;
};

class TextTones : public testing::TestWithParam<ToneCase> {};

// The label's text against its window: far enough apart in lightness to
// read, on either scheme, and redder than it is anything else for a fault.
void ExpectLegible(const QLabel& label, TextTone tone, const char* scheme) {
  const QColor text = label.palette().color(QPalette::WindowText);
  const QColor window = label.palette().color(QPalette::Window);
  EXPECT_GE(std::abs(text.lightness() - window.lightness()), 70)
      << scheme << ": text " << text.name().toStdString() << " on " << window.name().toStdString();
  if (tone == TextTone::Fault) {
    EXPECT_GT(text.red(), text.green() + 60) << scheme << ": " << text.name().toStdString();
    EXPECT_GT(text.red(), text.blue() + 60) << scheme << ": " << text.name().toStdString();
  }
}

TEST_P(TextTones, LegibleOnBothSchemesAndFollowTheSchemeWhileOpen) {
  SchemeOfTheTest restore;
  QApplication::setPalette(LightScheme());
  QWidget window;
  auto* label = new QLabel("text", &window);
  qv::SetTextTone(label, GetParam().tone);
  window.show();
  ExpectLegible(*label, GetParam().tone, "light");
  const QColor onLight = label->palette().color(QPalette::WindowText);

  QApplication::setPalette(DarkScheme());
  QCoreApplication::sendPostedEvents();
  ExpectLegible(*label, GetParam().tone, "dark");
  EXPECT_NE(label->palette().color(QPalette::WindowText), onLight);

  QApplication::setPalette(LightScheme());
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(label->palette().color(QPalette::WindowText), onLight);
}

INSTANTIATE_TEST_SUITE_P(Tones, TextTones,
                         testing::Values(ToneCase{"Normal", TextTone::Normal}, ToneCase{"Fault", TextTone::Fault},
                                         ToneCase{"Accent", TextTone::Accent}),
                         [](const testing::TestParamInfo<ToneCase>& info) { return std::string(info.param.name); });

// A tone can change (the port comes online again) and the label follows.
TEST(TextTone, ChangesBackToTheSchemesTextColour) {
  SchemeOfTheTest restore;
  QApplication::setPalette(DarkScheme());
  QWidget window;
  auto* label = new QLabel("text", &window);
  qv::SetTextTone(label, TextTone::Fault);
  qv::SetTextTone(label, TextTone::Normal);
  EXPECT_EQ(label->palette().color(QPalette::WindowText), window.palette().color(QPalette::WindowText));
}

}  // namespace
