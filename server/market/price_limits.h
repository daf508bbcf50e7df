#pragma once

#include <optional>

namespace pqs {

struct Instrument;

// A stock's price band for one day: the previous close plus or minus 10 % on
// the main boards, 20 % on ChiNext (Shenzhen 30xxxx) and STAR (Shanghai
// 688xxx, 689xxx), 30 % in Beijing, rounded half up to the tick as the
// exchanges publish it. Every trade of the day lies within it.
struct PriceLimits {
  double up = 0;
  double down = 0;
};

// The band of `instrument` after a day that closed at `previousClose`;
// nullopt for futures, which have no band in this market, and for indexes.
std::optional<PriceLimits> dailyPriceLimits(const Instrument &instrument, double previousClose);

// The band's width as a share of the previous close (0.1, 0.2 or 0.3); 0
// for futures and indexes.
double limitRatio(const Instrument &instrument);

}  // namespace pqs
