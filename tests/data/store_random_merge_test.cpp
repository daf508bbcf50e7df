/*
 * Checks the store's bar merging against a small second implementation of the same rules. Each of
 * 2000 sequences starts with a full push, then mixes full and tail pushes, giving the same bars to
 * the store as JSON and to the model as pairs. After each step the indices, the tags and the
 * number of resync requests must agree. The tag travels as the open price, so a bar with the right
 * index from the wrong push is caught too.
 */
#include "data/store/chan_data_store.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <random>

namespace pq {
namespace {

namespace bj = boost::json;

// The bar merge rules restated as plainly as possible: a list of
// (index, tag) pairs, where the tag names the push that delivered the bar.
struct NaiveModel {
  std::vector<std::pair<std::int64_t, int>> bars;
  int resyncs = 0;

  void full(const std::vector<std::pair<std::int64_t, int>> &pushed) { bars = pushed; }

  // The order of the checks matters: an empty push is ignored, then a list that does not strictly
  // rise is refused, and only then is the cache looked at. Each refusal leaves the bars untouched
  // and counts one resync.
  void tail(const std::vector<std::pair<std::int64_t, int>> &pushed) {
    if (pushed.empty()) return;
    for (std::size_t i = 1; i < pushed.size(); ++i) {
      if (!(pushed[i].first > pushed[i - 1].first)) {
        ++resyncs;
        return;
      }
    }
    if (bars.empty()) {
      ++resyncs;
      return;
    }
    const std::int64_t start = pushed[0].first;
    int p = -1;
    // Finds the first stored bar at or after the start, which need not be an exact match. With 5,
    // 7 stored and a start of 6, the cut falls on 7.
    for (std::size_t i = 0; i < bars.size(); ++i) {
      if (bars[i].first >= start) {
        p = static_cast<int>(i);
        break;
      }
    }
    if (p == -1) {
      if (start == bars.back().first + 1) {
        for (const auto &b : pushed) bars.push_back(b);
      } else {
        ++resyncs;
      }
    } else if (p > 0) {
      bars.resize(static_cast<std::size_t>(p));
      for (const auto &b : pushed) bars.push_back(b);
    } else if (pushed.size() < bars.size()) {
      if (start < bars[0].first) {
        ++resyncs;
        return;
      }
      for (const auto &b : pushed) {
        bool replaced = false;
        for (auto &s : bars) {
          if (s.first == b.first) {
            s = b;
            replaced = true;
            break;
          }
        }
        if (!replaced) bars.push_back(b);
      }
    } else {
      bars = pushed;
    }
  }
};

TEST(StoreRandomMerge, StoreAgreesWithNaiveModel) {
  // The fixed seed makes a failure repeatable with the same standard library; the distributions
  // may give other numbers on another one.
  std::mt19937 rng(20240305);
  const auto pick = [&rng](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
  };
  int resyncTotal = 0;
  int appliedTotal = 0;

  for (int sequence = 0; sequence < 2000; ++sequence) {
    ChanDataStore store;
    store.setActiveInstrument(QStringLiteral("600000"));
    int storeResyncs = 0;
    // Counts each refusal. Unlike unreadable records, refused merges ask again each time, which
    // the comparison with the model relies on.
    store.onResyncNeeded = [&](const QString &, const QString &) { ++storeResyncs; };
    NaiveModel model;
    std::int64_t cursor = pick(0, 50);

    for (int step = 0; step < 25; ++step) {
      const int tag = step + 1;
      std::vector<std::pair<std::int64_t, int>> pushed;
      const int shape = pick(0, 9);
      if (shape == 0 || step == 0) {  // full push, sometimes with a gap inside
        const int n = pick(0, 30);
        std::int64_t i = pick(0, 60);
        for (int k = 0; k < n; ++k) {
          pushed.emplace_back(i, tag);
          i += (pick(0, 12) == 0) ? 2 : 1;
        }
        if (!pushed.empty()) cursor = pushed.back().first;
      } else {
        // Tail push: near the end mostly, sometimes before the start, gapped
        // or out of order.
        std::int64_t start = cursor + pick(-8, 2);
        if (shape == 1) start = pick(-5, 20);
        // Shape 2 allows up to 40 bars, so that a tail push can also be longer than the stored
        // list.
        const int n = pick(0, shape == 2 ? 40 : 5);
        std::int64_t i = start;
        for (int k = 0; k < n; ++k) {
          pushed.emplace_back(i, tag);
          const int stepKind = pick(0, 30);
          // About one step in 31 each repeats the index, goes back by one or jumps by 3; the first
          // two make the push invalid, the jump does not.
          i += stepKind == 0 ? 0 : stepKind == 1 ? -1 : stepKind == 2 ? 3 : 1;
        }
        if (!pushed.empty()) cursor = std::max(cursor, pushed.back().first);
      }

      bj::array body;
      for (const auto &[index, t] : pushed) {
        // A bar needs a time to be kept; the index alone orders them here.
        const std::string time =
            QStringLiteral("T%1").arg(index, 6, 10, QLatin1Char('0')).toStdString();
        body.emplace_back(bj::object{{"I", index}, {"B", bj::object{{"O", t}, {"I", time}}}});
      }
      if (shape == 0 || step == 0) {
        store.handleChanPush("AllChanBars-0", body, QStringLiteral("600000"));
        model.full(pushed);
      } else {
        store.handleChanPush("LastChangedKLine-0", body, QStringLiteral("600000"));
        model.tail(pushed);
        ++appliedTotal;
      }

      const ChanData d = store.getChanData("600000", "0").value();
      ASSERT_EQ(d.bars.size(), model.bars.size()) << "sequence " << sequence << " step " << step;
      for (std::size_t k = 0; k < d.bars.size(); ++k) {
        ASSERT_EQ(d.bars[k].index, model.bars[k].first)
            << "sequence " << sequence << " step " << step;
        ASSERT_EQ(d.bars[k].ohlcv.open, model.bars[k].second)
            << "sequence " << sequence << " step " << step << " bar " << k;
      }
      ASSERT_EQ(storeResyncs, model.resyncs) << "sequence " << sequence << " step " << step;
    }
    resyncTotal += model.resyncs;
  }
  // The generator must exercise both outcomes in quantity.
  EXPECT_GT(resyncTotal, 2000);
  // appliedTotal counts all tail pushes, refused ones included, so the difference is the number
  // that was accepted.
  EXPECT_GT(appliedTotal - resyncTotal, 10000);
}

}  // namespace
}  // namespace pq
