// The stand-in on a whole installation's market data: indexing a generated
// 通达信 folder of 5,000 codes (10 years of daily bars, 60 days of 1- and
// 5-minute bars), reading and computing one code it has not read yet, the
// first focus of such a code to "SyncComplete" over loopback TLS, and the
// stand-in's memory after a trader has flipped through a thousand codes.
// The folder is made once in PELLOQ_BENCH_MARKET_DATA (default: a folder
// under the temporary directory) and reused while its plan is the same.
#include "data/store/chan_data_store.h"
#include "market_data_maker.h"
#include "server/market/chan_feed.h"
#include "server/market/file_market.h"
#include "server/market/market_clock.h"
#include "support/stand_in_harness.h"
#include "wire/log.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kCodes = 5000;

QString folder() {
  static const QString dir = [] {
    const QString given = qEnvironmentVariable("PELLOQ_BENCH_MARKET_DATA");
    MarketDataPlan plan;
    plan.codes = kCodes;
    plan.end = QDate(2026, 12, 11);
    const QString d =
        !given.isEmpty() ? given : QDir::tempPath() + QStringLiteral("/pelloq-bench-market-data");
    const QString stamp = d + QStringLiteral("/made-for");
    const QByteArray wanted =
        QByteArray::number(plan.codes) + ' ' + QByteArray::number(plan.years) + ' ' +
        QByteArray::number(plan.minuteDays) + ' ' + plan.end.toString(Qt::ISODate).toLatin1();
    QFile done(stamp);
    if (!done.open(QIODevice::ReadOnly) || done.readAll() != wanted) {
      std::fprintf(stderr, "making %s (once)...\n", qPrintable(d));
      QDir(d).removeRecursively();
      QString error;
      if (!makeMarketData(d, plan, &error)) qFatal("%s", qPrintable(error));
      QFile f(stamp);
      if (!f.open(QIODevice::WriteOnly) || f.write(wanted) != wanted.size())
        qFatal("cannot write %s", qPrintable(stamp));
    }
    return d;
  }();
  return dir;
}

// Codes the benchmarks open one after the other, each read for the first time.
QString coldCode(std::size_t n) {
  static const QStringList codes = marketDataCodes(kCodes);
  return codes[qsizetype(3 + (n * 37) % (kCodes - 3))];
}

void BM_IndexFolder(benchmark::State &state) {
  const QString dir = folder();
  std::size_t codes = 0;
  for (auto _ : state) {
    pqs::FileMarket market(pqs::MarketFolder::scan(dir), {});
    codes = market.instruments().size();
    benchmark::DoNotOptimize(market.start());
  }
  state.counters["codes"] = double(codes);
}
BENCHMARK(BM_IndexFolder)->Unit(benchmark::kMillisecond);

// Reading the code's three files and computing its four levels, as the
// stand-in's worker does on a first focus.
void BM_ColdCodeReadAndComputed(benchmark::State &state) {
  const pqs::FileMarket market(pqs::MarketFolder::scan(folder()), {});
  const pqs::MarketClock clock(1e-6, market.start());
  const pqs::ChanFeed feed(market, clock, 0, 1);
  std::size_t n = 0, bars = 0;
  for (auto _ : state) {
    const pqs::Instrument &instrument = *market.find(coldCode(n++));
    const pqs::InstrumentChan chan = feed.computeAt(instrument, market.start());
    bars = 0;
    for (const auto &level : chan.levels) bars += level.bars.size();
  }
  state.counters["bars"] = double(bars);
}
BENCHMARK(BM_ColdCodeReadAndComputed)->Unit(benchmark::kMillisecond);

struct Stand {
  pqtest::StandInProcess server{
      {"--market-data", folder(), "--warmup-ms", "0", "--speed", "0.000001"}};
  pqtest::SignedInSession session;
  bool ok = false;
  Stand() { ok = server.start(60000) && session.open(server); }
};
Stand *gStand = nullptr;  // made inside main, with the application

// FocusCode to SyncComplete, asked again 5 ms after each "正在加载" (the
// stand-in still computing), as the client would without its 1 s pause.
void BM_FirstFocusToSyncComplete(benchmark::State &state) {
  if (!gStand) gStand = new Stand;
  if (!gStand->ok) {
    state.SkipWithError("stand-in did not start");
    return;
  }
  std::size_t n = 1000;
  for (auto _ : state) {
    pq::ChanDataStore store;
    const QString code = coldCode(n++);
    store.setActiveInstrument(code);
    const pqtest::FocusOutcome outcome = pqtest::focusWhenLoaded(
        gStand->session, code, store.buildCheckpoint(code, false),
        [&](const pq::NetSocketMessage &m) {
          if (m.doAction == QLatin1String("ChanStrategySignalBatchV1"))
            store.handleChanStrategySignalBatchV1(m.body, m.code);
          else
            store.handleChanPush(m.doAction, m.body, m.code);
        },
        nullptr, 60000, 5);
    if (!outcome.completed) state.SkipWithError("focus did not complete");
  }
}
BENCHMARK(BM_FirstFocusToSyncComplete)
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The stand-in's resident memory after a trader has flipped through 1,000
// codes of the folder, each focused once to "SyncComplete".
void BM_MemoryAfterAThousandCodes(benchmark::State &state) {
  if (!gStand) gStand = new Stand;
  if (!gStand->ok) {
    state.SkipWithError("stand-in did not start");
    return;
  }
  std::size_t n = 2000;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      const QString code = coldCode(n++);
      const pqtest::FocusOutcome outcome = pqtest::focusWhenLoaded(
          gStand->session, code, pq::ChanDataStore().buildCheckpoint(code, false),
          [](const pq::NetSocketMessage &) {}, nullptr, 60000, 5);
      if (!outcome.completed) state.SkipWithError("focus did not complete");
    }
  }
  state.counters["rss_mb"] = double(gStand->server.residentKb()) / 1024;
}
BENCHMARK(BM_MemoryAfterAThousandCodes)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  pq::setLogSink([](const QString &) {});
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  delete gStand;
  benchmark::Shutdown();
  return 0;
}
