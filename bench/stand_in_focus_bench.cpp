// FocusCode to SyncComplete over loopback TLS against the real stand-in:
// a cold code (structures computed on demand, everything streamed) and a warm
// refocus whose checkpoint already holds everything; then the stand-in's
// memory once it has computed every instrument.
#include "data/store/chan_data_store.h"
#include "server/market/market_universe.h"
#include "support/stand_in_harness.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

// Members are destroyed in reverse order, so the session goes before the server it was opened on.
// The session is opened only if the server started; otherwise ok stays false and the benchmarks
// skip.
struct Fixture {
  pqtest::StandInProcess server{
      {"--warmup-ms", "0", "--market-time", "2026-12-11T14:00:00", "--speed", "0.000001"}};
  pqtest::SignedInSession session;
  bool ok = false;
  Fixture() { ok = server.start() && session.open(server); }
};

Fixture *gFixture = nullptr;  // made and destroyed inside main, with the application

Fixture &fixture() {
  return *gFixture;
}

// Asks again while the server answers "正在加载" (structures still being
// computed on its workers), as the client does, only without its 1 s pause.
pqtest::FocusOutcome focusInto(pq::ChanDataStore &store, const QString &code, bool full) {
  // The store keeps pushes only for the codes it follows.
  store.setActiveInstrument(code);
  pqtest::FocusOutcome outcome;
  pqtest::spinUntil(
      [&] {
        outcome =
            pqtest::focusAndApply(fixture().session, code, store.buildCheckpoint(code, full),
                                  [&](const pq::NetSocketMessage &m) {
                                    if (m.doAction == QLatin1String("ChanStrategySignalBatchV1"))
                                      store.handleChanStrategySignalBatchV1(m.body, m.code);
                                    else
                                      store.handleChanPush(m.doAction, m.body, m.code);
                                  });
        if (outcome.reply != QStringLiteral("正在加载")) return true;
        pqtest::spinUntil([] { return false; }, 20);
        return false;
      },
      60000);
  return outcome;
}

// The length of this list is also the iteration count of BM_ColdFocus, so each code is focused
// once per run. The warm benchmark's sh600519 is left out on purpose of the cold set: it must not
// be added here.
const char *const kCodes[] = {"sh600036", "sh600000", "sh601398", "sh601288", "sh600276",
                              "sh600887", "sh601012", "sh600030", "sh601888", "sh600900",
                              "sh601166", "sh600309", "sh601899", "sh600031", "sz000858",
                              "sz000333", "sz000651", "sz002594", "sz002415", "sz000725"};

void BM_ColdFocus(benchmark::State &state) {
  if (!fixture().ok) {
    state.SkipWithError("stand-in did not start");
    return;
  }
  size_t next = 0;
  // Counts bars, summed over the four levels, for the bars_per_focus average.
  qint64 bytes = 0;
  for (auto _ : state) {
    // A new store each time holds no bars, so the checkpoint cannot spare the server any
    // streaming.
    pq::ChanDataStore store;
    const QString code = QString::fromLatin1(kCodes[next++ % std::size(kCodes)]);
    const auto outcome = focusInto(store, code, false);
    if (!outcome.completed) state.SkipWithError("focus did not complete");
    state.PauseTiming();
    for (int level = 0; level < 4; ++level)
      bytes += qint64(store.getChanData(code, QString::number(level))->bars.size());
    state.ResumeTiming();
  }
  state.counters["bars_per_focus"] = double(bytes) / double(state.iterations());
}
// Real time includes waiting for the server's work, which this thread's CPU time would miss.
BENCHMARK(BM_ColdFocus)
    ->Iterations(std::size(kCodes))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_WarmRefocus(benchmark::State &state) {
  if (!fixture().ok) {
    state.SkipWithError("stand-in did not start");
    return;
  }
  pq::ChanDataStore store;
  const QString code = QStringLiteral("sh600519");
  // Untimed first focus that fills the store the loop then reuses.
  focusInto(store, code, false);
  for (auto _ : state) {
    const auto outcome = focusInto(store, code, false);
    if (!outcome.completed) state.SkipWithError("focus did not complete");
  }
}
BENCHMARK(BM_WarmRefocus)->Unit(benchmark::kMillisecond)->UseRealTime();

// The stand-in's resident memory once every instrument of its market has
// been focused (and so computed) once, after the benchmarks above.
void BM_MemoryAfterFocusingEveryInstrument(benchmark::State &state) {
  if (!fixture().ok) {
    state.SkipWithError("stand-in did not start");
    return;
  }
  for (auto _ : state) {
    for (const pqs::Instrument &instrument : pqs::MarketUniverse::instance().instruments()) {
      pq::ChanDataStore store;
      if (!focusInto(store, instrument.code, false).completed)
        state.SkipWithError("focus did not complete");
    }
  }
  state.counters["instruments"] = double(pqs::MarketUniverse::instance().instruments().size());
  state.counters["rss_mb"] = double(fixture().server.residentKb()) / 1024;
}
BENCHMARK(BM_MemoryAfterFocusingEveryInstrument)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
  // Must precede the QApplication, whose constructor picks the platform plugin.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  gFixture = new Fixture;
  benchmark::RunSpecifiedBenchmarks();
  delete gFixture;
  benchmark::Shutdown();
  return 0;
}
