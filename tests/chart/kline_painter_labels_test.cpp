// Every label of a frame keeps clear of the others and of the plot's edges,
// whatever the zoom; the value legends read the crosshair's bar and never
// cover a candle; the chart's texts read on their backgrounds.
#include "chart/chart_legend.h"
#include "chart/kline_chart_frame.h"
#include "chart/kline_controller.h"
#include "chart/kline_painter.h"
#include "chart_fixtures.h"
#include "support/chart_sample.h"
#include "support/kline_painter_test_peer.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using Layer = pq::KLinePainterTestPeer::LabelLayer;
using pq::KLinePainterTestPeer;

// Every layer on, both alerts near the last price, over a rich sample.
void showEverything(pq::KLineController &c, const pqtest::chartsample::Chart &sample) {
  c.updateConfig(
      pq::KLineChartConfig().copyWith({.showGap = true,
                                       .showGridPrice = true,
                                       .showHigherLevelBi = true,
                                       .showLowerLevelBi = true,
                                       .maPeriods = std::vector<int>{5, 10, 20, 30, 60}}));
  c.setCrossLevelStructureSources(sample.higher.data, QStringLiteral("h"), sample.lower.data,
                                  QStringLiteral("l"), false);
  c.setChanData(sample.own.data, 1, QStringLiteral("sample_1"));
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();
  const double last = sample.own.data.bars.back().ohlcv.close;
  pq::PriceAlert up;
  up.type = QStringLiteral("up");
  up.price = last * 1.004;
  pq::PriceAlert down = up;
  down.type = QStringLiteral("down");
  down.price = last * 0.996;
  c.setAlerts({up, down});
}

TEST(ChartLabels, NoTwoOverlapAndNoneLeavesThePlotAtAnyZoom) {
  const pqtest::chartsample::Chart sample = pqtest::chartsample::makeChart(900, 150);
  struct Case {
    int visible;
    QSize size;
    bool light;
  };
  const Case cases[] = {
      {20, {1224, 620}, false}, {80, {1224, 620}, false}, {300, {1224, 620}, false},
      {300, {904, 430}, true},  {80, {904, 430}, true},   {300, {580, 300}, false},
      {120, {580, 300}, true},
  };
  for (const Case &c : cases) {
    const std::string name = std::to_string(c.visible) + " bars at " +
                             std::to_string(c.size.width()) + "x" + std::to_string(c.size.height());
    for (const int offset : {0, 37}) {
      pq::KLineController k;
      showEverything(k, sample);
      k.setVisibleCount(c.visible);
      k.setScrollOffset(offset);
      pq::KLinePainter painter(k, c.light);
      QImage image(c.size, QImage::Format_ARGB32_Premultiplied);
      QPainter p(&image);
      painter.paint(p, QSizeF(c.size));
      p.end();
      const KLinePainterTestPeer peer(painter);
      const pq::KLineChartLayout l = pq::KLineChartLayout::fromSize(QSizeF(c.size));

      // Every label that was drawn, with the area it belongs to.
      std::vector<std::pair<QRectF, bool>> boxes;  // box, on the price axis
      int drawn = 0;
      for (int layer = 0; layer < int(Layer::count); ++layer)
        for (const auto &label : peer.labels(Layer(layer))) {
          const bool axis = Layer(layer) == Layer::axisTicks || Layer(layer) == Layer::gridTags ||
                            Layer(layer) == Layer::livePrice;
          boxes.emplace_back(label.box, axis);
          ++drawn;
        }
      if (const auto legend = k.legendPlaces().price) boxes.emplace_back(*legend, false);
      // Nothing under the screen's floating buttons either.
      boxes.emplace_back(pq::KLinePainter::floatingButtonsArea(l.chartWidth), false);
      EXPECT_GT(drawn, c.visible >= 80 ? 20 : 5) << name;
      for (std::size_t i = 0; i < boxes.size(); ++i) {
        const auto &[box, axis] = boxes[i];
        if (axis) {
          EXPECT_GE(box.left(), l.chartWidth) << name << " axis label " << i;
          EXPECT_LE(box.right(), l.width) << name;
        } else {
          EXPECT_GE(box.left(), 0) << name << " label " << i;
          EXPECT_LE(box.right(), l.chartWidth) << name << " label " << i;
          EXPECT_GE(box.top(), 0) << name;
          EXPECT_LE(box.bottom(), l.mainBottom) << name;
        }
        for (std::size_t j = i + 1; j < boxes.size(); ++j)
          EXPECT_FALSE(boxes[i].first.intersects(boxes[j].first))
              << name << " offset " << offset << ": " << i << " and " << j;
      }
    }
  }
}

