// Build tool: draws the button pictures ahead, as the windows would draw
// them at their icon size, for the program to embed.
//
//   render_pictures OUTDIR PICTURE.svg...
//
// writes OUTDIR/NAME.light and OUTDIR/NAME.dark (see PictureDrawing.h).
#include "PictureDrawing.h"

#include <QFile>
#include <QFileInfo>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv) {
  // OUTDIR alone is accepted: the loop below then has nothing to do and the result is 0.
  if (argc < 2) {
    std::fprintf(stderr, "usage: render_pictures OUTDIR PICTURE.svg...\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  const QSize size(qv::ui::kDrawnAheadWidth, qv::ui::kDrawnAheadHeight);
  // The first failure ends the run with 1; files written for earlier pictures stay.
  for (int k = 2; k < argc; ++k) {
    const QString path = QString::fromLocal8Bit(argv[k]);
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "render_pictures: cannot read %s\n", argv[k]);
      return 1;
    }
    const QByteArray svg = source.readAll();
    for (const bool dark : {false, true}) {
      // The colours are part of the SVG source, so each variant is parsed by a renderer of its
      // own.
      QSvgRenderer renderer(dark ? qv::ui::DarkPictureSource(svg) : svg);
      if (!renderer.isValid()) {
        std::fprintf(stderr, "render_pictures: %s is no valid SVG\n", argv[k]);
        return 1;
      }
      const QImage image = qv::ui::PictureImage(renderer, size, false);
      const QString name = QFileInfo(qv::ui::DrawnAheadResource(path, dark)).fileName();
      QFile file(out + "/" + name);
      const auto bytes = static_cast<qint64>(image.sizeInBytes());
      // The file has no header or row padding, so a row must be exactly 46 * 4 = 184 bytes, 6992
      // for the picture. QFile buffers its writes, and flush() brings out an error such as a full
      // disk while it can still be reported.
      if (image.bytesPerLine() != size.width() * 4 || !file.open(QIODevice::WriteOnly) ||
          file.write(reinterpret_cast<const char*>(image.constBits()), bytes) != bytes || !file.flush()) {
        std::fprintf(stderr, "render_pictures: cannot write %s\n", qPrintable(file.fileName()));
        return 1;
      }
    }
  }
  return 0;
}
