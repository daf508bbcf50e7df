// Painting the chart at 1920x1080 into an ARGB32 premultiplied image: a full
// frame with every layer at 300 and 80 visible bars, the crosshair layer over
// the cached picture, the first frame after a new snapshot, and for
// comparison a plain frame of candles, volume and three averages.
#include "chart/kline_chart_frame.h"
#include "chart/kline_controller.h"
#include "chart/kline_painter.h"
#include "support/chart_sample.h"
#include "ui/chart/kline_chart.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QThreadPool>

#include <benchmark/benchmark.h>

namespace {

constexpr QSize kFrame(1920, 1080);
pqtest::chartsample::Chart *gChart = nullptr;

const pq::KLineChartConfig kEverything =
    pq::KLineChartConfig().copyWith({.showGap = true,
                                     .showGridPrice = true,
                                     .showHigherLevelBi = true,
                                     .showLowerLevelBi = true,
                                     .maPeriods = std::vector<int>{5, 10, 20}});

void drainGapResults() {
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();
}

// A controller showing the sample with every layer, alerts and a crosshair.
void prepare(pq::KLineController &k, const pq::KLineChartConfig &config, int visible) {
  k.updateConfig(config);
  k.setCrossLevelStructureSources(gChart->higher.data, QStringLiteral("h"), gChart->lower.data,
                                  QStringLiteral("l"), false);
  k.setChanData(gChart->own.data, 1, QStringLiteral("sh600519_1"));
  drainGapResults();
  k.setVisibleCount(visible);
  const double last = gChart->own.bars->back().ohlcv.close;
  pq::PriceAlert up;
  up.type = QStringLiteral("up");
  up.price = last * 1.01;
  pq::PriceAlert down = up;
  down.type = QStringLiteral("down");
  down.price = last * 0.99;
  k.setAlerts({up, down});
}

[[gnu::noinline]] void paintFull(pq::KLinePainter &painter, QImage &image) {
  QPainter p(&image);
  painter.paint(p, QSizeF(kFrame));
}

void fullFrame(benchmark::State &state, const pq::KLineChartConfig &config, bool chanData = true) {
  pq::KLineController k;
  prepare(k, config, int(state.range(0)));
  if (!chanData) {  // the bars alone, without structures or alerts
    pq::ChanData bars;
    bars.bars = gChart->own.data.bars;
    k.setChanData(bars, 2, QStringLiteral("bars_only"));
    k.setAlerts({});
  }
  pq::KLinePainter painter(k, false);
  QImage image(kFrame, QImage::Format_ARGB32_Premultiplied);
  {  // warm: text layouts cached as on screen
    QPainter p(&image);
    painter.paint(p, QSizeF(kFrame));
  }
  for (auto _ : state) paintFull(painter, image);
  state.counters["hit_targets"] = double(k.renderHitTargets().size());
}

void BM_FullFrameEveryLayer(benchmark::State &state) {
  fullFrame(state, kEverything);
}
BENCHMARK(BM_FullFrameEveryLayer)->Arg(300)->Arg(80)->Unit(benchmark::kMicrosecond);

// Candles, volume and three averages only: what a plain chart costs.
void BM_PlainCandlesVolumeThreeMAs(benchmark::State &state) {
  fullFrame(state,
            pq::KLineChartConfig().copyWith({.showBi = false,
                                             .showZhongShu = false,
                                             .subIndicator = pq::SubIndicator::vol,
                                             .maPeriods = std::vector<int>{5, 10, 20}}),
            false);
}
BENCHMARK(BM_PlainCandlesVolumeThreeMAs)->Arg(200)->Unit(benchmark::kMicrosecond);

[[gnu::noinline]] void composeCrosshairFrame(pq::KLineChartFrame &frame, QImage &target) {
  QPainter p(&target);
  frame.render(p);
}

// A pointer move: the cached picture drawn as it is, the crosshair over it.
void BM_CrosshairOverCachedPicture(benchmark::State &state) {
  pq::KLineController k;
  prepare(k, kEverything, 300);
  pq::KLineChartFrame frame(k, false);
  frame.resize(kFrame);
  QImage target(kFrame, QImage::Format_ARGB32_Premultiplied);
  composeCrosshairFrame(frame, target);
  double x = 10;
  for (auto _ : state) {
    x = x > 1800 ? 10 : x + 7;
    k.showCrosshairAt(x, 300, kFrame.width() - 56);
    composeCrosshairFrame(frame, target);
  }
  state.counters["static_paints"] = frame.staticPaints();
}
BENCHMARK(BM_CrosshairOverCachedPicture)->Unit(benchmark::kMicrosecond);

[[gnu::noinline]] void applyAndPaint(pq::KLineController &k, pq::KLinePainter &painter,
                                     QImage &image, std::int64_t revision, const QString &key) {
  k.setChanData(gChart->own.data, revision, key);
  paintFull(painter, image);
}

// Another code's snapshot, and its first frame with every table rebuilt.
void BM_FirstFrameAfterSetChanData(benchmark::State &state) {
  pq::KLineController k;
  prepare(k, kEverything, 300);
  pq::KLinePainter painter(k, false);
  QImage image(kFrame, QImage::Format_ARGB32_Premultiplied);
  const QString keys[] = {QStringLiteral("sh600519_1"), QStringLiteral("sh600518_1")};
  std::int64_t n = 1;
  for (auto _ : state) {
    ++n;
    applyAndPaint(k, painter, image, n, keys[n % 2]);
    state.PauseTiming();
    drainGapResults();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstFrameAfterSetChanData)->Unit(benchmark::kMicrosecond);

// The chart view at full size on the (offscreen) screen, with the crosshair
// following the mouse.
struct ShownChart : QObject {
  pq::KLineController controller;
  pq::KLineChart chart{controller};
  int paints = 0;  // paint events the view received: each iteration must paint
  ShownChart() {
    prepare(controller, kEverything, 300);
    chart.resize(kFrame);
    chart.show();
    QCoreApplication::processEvents();
    chart.repaint();
    chart.installEventFilter(this);
  }
  bool eventFilter(QObject *, QEvent *e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
  void send(QEvent::Type type, QPointF p, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, p, chart.mapToGlobal(p), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&chart, &e);
  }
};

[[gnu::noinline]] void moveAndPaint(ShownChart &v, QPointF p) {
  v.send(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
  QCoreApplication::processEvents();  // the frame callback
  QCoreApplication::processEvents();  // the paint of the strips it asked for
}

// From a pointer move to the crosshair layer painted on screen.
void BM_PointerMoveToCrosshairPainted(benchmark::State &state) {
  ShownChart v;
  const QPointF candle(900, 300);
  v.send(QEvent::MouseButtonPress, candle, Qt::LeftButton, Qt::LeftButton);  // tracking on
  v.send(QEvent::MouseButtonRelease, candle, Qt::LeftButton, Qt::NoButton);
  QCoreApplication::processEvents();
  double x = 10;
  for (auto _ : state) {
    x = x > 1800 ? 10 : x + 7;
    moveAndPaint(v, QPointF(x, 300 + (int(x) % 50)));
  }
  state.counters["crosshair_x"] = v.controller.crosshairX();
  state.counters["paints_per_move"] = double(v.paints) / double(state.iterations());
}
BENCHMARK(BM_PointerMoveToCrosshairPainted)->Unit(benchmark::kMicrosecond);

[[gnu::noinline]] void zoomAndPaint(ShownChart &v, double factor) {
  v.controller.zoom(factor);
  QCoreApplication::processEvents();
}

// A zoom step between 300 and 261 bars, the whole chart repainted.
void BM_ZoomStepRepaint(benchmark::State &state) {
  ShownChart v;
  bool in = true;
  for (auto _ : state) {
    zoomAndPaint(v, in ? 1.15 : 0.8695652173913044);
    in = !in;
  }
  state.counters["visible"] = v.controller.visibleCount();
  state.counters["paints_per_step"] = double(v.paints) / double(state.iterations());
}
BENCHMARK(BM_ZoomStepRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  pqtest::chartsample::Chart chart = pqtest::chartsample::makeChart();
  gChart = &chart;
  benchmark::RunSpecifiedBenchmarks();
  gChart = nullptr;
  benchmark::Shutdown();
  return 0;
}
