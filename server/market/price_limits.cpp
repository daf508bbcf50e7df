#include "server/market/price_limits.h"

#include "server/market/market_universe.h"

#include <cmath>

namespace pqs {

double limitRatio(const Instrument &instrument) {
  if (instrument.isFutures() || instrument.isIndex()) return 0;
  const QString &code = instrument.code;
  if (code.startsWith(QLatin1String("bj"))) return 0.3;
  return code.startsWith(QLatin1String("sz30")) || code.startsWith(QLatin1String("sh688")) ||
                 code.startsWith(QLatin1String("sh689"))
             ? 0.2
             : 0.1;
}

std::optional<PriceLimits> dailyPriceLimits(const Instrument &instrument, double previousClose) {
  const double ratio = limitRatio(instrument);
  if (ratio == 0 || !(previousClose > 0)) return std::nullopt;
  // In whole ticks and whole percent, so that half a tick rounds up exactly.
  const long long ticks = std::llround(previousClose / instrument.priceTick);
  const long long percent = std::llround(ratio * 100);
  const long long up = (ticks * (100 + percent) + 50) / 100;
  const long long down = (ticks * (100 - percent) + 50) / 100;
  return PriceLimits{double(up) * instrument.priceTick, double(down) * instrument.priceTick};
}

}  // namespace pqs
