#include "PictureDrawing.h"

#include <QLatin1StringView>
#include <QPainter>
#include <QRegularExpression>
#include <QStringView>
#include <QSvgRenderer>

namespace qv::ui {

namespace {

// The colours the pictures are drawn with (resources/pictures/README.md) and
// what each becomes on a dark window: ink and accent turn light, bodies and
// paper dark, so every stroke keeps its contrast to what lies under it.
struct DarkColour {
  QLatin1StringView light;
  QLatin1StringView dark;
};
constexpr DarkColour kDarkColours[] = {
    {QLatin1StringView("#2f3b4c"), QLatin1StringView("#e3e9f0")},  // outlines and text strokes
    {QLatin1StringView("#2a7ab8"), QLatin1StringView("#62ade6")},  // accent
    {QLatin1StringView("#e8eef5"), QLatin1StringView("#3b4758")},  // bodies
    {QLatin1StringView("#c5d2e0"), QLatin1StringView("#56667c")},  // shaded bodies
    {QLatin1StringView("#b9d3ea"), QLatin1StringView("#2e5676")},  // accent-tinted bodies
    {QLatin1StringView("#ffffff"), QLatin1StringView("#1b222c")},  // paper, and strokes on the accent
};

}  // namespace

QString DarkPictureColour(const QString& colour) {
  const QString light = colour.toLower();
  for (const DarkColour& swap : kDarkColours)
    if (light == swap.light) return swap.dark;
  return {};
}

// The picture's colours on a dark window, all swapped in one pass.
QByteArray DarkPictureSource(const QByteArray& svg) {
  const QString text = QString::fromUtf8(svg);
  static const QRegularExpression colour("#[0-9A-Fa-f]{6}\\b");
  QString out;
  out.reserve(text.size());
  qsizetype done = 0;
  for (auto it = colour.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    out += QStringView(text).mid(done, match.capturedStart() - done);
    const QString dark = DarkPictureColour(match.captured());
    out += dark.isEmpty() ? match.captured() : dark;
    done = match.capturedEnd();
  }
  out += QStringView(text).mid(done);
  return out.toUtf8();
}

void DrawPicture(QPainter* painter, QSvgRenderer& renderer, const QRectF& rect, bool disabled) {
  painter->save();
  if (disabled) painter->setOpacity(0.4);
  renderer.render(painter, rect);
  painter->restore();
}

QImage PictureImage(QSvgRenderer& renderer, const QSize& size, bool disabled) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    DrawPicture(&painter, renderer, QRectF(QPointF(0, 0), QSizeF(size)), disabled);
  }
  return image;
}

QString DrawnAheadResource(const QString& pictureFile, bool dark) {
  QStringView name(pictureFile);
  const qsizetype slash = name.lastIndexOf(u'/');
  if (slash >= 0) name = name.mid(slash + 1);
  if (name.endsWith(QLatin1StringView(".svg"), Qt::CaseInsensitive)) name.chop(4);
  QString resource = QStringLiteral(":/pictures/raster/");
  resource.append(name);
  resource.append(dark ? QLatin1StringView(".dark") : QLatin1StringView(".light"));
  return resource;
}

}  // namespace qv::ui
