// The chart's own drawing of rectangles and thin lines straight into the
// image, against what the raster engine draws.
#include "chart/chart_draw.h"
#include "chart/hairlines.h"

#include <QImage>
#include <QPainter>
#include <QPen>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <vector>

namespace {

constexpr QRgb kBackground = 0xFF050B14;
constexpr QRgb kWhite = 0xFFFFFFFF;

QImage canvas(QSize size, qreal ratio = 1,
              QImage::Format format = QImage::Format_ARGB32_Premultiplied) {
  QImage image((QSizeF(size) * ratio).toSize(), format);
  image.setDevicePixelRatio(ratio);
  image.fill(QColor::fromRgba(kBackground));
  return image;
}

// How much of a white line a pixel shows over the background, 0..1.
double ink(const QImage &image, int x, int y) {
  return (qGreen(image.pixel(x, y)) - qGreen(kBackground)) / double(255 - qGreen(kBackground));
}

int distance(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                   std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
}

int largestDifference(const QImage &a, const QImage &b) {
  int most = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      most = std::max(most, distance(a.pixel(x, y), b.pixel(x, y)));
  return most;
}

struct Drawing {
  std::vector<QLineF> lines{};
  int dash = 0;
  int gap = 0;
  std::optional<QRectF> clip{};
};

void drawHairlines(QImage &image, const Drawing &d, QRgb color = kWhite) {
  QPainter p(&image);
  if (d.clip) p.setClipRect(*d.clip);
  pq::chartdraw::Hairlines(p).drawLines(d.lines.data(), int(d.lines.size()), color, d.dash, d.gap);
}

// The raster engine's own thin lines: a cosmetic one-pixel pen, antialiased.
void drawWithEngine(QImage &image, const Drawing &d, QRgb color = kWhite) {
  QPainter p(&image);
  if (d.clip) p.setClipRect(*d.clip);
  p.setRenderHint(QPainter::Antialiasing, true);
  QPen pen(QColor::fromRgba(color), 1);
  pen.setCosmetic(true);
  pen.setCapStyle(Qt::FlatCap);
  if (d.dash > 0) pen.setDashPattern({double(d.dash), double(d.gap)});
  p.setPen(pen);
  p.drawLines(d.lines.data(), int(d.lines.size()));
}

// Lines of every slope and length, some of no length, some far off the
// canvas's edges.
std::vector<QLineF> assortedLines(unsigned seed, QSizeF size) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> x(-0.2 * size.width(), 1.2 * size.width());
  std::uniform_real_distribution<double> y(-0.2 * size.height(), 1.2 * size.height());
  std::uniform_real_distribution<double> step(-90, 90), unit(0, 1);
  std::vector<QLineF> lines{};
  for (int i = 0; i < 120; ++i) {
    const QPointF a(x(random), y(random));
    const double kind = unit(random);
    const QPointF b = kind < 0.15   ? a + QPointF(step(random), 0)
                      : kind < 0.3  ? a + QPointF(0, step(random))
                      : kind < 0.35 ? a
                      : kind < 0.45 ? a + QPointF(step(random), step(random)) * 0.01
                                    : a + QPointF(step(random), step(random));
    lines.emplace_back(a, b);
  }
  return lines;
}

