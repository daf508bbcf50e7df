// The 分时 view's picture, probed pixel by pixel: the centre line at the
// previous close with the axis symmetric about it, the average line within
// the day's range, the lunch break closed up, the day's axis spanning the
// whole session while the line grows, volume bars in the minute's colour,
// and the crosshair drawn over the cached picture without repainting it.
#include "chart/chart_colors.h"
#include "chart/intraday_chart_frame.h"
#include "chart/intraday_controller.h"
#include "chart/intraday_layout.h"

#include "intraday_fixtures.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace intradaytest;

constexpr QSize kSize(960, 540);
const QDate kBefore(2026, 12, 14), kDay(2026, 12, 15);

// Yesterday flat at 100; today up to 104 by 11:30, then down to 96 by
// 13:59 and flat to 14:00, where the session stands.
std::vector<pq::ChanBar> risingThenFalling() {
  std::vector<pq::ChanBar> bars;
  appendStockDay(bars, kBefore, 100, 0);
  appendMinutes(bars, kDay, QTime(9, 31), QTime(11, 30),
                [](int k) { return 100 + 4.0 * (k + 1) / 120; });
  appendMinutes(
      bars, kDay, QTime(13, 1), QTime(14, 0),
      [](int k) { return 104 - 8.0 * std::min(k + 1, 59) / 59; }, 300);
  return bars;
}

struct Picture {
  pq::IntradayController controller;
  QImage image;
  pq::IntradayLayout layout;

  bool light;

  explicit Picture(std::vector<pq::ChanBar> bars, bool isLight = false) : light(isLight) {
    controller.setBars(std::move(bars));
    image = pq::renderIntradayImage(controller, kSize, isLight);
    layout = pq::IntradayLayout::of(QSizeF(kSize), controller.day());
  }
  // Rows (top first) of pixels in column x of `colour` within the price pane.
  std::vector<int> rowsOf(int x, QRgb colour) const {
    std::vector<int> out;
    for (int y = int(layout.priceTop); y < int(layout.priceBottom); ++y)
      if (inked(image.pixel(x, y), colour)) out.push_back(y);
    return out;
  }
  // Whether a pixel is `ink` over the background at some coverage, as an
  // antialiased stroke or glyph leaves it: a step from the background
  // towards the ink and nowhere else.
  bool inked(QRgb p, QRgb ink, double least = 0.3) const {
    const QRgb bg = pq::ChartColors::of(light).background;
    const double d[] = {double(qRed(ink) - qRed(bg)), double(qGreen(ink) - qGreen(bg)),
                        double(qBlue(ink) - qBlue(bg))};
    const double v[] = {double(qRed(p) - qRed(bg)), double(qGreen(p) - qGreen(bg)),
                        double(qBlue(p) - qBlue(bg))};
    const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const double a = (v[0] * d[0] + v[1] * d[1] + v[2] * d[2]) / dd;
    double off = 0;
    for (int i = 0; i < 3; ++i) off += std::abs(v[i] - a * d[i]);
    return a >= least && a <= 1.05 && off < 40;
  }
  int count(QRectF area, QRgb ink) const {
    int n = 0;
    for (int y = int(area.top()); y < int(area.bottom()); ++y)
      for (int x = int(area.left()); x < int(area.right()); ++x) n += inked(image.pixel(x, y), ink);
    return n;
  }
};

