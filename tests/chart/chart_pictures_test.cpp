/*
 * Renders a full chart off screen and compares it with stored pictures, in light and dark and at
 * two sizes. RichChart loads sample data for three levels into a controller, waits for the
 * background work, then adds alerts and a fixed zoom. A second test writes the same pictures to a
 * folder when an environment variable names one.
 */
#include "chart/kline_chart_frame.h"
#include "chart/kline_controller.h"
#include "support/chart_sample.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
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
    // The order matters: first the pool's jobs finish, then the events queued for this thread are
    // delivered. Events handled earlier could miss results still being computed.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    pq::PriceAlert up;
    up.type = QStringLiteral("up");
    const auto &bars = sample.own.data.bars;
    // Alerts sit 1% above and 1.5% below the last close, so they follow the sample data.
    up.price = bars.back().ohlcv.close * 1.01;
    pq::PriceAlert down = up;
    down.type = QStringLiteral("down");
    down.price = bars.back().ohlcv.close * 0.985;
    controller.setAlerts({up, down});
    controller.setVisibleCount(120);
  }
};

struct Picture {
  bool light;
  QSize size;
  // Used for reading and writing alike, for example chart_dark_1600x900.png.
  QString name() const {
    return QStringLiteral("chart_%1_%2x%3.png")
        .arg(light ? QStringLiteral("light") : QStringLiteral("dark"))
        .arg(size.width())
        .arg(size.height());
  }
};

const Picture kPictures[] = {
    {false, {1600, 900}}, {false, {960, 640}}, {true, {1600, 900}}, {true, {960, 640}}};

// The reference pictures were looked at and checked against the design; a
// render may differ from them only in a few pixels of text antialiasing.
TEST(ChartPictures, MatchTheReferencePictures) {
  for (const Picture &picture : kPictures) {
    RichChart chart;
    const QImage got = pq::renderChartImage(chart.controller, picture.size, picture.light)
                           .convertToFormat(QImage::Format_RGB32);
    const QImage want = QImage(QStringLiteral(PELLOQ_TEST_DATA_DIR "/reference/") + picture.name())
                            .convertToFormat(QImage::Format_RGB32);
    // A file that can't be loaded gives an empty image, so this stops the test before any pixel is
    // read.
    ASSERT_EQ(want.size(), picture.size) << picture.name().toStdString();
    // The rightmost 56 and lowest 22 pixels are not compared.
    const int plotWidth = picture.size.width() - 56, plotHeight = picture.size.height() - 22;
    long differing = 0;
    for (int y = 0; y < plotHeight; ++y)
      for (int x = 0; x < plotWidth; ++x) {
        const QRgb a = got.pixel(x, y), b = want.pixel(x, y);
        const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                std::abs(qBlue(a) - qBlue(b))});
        // A pixel counts once its worst colour channel is off by more than 24; smaller shifts are
        // ignored.
        differing += d > 24;
      }
    // Allows one pixel in 500: at 1600x900 the compared area is 1544 by 878, so up to 2711 may
    // differ.
    EXPECT_LE(differing, long(plotWidth) * plotHeight / 500) << picture.name().toStdString();
  }
}

TEST(ChartPictures, WritesPicturesWhenAsked) {
  const QString dir = qEnvironmentVariable("PELLOQ_CHART_SHOTS");
  if (dir.isEmpty()) GTEST_SKIP() << "set PELLOQ_CHART_SHOTS to a folder to write the pictures";
  QDir().mkpath(dir);
  for (const Picture &picture : kPictures) {
    RichChart chart;
    pq::renderChartImage(chart.controller, picture.size, picture.light)
        .save(dir + QLatin1Char('/') + picture.name());
  }
}

}  // namespace
