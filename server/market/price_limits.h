#pragma once

#include <optional>

namespace pqs {

struct Instrument;

// A stock's price band for one day: the previous close plus or minus 10 % on
// the main boards, 20 % on ChiNext (300xxx) and STAR (688xxx), rounded half
// up to the tick as the exchanges publish it. Every trade of the day lies
// within it.
struct PriceLimits {
  double up = 0;
  double down = 0;
};

// The band of `instrument` after a day that closed at `previousClose`;
// nullopt for futures, which have no band in this market, and for indexes.
std::optional<PriceLimits> dailyPriceLimits(const Instrument &instrument, double previousClose);

// The band's width as a share of the previous close (0.1 or 0.2); 0 for
// futures and indexes.
double limitRatio(const Instrument &instrument);

}  // namespace pqs
