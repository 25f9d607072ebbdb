#include "PlainText.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidgetItem>
#include <QScreen>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace qv::ui {

namespace {

constexpr char16_t kFirstStrongIsolate = u'\u2068';
constexpr char16_t kPopDirectionalIsolate = u'\u2069';
constexpr char16_t kLineSeparator = u'\u2028';

// Room for a window's frame and title bar before the window is shown (and
// its frame known).
constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 48;

constexpr const char* kWholeText = "qvWholeText";

// Characters that can change the order of the text around them: strong
// right-to-left letters, Arabic digits, and the explicit bidirectional
// controls.
bool ChangesOrder(char32_t c) {
  switch (QChar::direction(c)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirPDF:
    case QChar::DirLRI:
    case QChar::DirRLI:
    case QChar::DirFSI:
    case QChar::DirPDI:
      return true;
    default:
      return false;
  }
}

// Grapheme boundaries of a text, from 0 to its length.
std::vector<qsizetype> CutPoints(const QString& text) {
  std::vector<qsizetype> points;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  for (qsizetype p = finder.position(); p >= 0; p = finder.toNextBoundary()) points.push_back(p);
  if (points.empty() || points.back() != text.size()) points.push_back(text.size());
  return points;
}

void KeepWhole(QWidget* widget, const QString& whole, bool cut) {
  widget->setToolTip(cut ? PlainToolTip(whole) : QString());
  widget->setAccessibleName(whole);
}

}  // namespace

QString Isolated(const QString& text) {
  const QList<uint> chars = text.toUcs4();
  if (std::none_of(chars.begin(), chars.end(), [](uint c) { return ChangesOrder(c); })) return text;
  // Its own isolates: a closing one without its opening gets an opening in
  // front, an opening one without its closing a closing at the end.
  int open = 0;
  int strayClosing = 0;
  QString inner;
  inner.reserve(text.size());
  for (QChar c : text) {
    switch (c.direction()) {
      case QChar::DirLRI:
      case QChar::DirRLI:
      case QChar::DirFSI:
        ++open;
        break;
      case QChar::DirPDI:
        if (open > 0) --open;
        else ++strayClosing;
        break;
      case QChar::DirB:
        // A paragraph break would end the isolate: a line break instead.
        inner += QChar(kLineSeparator);
        continue;
      default:
        break;
    }
    inner += c;
  }
  return QString(1 + strayClosing, QChar(kFirstStrongIsolate)) + inner +
         QString(1 + open, QChar(kPopDirectionalIsolate));
}

QString PlainToolTip(const QString& text) {
  // Qt takes a tool tip for rich text when it looks like markup; such a text
  // is given as a paragraph of escaped text, blanks and line breaks kept.
  if (!Qt::mightBeRichText(text)) return text;
  return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

QString Elided(const QWidget* widget, const QString& text, int maxWidth) {
  const QFontMetrics metrics(widget->font());
  if (metrics.horizontalAdvance(text) <= maxWidth) return text;
  return metrics.elidedText(text, Qt::ElideRight, std::max(0, maxWidth));
}

void ShowPlain(QLabel* label, const QString& text, int maxWidth) {
  label->setTextFormat(Qt::PlainText);
  label->setProperty(kWholeText, text);
  const QString shown = Elided(label, text, maxWidth);
  label->setText(Isolated(shown));
  KeepWhole(label, text, shown != text);
}

void RefitPlain(QLabel* label, int maxWidth) { ShowPlain(label, label->property(kWholeText).toString(), maxWidth); }

void ShowPlainFitting(QLabel* label, const QString& own, const QString& text, const std::function<bool()>& fits) {
  label->setTextFormat(Qt::PlainText);
  label->setProperty(kWholeText, own + text);
  label->setText(own + Isolated(text));
  if (fits()) {
    KeepWhole(label, own + text, false);
    return;
  }
  // The longest beginning of the text that fits with the ellipsis.
  const std::vector<qsizetype> points = CutPoints(text);
  const auto show = [&](std::size_t k) { label->setText(own + Isolated(text.left(points[k]) + kEllipsis)); };
  std::size_t lo = 0;
  std::size_t hi = points.size() - 1;  // the whole text does not fit
  while (hi - lo > 1) {
    const std::size_t mid = (lo + hi) / 2;
    show(mid);
    if (fits()) lo = mid;
    else hi = mid;
  }
  show(lo);
  KeepWhole(label, own + text, true);
}

namespace {

// Runs `f` on every line of the text laid out as a word-wrapping label lays
// it out.
template <class F>
void ForEachWrappedLine(const QFont& font, const QString& text, int width, F&& f) {
  QString laidOut = text;
  laidOut.replace(QLatin1Char('\n'), QChar(kLineSeparator));
  QTextLayout layout(laidOut, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    f(line);
  }
  layout.endLayout();
}

}  // namespace

int WrappedLineCount(const QFont& font, const QString& text, int width) {
  int lines = 0;
  ForEachWrappedLine(font, text, width, [&](const QTextLine&) { ++lines; });
  return lines;
}

bool HasOverlongWord(const QFont& font, const QString& text, int width) {
  bool overlong = false;
  ForEachWrappedLine(font, text, width, [&](const QTextLine& line) { overlong |= line.naturalTextWidth() > width; });
  return overlong;
}

bool WrapsWithin(const QFont& font, const QString& text, int width, int maxLines) {
  int lines = 0;
  bool overlong = false;
  ForEachWrappedLine(font, text, width, [&](const QTextLine& line) {
    ++lines;
    overlong |= line.naturalTextWidth() > width;
  });
  return lines <= maxLines && !overlong;
}

void ShowPlain(QAbstractButton* button, const QString& text, int maxWidth) {
  const QString shown = Elided(button, text, maxWidth);
  QString title = Isolated(shown);
  title.replace(QLatin1Char('&'), QStringLiteral("&&"));
  button->setText(title);
  KeepWhole(button, text, shown != text);
}

void SetPlainEntry(QListWidgetItem* entry, const QString& text) {
  entry->setText(Isolated(text));
  entry->setToolTip(PlainToolTip(text));
  entry->setData(Qt::AccessibleTextRole, text);
}

namespace {

const QScreen* ScreenOf(const QWidget* window) {
  const QScreen* screen = window->screen();
  return screen ? screen : QGuiApplication::primaryScreen();
}

}  // namespace

int MaxWindowWidth(const QWidget* window) {
  const QScreen* screen = ScreenOf(window);
  if (!screen) return QWIDGETSIZE_MAX;
  const QWidget* top = window->window();
  const int frame = top->isVisible() ? top->frameGeometry().width() - top->width() : 0;
  return screen->availableGeometry().width() - std::max(frame, kFrameWidth);
}

int MaxWindowHeight(const QWidget* window) {
  const QScreen* screen = ScreenOf(window);
  if (!screen) return QWIDGETSIZE_MAX;
  const QWidget* top = window->window();
  const int frame = top->isVisible() ? top->frameGeometry().height() - top->height() : 0;
  return screen->availableGeometry().height() - std::max(frame, kFrameHeight);
}

}  // namespace qv::ui
