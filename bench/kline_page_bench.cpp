// The K-line screen over a store that holds a code: a live tail push from its
// arrival at the merger to the repainted chart, and a reopening from the
// screen's creation to its first painted chart, while the server is silent.
#include "data/store/chan_data_store.h"
#include "page_bench_support.h"
#include "support/chart_sample.h"
#include "ui/chart/kline_chart.h"
#include "ui/kline/kline_page.h"

namespace {

using namespace pagebench;
namespace bj = boost::json;
const QString kCode = QStringLiteral("sh600519");

pq::SocketClient *gClient = nullptr;

bj::array json(const std::vector<pq::ChanBar> &bars) {
  bj::array out;
  for (const auto &b : bars) out.push_back(b.toJson());
  return out;
}

// The store holds all four levels of the code, as after an earlier visit.
void fillStore(pq::ChanDataStore &store) {
  const auto chart = pqtest::chartsample::makeChart(2500, 300);
  const pqtest::chartsample::Level *levels[] = {&chart.lower, &chart.own, &chart.higher,
                                                &chart.higher};
  for (int level = 0; level < pq::kChanLevelCount; ++level) {
    const QString l = QString::number(level);
    store.handleChanPush(QStringLiteral("AllChanBars-") + l, json(*levels[level]->bars), kCode);
    bj::array fractals;
    for (const auto &f : levels[level]->data.fractals) fractals.push_back(f.toJson());
    store.handleChanPush(QStringLiteral("FenXingPoints-") + l, fractals, kCode);
    bj::array pivots;
    for (const auto &z : levels[level]->data.zhongshu) pivots.push_back(z.toJson());
    store.handleChanPush(QStringLiteral("ZhongShu-") + l, pivots, kCode);
  }
}

pq::KLinePageDeps deps() {
  pq::KLinePageDeps d;
  d.client = gClient;
  return d;
}

void BM_LiveTailToRepaintedChart(benchmark::State &state) {
  pq::KLinePage page(deps(), kCode, QStringLiteral("贵州茅台"));
  page.resize(1280, 800);
  page.show();
  PaintWatch watch(page.chart());
  if (!spin([&] { return watch.paints > 0 && !page.chartController().bars().empty(); })) {
    state.SkipWithError("the chart did not show the stored bars");
    return;
  }
  pq::ChanDataStore &store = gClient->store();
  int before = 0;
  std::int64_t revision = 0;
  timeLivePushes(
      state,
      [&](int step) {
        // The last daily bar moves, as a "LastChangedKLine" push says.
        pq::ChanBar last = store.getChanData(kCode, QStringLiteral("3"))->bars.back();
        last.ohlcv.close += (step % 2 ? 0.5 : -0.5);
        before = watch.paints;
        revision = page.chartController().barRevision();
        gClient->merger().enqueue(QStringLiteral("LastChangedKLine-3"), bj::array{last.toJson()},
                                  kCode);
      },
      [&] { return page.chartController().barRevision() != revision && watch.paints > before; });
}
BENCHMARK(BM_LiveTailToRepaintedChart)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ReopenHeldCodeFirstFrame(benchmark::State &state) {
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    auto page = std::make_unique<pq::KLinePage>(deps(), kCode, QStringLiteral("贵州茅台"));
    page->resize(1280, 800);
    PaintWatch watch(page->chart());
    page->show();
    if (!spin([&] { return watch.paints > 0 && !page->chartController().bars().empty(); })) {
      state.SkipWithError("no frame with the stored bars");
      return;
    }
    // The frame that holds the bars, not the empty chart shown before them.
    page->chart()->repaint();
    state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    state.PauseTiming();
    page.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ReopenHeldCodeFirstFrame)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  return runWithSilentClient(argc, argv, gClient, kCode, fillStore);
}
