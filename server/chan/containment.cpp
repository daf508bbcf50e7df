#include "server/chan/containment.h"

#include <algorithm>

namespace pqs {

namespace {

bool contains(double h1, double l1, double h2, double l2) {
  return (h1 >= h2 && l1 <= l2) || (h1 <= h2 && l1 >= l2);
}

}  // namespace

std::vector<ProcessedBar> processContainment(const std::vector<RawBar> &bars) {
  std::vector<ProcessedBar> out;
  out.reserve(bars.size());
  for (int i = 0; i < static_cast<int>(bars.size()); ++i) {
    const RawBar &b = bars[i];
    if (!out.empty() && contains(out.back().high, out.back().low, b.high, b.low)) {
      ProcessedBar &cur = out.back();
      const bool up = out.size() < 2 || cur.high > out[out.size() - 2].high;
      // A one-price bar at the far end of the group's range adds nothing to
      // it: taken as given it would shrink the group to that one price,
      // which every later bar a tick beyond would contain, and the group
      // would creep along with the trend. Of equal extremes the later bar
      // carries the point.
      const bool onePrice = b.high == b.low;
      if (up) {
        const bool atHigh = onePrice && b.low == cur.high && b.low > cur.low;
        if (b.high >= cur.high) {
          cur.high = b.high;
          cur.highBar = i;
        }
        if (!atHigh && b.low >= cur.low) {
          cur.low = b.low;
          cur.lowBar = i;
        }
      } else {
        const bool atLow = onePrice && b.high == cur.low && b.high < cur.high;
        if (b.low <= cur.low) {
          cur.low = b.low;
          cur.lowBar = i;
        }
        if (!atLow && b.high <= cur.high) {
          cur.high = b.high;
          cur.highBar = i;
        }
      }
      cur.last = i;
      continue;
    }
    out.push_back({b.high, b.low, i, i, i, i});
  }
  return out;
}

std::vector<int> rawToProcessed(const std::vector<ProcessedBar> &processed, std::size_t rawCount) {
  std::vector<int> map(rawCount, 0);
  for (int p = 0; p < static_cast<int>(processed.size()); ++p) {
    for (int r = processed[p].first; r <= processed[p].last && r < static_cast<int>(rawCount);
         ++r) {
      map[r] = p;
    }
  }
  return map;
}

}  // namespace pqs
