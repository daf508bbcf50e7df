// The chart's own drawing of rectangles straight into the image, against
// what the raster engine draws.
#include "chart/chart_draw.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Stripes of four colours, so that a translucent fill lies over several.
QImage striped(QSize size, qreal ratio) {
  QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  const QRgb stripes[] = {0xFF050B14, 0xFF1E3048, 0xFFE74C3C, 0xFFFFFFFF};
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, stripes[(x / 3 + y / 5) % 4]);
  return image;
}

// Wicks, bodies, label boxes and dashes: each pixel the filler writes is
// the one the raster engine would, to the bit.
TEST(RectFiller, FillsThePixelsThePainterWould) {
  struct Case {
    const char *name;
    qreal ratio;
    std::optional<QRectF> clip;
  };
  const Case cases[] = {
      {"plain", 1, std::nullopt},
      {"clipped between pixels", 1, QRectF(3.6, 2.3, 60.7, 40.4)},
      {"pixel ratio 2, clipped", 2, QRectF(0, 0, 50.3, 44.8)},
  };
  const QRgb colors[] = {0xFFE74C3C, 0x801E3048, 0x3300C853, 0xCCFFD700};
  for (const Case &c : cases) {
    QImage ours = striped(QSize(80, 60), c.ratio), engine = ours.copy();
    QPainter p(&ours), q(&engine);
    if (c.clip) {
      p.setClipRect(*c.clip);
      q.setClipRect(*c.clip);
    }
    pq::chartdraw::RectFiller fill(p);
    int k = 0;
    for (double x = -2.3; x < 80; x += 7.9) {
      for (double width : {1.0, 2.0, 4.35, 5.5, 9.2, 0.4}) {
        const QRectF rect(x + width / 3, 3.7 + k % 40, width, 1.2 + k % 17);
        const QRgb color = colors[k++ % 4];
        fill.fill(rect, color);
        q.fillRect(rect, QColor::fromRgba(color));
      }
    }
    p.end();
    q.end();
    EXPECT_EQ(ours, engine) << c.name;
  }
}

}  // namespace