TEST(IntradayPicture, TheCentreLineLiesAtThePreviousCloseWithTheAxisSymmetricAboutIt) {
  for (const bool light : {false, true}) {
    SCOPED_TRACE(light ? "light" : "dark");
    Picture pic(risingThenFalling(), light);
    const pq::ChartColors &c = pq::ChartColors::of(light);
    const pq::IntradayLayout &l = pic.layout;
    ASSERT_DOUBLE_EQ(pic.controller.day().previousClose.price, 100);
    EXPECT_DOUBLE_EQ(l.price.max - 100, 100 - l.price.min);
    // The dashed centre line: dashes and gaps in the row of 100.
    const int row = int(std::floor(l.price.y(100)));
    EXPECT_EQ(row, int(std::floor(l.gridY(l.intervals / 2))));
    int dash = 0, gap = 0;
    for (int x = int(l.plotLeft) + 2; x < int(l.plotRight) - 2; ++x) {
      const QRgb p = pic.image.pixel(x, row);
      if (p == c.axisText)
        ++dash;
      else if (p == c.background)
        ++gap;
    }
    EXPECT_GT(dash, 200);
    EXPECT_GT(gap, 100);
    // +4 and -4 lie as far above the centre as below it.
    const std::vector<int> top = pic.rowsOf(int(l.time.x(119)), c.mainLine);
    const std::vector<int> bottom = pic.rowsOf(int(l.time.x(178)), c.mainLine);
    ASSERT_FALSE(top.empty());
    ASSERT_FALSE(bottom.empty());
    EXPECT_NEAR(l.price.y(100) - top.front(), bottom.back() - l.price.y(100), 2.0);
    // Prices above the centre are labelled in the rise colour, below in the fall colour.
    const QRectF leftAxis(0, l.priceTop - 8, l.plotLeft - 2, l.priceBottom - l.priceTop + 16);
    const double mid = l.price.y(100);
    const QRectF above(leftAxis.left(), leftAxis.top(), leftAxis.width(), mid - 8 - leftAxis.top());
    const QRectF below(leftAxis.left(), mid + 8, leftAxis.width(), leftAxis.bottom() - mid - 8);
    EXPECT_GT(pic.count(above, c.riseText), 20);
    EXPECT_EQ(pic.count(above, c.fallText), 0);
    EXPECT_GT(pic.count(below, c.fallText), 20);
    EXPECT_EQ(pic.count(below, c.riseText), 0);
    // And the percentages on the right likewise.
    const QRectF right(l.plotRight + 2, leftAxis.top(), l.width - l.plotRight - 2,
                       mid - 8 - leftAxis.top());
    EXPECT_GT(pic.count(right, c.riseText), 20);
  }
}

TEST(IntradayPicture, TheAverageLineStaysWithinTheDaysHighAndLow) {
  Picture pic(risingThenFalling());
  const pq::ChartColors &c = pq::ChartColors::dark;
  const pq::IntradayLayout &l = pic.layout;
  const pq::IntradayDay &day = pic.controller.day();
  const double highY = l.price.y(day.high), lowY = l.price.y(day.low);
  int seen = 0;
  for (int k = 0; k <= day.lastSlot; k += 3) {
    const int x = int(l.time.x(k));
    for (int y : pic.rowsOf(x, c.yellow)) {
      EXPECT_GE(y, std::floor(highY) - 1) << "slot " << k;
      EXPECT_LE(y, std::ceil(lowY) + 1) << "slot " << k;
      ++seen;
    }
  }
  EXPECT_GT(seen, 40);
  // It is the cumulative average: above the centre all morning.
  const std::vector<int> morning = pic.rowsOf(int(l.time.x(100)), c.yellow);
  ASSERT_FALSE(morning.empty());
  EXPECT_LT(morning.front(), l.price.y(100));
}

