// The stand-in's first computation of a code in process: a fresh market
// model builds the code's history (daily walk, the intraday days the levels
// reach back to) and the engine computes the four levels of 2,200 bars.
// The market time is a trading afternoon, so the last day is still forming.
// Then the encoding of what a first focus of the code streams.
#include "server/market/chan_feed.h"
#include "server/market/focus_payloads.h"
#include "server/market/market_clock.h"
#include "server/market/market_model.h"
#include "server/market/market_universe.h"
#include "server/market/synthetic_market.h"

#include <benchmark/benchmark.h>

namespace {

const QDateTime kAt(QDate(2026, 12, 11), QTime(14, 0), Qt::UTC);

void coldCompute(benchmark::State &state, const char *code) {
  const pqs::Instrument &instrument = *pqs::MarketUniverse::instance().find(code);
  const pqs::MarketClock clock(1e-6, kAt);
  std::size_t bars = 0;
  for (auto _ : state) {
    const pqs::SyntheticMarket market(7);
    const pqs::ChanFeed feed(market, clock, 0, 1);
    const pqs::InstrumentChan chan = feed.computeAt(instrument, kAt);
    bars = 0;
    for (const auto &level : chan.levels) bars += level.bars.size();
    benchmark::DoNotOptimize(chan.levels.data());
  }
  state.counters["bars"] = double(bars);
}

void BM_ColdComputeStock(benchmark::State &state) {
  coldCompute(state, "sh600519");
}
BENCHMARK(BM_ColdComputeStock)->Unit(benchmark::kMillisecond);

void BM_ColdComputeFutures(benchmark::State &state) {
  coldCompute(state, "qh:shfe:rb2705");
}
BENCHMARK(BM_ColdComputeFutures)->Unit(benchmark::kMillisecond);

// The whole lists a first focus streams, encoded and compressed once per
// snapshot as the stand-in's encoder does.
void BM_EncodeFocusPayloads(benchmark::State &state) {
  const pqs::Instrument &instrument = *pqs::MarketUniverse::instance().find("sh600519");
  const pqs::MarketClock clock(1e-6, kAt);
  const pqs::SyntheticMarket market(7);
  const pqs::ChanFeed feed(market, clock, 0, 1);
  const auto chan = std::make_shared<const pqs::InstrumentChan>(feed.computeAt(instrument, kAt));
  qint64 bytes = 0;
  for (auto _ : state) {
    const auto encoded = pqs::encodeFocusPayloads(instrument, chan, pq::FrameCompression::Raw);
    bytes = 0;
    for (const auto &level : encoded->levels)
      for (const QByteArray &list : level) bytes += list.size();
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_EncodeFocusPayloads)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
