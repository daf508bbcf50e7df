#include "server/market/trading_sessions.h"

#include "server/market/exchange_calendar.h"

namespace pqs {

namespace sessions {

QList<TradingSession> stocks() {
  return {{QTime(9, 30), QTime(11, 30)}, {QTime(13, 0), QTime(15, 0)}};
}

QList<TradingSession> indexFutures() {
  return stocks();
}

QList<TradingSession> commodityFutures(bool night) {
  QList<TradingSession> s;
  if (night) s << TradingSession{QTime(21, 0), QTime(23, 0)};
  s << TradingSession{QTime(9, 0), QTime(10, 15)} << TradingSession{QTime(10, 30), QTime(11, 30)}
    << TradingSession{QTime(13, 30), QTime(15, 0)};
  return s;
}

}  // namespace sessions

std::vector<std::pair<QDateTime, QDateTime>> sessionTimes(const QList<TradingSession> &table,
                                                          std::int64_t ordinal) {
  const ExchangeCalendar &calendar = ExchangeCalendar::instance();
  const QDate day = calendar.tradingDay(ordinal);
  std::vector<std::pair<QDateTime, QDateTime>> out;
  out.reserve(std::size_t(table.size()));
  for (const TradingSession &s : table) {
    if (s.isNight() && !calendar.hasNightSession(ordinal)) continue;
    const QDate d = s.isNight() ? calendar.tradingDay(ordinal - 1) : day;
    out.emplace_back(QDateTime(d, s.start, Qt::UTC), QDateTime(d, s.end, Qt::UTC));
  }
  return out;
}

}  // namespace pqs
