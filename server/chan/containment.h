#pragma once

#include "server/chan/raw_bar.h"

#include <vector>

namespace pqs {

// A bar after containment (inclusion) processing: one or more consecutive raw
// bars merged while one range held the other.
struct ProcessedBar {
  double high = 0;
  double low = 0;
  int first = 0;    // first raw bar of the group
  int last = 0;     // last raw bar of the group
  int highBar = 0;  // raw bar whose high is the group's high
  int lowBar = 0;   // raw bar whose low is the group's low
};

// Merges contained bars in the direction of the last two processed bars: up
// keeps the higher high and higher low, down the lower of both. Before a
// direction exists (the first bars) merging goes up. A one-price bar at the
// group's high (up) or low (down) leaves the range as it is, so a group's
// high and low are always highs and lows of its own bars and it never
// narrows to one price unless it began as one. Of bars with equal
// extremes the later one is `highBar`/`lowBar`. Bars whose high is below
// their low are taken as given; the caller validates input.
std::vector<ProcessedBar> processContainment(const std::vector<RawBar> &bars);

// For each raw bar, the position of its processed bar.
std::vector<int> rawToProcessed(const std::vector<ProcessedBar> &processed, std::size_t rawCount);

}  // namespace pqs
