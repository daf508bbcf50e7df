// The chart controller on a full-size chart: applying a new snapshot with
// every overlay on, a tail update of the last bar, a crosshair move, a zoom
// or scroll step, and the memory its derived data holds.
#include "chart/kline_controller.h"
#include "support/chart_sample.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <malloc.h>

namespace {

// Times single steps of a chart controller that has every overlay switched on. main builds one
// sample chart and points gChart at it while the benchmarks run; each of them creates its own
// controller, configures it, applies the chart and then repeats one step. Applying a chart can
// start work on the global thread pool, so drainGapResults is called between setup and timing and
// at chosen points with the clock paused.
pqtest::chartsample::Chart *gChart = nullptr;

const pq::KLineChartConfig kEverything =
    pq::KLineChartConfig().copyWith({.showBi = true,
                                     .showZhongShu = true,
                                     .showGap = true,
                                     .showGridPrice = true,
                                     .showHigherLevelBi = true,
                                     .showLowerLevelBi = true,
                                     .maPeriods = std::vector<int>{5, 10, 20}});

void setSources(pq::KLineController &k, int revision) {
  // The revision becomes part of both keys: 0 gives "c:2:0" for the higher level and "c:0:0" for
  // the lower. The timed loops over snapshots and tail updates leave these sources alone.
  k.setCrossLevelStructureSources(gChart->higher.data, QStringLiteral("c:2:%1").arg(revision),
                                  gChart->lower.data, QStringLiteral("c:0:%1").arg(revision),
                                  false);
}

// What a paint asks of the model after a change.
void readForPaint(pq::KLineController &k) {
  // Reads each average and the gap markers, so anything the controller puts off until it is read
  // still counts towards the step.
  for (int p : k.config().maPeriods) benchmark::DoNotOptimize(k.getMA(p).data());
  benchmark::DoNotOptimize(k.confirmedGapMarkers().data());
}

void drainGapResults() {
  // The order matters: the workers must finish first, so that whatever they queued for this thread
  // is there when the events are processed.
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();
}

// The measured steps, apart so that instruction counts can be taken of them alone.
[[gnu::noinline]] void applySnapshot(pq::KLineController &k, std::int64_t revision,
                                     const QString &key) {
  k.setChanData(gChart->own.data, revision, key);
  readForPaint(k);
}

// Has the same body as applySnapshot; the difference lies in the caller, which keeps the key and
// changes only the last bar. Staying a separate function keeps its instruction counts separate.
[[gnu::noinline]] void applyTail(pq::KLineController &k, std::int64_t revision,
                                 const QString &key) {
  k.setChanData(gChart->own.data, revision, key);
  readForPaint(k);
}

// A snapshot of another code each time: everything is derived afresh.
void BM_SetChanDataEverythingOn(benchmark::State &state) {
  pq::KLineController k;
  k.updateConfig(kEverything);
  setSources(k, 0);
  const QString keys[] = {QStringLiteral("sh600519_1"), QStringLiteral("sh600518_1")};
  std::int64_t n = 0;
  for (auto _ : state) {
    ++n;
    // n = 1 picks the second key and n = 2 the first, so the key differs from the previous call
    // every time although the chart is the same.
    applySnapshot(k, n, keys[n % 2]);
    state.PauseTiming();
    drainGapResults();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SetChanDataEverythingOn)->Unit(benchmark::kMicrosecond);

// The store merges a changed last bar in place and the screen applies it.
void BM_TailUpdateLastBar(benchmark::State &state) {
  pq::KLineController k;
  k.updateConfig(kEverything);
  setSources(k, 0);
  std::int64_t revision = 1;
  const QString key = QStringLiteral("sh600519_1");
  applySnapshot(k, revision, key);
  drainGapResults();
  // A reference into the chart that all benchmarks share, which is why the close is put back after
  // the loop.
  pq::ChanBar &last = gChart->own.bars->back();
  const double close = last.ohlcv.close;
  for (auto _ : state) {
    // Offsets the original close by 0 to 0.06, so the price can't wander off over many iterations,
    // and two successive updates always differ.
    last.ohlcv.close = close + double(revision % 7) * 0.01;
    last.ohlcv.high = std::max(last.ohlcv.high, last.ohlcv.close);
    // The revision rises while the key stays the same, which marks a change to the chart already
    // shown.
    applyTail(k, ++revision, key);
    // Keeps background work from piling up over a long run, while pausing the clock on only one
    // update in 64.
    if (revision % 64 == 0) {
      state.PauseTiming();
      drainGapResults();
      state.ResumeTiming();
    }
  }
  last.ohlcv.close = close;
  drainGapResults();
}
BENCHMARK(BM_TailUpdateLastBar)->Unit(benchmark::kMicrosecond);

void BM_ShowCrosshairAt(benchmark::State &state) {
  pq::KLineController k;
  k.updateConfig(kEverything);
  k.setVisibleCount(300);
  k.setChanData(gChart->own.data, 1, QStringLiteral("sh600519_1"));
  drainGapResults();
  int told = 0;
  auto listener = k.addCrosshairListener([&told] { ++told; });
  double x = 0;
  for (auto _ : state) {
    // x climbs to about 1,861.1, still inside the width of 1,864, and then starts again at 0.
    x = x > 1860 ? 0 : x + 3.7;
    k.showCrosshairAt(x, 300, 1864);
  }
  benchmark::DoNotOptimize(told);
}
BENCHMARK(BM_ShowCrosshairAt)->Unit(benchmark::kNanosecond);

void BM_ZoomStep(benchmark::State &state) {
  pq::KLineController k;
  k.updateConfig(kEverything);
  k.setChanData(gChart->own.data, 1, QStringLiteral("sh600519_1"));
  drainGapResults();
  bool in = true;
  for (auto _ : state) {
    // The second factor is 1 / 1.15, so it undoes the first. The direction turns when the count is
    // exactly 20 or 300, so those two numbers must match the limits the controller stops at.
    k.zoom(in ? 1.15 : 0.8695652173913044);
    if (k.visibleCount() == 20) in = false;
    if (k.visibleCount() == 300) in = true;
  }
}
BENCHMARK(BM_ZoomStep)->Unit(benchmark::kNanosecond);

void BM_ScrollStep(benchmark::State &state) {
  pq::KLineController k;
  k.updateConfig(kEverything);
  k.setChanData(gChart->own.data, 1, QStringLiteral("sh600519_1"));
  drainGapResults();
  double dx = 8;
  for (auto _ : state) {
    k.scroll(dx, 8);
    // Turning round at 4,000 and at 0 keeps the steps moving instead of resting against an end.
    if (k.scrollOffset() >= 4000) dx = -8;
    if (k.scrollOffset() == 0) dx = 8;
  }
}
BENCHMARK(BM_ScrollStep)->Unit(benchmark::kNanosecond);

// Heap held by one controller for the chart, beyond the shared snapshot.
void BM_DerivedDataMemory(benchmark::State &state) {
  for (auto _ : state) {
    malloc_trim(0);
    // The sample chart already exists here, so the difference covers only what the controller
    // adds.
    const std::size_t before = mallinfo2().uordblks;
    auto k = std::make_unique<pq::KLineController>();
    k->updateConfig(kEverything);
    setSources(*k, 0);
    k->setChanData(gChart->own.data, 1, QStringLiteral("sh600519_1"));
    drainGapResults();
    // Comes before the second reading, so that data built on first read is included; the drain
    // above does the same for the gap results.
    readForPaint(*k);
    const std::size_t after = mallinfo2().uordblks;
    state.counters["derived_bytes"] = double(after) - double(before);
    state.PauseTiming();
    k.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DerivedDataMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// The application object comes first because controllers and event processing rely on it. The
// chart lives on this stack, so gChart is valid only between the two assignments.
int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  pqtest::chartsample::Chart chart = pqtest::chartsample::makeChart();
  gChart = &chart;
  benchmark::RunSpecifiedBenchmarks();
  gChart = nullptr;
  benchmark::Shutdown();
  return 0;
}
