/*
 * Checks that the list changes computed on the server side can be applied by a client holding only
 * the previous lists. Each step recomputes the whole level, asks for the change in bars, fractals
 * and pivots, and applies it to `held` through merge functions that return nullopt where a tail
 * does not join on. `held` lives on from step to step and must equal the fresh result after each
 * one. A second test covers the unchanged and full answers directly.
 */
#include "server/chan/chan_diff.h"
#include "bar_series.h"
#include "server/chan/chan_level.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using pqs::TailChange;

// The client's merges of tail pushes; nullopt where it would ask for a resync.
std::optional<std::vector<pq::ChanBar>> mergeBars(std::vector<pq::ChanBar> b,
                                                  const std::vector<pq::ChanBar> &n) {
  if (n.empty()) return b;
  if (b.empty()) return std::nullopt;
  const std::int64_t a = n.front().index;
  // `p` is the first held bar the tail touches: with bars 0 to 9 held and a tail from 9, p is 9,
  // so bar 9 is replaced and newer ones follow.
  std::size_t p = 0;
  while (p < b.size() && b[p].index < a) ++p;
  if (p == b.size()) {
    // Past the end only the very next index joins on; after bar 9, a tail from 11 would leave a
    // hole at 10.
    if (a != b.back().index + 1) return std::nullopt;
    b.insert(b.end(), n.begin(), n.end());
  } else if (p > 0) {
    b.erase(b.begin() + p, b.end());
    b.insert(b.end(), n.begin(), n.end());
  } else if (n.size() >= b.size()) {
    b = n;
  } else {
    // The tail reaches back to the first held bar but is shorter than the held list, so bars are
    // replaced by index and the rest stay.
    for (const pq::ChanBar &bar : n) {
      auto it =
          std::find_if(b.begin(), b.end(), [&](const auto &x) { return x.index == bar.index; });
      if (it != b.end())
        *it = bar;
      else
        b.push_back(bar);
    }
  }
  return b;
}

std::optional<std::vector<pq::ChanFractal>> mergeFractals(std::vector<pq::ChanFractal> f,
                                                          const std::vector<pq::ChanFractal> &n) {
  if (n.empty()) return f;
  const pq::BarTime &t = n.front().time();
  auto it = std::find_if(f.begin(), f.end(), [&](const auto &x) { return x.time() == t; });
  // A start time that is not held is accepted only if later than the last fractal; `it` is then
  // the end, so nothing is erased.
  if (it == f.end() && !f.empty() && !(t > f.back().time())) return std::nullopt;
  f.erase(it, f.end());
  f.insert(f.end(), n.begin(), n.end());
  return f;
}

// A pivot is known by the times of its first and last members, so one that gains a member at its
// end no longer matches its held copy.
QString identity(const pq::ChanZhongShu &z) {
  return z.members.empty() ? QString()
                           : z.members.front().time().toQString() + QLatin1Char('|') +
                                 z.members.back().time().toQString();
}

std::optional<std::vector<pq::ChanZhongShu>> mergePivots(std::vector<pq::ChanZhongShu> z,
                                                         const std::vector<pq::ChanZhongShu> &n) {
  if (n.empty()) return z;
  auto it = std::find_if(z.begin(), z.end(),
                         [&](const auto &x) { return identity(x) == identity(n.front()); });
  // Unlike a fractal, an unknown pivot is not appended: the tail has to begin with one already
  // held, unless none are.
  if (it == z.end() && !z.empty()) return std::nullopt;
  z.erase(it, z.end());
  z.insert(z.end(), n.begin(), n.end());
  return z;
}

