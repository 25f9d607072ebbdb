// How a button picture is drawn from its SVG source, shared by the windows
// and by the build tool that draws the pictures ahead for the size the
// windows show them at (render_pictures.cpp), so that both give the same
// pixels.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

class QPainter;
class QSvgRenderer;

namespace qv::ui {

// The size of the pictures drawn ahead: the button pictures' icon size, at
// a device pixel ratio of 1.
inline constexpr int kDrawnAheadWidth = 46;
inline constexpr int kDrawnAheadHeight = 38;

// The colour a picture colour ("#rrggbb", any letter case) is drawn in on a
// dark window; empty for a colour the pictures are not drawn with.
QString DarkPictureColour(const QString& colour);
// The picture's source with its colours swapped for a dark window.
QByteArray DarkPictureSource(const QByteArray& svg);

// Draws the picture into `rect` (faded when `disabled`).
void DrawPicture(QPainter* painter, QSvgRenderer& renderer, const QRectF& rect, bool disabled);
// The picture drawn on a transparent image of `size` device pixels,
// antialiased.
QImage PictureImage(QSvgRenderer& renderer, const QSize& size, bool disabled);

// The resource name of a picture drawn ahead (":/pictures/raster/NAME.light"
// or ".dark") for the picture file ":/pictures/NAME.svg"; its content is the
// ARGB32 premultiplied pixels of kDrawnAheadWidth x kDrawnAheadHeight, row
// by row.
QString DrawnAheadResource(const QString& pictureFile, bool dark);

}  // namespace qv::ui
