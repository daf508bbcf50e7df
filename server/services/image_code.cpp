/*
 * Draws a random code, one tilted character at a time over coloured noise lines, and returns the
 * text together with its PNG bytes.
 */
#include "server/services/image_code.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

namespace pqs {

ImageCode ImageCode::generate(int length) {
  // No 0/O or 1/I: a person must be able to read it back.
  static const QString kAlphabet = QStringLiteral("23456789ABCDEFGHJKLMNPQRSTUVWXYZ");
  auto *rng = QRandomGenerator::system();
  ImageCode out;
  for (int i = 0; i < length; ++i) out.code += kAlphabet[rng->bounded(int(kAlphabet.size()))];

  QImage image(120, 44, QImage::Format_RGB32);
  image.fill(QColor(0xf4, 0xf6, 0xfa));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 6; ++i) {  // background noise lines
    p.setPen(QPen(QColor::fromHsv(rng->bounded(360), 60, 200), 1));
    p.drawLine(rng->bounded(120), rng->bounded(44), rng->bounded(120), rng->bounded(44));
  }
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setPixelSize(26);
  font.setBold(true);
  p.setFont(font);
  for (int i = 0; i < length; ++i) {
    p.save();
    // Characters start at x = 14, 40, 66 and 92, which suits the 120-pixel width; a fifth would
    // start at 118. Without the save and restore around each one, the shifts and rotations would
    // add up.
    p.translate(14 + i * 26, 32);
    p.rotate(rng->bounded(-18, 19));
    p.setPen(QColor::fromHsv(rng->bounded(360), 200, 110));
    p.drawText(0, 0, QString(out.code[i]));
    p.restore();
  }
  // Painting must end before the image is encoded.
  p.end();

  QBuffer buffer(&out.png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return out;
}

}  // namespace pqs
