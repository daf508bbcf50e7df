#include "chart/kline_painter.h"
#include "chart/kline_chart_frame.h"
#include "chart/kline_controller.h"
#include "chart/kline_crosshair_painter.h"
#include "chart/kline_layout.h"
#include "chart/label_board.h"
#include "chart_fixtures.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

namespace {

using namespace charttest;

constexpr QSize kCanvas(800, 522);  // plot 31..279, lower panel 318..458, time axis at 500

QImage render(pq::KLineController &c, bool light = false, QSize size = kCanvas) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  pq::KLinePainter painter(c, light);
  painter.paint(p, QSizeF(size));
  return image;
}

// Channel distance of two colours, the larger of the four.
int distance(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                   std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
}

// `color` at `opacity` over an opaque `background`.
QRgb over(QRgb color, double opacity, QRgb background) {
  const double a = opacity * qAlpha(color) / 255.0;
  auto mix = [a](int c, int b) { return int(std::lround(c * a + b * (1 - a))); };
  return qRgb(mix(qRed(color), qRed(background)), mix(qGreen(color), qGreen(background)),
              mix(qBlue(color), qBlue(background)));
}

// Three bars filling an 800-pixel canvas: slots of 248 pixels centred at
// 124, 372 and 620; prices 10..14 map onto the plot.
struct ThreeBars {
  pq::KLineController c;
  explicit ThreeBars(std::vector<pq::ChanFractal> fractals = {},
                     std::vector<pq::ChanZhongShu> pivots = {}) {
    c.setChanData(snapshot({bar(minuteText(0), 10.5, 12, 10, 11.5),  // rising
                            bar(minuteText(1), 13.5, 14, 12, 12.5),  // falling
                            bar(minuteText(2), 12, 13.5, 11, 12)},   // flat body
                           std::move(fractals), std::move(pivots)),
                  1);
  }
  // Coordinates as the painter computes them for this window.
  double x(int i) const { return 124 + 248.0 * i; }
  double y(double price) const {
    const double lo = 10 - 0.2, hi = 14 + 0.2;  // 5 % padding on each side
    return 31 + (1 - (price - lo) / (hi - lo)) * 248;
  }
};

TEST(KLineLayout, PanelsOfACanvas) {
  struct Case {
    QSizeF size;
    double padding, plotTop, plotBottom, subTop, subBottom, chartWidth;
  };
  const Case cases[] = {
      {{800, 522}, 31, 31, 279, 318, 458, 744},
      {{800, 122}, 24, 24, 38, 70, 98, 744},      // 6.2 clamped up
      {{800, 1022}, 40, 40, 580, 628, 908, 744},  // 62 clamped down
  };
  for (const Case &c : cases) {
    const auto l = pq::KLineChartLayout::fromSize(c.size);
    EXPECT_DOUBLE_EQ(l.padding, c.padding) << c.size.height();
    EXPECT_DOUBLE_EQ(l.plotTop, c.plotTop);
    EXPECT_DOUBLE_EQ(l.plotBottom, c.plotBottom);
    EXPECT_DOUBLE_EQ(l.subTop, c.subTop);
    EXPECT_DOUBLE_EQ(l.subBottom, c.subBottom);
    EXPECT_DOUBLE_EQ(l.chartWidth, c.chartWidth);
  }
}

TEST(KLinePainter, CandleAndVolumeColoursAreTheRiseAndFallColours) {
  for (const bool light : {false, true}) {
    ThreeBars t;
    const QImage image = render(t.c, light);
    const QRgb bg = pq::ChartColors::of(light).background;
    // Bodies: rising 10.5..11.5, falling 12.5..13.5; probed beside the wick.
    EXPECT_EQ(image.pixel(int(t.x(0)) + 30, int(t.y(11))), pq::ChartColors::rise);
    EXPECT_EQ(image.pixel(int(t.x(1)) + 30, int(t.y(13))), pq::ChartColors::fall);
    // Open equal to close: a one-pixel line of the candle's width in the rise colour.
    const int flatY = int(std::lround(t.y(12)));
    EXPECT_EQ(image.pixel(int(t.x(2)) + 60, flatY), pq::ChartColors::rise);
    EXPECT_EQ(image.pixel(int(t.x(2)) + 60, flatY + 3), bg);
    // The layout was handed back.
    EXPECT_NEAR(*t.c.yToPrice(t.y(12)), 12, 1e-9);

    t.c.toggleSubIndicator();  // volume: equal volumes fill the whole panel
    const QImage volume = render(t.c, light);
    EXPECT_LE(distance(volume.pixel(int(t.x(0)) + 30, 400), over(pq::ChartColors::rise, 0.6, bg)),
              1);
    EXPECT_LE(distance(volume.pixel(int(t.x(1)) + 30, 400), over(pq::ChartColors::fall, 0.6, bg)),
              1);
  }
}

