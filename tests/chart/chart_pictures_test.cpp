#include "chart/kline_chart_frame.h"
#include "chart/kline_controller.h"
#include "support/chart_sample.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

// A rich chart at the sizes the reference pictures were taken at.
struct RichChart {
  pqtest::chartsample::Chart sample = pqtest::chartsample::makeChart(600, 72);
  pq::KLineController controller;

  RichChart() {
    controller.updateConfig(
        pq::KLineChartConfig().copyWith({.showGap = true,
                                         .showGridPrice = true,
                                         .showHigherLevelBi = true,
                                         .showLowerLevelBi = true,
                                         .maPeriods = std::vector<int>{5, 10, 20}}));
    controller.setCrossLevelStructureSources(sample.higher.data, QStringLiteral("h"),
                                             sample.lower.data, QStringLiteral("l"), false);
    controller.setChanData(sample.own.data, 1, QStringLiteral("sample_1"));
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    pq::PriceAlert up;
    up.type = QStringLiteral("up");
    const auto &bars = sample.own.data.bars;
    up.price = bars.back().ohlcv.close * 1.01;
    pq::PriceAlert down = up;
    down.type = QStringLiteral("down");
    down.price = bars.back().ohlcv.close * 0.985;
    controller.setAlerts({up, down});
    controller.setVisibleCount(120);
  }
};

TEST(ChartPictures, WritesPicturesWhenAsked) {
  const QString dir = qEnvironmentVariable("PELLOQ_CHART_SHOTS");
  if (dir.isEmpty()) GTEST_SKIP() << "set PELLOQ_CHART_SHOTS to a folder to write the pictures";
  QDir().mkpath(dir);
  for (const bool light : {false, true}) {
    for (const QSize size : {QSize(1600, 900), QSize(960, 640)}) {
      RichChart chart;
      const QImage image = pq::renderChartImage(chart.controller, size, light);
      image.save(QStringLiteral("%1/chart_%2_%3x%4.png")
                     .arg(dir, light ? QStringLiteral("light") : QStringLiteral("dark"))
                     .arg(size.width())
                     .arg(size.height()));
    }
  }
}

}  // namespace
