// Costs of the Chan data store on full-size data: a tail push with the
// snapshot the screen takes afterwards, the focus checkpoint, and the memory
// held per bar for eight codes of four levels.

#include "data/store/chan_data_store.h"
#include "wire/log.h"

#include <benchmark/benchmark.h>
#include <boost/json.hpp>

#include <QString>

#include <malloc.h>

namespace {

namespace bj = boost::json;

// Feeds the store with generated JSON pushes and measures what they cost in time and heap. bar and
// fractal build one element from its index alone, and fillLevel joins them into three full pushes
// for a code and level. Each benchmark silences the log, fills a fresh store that way and then
// times its own step: tail pushes with a listener attached, building a checkpoint, or the filling
// itself with the heap read before and after.
constexpr int kBarsPerLevel = 5000;

std::string barTime(std::int64_t i) {
  char buf[32];
  // Index 500 gives day 1 + 2 = 3, hour 9 + 8 % 6 = 11 and minute 20, so "2024-01-03 11:20:00".
  std::snprintf(buf, sizeof buf, "2024-%02d-%02d %02d:%02d:00", int(1 + i / 40000 % 12),
                int(1 + i / 240 % 28), int(9 + i / 60 % 6), int(i % 60));
  return buf;
}

bj::object bar(std::int64_t i) {
  // Prices depend only on i and repeat every 97 bars, from 10 up to 11.248, so building an index
  // again yields the same bar. The outer H and L lie 0.1 inside those of B.
  const double base = 10 + (i % 97) * 0.013;
  return bj::object{{"H", base + 0.2},
                    {"L", base - 0.2},
                    {"B", bj::object{{"I", barTime(i)},
                                     {"O", base},
                                     {"H", base + 0.3},
                                     {"L", base - 0.3},
                                     {"C", base + 0.1},
                                     {"Vl", 12000 + i},
                                     {"D", 0.012},
                                     {"A", 0.01},
                                     {"V", 0.004}}},
                    {"C", true},
                    {"I", i}};
}

bj::object fractal(std::int64_t i) {
  return bj::object{{"C1", i % 2 == 0 ? 4 : 5},
                    {"K2", bar(i)},
                    {"Q", i % 2 == 1},
                    {"S", "B1"},
                    {"F", "A1"},
                    {"F1", ""},
                    {"EX", "顶分型确认"},
                    {"G1", false},
                    {"G3", ""}};
}

// Bars, a fractal every 8 bars and a four-member pivot every 64 bars.
void fillLevel(pq::ChanDataStore &store, const QString &code, int level) {
  const QString suffix = QStringLiteral("-") + QString::number(level);
  bj::array bars;
  bj::array fractals;
  bj::array pivots;
  // For 5,000 bars this makes 625 fractals and 78 pivots. The first pivot comes at i = 40 with
  // members 8, 16, 24 and 32; starting at 40 keeps i - 32 from going negative.
  for (std::int64_t i = 0; i < kBarsPerLevel; ++i) {
    bars.emplace_back(bar(i));
    if (i % 8 == 4) fractals.emplace_back(fractal(i));
    if (i % 64 == 40) {
      bj::array members;
      for (int m = 0; m < 4; ++m) members.emplace_back(fractal(i - 32 + m * 8));
      // members is copied, not moved, into zsLst, so members[1] and members[2] can still be read
      // for BD and CE.
      pivots.emplace_back(bj::object{{"zsLst", members}, {"BD", members[1]}, {"CE", members[2]}});
    }
  }
  store.handleChanPush(QStringLiteral("AllChanBars") + suffix, bars, code);
  store.handleChanPush(QStringLiteral("FenXingPoints") + suffix, fractals, code);
  store.handleChanPush(QStringLiteral("ZhongShu") + suffix, pivots, code);
}

struct QuietLog {
  // Installs a silent sink and keeps the one it replaces for the destructor. Declared ahead of the
  // store in each benchmark, it is destroyed after it, so the store's teardown is silent too.
  pq::LogSink previous = pq::setLogSink([](const QString &) {});
  ~QuietLog() { pq::setLogSink(previous); }
};

void BM_TailMergeWithSnapshot(benchmark::State &state) {
  QuietLog quiet;
  pq::ChanDataStore store;
  const QString code = QStringLiteral("600000");
  fillLevel(store, code, 1);
  // Sums the snapshot sizes so that the listener's work has a visible result, which DoNotOptimize
  // keeps alive after the loop.
  std::size_t seen = 0;
  pq::ListenerRemover listener = store.addListener([&] {
    // What the screen does on a change: take the snapshot and look at it.
    const pq::ChanData d = store.getChanData(code, QStringLiteral("1")).value();
    seen += d.bars.size() + d.fractals.size();
  });
  const int width = static_cast<int>(state.range(0));
  // Bodies arrive parsed; building them is not the store's cost, so they
  // are made ahead in batches, outside the timing.
  std::vector<bj::value> bodies;
  std::size_t next = 0;
  std::int64_t last = kBarsPerLevel - 1;
  for (auto _ : state) {
    // Both are 0 at the start, so the first iteration already builds a batch.
    if (next == bodies.size()) {
      state.PauseTiming();
      // Bounds the growth of the index. Width 3 adds 2,000 per batch, so last goes from 4,999 to
      // 16,999 in six batches, and the next refill fills the level again. Width 1 never moves
      // last.
      if (last > 3 * kBarsPerLevel) {
        fillLevel(store, code, 1);
        last = kBarsPerLevel - 1;
      }
      bodies.clear();
      next = 0;
      // The last bar updated plus (width - 1) new ones: the usual live push.
      for (int b = 0; b < 1000; ++b) {
        bj::array body;
        for (int k = 0; k < width; ++k) body.emplace_back(bar(last + k));
        bodies.emplace_back(std::move(body));
        // The next body starts on the last bar of this one: with width 3, bars 4999 to 5001 are
        // followed by 5001 to 5003.
        last += width - 1;
      }
      state.ResumeTiming();
    }
    store.handleChanPush(QStringLiteral("LastChangedKLine-1"), bodies[next++], code);
  }
  benchmark::DoNotOptimize(seen);
}
BENCHMARK(BM_TailMergeWithSnapshot)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

void BM_BuildCheckpoint(benchmark::State &state) {
  QuietLog quiet;
  pq::ChanDataStore store;
  const QString code = QStringLiteral("sh600000");
  for (int level = 0; level < 4; ++level) fillLevel(store, code, level);
  std::size_t length = 0;
  for (auto _ : state) {
    const QString checkpoint = store.buildCheckpoint(code);
    length += static_cast<std::size_t>(checkpoint.size());
  }
  benchmark::DoNotOptimize(length);
}
BENCHMARK(BM_BuildCheckpoint)->Unit(benchmark::kMicrosecond);

void BM_MemoryPerBar(benchmark::State &state) {
  QuietLog quiet;
  for (auto _ : state) {
    malloc_trim(0);
    // Read before the store is created, so the store object itself counts as well.
    const std::size_t before = mallinfo2().uordblks;
    auto store = std::make_unique<pq::ChanDataStore>();
    for (int c = 0; c < 8; ++c) {
      const QString code = QString::number(600000 + c);
      for (int level = 0; level < 4; ++level) fillLevel(*store, code, level);
    }
    const std::size_t after = mallinfo2().uordblks;
    const double bars = 8.0 * 4 * kBarsPerLevel;
    // Converted to double before subtracting, as an unsigned difference would wrap if the heap had
    // shrunk. The divisor is 160,000 bars, so growth of 80,000,000 bytes reports 500; fractals and
    // pivots are part of that figure, while the two sizeof counters leave out memory the fields
    // own.
    state.counters["bytes_per_bar"] = (double(after) - double(before)) / bars;
    state.counters["bytes_ChanBar"] = sizeof(pq::ChanBar);
    state.counters["bytes_ChanFractal"] = sizeof(pq::ChanFractal);
    // Freeing the store is kept out of the reported time.
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MemoryPerBar)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