TEST(Hairlines, DrawWhatTheRasterEnginesThinLinesDraw) {
  struct Case {
    const char *name;
    int dash, gap;
    qreal ratio;
    std::optional<QRectF> clip{};
  };
  const Case cases[] = {
      {"solid", 0, 0, 1, std::nullopt},
      {"the neighbouring levels' dashes", 6, 3, 1, std::nullopt},
      {"the strokes' dashes, clipped", 3, 3, 1, QRectF(10.6, 5.3, 169.7, 160)},
      {"solid at pixel ratio 2, clipped", 0, 0, 2, QRectF(0, 0, 150, 120.4)},
      {"dashed at pixel ratio 2", 6, 3, 2, std::nullopt},
  };
  const QSize size(200, 180);
  unsigned seed = 1;
  for (const Case &c : cases) {
    Drawing d{assortedLines(seed++, QSizeF(size)), c.dash, c.gap, c.clip};
    QImage ours = canvas(size, c.ratio), engine = canvas(size, c.ratio);
    drawHairlines(ours, d, 0xFFFFB300);
    drawWithEngine(engine, d, 0xFFFFB300);
    // Only rounding apart: the picture of a chart does not move.
    EXPECT_LE(largestDifference(ours, engine), 4) << c.name;
  }

  // A moving average: a polyline in a one-unit pen at a pixel ratio of 1.
  std::mt19937 random(11);
  std::uniform_real_distribution<double> jitter(-6, 6);
  std::vector<QPointF> points;
  for (double x = -3; x < 205; x += 6.2)
    points.emplace_back(x, 90 + 60 * std::sin(x / 25) + jitter(random));
  QImage ours = canvas(size), engine = canvas(size);
  {
    QPainter p(&ours);
    pq::chartdraw::Hairlines(p).drawPolyline(points.data(), int(points.size()), 0xFF29B6F6);
  }
  {
    QPainter p(&engine);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor::fromRgba(0xFF29B6F6), 1, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    p.drawPolyline(points.data(), int(points.size()));
  }
  EXPECT_LE(largestDifference(ours, engine), 4) << "polyline";
}

// Each pixel along the line's longer axis takes its share of the line's
// length; across, the line's centre splits between two pixels by distance.
TEST(Hairlines, ASolidLineCoversEachPixelOnceAroundItsCentre) {
  const QLineF lines[] = {
      {QPointF(10.3, 20.2), QPointF(90.7, 45.6)},   // shallow
      {QPointF(90.7, 45.6), QPointF(10.3, 20.2)},   // the same, backwards
      {QPointF(20.25, 10.4), QPointF(47.5, 88.9)},  // steep
      {QPointF(5.5, 30.25), QPointF(80.25, 30.25)},
  };
  for (const QLineF &line : lines) {
    QImage image = canvas(QSize(100, 100));
    drawHairlines(image, Drawing{{line}});
    const bool steep = std::abs(line.dy()) > std::abs(line.dx());
    const double from = std::min(steep ? line.y1() : line.x1(), steep ? line.y2() : line.x2());
    const double to = std::max(steep ? line.y1() : line.x1(), steep ? line.y2() : line.x2());
    const double slope = steep ? line.dx() / line.dy() : line.dy() / line.dx();
    const auto at = [&](int major, int minor) {
      return steep ? ink(image, minor, major) : ink(image, major, minor);
    };
    double total = 0;
    for (int major = 0; major < 100; ++major) {
      double cover = 0, moment = 0;
      for (int minor = 0; minor < 100; ++minor) {
        cover += at(major, minor);
        moment += at(major, minor) * (minor + 0.5);
      }
      total += cover;
      const double share =
          std::clamp(std::min(to, major + 1.0) - std::max(from, double(major)), 0.0, 1.0);
      ASSERT_NEAR(cover, share, 0.03)
          << "pixel " << major << " of " << line.x1() << "," << line.y1();
      if (share < 1) continue;
      const double centre = (steep ? line.x1() + (major + 0.5 - line.y1()) * slope
                                   : line.y1() + (major + 0.5 - line.x1()) * slope);
      EXPECT_NEAR(moment / cover, centre, 0.05) << "pixel " << major;
    }
    EXPECT_NEAR(total, to - from, 0.1);
  }
}

