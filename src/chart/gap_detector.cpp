/*
 * Finds price gaps between neighbouring bars and plays the later bars against each one, shrinking
 * it until it is closed or the bars run out.
 */
#include "chart/gap_detector.h"

namespace pq {

GapInput GapInput::fromBars(const std::vector<ChanBar> &bars) {
  GapInput in;
  in.highs.reserve(bars.size());
  in.lows.reserve(bars.size());
  for (const ChanBar &b : bars) {
    in.highs.push_back(b.ohlcv.high);
    in.lows.push_back(b.ohlcv.low);
  }
  return in;
}

std::vector<ClientGap> detectGaps(const std::vector<ChanBar> &bars) {
  return detectGaps(GapInput::fromBars(bars));
}

std::vector<ClientGap> detectGaps(const GapInput &input) {
  std::vector<ClientGap> out;
  // Lists of unequal length are read up to the shorter one.
  const std::size_t n = std::min(input.highs.size(), input.lows.size());
  if (n < 2) return out;
  const std::vector<double> &high = input.highs;
  const std::vector<double> &low = input.lows;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    ClientGap g;
    g.barIndex = static_cast<int>(i + 1);
    if (low[i + 1] > high[i]) {
      g.isUp = true;
      g.bottom = high[i];
      g.top = low[i + 1];
      // With a high of 10 then a low of 12, a later low of 11 leaves 10 to 11 open; a low of 10 or
      // less fills it.
      for (std::size_t j = i + 2; j < n; ++j) {
        if (low[j] >= g.top) continue;
        if (low[j] <= g.bottom) {
          g.filled = true;
          g.top = g.bottom;
          break;
        }
        g.top = low[j];
      }
    } else if (low[i] > high[i + 1]) {
      g.isUp = false;
      g.top = low[i];
      g.bottom = high[i + 1];
      // The mirror case: later highs raise the bottom edge until one reaches the top.
      for (std::size_t j = i + 2; j < n; ++j) {
        if (high[j] <= g.bottom) continue;
        if (high[j] >= g.top) {
          g.filled = true;
          g.bottom = g.top;
          break;
        }
        g.bottom = high[j];
      }
    } else {
      continue;
    }
    out.push_back(g);
  }
  return out;
}

}  // namespace pq
