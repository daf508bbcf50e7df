/*
 * Removes or repairs price records in place before they are used for drawing. isSanePrice is the
 * base test: bars, fractals and pivots are each judged by the prices they contain, and the drop
 * functions report how many they removed. Bars are also repaired, but only after the unusable ones
 * are gone.
 */
#include "data/store/record_sanity.h"

#include <algorithm>
#include <cmath>

namespace pq {

namespace {

// An absent price passes; only a value that is present can be insane.
bool saneOptional(const OptDouble &v) {
  return !v || isSanePrice(*v);
}

// A bar's own prices, after containment (0 means none) and as traded.
bool hasSanePrices(const ChanBar &b) {
  const MarketOhlcvPayload &o = b.ohlcv;
  return isSanePrice(b.high) && isSanePrice(b.low) && isSanePrice(o.open) && isSanePrice(o.high) &&
         isSanePrice(o.low) && isSanePrice(o.close) && std::isfinite(o.volume);
}

bool saneFractal(const ChanFractal &f) {
  return hasSanePrices(f.middleBar) && saneOptional(f.effectivePrice);
}

}  // namespace

bool isSanePrice(double price) {
  // The limit applies to the magnitude, so zero and negative prices pass.
  return std::isfinite(price) && std::abs(price) <= kMaxSanePrice;
}

BarCleanup cleanBars(std::vector<ChanBar> &bars, bool sortByTime) {
  BarCleanup out;
  const auto unusable = [](const ChanBar &b) {
    return b.ohlcv.time.isEmpty() || !hasSanePrices(b);
  };
  // NaN would make the minimum and maximum below meaningless, so these bars must go first.
  const auto firstBad = std::remove_if(bars.begin(), bars.end(), unusable);
  out.dropped = int(bars.end() - firstBad);
  bars.erase(firstBad, bars.end());
  for (ChanBar &b : bars) {
    MarketOhlcvPayload &o = b.ohlcv;
    // Open 10, high 9, low 8 and close 11 give high 11 and low 8.
    const double high = std::max({o.open, o.high, o.low, o.close});
    const double low = std::min({o.open, o.high, o.low, o.close});
    o.high = high;
    o.low = low;
    // Zero stands for no value, so a pair with a zero is left as it is.
    if (b.high != 0 && b.low != 0 && b.high < b.low) std::swap(b.high, b.low);
    // An indicator value that is not finite is one the server did not give.
    for (OptDouble *v : {&o.dif, &o.dea, &o.macd})
      if (*v && !std::isfinite(**v)) *v = OptDouble();
  }
  const auto byTime = [](const ChanBar &a, const ChanBar &b) {
    return a.ohlcv.time < b.ohlcv.time;
  };
  if (sortByTime && !std::is_sorted(bars.begin(), bars.end(), byTime)) {
    std::stable_sort(bars.begin(), bars.end(), byTime);
    out.reordered = true;
  }
  return out;
}

int dropInsaneFractals(std::vector<ChanFractal> &fractals) {
  const auto bad = std::remove_if(fractals.begin(), fractals.end(),
                                  [](const ChanFractal &f) { return !saneFractal(f); });
  const int n = int(fractals.end() - bad);
  fractals.erase(bad, fractals.end());
  return n;
}

int dropInsanePivots(std::vector<ChanZhongShu> &pivots) {
  const auto insane = [](const ChanZhongShu &z) {
    if (!saneOptional(z.effectiveUpper) || !saneOptional(z.effectiveLower)) return true;
    if ((z.bd && !saneFractal(*z.bd)) || (z.ce && !saneFractal(*z.ce))) return true;
    // One insane member drops the whole pivot, as does a bad bound or a bad bd or ce.
    return !std::all_of(z.members.begin(), z.members.end(), saneFractal);
  };
  const auto bad = std::remove_if(pivots.begin(), pivots.end(), insane);
  const int n = int(pivots.end() - bad);
  pivots.erase(bad, pivots.end());
  return n;
}

}  // namespace pq
