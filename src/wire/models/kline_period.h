#pragma once

#include <QString>

#include <array>
#include <optional>

namespace pq {

enum class MarketKind { stock, futures };

// Structure levels "0".."3": one per period of a market.
inline constexpr int kChanLevelCount = 4;

// A code whose lower-case form begins with "qh:" is a futures instrument.
bool isFuturesCode(const QString &code);
MarketKind marketKindOf(const QString &code);

// One selectable chart period.
struct KLinePeriod {
  QString code;
  QString label;
  int seconds = 0;
};

// The four periods of a market, finest first; position i is structure level i.
const std::array<KLinePeriod, kChanLevelCount> &klinePeriods(MarketKind market);
const std::array<KLinePeriod, kChanLevelCount> &klinePeriodsForCode(const QString &code);

// Structure level ("0".."3") of a period code; codes outside the market's row
// fall back to "3" for stocks and "1" for futures.
QString chanLevelForPeriod(MarketKind market, const QString &periodCode);
QString chanLevelForPeriod(const QString &code, const QString &periodCode);

// Period of a structure level ("0".."3", or 0..3); nullopt for other levels.
std::optional<KLinePeriod> periodForChanLevel(MarketKind market, const QString &level);
std::optional<KLinePeriod> periodForChanLevel(MarketKind market, int order);

}  // namespace pq
