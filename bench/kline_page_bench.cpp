// The K-line screen over a store that holds a code: a live tail push from its
// arrival at the merger to the repainted chart, and a reopening from the
// screen's creation to its first painted chart, while the server is silent.
#include "core/storage/storage_service.h"
#include "data/socket/socket_client.h"
#include "data/store/chan_data_store.h"
#include "support/chart_sample.h"
#include "ui/chart/kline_chart.h"
#include "ui/kline/kline_page.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

namespace bj = boost::json;
const QString kCode = QStringLiteral("sh600519");

pq::SocketClient *gClient = nullptr;

// Counts the chart view's paints.
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(QWidget *w) { w->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject *, QEvent *e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// Runs the event loop until `done`, at most two seconds. It sleeps between
// events (the overload with a time limit would spin), so the processor time
// and instruction counts are the screen's own.
template <typename F>
bool spin(F done) {
  QElapsedTimer t;
  t.start();
  QTimer limit;
  limit.start(2000);
  while (!done() && t.elapsed() < 2000)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  return done();
}

bj::array json(const std::vector<pq::ChanBar> &bars) {
  bj::array out;
  for (const auto &b : bars) out.push_back(b.toJson());
  return out;
}

// The store holds all four levels of the code, as after an earlier visit.
void fillStore(pq::ChanDataStore &store) {
  // The store takes pushes only for the code it follows, as a focus leaves it.
  store.setActiveInstrument(kCode);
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
  double beyondWindow = 0;
  int step = 0;
  for (auto _ : state) {
    // The last daily bar moves, as a "LastChangedKLine" push says.
    pq::ChanBar last = store.getChanData(kCode, QStringLiteral("3"))->bars.back();
    last.ohlcv.close += (++step % 2 ? 0.5 : -0.5);
    const bj::array push{last.toJson()};
    const int before = watch.paints;
    const std::int64_t revision = page.chartController().barRevision();
    QElapsedTimer t;
    t.start();
    gClient->merger().enqueue(QStringLiteral("LastChangedKLine-3"), push, kCode);
    if (!spin([&] {
          return page.chartController().barRevision() != revision && watch.paints > before;
        })) {
      state.SkipWithError("the push was not painted");
      return;
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    state.SetIterationTime(ms / 1000);
    beyondWindow += ms - double(pq::ChartUpdateMerger::kDefaultDelay.count());
  }
  state.counters["beyond_merge_window_ms"] = beyondWindow / double(state.iterations());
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
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  QTemporaryDir prefs;
  QCoro::waitFor(pq::StorageService::init(prefs.path(), std::make_unique<pq::MemorySecretStore>()));
  {
    // A client whose server never answers: nothing but the store feeds the screen.
    pq::SocketClient client(
        pq::SocketClientOptions{QUrl(QStringLiteral("wss://127.0.0.1:9/ws")), std::nullopt, {}});
    gClient = &client;
    fillStore(client.store());
    benchmark::RunSpecifiedBenchmarks();
    gClient = nullptr;
  }
  pq::StorageService::close();
  benchmark::Shutdown();
  return 0;
}