TEST(KLinePainter, StrokePassesThroughItsTwoFractalPoints) {
  // A bottom at bar 0's low and a top at bar 2's high, without labels.
  ThreeBars t({fractal(minuteText(0), false, 10), fractal(minuteText(2), true, 13.5)});
  const QImage image = render(t.c, true);
  const QRgb line = pq::ChartColors::light.mainLine;
  const QPointF a(t.x(0), t.y(10)), b(t.x(2), t.y(13.5));
  const QPointF d = b - a;
  const double length = std::hypot(d.x(), d.y());
  int onLine = 0, offLine = 0;
  for (int y = 0; y < 310; ++y) {
    for (int x = 0; x < 744; ++x) {
      if (distance(image.pixel(x, y), line) > 120) continue;  // mostly line-coloured
      const QPointF p(x + 0.5, y + 0.5);
      const double along = QPointF::dotProduct(p - a, d) / length;
      const double across = std::abs(d.x() * (p.y() - a.y()) - d.y() * (p.x() - a.x())) / length;
      (across <= 1.5 && along >= -1 && along <= length + 1 ? onLine : offLine) += 1;
    }
  }
  EXPECT_EQ(offLine, 0);
  EXPECT_GT(onLine, length * 0.4);  // dashes of 3 every 6 pixels
}

TEST(KLinePainter, PivotBoxCoversItsPricesAndBarsAndNotTheAxis) {
  ThreeBars t({}, {pivot(minuteText(0), minuteText(1), 13, 11, true)});
  const QImage image = render(t.c);
  const QRgb bg = pq::ChartColors::dark.background;
  const QRgb fill = over(0x33E74C3C, 1, bg);
  // Between the two candles, above the middle line: the box's fill.
  const int between = int((t.x(0) + t.x(1)) / 2);
  EXPECT_LE(distance(image.pixel(between, int(t.y(12.5))), fill), 2);
  // Outside its prices and outside its bars: background.
  EXPECT_EQ(image.pixel(between, int(t.y(13.4))), bg);
  EXPECT_EQ(image.pixel(int(t.x(0)) - 100, int(t.y(12.5))), bg);
  EXPECT_EQ(image.pixel(int(t.x(1)) + 100, int(t.y(12.5))), bg);
  // Edges 4 pixels outside the bars, at the two prices.
  const QRgb border = over(0xAAE74C3C, 1, bg);
  EXPECT_LE(distance(image.pixel(int(t.x(0)) - 4, int(t.y(12.5))), border), 24);
  EXPECT_LE(distance(image.pixel(between, int(std::lround(t.y(13)))), border), 24);
  ASSERT_EQ(t.c.renderHitTargets().size(), 1u);
  EXPECT_EQ(t.c.renderHitTargets()[0].id, QStringLiteral("center:0:1:13.0:11.0"));

  // Scrolled so that the box reaches past the plot: it stops at the axis.
  pq::KLineController wide;
  wide.setChanData(snapshot(rampBars(30), {}, {pivot(minuteText(20), minuteText(28), 13, 11)}), 1);
  wide.setVisibleCount(20);
  wide.setScrollOffset(5);  // bars 5..25 shown
  const QImage clipped = render(wide);
  // Nor into the lower panel, with a pivot that reaches far below the prices
  // on screen (lower panel 318..458 on this canvas).
  pq::KLineController deep;
  deep.setChanData(snapshot(rampBars(30), {}, {pivot(minuteText(20), minuteText(28), 12, 2)}), 1);
  const QImage below = render(deep);
  const QRgb downFill = over(0x3300C853, 1, bg), upFill = over(0x33E74C3C, 1, bg);
  int inLowerPanel = 0;
  for (int y = 320; y < 456; ++y)
    for (int x = 0; x < 744; ++x)
      inLowerPanel +=
          distance(below.pixel(x, y), downFill) <= 2 || distance(below.pixel(x, y), upFill) <= 2;
  EXPECT_EQ(inLowerPanel, 0);
  // (The live price tag of the hidden last bar, 12.9, is on the axis too.)
  const double liveY = *wide.priceToY(12.9);
  for (int x = 745; x < 800; ++x)
    for (int y = 0; y < 310; ++y)
      if (std::abs(y - liveY) > 10) {
        ASSERT_GT(distance(clipped.pixel(x, y), fill), 2) << x << "," << y;
      }
}

