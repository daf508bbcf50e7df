// The 分时 view: a full frame of a whole day (240 minutes, both panes) into
// an ARGB32 premultiplied image at 1280x800 and 1920x1080, the crosshair
// layer over the cached picture, the day rebuilt from the store's 1-minute
// level, and on the K-line screen a live minute from its arrival at the
// merger to the repainted view, while the server is silent.
#include "chart/intraday_chart_frame.h"
#include "chart/intraday_controller.h"
#include "chart/intraday_painter.h"
#include "core/storage/storage_service.h"
#include "data/socket/socket_client.h"
#include "data/store/chan_data_store.h"
#include "ui/chart/intraday_chart.h"
#include "ui/kline/kline_page.h"
#include "ui/kline/kline_view_settings.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

namespace bj = boost::json;
const QString kCode = QStringLiteral("sh600519");

pq::SocketClient *gClient = nullptr;

// Nine whole trading days of minutes and a tenth to its close: 2400 bars,
// as the stand-in sends about 2200.
std::vector<pq::ChanBar> minuteBars() {
  std::vector<pq::ChanBar> out;
  QDate day(2026, 12, 2);
  double price = 1800;
  std::int64_t index = 0;
  for (int d = 0; d < 10; day = day.addDays(1)) {
    if (day.dayOfWeek() > 5) continue;
    ++d;
    for (const auto &[from, to] :
         {std::pair(QTime(9, 31), QTime(11, 30)), std::pair(QTime(13, 1), QTime(15, 0))}) {
      for (QTime t = from; t <= to; t = t.addSecs(60)) {
        const double move = std::sin(double(index) * 0.13) * 1.5 + std::cos(double(index) * 0.031);
        pq::ChanBar b;
        b.index = index++;
        b.isFinal = true;
        b.ohlcv.time = QDateTime(day, t).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        b.ohlcv.open = price;
        price += move;
        b.ohlcv.close = price;
        b.ohlcv.high = std::max(b.ohlcv.open, price) + 0.4;
        b.ohlcv.low = std::min(b.ohlcv.open, price) - 0.4;
        b.ohlcv.volume = 800 + 600 * std::abs(move);
        b.high = b.ohlcv.high;
        b.low = b.ohlcv.low;
        out.push_back(b);
      }
    }
  }
  return out;
}

// Runs the event loop until `done`, at most two seconds, sleeping between
// events so the processor time and instruction counts are the screen's own.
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

[[gnu::noinline]] void paintStatic(pq::IntradayPainter &painter, QImage &image, QSize size) {
  QPainter p(&image);
  painter.paint(p, QSizeF(size));
}

// Every static layer of a whole day: grid, centre line, both lines, 240
// volume bars and the axes.
void BM_IntradayFullFrame(benchmark::State &state) {
  const QSize size(int(state.range(0)), int(state.range(1)));
  pq::IntradayController c;
  c.setBars(minuteBars());
  pq::IntradayPainter painter(c, false);
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  paintStatic(painter, image, size);  // warm: texts laid out as on screen
  for (auto _ : state) paintStatic(painter, image, size);
  state.counters["minutes"] = c.day().lastSlot + 1;
}
BENCHMARK(BM_IntradayFullFrame)
    ->Args({1280, 800})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMicrosecond);

[[gnu::noinline]] void composeCrosshair(pq::IntradayChartFrame &frame, QImage &target) {
  QPainter p(&target);
  frame.render(p);
}

// A pointer move: the cached picture as it is and the crosshair layer over it.
void BM_IntradayCrosshairOverCachedPicture(benchmark::State &state) {
  const QSize size(1280, 800);
  pq::IntradayController c;
  c.setBars(minuteBars());
  pq::IntradayChartFrame frame(c, false);
  frame.resize(size);
  QImage target(size, QImage::Format_ARGB32_Premultiplied);
  composeCrosshair(frame, target);
  int slot = 0;
  for (auto _ : state) {
    slot = (slot + 7) % 240;
    c.showCrosshairAt(slot);
    composeCrosshair(frame, target);
  }
  state.counters["static_paints"] = frame.staticPaints();
}
BENCHMARK(BM_IntradayCrosshairOverCachedPicture)->Unit(benchmark::kMicrosecond);

[[gnu::noinline]] pq::IntradayDay build(const std::vector<pq::ChanBar> &bars) {
  return pq::buildIntradayDay(bars, {});
}

// The day from the level's 2400 bars, as on every push of the level.
void BM_IntradayDayFromTheMinuteLevel(benchmark::State &state) {
  const std::vector<pq::ChanBar> bars = minuteBars();
  for (auto _ : state) benchmark::DoNotOptimize(build(bars));
}
BENCHMARK(BM_IntradayDayFromTheMinuteLevel)->Unit(benchmark::kMicrosecond);

// Counts a widget's paints.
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

// The K-line screen showing 分时: the last minute moves, as a
// "LastChangedKLine-0" push says, and the view repaints.
void BM_IntradayLiveMinuteToRepaintedView(benchmark::State &state) {
  pq::KLineViewSettings settings;
  settings.period = QStringLiteral("1d");
  settings.intraday = true;
  settings.save(pq::MarketKind::stock);
  pq::KLinePageDeps deps;
  deps.client = gClient;
  pq::KLinePage page(deps, kCode, QStringLiteral("贵州茅台"));
  page.resize(1280, 800);
  page.show();
  if (!page.intradayChart()) {
    state.SkipWithError("the screen does not show 分时");
    return;
  }
  PaintWatch watch(page.intradayChart());
  if (!spin([&] { return watch.paints > 0 && !page.intradayController()->day().empty(); })) {
    state.SkipWithError("the view did not show the stored minutes");
    return;
  }
  pq::ChanDataStore &store = gClient->store();
  double beyondWindow = 0;
  int step = 0;
  for (auto _ : state) {
    pq::ChanBar last = store.getChanData(kCode, QStringLiteral("0"))->bars.back();
    last.ohlcv.close += (++step % 2 ? 0.5 : -0.5);
    const bj::array push{last.toJson()};
    const int before = watch.paints;
    const double price = page.intradayController()->day().price[239];
    QElapsedTimer t;
    t.start();
    gClient->merger().enqueue(QStringLiteral("LastChangedKLine-0"), push, kCode);
    if (!spin([&] {
          return page.intradayController()->day().price[239] != price && watch.paints > before;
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
BENCHMARK(BM_IntradayLiveMinuteToRepaintedView)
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
    bj::array bars;
    for (const auto &b : minuteBars()) bars.push_back(b.toJson());
    // As a focus of the code leaves it.
    client.store().setActiveInstrument(kCode);
    client.store().handleChanPush(QStringLiteral("AllChanBars-0"), bars, kCode);
    benchmark::RunSpecifiedBenchmarks();
    gClient = nullptr;
  }
  pq::StorageService::close();
  benchmark::Shutdown();
  return 0;
}
