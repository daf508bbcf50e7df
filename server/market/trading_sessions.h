#pragma once

#include <QDateTime>
#include <QList>
#include <QTime>

#include <cstdint>
#include <utility>
#include <vector>

namespace pqs {

// One traded interval of a day; a night session (starting in the evening)
// belongs to the next trading day.
struct TradingSession {
  QTime start;
  QTime end;

  bool isNight() const { return start.hour() >= 18; }
};

// The exchanges' session tables, in the order they trade within a trading day.
namespace sessions {
// Shanghai and Shenzhen stocks: 9:30-11:30, 13:00-15:00.
QList<TradingSession> stocks();
// CFFEX index futures trade the stock market's hours, without a night session.
QList<TradingSession> indexFutures();
// Commodity futures: 9:00-10:15, 10:30-11:30, 13:30-15:00, and for the
// products that have one a night session 21:00-23:00.
QList<TradingSession> commodityFutures(bool night);
}  // namespace sessions

// The sessions of trading day `ordinal` (ExchangeCalendar's count) as market
// date-times: a night session on the evening of the trading day before, and
// none when the exchange does not open it (the evening before a holiday).
std::vector<std::pair<QDateTime, QDateTime>> sessionTimes(const QList<TradingSession> &table,
                                                          std::int64_t ordinal);

}  // namespace pqs