TEST(KLinePainter, AlertLinesLieAtTheirPrices) {
  ThreeBars t;
  pq::PriceAlert up;
  up.type = QStringLiteral("up");
  up.price = 13;
  pq::PriceAlert down = up;
  down.type = QStringLiteral("down");
  down.price = 11;
  pq::PriceAlert disabled = up;
  disabled.price = 12.3;
  disabled.enabled = false;
  t.c.setAlerts({up, down, disabled});
  const QImage image = render(t.c);
  const pq::ChartColors &colors = pq::ChartColors::dark;
  const QRgb bg = colors.background;
  constexpr int kFree = 250;  // between the first two candles
  auto rowsOf = [&](QRgb color) {
    std::vector<int> rows;
    for (int y = 0; y < 310; ++y)
      if (distance(image.pixel(kFree, y), over(color, 204 / 255.0, bg)) < 60) rows.push_back(y);
    return rows;
  };
  const std::pair<QRgb, double> lines[] = {{colors.alertUp, 13.0}, {colors.alertDown, 11.0}};
  for (const auto &[color, price] : lines) {
    const std::vector<int> rows = rowsOf(color);
    ASSERT_FALSE(rows.empty()) << price;
    for (int y : rows) EXPECT_LE(std::abs(y + 0.5 - t.y(price)), 1.5) << price;
  }
  // No line at the disabled alert's price.
  EXPECT_EQ(image.pixel(kFree, int(t.y(12.3))), bg);
  // Each tag sits whole at the plot's left on its line (its outline crosses
  // the line's row there); the price axis is left to the price ticks.
  for (const auto &[color, price] : lines) {
    int outline = 0, onAxis = 0;
    for (int y = int(t.y(price)) - 9; y <= int(t.y(price)) + 9; ++y) {
      for (int x = 0; x < 8; ++x) outline += distance(image.pixel(x, y), color) < 60;
      for (int x = 745; x < kCanvas.width(); ++x) onAxis += distance(image.pixel(x, y), color) < 60;
    }
    EXPECT_GT(outline, 8) << price;
    EXPECT_EQ(onAxis, 0) << price;
  }
}

// The price axis ticks of this canvas lie at 14.2, 13.1, 12.0, 10.9 and 9.8;
// the live price tag at the last close (12.0) takes the place of the tick it
// would cover.
TEST(KLinePainter, PriceAxisLeavesOutTheTickUnderTheLivePriceTag) {
  ThreeBars t;
  const QImage image = render(t.c);
  const QRgb axisText = pq::ChartColors::dark.axisText;
  auto axisPixels = [&](double y, QRgb color, int tolerance) {
    int n = 0;
    for (int py = int(y) - 6; py <= int(y) + 6; ++py)
      for (int px = 800 - 56 + 2; px < 800; ++px)
        n += distance(image.pixel(px, py), color) < tolerance;
    return n;
  };
  EXPECT_EQ(axisPixels(t.y(12.0), axisText, 40), 0) << "the tick under the tag is left out";
  EXPECT_GT(axisPixels(t.y(12.0), pq::ChartColors::rise, 2), 100) << "the tag in the bar's colour";
  EXPECT_GT(axisPixels(t.y(13.1), axisText, 40), 0) << "the others stay";
  EXPECT_GT(axisPixels(t.y(14.2), axisText, 40), 0);
}