// Brings `held` to `now` the way the server would push it: nothing, a tail
// merged by the client's rules, or the full list.
template <class T, class Merge>
void apply(std::vector<T> &held, const std::vector<T> &now, const TailChange &change, Merge merge,
           int &tails) {
  if (change.kind == TailChange::Kind::full) {
    held = now;
  } else if (change.kind == TailChange::Kind::tail) {
    ++tails;
    const std::vector<T> tail(now.begin() + change.from, now.end());
    auto merged = merge(held, tail);
    // ASSERT returns from this helper only, before the empty optional is read; the calling test
    // goes on to its own comparisons.
    ASSERT_TRUE(merged.has_value()) << "the client would reject this tail";
    held = *merged;
  }
}

TEST(ChanDiff, TailsRebuildEveryStepOfALiveSeries) {
  const std::vector<pqs::RawBar> all = pqtest::randomWalk(700, 42);
  pqs::ChanLevelInput in;
  in.bars.assign(all.begin(), all.begin() + 30);
  pqs::ChanLevelResult held = pqs::computeChanLevel(in);
  int barTails = 0, fractalTails = 0, pivotTails = 0, withdrawn = 0;
  for (std::size_t n = 31; n <= all.size(); ++n) {
    SCOPED_TRACE(n);
    // The last bar first arrives half-formed, then closes.
    for (int step = 0; step < 2; ++step) {
      in.bars.assign(all.begin(), all.begin() + n);
      if (step == 0) {
        pqs::RawBar &last = in.bars.back();
        last.close = last.open;
        // The low is never above the open, so the high becomes the open. The second step then
        // changes a bar whose index is already held.
        last.high = std::max(last.open, last.low);
        last.volume /= 2;
      }
      const pqs::ChanLevelResult now = pqs::computeChanLevel(in);
      // Has to run before apply brings `held` up to `now`; a shorter list means a fractal was
      // taken back.
      if (now.fractals.size() < held.fractals.size()) ++withdrawn;
      apply(held.bars, now.bars, pqs::barChange(held.bars, now.bars), mergeBars, barTails);
      apply(held.fractals, now.fractals, pqs::fractalChange(held.fractals, now.fractals),
            mergeFractals, fractalTails);
      apply(held.zhongshu, now.zhongshu, pqs::zhongShuChange(held.zhongshu, now.zhongshu),
            mergePivots, pivotTails);
      ASSERT_EQ(held.bars, now.bars);
      ASSERT_EQ(held.fractals, now.fractals);
      ASSERT_EQ(held.zhongshu, now.zhongshu);
    }
  }
  // The walk exercised the interesting paths.
  EXPECT_GT(barTails, 600);
  EXPECT_GT(fractalTails, 50);
  EXPECT_GT(pivotTails, 5);
  EXPECT_GT(withdrawn, 0);
}

TEST(ChanDiff, UnchangedListsNeedNothingAndARewrittenHeadNeedsAll) {
  pqs::ChanLevelInput in;
  in.bars = pqtest::zigzag({12, 10, 15, 12, 14, 12.5, 20, 18.5, 21}, 5);
  const pqs::ChanLevelResult a = pqs::computeChanLevel(in);
  EXPECT_EQ(pqs::barChange(a.bars, a.bars).kind, TailChange::Kind::unchanged);
  EXPECT_EQ(pqs::fractalChange(a.fractals, a.fractals).kind, TailChange::Kind::unchanged);
  EXPECT_EQ(pqs::zhongShuChange(a.zhongshu, a.zhongshu).kind, TailChange::Kind::unchanged);

  // The series now starts five bars later: the first point is another one.
  in.bars.erase(in.bars.begin(), in.bars.begin() + 5);
  // Keeps the old numbers on the remaining bars, so the lists differ by a missing head and not by
  // renumbering.
  in.firstIndex = 5;
  const pqs::ChanLevelResult b = pqs::computeChanLevel(in);
  EXPECT_EQ(pqs::barChange(a.bars, b.bars).kind, TailChange::Kind::full);
  EXPECT_EQ(pqs::fractalChange(a.fractals, b.fractals).kind, TailChange::Kind::full);
  EXPECT_EQ(pqs::zhongShuChange(a.zhongshu, b.zhongshu).kind, TailChange::Kind::full);
}

}  // namespace
