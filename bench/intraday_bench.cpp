// The 分时 view: a full frame of a whole day (240 minutes, both panes) into
// an ARGB32 premultiplied image at 1280x800 and 1920x1080, the crosshair
// layer over the cached picture, the day rebuilt from the store's 1-minute
// level, and on the K-line screen a live minute from its arrival at the
// merger to the repainted view, while the server is silent.
#include "chart/intraday_chart_frame.h"
#include "chart/intraday_controller.h"
#include "chart/intraday_painter.h"
#include "data/store/chan_data_store.h"
#include "page_bench_support.h"
#include "ui/chart/intraday_chart.h"
#include "ui/kline/kline_page.h"
#include "ui/kline/kline_view_settings.h"

#include <QDateTime>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace pagebench;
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
  int before = 0;
  double price = 0;
  const auto lastPrice = [&] { return page.intradayController()->day().price[239]; };
  timeLivePushes(
      state,
      [&](int step) {
        pq::ChanBar last = store.getChanData(kCode, QStringLiteral("0"))->bars.back();
        last.ohlcv.close += (step % 2 ? 0.5 : -0.5);
        before = watch.paints;
        price = lastPrice();
        gClient->merger().enqueue(QStringLiteral("LastChangedKLine-0"), bj::array{last.toJson()},
                                  kCode);
      },
      [&] { return lastPrice() != price && watch.paints > before; });
}
BENCHMARK(BM_IntradayLiveMinuteToRepaintedView)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  return runWithSilentClient(argc, argv, gClient, kCode, [](pq::ChanDataStore &store) {
    bj::array bars;
    for (const auto &b : minuteBars()) bars.push_back(b.toJson());
    store.handleChanPush(QStringLiteral("AllChanBars-0"), bars, kCode);
  });
}