TEST(KLinePainter, EmptyFlatAndSingleBarChartsPaintWithoutNaN) {
  pq::KLineController empty;
  const QImage blank = render(empty);
  EXPECT_EQ(blank.pixel(400, 200), pq::ChartColors::dark.background);
  EXPECT_EQ(blank.pixel(790, 510), pq::ChartColors::dark.background);

  pq::KLineController flat;
  flat.setChanData(
      snapshot({bar(minuteText(0), 10, 10, 10, 10), bar(minuteText(1), 10, 10, 10, 10)},
               {fractal(minuteText(0), true, 10, QStringLiteral("A"))}),
      1);
  flat.toggleMA(1);
  const QImage image = render(flat);
  EXPECT_EQ(flat.minPrice(), flat.maxPrice());  // no padding around a flat series
  EXPECT_EQ(flat.yToPrice(100), std::nullopt);
  // The bodies sit on the plot's middle row (left of where the average starts).
  EXPECT_EQ(image.pixel(int(744 / 4) - 60, 155), pq::ChartColors::rise);
  flat.showCrosshairAt(100, 100, 744);
  QPainter p(&const_cast<QImage &>(image));
  pq::KLineCrosshairPainter(flat, false).paint(p, QSizeF(kCanvas));  // draws nothing, no NaN

  pq::KLineController one;
  one.setChanData(snapshot({bar(minuteText(0), 10, 11, 9, 10.5)}), 1);
  render(one);
  EXPECT_LT(one.minPrice(), one.maxPrice());
}

TEST(KLinePainter, CrosshairLayerLeavesTheCachedPictureAlone) {
  ThreeBars t({fractal(minuteText(0), false, 10, QStringLiteral("B1")),
               fractal(minuteText(2), true, 13.5, QStringLiteral("C2"))});
  pq::KLineChartFrame frame(t.c, false);
  frame.resize(kCanvas);
  const QImage before = frame.staticPicture().copy();
  for (int k = 0; k < 5; ++k) {
    const int cx = 100 + 100 * k;
    t.c.showCrosshairAt(cx, 150, 744);
    const double barX = t.x(*t.c.crosshairIndex());
    QImage composed(kCanvas, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&composed);
    frame.render(p);
    p.end();
    // Away from the lines and the two labels, every pixel is the picture's.
    int changed = 0;
    for (int y = 0; y < kCanvas.height(); ++y)
      for (int x = 0; x < kCanvas.width(); ++x) {
        // The lines, the labels on the axes and the selected bar's highlight.
        const bool nearLines = std::abs(x - cx) <= 1 || std::abs(y - 150) <= 1 || x >= 744 ||
                               y >= 500 || std::abs(x - barX) <= 0.7 * 248 + 1;
        if (!nearLines && composed.pixel(x, y) != before.pixel(x, y)) ++changed;
      }
    EXPECT_EQ(changed, 0) << k;
  }
  EXPECT_EQ(frame.staticPicture(), before);
  EXPECT_EQ(frame.staticPaints(), 1);
  EXPECT_EQ(frame.crosshairPaints(), 5);
  t.c.toggleBi();  // a change of the chart itself repaints the picture
  frame.staticPicture();
  EXPECT_EQ(frame.staticPaints(), 2);
}

TEST(KLinePainter, CrosshairLabelsAndHighlight) {
  ThreeBars t;
  t.c.setReferenceOpenPrice(12);
  render(t.c);  // the layout the crosshair reads
  t.c.showCrosshairAt(t.x(1), t.y(12.6), 744);
  QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  pq::KLineCrosshairPainter(t.c, false).paint(p, QSizeF(kCanvas));
  p.end();
  const QRgb gold = pq::ChartColors::gold;
  // Price label against the right edge, time label on the time axis.
  EXPECT_EQ(image.pixel(799, int(t.y(12.6))), gold);
  EXPECT_EQ(image.pixel(int(t.x(1)) - 20, 512), gold);
  // The selected bar's highlight, beside the crosshair line.
  EXPECT_NE(qAlpha(image.pixel(int(t.x(1)) + 60, int(t.y(13)))), 0);
  EXPECT_EQ(qAlpha(image.pixel(int(t.x(0)), int(t.y(13)))), 0);
  // Above the plot: no price label.
  t.c.showCrosshairAt(t.x(1), 10, 744);
  QImage above(kCanvas, QImage::Format_ARGB32_Premultiplied);
  above.fill(Qt::transparent);
  QPainter q(&above);
  pq::KLineCrosshairPainter(t.c, false).paint(q, QSizeF(kCanvas));
  q.end();
  EXPECT_EQ(qAlpha(above.pixel(799, 10)), 0);
}

