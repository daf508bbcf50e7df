// The classic rules over many generated series: seeded random walks and
// series built to be hard on the rules (coarse ticks, one-price bars, flat
// runs, equal highs and lows, long trends, limit-up and limit-down runs).
#include "bar_series.h"
#include "chan_invariants.h"
#include "server/chan/chan_level.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

// Its own generator, so the series are the same on every platform.
class Lcg {
 public:
  explicit Lcg(std::uint32_t seed) : _state(seed * 2654435761u + 1) {}
  double uniform() {  // [0, 1)
    _state = _state * 1664525u + 1013904223u;
    return (_state >> 8) / double(1u << 24);
  }
  int below(int n) { return static_cast<int>(uniform() * n); }
  bool chance(double p) { return uniform() < p; }

 private:
  std::uint32_t _state;
};

// How often each hard stretch starts, per bar.
struct Mix {
  const char *name;
  double startPrice;
  double tick;
  int spread;         // widest extra reach of a bar beyond open and close, in ticks
  double onePrice;    // a single one-price bar
  double flat;        // a run of identical one-price bars
  double trend;       // a run of bars a tick or two beyond the last
  double limitRun;    // a 10 % jump, then one-price bars at the limit
  double equalHighs;  // swings that turn at the same price again and again
};

// Bars in whole ticks, so equal prices are exactly equal.
std::vector<pqs::RawBar> mixedSeries(const Mix &mix, std::uint32_t seed, int count) {
  Lcg rng(seed);
  std::vector<pqs::RawBar> bars;
  long price = std::lround(mix.startPrice / mix.tick);
  auto push = [&](long open, long high, long low, long close) {
    const double t = mix.tick;
    bars.push_back({pqtest::minuteTime(570 + static_cast<int>(bars.size())), open * t, high * t,
                    low * t, close * t, 100 + rng.uniform() * 900});
    price = std::max(close, 10L);
  };
  while (static_cast<int>(bars.size()) < count) {
    if (rng.chance(mix.flat)) {
      for (int k = 3 + rng.below(30); k > 0; --k) push(price, price, price, price);
    } else if (rng.chance(mix.trend)) {
      const int dir = rng.chance(0.5) ? 1 : -1;
      for (int k = 20 + rng.below(150); k > 0; --k) {
        const long next = price + dir * (1 + rng.below(2));
        push(price, std::max(price, next), std::min(price, next), next);
      }
    } else if (rng.chance(mix.limitRun)) {
      const int dir = rng.chance(0.7) ? 1 : -1;
      const long limit = price + dir * std::max(1L, price / 10);
      push(price, std::max(price, limit), std::min(price, limit), limit);
      for (int k = 5 + rng.below(120); k > 0; --k) push(limit, limit, limit, limit);
    } else if (rng.chance(mix.equalHighs)) {
      const long ceiling = price + 3 + rng.below(5);
      for (int swing = 2 + rng.below(4); swing > 0; --swing) {
        const long floor = ceiling - 4 - rng.below(8);
        for (long p = floor; p < ceiling; ++p) push(p, p + 1, p, p + 1);
        push(ceiling, ceiling, ceiling - 1, ceiling - 1);
        for (long p = ceiling - 1; p > floor; --p) push(p, p, p - 1, p - 1);
      }
    } else if (rng.chance(mix.onePrice)) {
      push(price, price, price, price);
    } else {
      const long close = price + std::lround((rng.uniform() - 0.5) * 2 * (1 + mix.spread));
      const long high = std::max(price, close) + rng.below(mix.spread + 1);
      const long low = std::min(price, close) - rng.below(mix.spread + 1);
      push(price, high, low, close);
    }
  }
  bars.resize(static_cast<std::size_t>(count));
  return bars;
}

void expectClassic(const std::vector<pqs::RawBar> &bars, const std::string &what,
                   std::size_t *strokes) {
  pqs::ChanLevelInput in;
  in.bars = bars;
  const pqs::ChanLevelResult r = pqs::computeChanLevel(in);
  *strokes += r.fractals.empty() ? 0 : r.fractals.size() - 1;
  for (const std::string &fault : pqtest::chanViolations(r)) ADD_FAILURE() << what << ": " << fault;
}

TEST(ChanProperties, SeededRandomWalksKeepEveryRule) {
  std::size_t strokes = 0;
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    expectClassic(pqtest::randomWalk(600, seed), "walk " + std::to_string(seed), &strokes);
  }
  EXPECT_GT(strokes, 200u * 10);  // the rules were tried on real structures
}

TEST(ChanProperties, SeriesHardOnTheRulesKeepEveryRule) {
  const Mix mixes[] = {
      {"a 5-yuan stock at a 0.01 tick", 5.45, 0.01, 1, 0.25, 0.02, 0.01, 0.002, 0.01},
      {"one-price bars everywhere", 10.2, 0.01, 1, 0.6, 0.05, 0.0, 0.0, 0.0},
      {"flat runs and limit runs", 20, 0.01, 3, 0.05, 0.04, 0.0, 0.02, 0.0},
      {"long trends", 50, 0.01, 2, 0.05, 0.0, 0.05, 0.0, 0.0},
      {"equal highs and lows", 8, 0.01, 1, 0.05, 0.0, 0.0, 0.0, 0.08},
      {"a coarse futures tick", 3500, 1, 2, 0.2, 0.02, 0.02, 0.005, 0.03},
      {"everything at once", 5, 0.01, 2, 0.2, 0.03, 0.02, 0.01, 0.03},
  };
  for (const Mix &mix : mixes) {
    std::size_t strokes = 0;
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
      expectClassic(mixedSeries(mix, seed, 800),
                    std::string(mix.name) + " seed " + std::to_string(seed), &strokes);
    }
    EXPECT_GT(strokes, 60u * 3) << mix.name;
  }
}

}  // namespace