TEST(Hairlines, DashesCountFromTheLineStartWhicheverWayItRuns) {
  struct Case {
    const char *name;
    QLineF line;
    int firstOn;  // the pixel of the start's dash that lies furthest from the start
    int step;     // from the start towards the end
  };
  const Case cases[] = {
      {"forwards", QLineF(5, 10.5, 60, 10.5), 10, 1},
      {"backwards", QLineF(60, 10.5, 5, 10.5), 54, -1},
      {"forwards from within a pixel", QLineF(5.3, 10.5, 60, 10.5), 10, 1},
  };
  for (const Case &c : cases) {
    QImage image = canvas(QSize(70, 20));
    drawHairlines(image, Drawing{{c.line}, 6, 3});
    // Six on, three off, from the dash at the start.
    for (int k = 0; k < 40; ++k) {
      const int x = c.firstOn - c.step * 5 + c.step * k;
      const bool on = k % 9 < 6;
      EXPECT_EQ(ink(image, x, 10) > 0.5, on) << c.name << " at " << x;
    }
  }
  // A steep line counts its dashes in rows.
  QImage image = canvas(QSize(20, 70));
  drawHairlines(image, Drawing{{QLineF(10.5, 5, 12.5, 60)}, 3, 3});
  for (int y = 5; y < 59; ++y) {
    const double row = ink(image, 10, y) + ink(image, 11, y) + ink(image, 12, y);
    EXPECT_EQ(row > 0.5, (y - 5) % 6 < 3) << y;
  }
}

TEST(Hairlines, StayInsideTheClipAndKeepTheirDashesWhereTheyAreCut) {
  const Drawing whole{{QLineF(3.2, 4.7, 96.3, 61.9), QLineF(97, 5, 2, 70)}, 6, 3};
  Drawing clipped = whole;
  clipped.clip = QRectF(20.6, 10.3, 49.7, 40.4);
  QImage all = canvas(QSize(100, 80)), cut = canvas(QSize(100, 80));
  drawHairlines(all, whole);
  drawHairlines(cut, clipped);
  // The engine keeps the pixels whose edges round into the clip.
  const QRect inside(QPoint(21, 10), QPoint(69, 50));
  int drawn = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 100; ++x) {
      if (inside.contains(x, y)) {
        ASSERT_EQ(cut.pixel(x, y), all.pixel(x, y)) << x << "," << y;
        drawn += cut.pixel(x, y) != kBackground;
      } else {
        ASSERT_EQ(cut.pixel(x, y), kBackground) << x << "," << y;
      }
    }
  EXPECT_GT(drawn, 40);
}

// One device pixel wide and dashes of device pixels, as the engine draws a
// cosmetic pen on a high-density screen.
TEST(Hairlines, AtPixelRatioTwoLinesAreOneDevicePixelWideAndDashesDevicePixelsLong) {
  QImage image = canvas(QSize(60, 20), 2);
  drawHairlines(image, Drawing{{QLineF(2, 10.25, 50, 10.25)}, 6, 3});  // device row 20
  for (int x = 4; x < 100; ++x) {
    EXPECT_EQ(ink(image, x, 19), 0) << x;
    EXPECT_EQ(ink(image, x, 21), 0) << x;
    EXPECT_EQ(ink(image, x, 20) > 0.5, (x - 4) % 9 < 6) << x;
  }
}

// A target the lines cannot be written into directly (here an image of
// another format) gets the painter's own lines, and polylines at a pixel
// ratio of 2 (wider than a device pixel) the painter's stroke.
TEST(Hairlines, WhereTheyCannotBeWrittenThePainterDrawsThem) {
  const Drawing d{assortedLines(7, QSizeF(120, 90)), 6, 3};
  QImage ours = canvas(QSize(120, 90), 1, QImage::Format_ARGB32);
  QImage engine = ours.copy();
  drawHairlines(ours, d);
  drawWithEngine(engine, d);
  EXPECT_EQ(ours, engine);

  const QPointF points[] = {{3, 40.5}, {30.2, 10.7}, {61.4, 70.1}, {90.3, 44.4}};
  QImage wide = canvas(QSize(100, 80), 2), engineWide = wide.copy();
  {
    QPainter p(&wide);
    pq::chartdraw::Hairlines(p).drawPolyline(points, 4, kWhite);
  }
  {
    QPainter p(&engineWide);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor::fromRgba(kWhite), 1, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    p.drawPolyline(points, 4);
  }
  EXPECT_EQ(wide, engineWide);
}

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
      for (double width : {1.0, 2.0, 3.0, 4.35, 5.5, 7.0, 9.2, 0.4}) {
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