// A crosshair placed by time (the linked chart of a dual view) lies on the
// slot of the bar it names, on the painted plot's width, also when this
// chart never had a crosshair of its own or was painted at another width.
TEST(KLinePainter, ACrosshairPlacedByTimeLiesOnItsBarAtThePaintedWidth) {
  ThreeBars t;
  render(t.c, false, QSize(400, 522));
  t.c.showCrosshairAt(10, 100, 344);
  render(t.c);
  t.c.showCrosshairAtTimestamp(minuteTime(1));
  EXPECT_EQ(t.c.crosshairIndex(), 1);
  EXPECT_DOUBLE_EQ(t.c.crosshairX(), t.x(1));
  ThreeBars fresh;
  render(fresh.c);
  fresh.c.showCrosshairAtTimestamp(minuteTime(2));
  EXPECT_DOUBLE_EQ(fresh.c.crosshairX(), fresh.x(2));
}

// Time labels every `every` bars; on a narrow chart a label that would run
// into the previous one is left out instead of overwriting it.
TEST(KLinePainter, TimeLabelsLeaveOutWhatWouldOverlap) {
  struct Case {
    const char *name;
    double slot;  // pixels per bar
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"wide: every fifth bar", 20, {0, 5, 10, 15}},
      {"narrow: every second label", 10, {0, 10}},
      {"very narrow: the first only", 2, {0}},
  };
  for (const auto &c : cases) {
    const auto left = [&](int i) { return i * c.slot; };
    const auto width = [](int) { return 60.0; };
    EXPECT_EQ(pq::KLinePainter::timeLabelBars(0, 20, 5, left, width), c.expected) << c.name;
  }
}

