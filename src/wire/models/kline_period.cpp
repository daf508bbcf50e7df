/*
 * Ties instrument codes, chart periods and structure levels together. Lookups in both directions
 * read the same two static rows, where an entry's position is its level, so reordering a row
 * changes what the level numbers mean. The overloads that take an instrument code first derive the
 * market from its prefix, then defer to the market forms.
 */
#include "wire/models/kline_period.h"

namespace pq {

bool isFuturesCode(const QString &code) {
  return code.startsWith(QLatin1String("qh:"), Qt::CaseInsensitive);
}

MarketKind marketKindOf(const QString &code) {
  return isFuturesCode(code) ? MarketKind::futures : MarketKind::stock;
}

const std::array<KLinePeriod, kChanLevelCount> &klinePeriods(MarketKind market) {
  static const std::array<KLinePeriod, kChanLevelCount> stock{{
      {QStringLiteral("1m"), QStringLiteral("1分"), 60},
      {QStringLiteral("5m"), QStringLiteral("5分"), 300},
      {QStringLiteral("30m"), QStringLiteral("30分"), 1800},
      {QStringLiteral("1d"), QStringLiteral("日线"), 86400},
  }};
  static const std::array<KLinePeriod, kChanLevelCount> futures{{
      {QStringLiteral("15s"), QStringLiteral("15秒"), 15},
      {QStringLiteral("1m"), QStringLiteral("1分"), 60},
      {QStringLiteral("5m"), QStringLiteral("5分"), 300},
      {QStringLiteral("30m"), QStringLiteral("30分"), 1800},
  }};
  return market == MarketKind::futures ? futures : stock;
}

const std::array<KLinePeriod, kChanLevelCount> &klinePeriodsForCode(const QString &code) {
  return klinePeriods(marketKindOf(code));
}

QString chanLevelForPeriod(MarketKind market, const QString &periodCode) {
  const auto &row = klinePeriods(market);
  // The same period sits at different levels: "5m" gives "1" for stocks but "2" for futures, while
  // "1d" is missing from the futures row and falls through to "1".
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (row[i].code == periodCode) return QString::number(i);
  }
  return market == MarketKind::futures ? QStringLiteral("1") : QStringLiteral("3");
}

QString chanLevelForPeriod(const QString &code, const QString &periodCode) {
  return chanLevelForPeriod(marketKindOf(code), periodCode);
}

std::optional<KLinePeriod> periodForChanLevel(MarketKind market, int order) {
  if (order < 0 || order > 3) return std::nullopt;
  return klinePeriods(market)[static_cast<std::size_t>(order)];
}

std::optional<KLinePeriod> periodForChanLevel(MarketKind market, const QString &level) {
  // The length test comes first because level[0] may not be read on an empty string. It also
  // rejects forms such as "01" that a number parser would accept.
  if (level.size() != 1 || level[0] < QLatin1Char('0') || level[0] > QLatin1Char('3')) {
    return std::nullopt;
  }
  return periodForChanLevel(market, level[0].unicode() - '0');
}

}  // namespace pq
