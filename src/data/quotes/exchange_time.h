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

// Whether `now` falls in a weekday session, 09:15:00-11:35:00 or
// 12:55:00-15:05:00 exchange time (both ends included). Public holidays are
// not known here.
bool inTradingHours(const QDateTime &now = QDateTime::currentDateTimeUtc());

// A quote time of exactly 14 digits (yyyyMMddHHmmss) as exchange time; none
// for any other text or an impossible date or time.
std::optional<QDateTime> parseTencentQuoteTime(const QString &text);

}  // namespace pq