// After a resize (or new bars) the crosshair's line and time label stay on
// the bar it marks, the one its highlight and the bar read-out name.
TEST(KLinePainter, TheCrosshairStaysOnItsBarAfterAResize) {
  ThreeBars t;
  render(t.c);
  t.c.showCrosshairAt(t.x(1), t.y(12.6), 744);
  const QSize narrow(400, 522);  // plot 344 wide: slots of 114.7, bar 1 centred at 172
  render(t.c, false, narrow);
  QImage image(narrow, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  pq::KLineCrosshairPainter(t.c, false).paint(p, QSizeF(narrow));
  p.end();
  EXPECT_EQ(image.pixel(172, 512), pq::ChartColors::gold);  // the time label under bar 1
  EXPECT_NE(qAlpha(image.pixel(172, 100)), 0);              // the line through it
  EXPECT_EQ(qAlpha(image.pixel(372, 100)), 0);              // not where it was
}

TEST(KLinePainterTexts, Formats) {
  struct Case {
    QString got;
    const char *expected;
  };
  const Case cases[] = {
      {pq::formatCrosshairPriceLabel(10.5, 10), "10.50 +5.00%"},
      {pq::formatCrosshairPriceLabel(9.5, 10), "9.50 -5.00%"},
      {pq::formatCrosshairPriceLabel(10.5, 0), "10.50"},
      {pq::KLinePainter::fmtVol(123456789), "1.2亿"},
      {pq::KLinePainter::fmtVol(56789), "5.7万"},
      {pq::KLinePainter::fmtVol(9999), "9999"},
      {pq::KLinePainter::shortTimeText(QStringLiteral("2024-03-15 10:30:00")), "03-15 10:30"},
      // Futures bars carry ISO times; the axis shows them like the others.
      {pq::KLinePainter::shortTimeText(QStringLiteral("2024-03-15T10:30:00")), "03-15 10:30"},
      {pq::KLinePainter::shortTimeText(QStringLiteral("2024-03-15")), "03-15"},
      {pq::KLinePainter::shortTimeText(QStringLiteral("10:30")), "10:30"},
  };
  for (const Case &c : cases) EXPECT_EQ(c.got, QString::fromUtf8(c.expected));
}

TEST(KLinePainterDashes, DashesFromTheStartCutAtTheEnd) {
  struct Case {
    double length;
    std::vector<std::pair<double, double>> dashes;
  };
  const Case cases[] = {{10, {{0, 3}, {6, 9}}}, {8, {{0, 3}, {6, 8}}}, {0, {}}, {2, {{0, 2}}}};
  for (const Case &c : cases) {
    std::vector<QLineF> lines;
    pq::KLinePainter::appendDashes(lines, QPointF(5, 1), QPointF(5 + c.length, 1), 3, 3);
    std::vector<std::pair<double, double>> got;
    for (const QLineF &l : lines) got.emplace_back(l.x1() - 5, l.x2() - 5);
    EXPECT_EQ(got, c.dashes) << c.length;
  }
}

TEST(LabelBoard, MovesAwayThenTheOtherWayAndLeavesOutWhatFindsNoRoom) {
  const QRectF label(100, 100, 40, 12);  // steps of 16
  const QRectF plot(QPointF(0, 2), QPointF(400, 308));
  const QRectF axis(QPointF(400, 0), QPointF(456, 500));
  struct Case {
    const char *name;
    QRectF rect;
    std::vector<QRectF> placed;
    int d;
    int steps;
    bool bothWays;
    std::optional<QRectF> expected;
  };
  const Case cases[] = {
      {"free", label, {}, 1, 47, true, label},
      {"one below", label, {label}, 1, 47, true, label.translated(0, 16)},
      {"two below", label, {label, label.translated(0, 16)}, 1, 47, true, label.translated(0, 32)},
      {"upwards", label, {label}, -1, 47, true, label.translated(0, -16)},
      {"top edge turns a top label downwards",
       QRectF(100, 4, 40, 12),
       {QRectF(100, 4, 40, 12)},
       -1,
       47,
       true,
       QRectF(100, 20, 40, 12)},
      {"touching within 2 px counts",
       label,
       {label.translated(0, 13)},
       1,
       47,
       true,
       label.translated(0, 32)},
      {"beside is free", label, {label.translated(43, 0)}, 1, 47, true, label},
      {"a fixed label that is taken is left out", label, {label}, 1, 0, false, std::nullopt},
      {"one step only, then left out",
       label,
       {label, label.translated(0, 16)},
       1,
       1,
       false,
       std::nullopt},
      {"never across the plot's edge", QRectF(380, 100, 40, 12), {}, 1, 47, true, std::nullopt},
  };
  for (const Case &c : cases) {
    pq::LabelBoard board;
    board.reset(plot, axis);
    for (const QRectF &r : c.placed) board.reserve(r);
    EXPECT_EQ(board.place(c.rect, pq::LabelBoard::Area::plot, c.d, c.steps, c.bothWays), c.expected)
        << c.name;
  }
  // Nowhere free: left out, nothing placed.
  pq::LabelBoard full;
  full.reset(plot, axis);
  for (int y = 0; y < 320; y += 4) full.reserve(QRectF(0, y, 400, 4));
  const std::size_t before = full.placed().size();
  EXPECT_FALSE(full.place(QRectF(100, 200, 40, 12), pq::LabelBoard::Area::plot, 1, 47, true));
  EXPECT_EQ(full.placed().size(), before);
  // The axis is an area of its own.
  pq::LabelBoard board;
  board.reset(plot, axis);
  EXPECT_TRUE(board.place(QRectF(402, 50, 50, 12), pq::LabelBoard::Area::priceAxis));
  EXPECT_FALSE(board.place(QRectF(390, 80, 50, 12), pq::LabelBoard::Area::priceAxis));
}

TEST(KLinePainter, HitTargetsOfEveryKindWithTheirIds) {
  pq::ChanFractal bottom =
      fractal(minuteText(0), false, 10, QStringLiteral("B1"), QStringLiteral("A3"));
  pq::ChanFractal top = fractal(minuteText(2), true, 13.5, QStringLiteral("C2"));
  pq::ChanSignalOpportunity buy;
  buy.id = QStringLiteral("op1");
  buy.type = QStringLiteral("FirstBuy");
  buy.direction = QStringLiteral("Buy");
  buy.triggerPrice = 11;
  buy.triggerTime = QDateTime::fromSecsSinceEpoch(minuteTime(1));
  ThreeBars t({bottom, top}, {pivot(minuteText(0), minuteText(2), 13, 11)});
  pq::ChanData data = *t.c.chanData();
  data.structureOpportunities = {buy};
  t.c.setChanData(data, 2);
  render(t.c);
  const QString bt = QString::number(minuteTime(0)), tt = QString::number(minuteTime(2));
  std::map<pq::ChartHitTargetKind, std::set<std::string>> ids;
  for (const auto &target : t.c.renderHitTargets())
    ids[target.kind].insert(target.id.toStdString());
  using Ids = std::set<std::string>;
  const std::string b = bt.toStdString(), e = tt.toStdString();
  EXPECT_EQ(ids[pq::ChartHitTargetKind::center], Ids{"center:0:2:13.0:11.0"});
  EXPECT_EQ(ids[pq::ChartHitTargetKind::biLabel], Ids{"bi:" + b + ":" + e + ":B1"});
  EXPECT_EQ(ids[pq::ChartHitTargetKind::fractal],
            (Ids{"fractal:" + b + ":B1:A3", "fractal:" + e + ":C2:"}));
  EXPECT_EQ(ids[pq::ChartHitTargetKind::fractalReason], Ids{"reason:" + b + ":A3"});
  EXPECT_EQ(ids[pq::ChartHitTargetKind::structureSignal], Ids{"signal:op1"});
  // Labels placed never overlap one another.
  std::vector<QRectF> labels;
  for (const auto &target : t.c.renderHitTargets())
    if (target.kind == pq::ChartHitTargetKind::fractal ||
        target.kind == pq::ChartHitTargetKind::fractalReason ||
        target.kind == pq::ChartHitTargetKind::structureSignal)
      labels.push_back(target.rect.adjusted(7, 7, -7, -7));
  ASSERT_EQ(labels.size(), 4u);
  for (std::size_t i = 0; i < labels.size(); ++i)
    for (std::size_t j = i + 1; j < labels.size(); ++j)
      EXPECT_FALSE(labels[i].intersects(labels[j])) << i << " " << j;
}

}  // namespace