// A fractal's reason arrow is red: on a box of the background it stays
// readable over a red candle instead of vanishing into it.
TEST(ChartLabels, MarkersOverCandlesSitOnABoxOfTheBackground) {
  using namespace charttest;
  const std::vector<pq::ChanBar> bars = {bar(minuteText(0), 10, 14, 9.8, 13.9),
                                         bar(minuteText(1), 13.8, 14, 10, 10.2),
                                         bar(minuteText(2), 10.2, 14, 10, 13.8)};
  pq::KLineController c;
  c.setChanData(snapshot(bars, {fractal(minuteText(1), false, 10, QStringLiteral("B1"),
                                        QStringLiteral("TK"))}),
                1);
  for (const bool light : {false, true}) {
    pq::KLinePainter painter(c, light);
    QImage image(QSize(300, 400), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    painter.paint(p, QSizeF(300, 400));
    p.end();
    const KLinePainterTestPeer peer(painter);
    const auto &fractals = peer.labels(Layer::fractals);
    ASSERT_EQ(fractals.size(), 2u);
    const auto &reason = fractals[1];
    EXPECT_EQ(reason.text, QStringLiteral("▲ 跳空"));
    const pq::ChartColors &colors = pq::ChartColors::of(light);
    // The box's edge, beside the text, is the label box's colour, not the
    // candle's under it.
    const QRgb edge =
        image.pixel(int(std::lround(reason.box.left())), int(reason.box.center().y()));
    EXPECT_EQ(edge, colors.labelBox()) << (light ? "light" : "dark");
  }
}

TEST(ValueLegend, ReadsTheBarUnderTheCrosshairElseTheNewestInView) {
  using namespace charttest;
  std::vector<pq::ChanBar> bars = rampBars(40);  // closes 10.0, 10.1, ...
  for (std::size_t i = 0; i < bars.size(); ++i) {
    bars[i].ohlcv.volume = 1000 * double(i + 1);
    bars[i].ohlcv.dif = 0.5;
    bars[i].ohlcv.dea = 0.25;
    bars[i].ohlcv.macd = i % 2 ? 0.5 : -0.5;
  }
  pq::KLineController c;
  c.setChanData(snapshot(bars), 1);
  c.updateConfig(c.config().copyWith({.maPeriods = std::vector<int>{5, 10}}));
  c.getMA(5);
  c.getMA(10);
  const auto texts = [](const std::vector<pq::LegendItem> &items) {
    std::string out;
    for (const auto &i : items) out += i.text.toStdString() + "|";
    return out;
  };
  // MA5 at bar 39: closes 13.5..13.9 -> 13.70; MA10: 13.0..13.9 -> 13.45.
  EXPECT_EQ(*pq::legendBar(c), 39);
  EXPECT_EQ(texts(pq::priceLegendItems(c, 39, false)), "MA5 13.70|MA10 13.45|");
  EXPECT_EQ(texts(pq::subLegendItems(c, 39, false)), "DIF 0.500|DEA 0.250|MACD 0.500|");
  c.showCrosshairAt(10, 100, 744);  // the first visible bar
  const int at = *c.crosshairIndex();
  EXPECT_EQ(*pq::legendBar(c), at);
  // Before the tenth bar MA10 has no value and is left out.
  EXPECT_EQ(texts(pq::priceLegendItems(c, 6, false)), "MA5 10.40|");
  c.toggleSubIndicator();
  EXPECT_EQ(texts(pq::subLegendItems(c, 6, false)), "VOL 7000|MA5 5000|");
  c.hideCrosshair();
  EXPECT_EQ(*pq::legendBar(c), 39);
  c.setScrollOffset(5);  // scrolled back: the newest bar in view
  EXPECT_EQ(*pq::legendBar(c), 34);
  c.setScrollOffset(0);
  // Rising and falling values take their colours: MACD below 0 is green.
  c.toggleSubIndicator();
  const auto falling = pq::subLegendItems(c, 38, true);
  EXPECT_EQ(falling.back().color, pq::ChartColors::light.fallText);
}

TEST(ValueLegend, NeverCoversACandleAndIsLeftOutWhenThePlotIsTooNarrow) {
  const pqtest::chartsample::Chart sample = pqtest::chartsample::makeChart(300, 40);
  for (const QSize size : {QSize(1224, 620), QSize(640, 400), QSize(170, 300)}) {
    pq::KLineController c;
    showEverything(c, sample);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    pq::KLineChartFrame frame(c, false);
    frame.resize(size);
    QPainter p(&image);
    frame.render(p);
    p.end();
    const auto place = c.legendPlaces().price;
    if (size.width() < 200) {
      EXPECT_FALSE(place) << "too narrow for a legend";
      continue;
    }
    ASSERT_TRUE(place) << size.width();
    const pq::TimeScale time = c.timeScale(pq::KLineChartLayout::fromSize(QSizeF(size)).chartWidth);
    for (int i = c.startIndex(); i < c.endIndex(); ++i) {
      const double x = time.x(i);
      if (x + time.slot / 2 < place->left() || x - time.slot / 2 > place->right()) continue;
      EXPECT_GT(*c.priceToY(c.displayBars()[std::size_t(i)].ohlcv.high), place->bottom())
          << "bar " << i;
    }
    // The legend is drawn there, in the first average's colour.
    int ink = 0;
    const QRgb ma5 = pq::maColor(5, false);
    for (int y = int(place->top()); y < int(place->bottom()); ++y)
      for (int x = int(place->left()); x < int(place->right()); ++x)
        ink += image.pixel(x, y) == ma5;
    EXPECT_GT(ink, 10) << size.width();
  }
}

// Every text colour of the chart against what it is drawn on, in both
// themes, at the WCAG AA level for normal text.
TEST(ChartColorsTest, EveryTextReadsOnItsBackgroundInBothThemes) {
  for (const bool light : {false, true}) {
    const pq::ChartColors &c = pq::ChartColors::of(light);
    const QRgb box = c.labelBox();
    const auto on = [box](QRgb tint) { return pq::blendOver(tint, box); };
    struct Row {
      const char *what;
      QRgb ink;
      QRgb paper;
    };
    const QRgb dark = pq::ChartColors::crosshairLabelText;
    const Row rows[] = {
        {"axis text", c.axisText, c.background},
        {"MA5, DIF", c.mainLine, box},
        {"MA10, DEA", c.ma10, box},
        {"MA20", c.ma20, box},
        {"MA30", c.ma30, box},
        {"MA60", c.ma60, box},
        {"volume MA10", c.yellow, box},
        {"grid prices", c.goldText, c.background},
        {"rising values, up gaps, up pivots", c.riseText, box},
        {"falling values, down gaps, down pivots", c.fallText, box},
        // The 分时 view's axes: prices and percentages above the previous
        // close in the rise colour, below it in the fall colour, on the
        // bare background.
        {"intraday axis above the centre", c.riseText, c.background},
        {"intraday axis below the centre", c.fallText, c.background},
        {"gap marker without a gap", c.markerNone, box},
        {"fractal reasons", c.reasonText, box},
        {"up alert tag", c.alertUp, on((c.alertUp & 0x00FFFFFF) | 0x26000000)},
        {"down alert tag", c.alertDown, on((c.alertDown & 0x00FFFFFF) | 0x26000000)},
        {"candidate buy", c.buyText, box},
        {"candidate sell", c.sellText, box},
        {"confirmed buy", dark, pq::ChartColors::buyFill},
        {"confirmed sell", dark, pq::ChartColors::sellFill},
        {"up stage", c.stageText, on(pq::ChartColors::stageUpBack)},
        {"down stage", c.stageText, on(pq::ChartColors::stageDownBack)},
        {"divergence stage", 0xFF000000, on(pq::ChartColors::stageGoldBack)},
        {"fractal", c.fractalText, on(pq::ChartColors::fractalBack)},
        {"fractal near a line", dark, on(pq::ChartColors::fractalHighlight)},
        {"crosshair labels", dark, pq::ChartColors::gold},
        {"live price rising", dark, pq::ChartColors::rise},
        {"live price falling", dark, pq::ChartColors::fall},
    };
    for (const Row &r : rows)
      EXPECT_GE(pq::contrastRatio(r.ink, r.paper), 4.5) << (light ? "light: " : "dark: ") << r.what;
  }
}

}  // namespace
