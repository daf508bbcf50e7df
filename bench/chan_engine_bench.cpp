// Time to compute the Chan structures of one stock: the four levels from a
// 200-day one-minute series (the 1m level holding its last 5,000 bars), a
// single level's recompute on a live update, and the strategy batch.
#include "server/chan/chan_diff.h"
#include "server/chan/chan_level.h"
#include "server/chan/signal_strategies.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Generates one synthetic stock and times the Chan engine on it. minuteSeries draws 200 * 240 =
// 48,000 one-minute bars from a fixed seed, aggregate folds them into longer bars, and Stock holds
// the four level inputs. The benchmarks share one const Stock through stock(), so the one that
// changes a bar works on its own copy. Inputs are ready before a timing loop starts, so generating
// them is not measured.
constexpr int kDays = 200;
constexpr int kMinutesPerDay = 240;

std::string sessionTime(int day, int minute) {
  // 09:31..11:30 then 13:01..15:00, on consecutive calendar days.
  const int clock = minute < 120 ? 9 * 60 + 31 + minute : 13 * 60 + 1 + (minute - 120);
  char buf[32];
  // The last day is 199 and 1 + 199 / 28 = 8, so months run from 1 to 8 and days from 1 to 28,
  // which exist in every month. Day 30 gives 2024-02-03.
  std::snprintf(buf, sizeof buf, "2024-%02d-%02dT%02d:%02d:00", 1 + day / 28, 1 + day % 28,
                clock / 60, clock % 60);
  return buf;
}

std::vector<pqs::RawBar> minuteSeries() {
  std::uint32_t state = 7;
  auto next = [&state] {
    // The unsigned product wraps modulo 2^32; the top 24 bits over 2^24 then give a value from 0
    // up to, but not including, 1.
    state = state * 1664525u + 1013904223u;
    return (state >> 8) / double(1u << 24);
  };
  std::vector<pqs::RawBar> bars;
  double close = 30;
  double drift = 0;
  for (int day = 0; day < kDays; ++day) {
    for (int m = 0; m < kMinutesPerDay; ++m) {
      // Drift and the noise of a single bar each stay within 0.002 either way, so a close lies at
      // most 0.4% from its open.
      if (m % 30 == 0) drift = (next() - 0.5) * 0.004;
      const double open = close;
      close = std::max(1.0, open * (1 + drift + (next() - 0.5) * 0.004));
      // Braces evaluate left to right, so the three draws go to high, low and volume in a fixed
      // order and the series stays reproducible.
      bars.push_back({sessionTime(day, m), open, std::max(open, close) * (1 + next() * 0.001),
                      std::min(open, close) * (1 - next() * 0.001), close, 1000 + next() * 500});
    }
  }
  return bars;
}

std::vector<pqs::RawBar> aggregate(const std::vector<pqs::RawBar> &bars, std::size_t n) {
  std::vector<pqs::RawBar> out;
  // n must be at least 1, or i would not advance. The copied first bar supplies the open and the
  // last one the close and time, so 09:31 to 09:35 become one bar stamped 09:35. Since 5 and 30
  // divide 240, no group spans two days.
  for (std::size_t i = 0; i < bars.size(); i += n) {
    pqs::RawBar b = bars[i];
    for (std::size_t j = i + 1; j < std::min(bars.size(), i + n); ++j) {
      b.high = std::max(b.high, bars[j].high);
      b.low = std::min(b.low, bars[j].low);
      b.close = bars[j].close;
      b.volume += bars[j].volume;
      b.time = bars[j].time;
    }
    out.push_back(b);
  }
  return out;
}

struct Stock {
  std::array<pqs::ChanLevelInput, 4> levels;
  Stock() {
    const std::vector<pqs::RawBar> minutes = minuteSeries();
    // The iterator arithmetic needs at least 5,000 minutes. The levels end up with 5,000, 9,600,
    // 1,600 and 200 bars, 16,400 in all.
    levels[0].bars.assign(minutes.end() - 5000, minutes.end());
    levels[1].bars = aggregate(minutes, 5);
    levels[2].bars = aggregate(minutes, 30);
    levels[3].bars = aggregate(minutes, kMinutesPerDay);
    for (int i = 0; i < 4; ++i) levels[i].order = i;
  }
};

const Stock &stock() {
  static const Stock s;
  return s;
}

void BM_FourLevels(benchmark::State &state) {
  const Stock &s = stock();
  std::size_t fractals = 0;
  for (auto _ : state) {
    // Reset on each pass, so the counter reports one pass over the levels and not a sum over all
    // iterations.
    fractals = 0;
    for (const pqs::ChanLevelInput &in : s.levels) {
      const pqs::ChanLevelResult r = pqs::computeChanLevel(in);
      fractals += r.fractals.size();
      benchmark::DoNotOptimize(r.zhongshu.data());
    }
  }
  state.counters["bars"] = static_cast<double>(s.levels[0].bars.size() + s.levels[1].bars.size() +
                                               s.levels[2].bars.size() + s.levels[3].bars.size());
  state.counters["fractals"] = static_cast<double>(fractals);
}
BENCHMARK(BM_FourLevels)->Unit(benchmark::kMillisecond);

// One live update of the finest level: recompute 5,000 bars and find what changed.
void BM_Level0Update(benchmark::State &state) {
  pqs::ChanLevelInput in = stock().levels[0];
  const pqs::ChanLevelResult before = pqs::computeChanLevel(in);
  // Changed once, ahead of the loop, so each iteration compares the same two states. A close of
  // 30.00 becomes 30.03, and a high of 30.01 has to follow it to stay the bar's maximum.
  in.bars.back().close *= 1.001;
  in.bars.back().high = std::max(in.bars.back().high, in.bars.back().close);
  for (auto _ : state) {
    const pqs::ChanLevelResult after = pqs::computeChanLevel(in);
    benchmark::DoNotOptimize(pqs::fractalChange(before.fractals, after.fractals));
    benchmark::DoNotOptimize(pqs::barChange(before.bars, after.bars));
  }
}
BENCHMARK(BM_Level0Update)->Unit(benchmark::kMillisecond);

void BM_StrategyBatch(benchmark::State &state) {
  std::vector<pqs::ChanLevelResult> results;
  for (const pqs::ChanLevelInput &in : stock().levels) results.push_back(pqs::computeChanLevel(in));
  // Holds pointers into results, so it is built after the last push_back; a later one could move
  // the elements.
  const pqs::FourLevels levels{&results[0], &results[1], &results[2], &results[3]};
  for (auto _ : state) {
    benchmark::DoNotOptimize(pqs::buildStrategySignalBatch(QStringLiteral("sh600519"),
                                                           pq::MarketKind::stock, 1, levels));
  }
}
BENCHMARK(BM_StrategyBatch)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