namespace {

// The fractal labels' text stands out from their boxes in both themes (the
// designed white text would vanish on the light theme's white).
TEST(KLinePainter, FractalLabelsAreReadableInBothThemes) {
  for (const bool light : {false, true}) {
    ThreeBars t({fractal(minuteText(2), true, 13.5, QStringLiteral("B1"))});
    const QImage image = render(t.c, light);
    ASSERT_EQ(t.c.renderHitTargets().size(), 1u);
    const QRect label = t.c.renderHitTargets()[0].rect.adjusted(7, 7, -7, -7).toRect();
    const QRgb box = image.pixel(label.left() + 1, label.center().y());
    int maxContrast = 0;
    for (int y = label.top(); y <= label.bottom(); ++y)
      for (int x = label.left(); x <= label.right(); ++x)
        maxContrast = std::max(maxContrast, distance(image.pixel(x, y), box));
    EXPECT_GE(maxContrast, 150) << (light ? "light" : "dark");
  }
}

}  // namespace

namespace {

// Labels anchored on the first and last bars of the window slide inwards
// rather than being cut by the plot's edges.
TEST(KLinePainter, LabelsAtBothEndsOfThePlotStayWhole) {
  const int n = 60;
  pq::ChanSignalOpportunity sell;
  sell.id = QStringLiteral("op-end");
  sell.type = QStringLiteral("FirstSell");
  sell.direction = QStringLiteral("Sell");
  sell.triggerPrice = 10 + (n - 1) / 10.0;
  sell.triggerTime = QDateTime::fromSecsSinceEpoch(minuteTime(n - 1));
  pq::ChanData data = snapshot(
      rampBars(n), {fractal(minuteText(0), false, 9.8, QStringLiteral("B1"), QStringLiteral("A3")),
                    fractal(minuteText(n - 1), true, 10 + (n - 1) / 10.0 + 0.2,
                            QStringLiteral("E2"), QStringLiteral("A3"))});
  data.structureOpportunities = {sell};
  pq::KLineController c;
  c.setChanData(data, 1);
  render(c);
  const double plotWidth = pq::KLineChartLayout::fromSize(QSizeF(kCanvas)).chartWidth;
  int labels = 0;
  for (const auto &target : c.renderHitTargets()) {
    if (target.kind != pq::ChartHitTargetKind::fractal &&
        target.kind != pq::ChartHitTargetKind::fractalReason &&
        target.kind != pq::ChartHitTargetKind::structureSignal)
      continue;
    const QRectF label = target.rect.adjusted(7, 7, -7, -7);
    ++labels;
    EXPECT_GE(label.left(), 0) << target.id.toStdString();
    EXPECT_LE(label.right(), plotWidth) << target.id.toStdString();
  }
  EXPECT_EQ(labels, 5);
}

}  // namespace
