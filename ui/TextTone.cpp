#include "TextTone.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPalette>

#include <algorithm>
#include <cstdlib>

namespace qv {

namespace {

// The colour with its hue kept and its lightness moved away from the
// window's where the two are too close to read (a scheme that keeps Qt's
// blue link colour on a dark window).
QColor Readable(const QColor& colour, const QColor& window) {
  constexpr int kLeast = 90;
  const int l = colour.lightness();
  const int w = window.lightness();
  if (std::abs(l - w) >= kLeast) return colour;
  const int lightness = w < 128 ? std::min(255, w + kLeast) : std::max(0, w - kLeast);
  return QColor::fromHsl(colour.hslHue(), colour.hslSaturation(), lightness);
}

}  // namespace

QColor ToneColour(TextTone tone, const QPalette& palette) {
  switch (tone) {
    case TextTone::Normal:
      return palette.color(QPalette::WindowText);
    case TextTone::Fault: {
      // A strong red whose lightness sits between the text's and the
      // middle: dark red on a light window, a light red on a dark one.
      const int textLightness = palette.color(QPalette::WindowText).lightness();
      return QColor::fromHsl(0, 200, 96 + textLightness * 35 / 100);
    }
    case TextTone::Accent:
      return Readable(palette.color(QPalette::Link), palette.color(QPalette::Window));
  }
  return palette.color(QPalette::WindowText);
}

namespace {

const char* const kToneProperty = "qvTextTone";

// Applies a label's tone again when the palette it inherits changes.
class ToneKeeper final : public QObject {
 public:
  using QObject::QObject;

  static void Apply(QLabel* label) {
    const auto tone = static_cast<TextTone>(label->property(kToneProperty).toInt());
    // The colours come from the palette the label would have without a tone
    // of its own: its parent's, or the application's for its class.
    const QPalette base = label->parentWidget() ? label->parentWidget()->palette() : QApplication::palette(label);
    QPalette palette = label->palette();
    const QColor colour = ToneColour(tone, base);
    if (palette.color(QPalette::WindowText) == colour) return;
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange)
      if (auto* label = qobject_cast<QLabel*>(watched)) Apply(label);
    return false;
  }
};

}  // namespace

void SetTextTone(QLabel* label, TextTone tone) {
  if (!label->property(kToneProperty).isValid()) label->installEventFilter(new ToneKeeper(label));
  label->setProperty(kToneProperty, static_cast<int>(tone));
  ToneKeeper::Apply(label);
}

}  // namespace qv
