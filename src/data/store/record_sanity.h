#pragma once

#include "wire/models/kline_chan.h"

#include <vector>

namespace pq {

// No market trades beyond this: a larger price is a broken record, and
// keeping it would stretch a chart's price range past what a double holds.
inline constexpr double kMaxSanePrice = 1e9;

bool isSanePrice(double price);

// What cleaning a pushed bar list did.
struct BarCleanup {
  int dropped = 0;         // without a time, or with a price not finite or sane
  bool reordered = false;  // times were out of order and have been sorted
};

// Drops the bars that cannot be drawn and takes high and low as the range of
// the four prices; with `sortByTime`, sorts the rest by time (stably) when
// they are not in order.
BarCleanup cleanBars(std::vector<ChanBar> &bars, bool sortByTime);

// Fractals and pivots whose prices are not finite or sane are dropped;
// returns how many.
int dropInsaneFractals(std::vector<ChanFractal> &fractals);
int dropInsanePivots(std::vector<ChanZhongShu> &pivots);

}  // namespace pq
