// Label texts in a colour of their own (a fault in red, a note for one
// audience in the link colour) that follow the palette: legible on a light
// and on a dark colour scheme, and taken again when the scheme changes while
// the window is open.
#pragma once

#include <QColor>

class QLabel;
class QPalette;

namespace qv {

enum class TextTone {
  Normal,  // the palette's own text colour
  Fault,   // red, dark on a light window and light on a dark one
  Accent,  // the palette's link colour
};

// The colour of `tone` on `palette`.
QColor ToneColour(TextTone tone, const QPalette& palette);

// Gives the label's text the tone now and whenever its palette changes.
void SetTextTone(QLabel* label, TextTone tone);

}  // namespace qv
