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

// A time as the exchange's clock reads it, in `format`: a time read from text
// without a zone (Qt::LocalTime) already is exchange time and is shown as
// written; any other is converted.
QString exchangeTimeText(const QDateTime &time, const QString &format);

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

// The end of the bar of `period` that contains a quote time, on the same
// date and clock as the time: "1d" gives midnight at the start of its date;
// "1m", "5m" and "30m" the end of the minute bucket within the morning
// (9:30-11:30) or afternoon (13:00-15:00) session, none outside them; any
// other period none.
std::optional<QDateTime> stockBarBucketEnd(const QDateTime &time, const QString &period);

// Equal calendar date / date, hour and minute, as the two times read.
bool sameDate(const QDateTime &a, const QDateTime &b);
bool sameMinute(const QDateTime &a, const QDateTime &b);

// Whether `time` falls on today's date at the exchange: the exchange's clock
// decides, not the computer's, which may sit in another zone.
bool isExchangeToday(const QDateTime &time, const QDateTime &now);

// A bar's time text ("2026-12-14", "2026-12-14T09:35:00") on the exchange's
// clock: a text without a zone already is exchange time. None when unreadable.
std::optional<QDateTime> exchangeBarTime(const QString &text);

// Whether a quote at `quoteTime` (exchange time) falls in the bar of
// `period` whose time text is `barTime`: the bar it would update.
bool quoteIsOfBar(const QString &barTime, const QDateTime &quoteTime, const QString &period);

}  // namespace pq
