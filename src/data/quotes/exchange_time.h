#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace pq {

// The exchanges' clock (China Standard Time). Sessions and quote times are
// read in it whatever zone the computer is set to.
const QTimeZone &exchangeTimeZone();

// The same instant on the exchange's clock.
QDateTime toExchangeTime(const QDateTime &instant);

// The exchange clock's instant now: the computer's clock, unless a
// development start time was set (then it runs on from that time).
QDateTime exchangeNow();
// Development: the exchange clock reads `chinaTime` (exchange local time)
// from this moment on, as a stand-in started at that market time does; an
// invalid time puts it back on the computer's clock.
void startExchangeClockAt(const QDateTime &chinaTime);

// Whether `now` falls in a weekday session, 09:15:00-11:35:00 or
// 12:55:00-15:05:00 exchange time (both ends included). Public holidays are
// not known here.
bool inTradingHours(const QDateTime &now = exchangeNow());

// A quote time of exactly 14 digits (yyyyMMddHHmmss) as exchange time; none
// for any other text or an impossible date or time.
std::optional<QDateTime> parseTencentQuoteTime(const QString &text);

}  // namespace pq