TEST(IntradayPicture, TheLunchBreakIsClosedUpAndTheAxisSpansTheWholeDay) {
  Picture pic(risingThenFalling());
  const pq::ChartColors &c = pq::ChartColors::dark;
  const pq::IntradayLayout &l = pic.layout;
  EXPECT_EQ(l.slots, 240);
  EXPECT_NEAR(l.time.x(120) - l.time.x(119), l.time.slot, 1e-9) << "13:01 follows 11:30";
  // The line runs through every column from the first minutes (where the
  // average meets it) to 14:00 ...
  for (int x = int(l.time.x(3)); x < int(l.time.x(178)); ++x)
    EXPECT_FALSE(pic.rowsOf(x, c.mainLine).empty()) << "column " << x;
  // ... and not on: the rest of the day is still to come.
  for (int x = int(l.time.x(182)); x < int(l.plotRight) - 2; x += 7)
    EXPECT_TRUE(pic.rowsOf(x, c.mainLine).empty()) << "column " << x;
  // Where the sessions meet, a full minute line across the price pane.
  const int boundary = int(std::floor(l.edge(120)));
  int grid = 0;
  for (int y = int(l.priceTop) + 1; y < int(l.priceBottom) - 1; ++y)
    grid += pic.image.pixel(boundary, y) == c.grid;
  EXPECT_GT(grid, (l.priceBottom - l.priceTop) * 0.6);
}

TEST(IntradayPicture, VolumeBarsTakeTheColourOfTheirMinutesMove) {
  std::vector<pq::ChanBar> bars;
  appendStockDay(bars, kBefore, 100, 0);
  const double closes[] = {101, 102, 101.5, 101.5, 99};
  for (int k = 0; k < 5; ++k) bars.push_back(minuteBar(kDay, QTime(9, 31 + k), closes[k], 500));
  Picture pic(bars);
  const pq::IntradayLayout &l = pic.layout;
  const auto colourAt = [&](int slot) {
    return pic.image.pixel(int(l.time.x(slot)), int(l.volumeBottom) - 2);
  };
  const QRgb rise = pq::blendOver(0x99E74C3C, pq::ChartColors::dark.background);
  const QRgb fall = pq::blendOver(0x9900C853, pq::ChartColors::dark.background);
  EXPECT_EQ(colourAt(0), rise) << "up from the previous close";
  EXPECT_EQ(colourAt(1), rise);
  EXPECT_EQ(colourAt(2), fall);
  EXPECT_EQ(colourAt(3), rise) << "unchanged counts as up";
  EXPECT_EQ(colourAt(4), fall);
  EXPECT_EQ(colourAt(6), pq::ChartColors::dark.background) << "a minute still to come";
}

TEST(IntradayPicture, TheCrosshairIsDrawnOverTheCachedPictureWithoutRepaintingIt) {
  pq::IntradayController controller;
  controller.setBars(risingThenFalling());
  pq::IntradayChartFrame frame(controller, false);
  frame.resize(kSize);
  const QImage before = frame.staticPicture();
  ASSERT_EQ(frame.staticPaints(), 1);
  controller.showCrosshairAt(60);
  controller.showCrosshairAt(200);  // kept within the minutes traded
  EXPECT_EQ(controller.crosshairSlot(), 179);
  EXPECT_FALSE(frame.staticStale());
  QImage shown(kSize, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&shown);
  frame.render(p);
  p.end();
  EXPECT_EQ(frame.staticPaints(), 1);
  EXPECT_EQ(frame.staticPicture(), before);
  const pq::IntradayLayout l = pq::IntradayLayout::of(QSizeF(kSize), controller.day());
  // The vertical line at 14:00 and its gold time label.
  const int x = int(std::floor(l.time.x(179)));
  EXPECT_EQ(shown.pixel(x, int(l.priceTop) + 30), pq::ChartColors::dark.axisText);
  EXPECT_EQ(shown.pixel(x, int(l.timeAxisTop()) + 3), pq::ChartColors::gold);
  // A live price moves the last minute: the picture is painted again.
  controller.showLivePrice(97);
  EXPECT_TRUE(frame.staticStale());
}

TEST(IntradayPicture, ADayWithoutMinutesSaysSo) {
  Picture pic({});
  const pq::IntradayLayout &l = pic.layout;
  EXPECT_GT(pic.count(QRectF(l.plotLeft, l.priceTop, l.plotWidth(), l.priceBottom - l.priceTop),
                      pq::ChartColors::dark.axisText),
            30);
}

}  // namespace
