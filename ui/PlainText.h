// Texts from outside the program - a menu (from a driver file or from the
// printer itself), a printer, a CUPS queue - shown as what they are: text.
//
//  - Never markup: labels are Qt::PlainText, tool tips that Qt would take for
//    rich text are escaped, "&" on a button is no shortcut.
//  - Never over its neighbours: a text that holds right-to-left letters or
//    bidirectional controls (an override such as U+202E, say) is wrapped in
//    FIRST STRONG ISOLATE ... POP DIRECTIONAL ISOLATE (U+2068 ... U+2069),
//    the Unicode way of putting a text of unknown direction into another:
//    inside, the text keeps its own order and controls; outside, it counts
//    as one neutral character, and every override or embedding it opened
//    ends with the isolate. Its own unmatched isolate controls are balanced
//    first, so that it cannot close the isolate early. A text without such
//    characters cannot change the order around it and is left as it is.
//  - Never wider than the screen: a text too long for its place is cut with
//    "…" and kept whole in its tool tip and its accessible name, which a
//    screen reader reads.
#pragma once

#include <QString>

#include <functional>

class QAbstractButton;
class QFont;
class QLabel;
class QListWidgetItem;
class QWidget;

namespace qv::ui {

inline constexpr char16_t kEllipsis = u'\u2026';

// The text isolated as above (unchanged when it needs no isolation).
QString Isolated(const QString& text);

// A tool tip that shows `text` literally, however much it looks like markup.
QString PlainToolTip(const QString& text);

// The text cut at the end, with "…", to `maxWidth` pixels on one line in the
// widget's font (whole when it fits; never cut within a character).
QString Elided(const QWidget* widget, const QString& text, int maxWidth);

// A one-line label showing `text` as plain text, cut to `maxWidth` pixels.
// The whole text is its accessible name, and its tool tip when it was cut
// (no tool tip otherwise).
void ShowPlain(QLabel* label, const QString& text, int maxWidth);
// The same label fitted to another width (the text it was given before).
void RefitPlain(QLabel* label, int maxWidth);

// A word-wrapping label showing `own` (the program's text, shown whole)
// followed by `text` as plain text, `text` cut with "…" until fits() holds
// for the label (fits() looks at the label as it stands). Tool tip and
// accessible name as for ShowPlain.
void ShowPlainFitting(QLabel* label, const QString& own, const QString& text, const std::function<bool()>& fits);

// How a word-wrapping label breaks a text in `width` pixels (between
// words, and between Chinese characters), with the fonts that really draw
// it: the number of lines, and whether a word is too long for a line (it
// would be cut off at the label's edge).
int WrappedLineCount(const QFont& font, const QString& text, int width);
bool HasOverlongWord(const QFont& font, const QString& text, int width);
// Both at once (one layout of the text): at most `maxLines` lines and no
// word too long for a line.
bool WrapsWithin(const QFont& font, const QString& text, int width, int maxLines);

// A button (a radio button, say) titled `text` literally, cut to `maxWidth`
// pixels for its text. Tool tip and accessible name as for ShowPlain.
void ShowPlain(QAbstractButton* button, const QString& text, int maxWidth);

// A list entry showing `text` (the list cuts what does not fit), whole in its
// tool tip and accessible text.
void SetPlainEntry(QListWidgetItem* entry, const QString& text);

// The widest and tallest a window may be on the screen it is on: the
// screen's available size less the window's frame.
int MaxWindowWidth(const QWidget* window);
int MaxWindowHeight(const QWidget* window);

}  // namespace qv::ui
