/*
 * Maps a stock quote to the closing time of its bar and parses bar timestamps, so that the two can
 * be compared as exchange wall-clock time. stockBarBucketEnd gives the first, exchangeBarTime the
 * second. sameDate and sameMinute convert no zones, so their arguments must already share one;
 * isExchangeToday converts both of its own.
 */
#include "ui/kline/kline_live_price.h"

#include "data/quotes/exchange_time.h"

#include <algorithm>

namespace pq {
namespace {

std::optional<int> bucketMinutes(const QString &period) {
  if (period == QLatin1String("1m")) return 1;
  if (period == QLatin1String("5m")) return 5;
  if (period == QLatin1String("30m")) return 30;
  return std::nullopt;
}

QDateTime atTime(const QDateTime &on, QTime time) {
  QDateTime out = on;
  out.setTime(time);
  return out;
}

}  // namespace

std::optional<QDateTime> stockBarBucketEnd(const QDateTime &time, const QString &period) {
  if (!time.isValid()) return std::nullopt;
  if (period == QLatin1String("1d")) return atTime(time, QTime(0, 0));
  const auto n = bucketMinutes(period);
  if (!n) return std::nullopt;
  const QTime t = time.time();
  const QTime morningStart(9, 30), morningEnd(11, 30), afternoonStart(13, 0), afternoonEnd(15, 0);
  QTime start, end;
  if (t >= morningStart && t <= morningEnd) {
    start = morningStart;
    end = morningEnd;
  } else if (t >= afternoonStart && t <= afternoonEnd) {
    start = afternoonStart;
    end = afternoonEnd;
  } else {
    return std::nullopt;
  }
  // Bars carry their end time: with 5m, 10:02 is m = 32, (32 + 5) / 5 * 5 = 35, so 10:05. Exactly
  // 10:05 already counts to 10:10. The cap keeps 11:30 at 11:30 instead of 11:35.
  const int m = start.secsTo(t) / 60;
  const int minutes = std::min((m + *n) / *n * *n, start.secsTo(end) / 60);
  return atTime(time, start.addSecs(minutes * 60));
}

bool sameDate(const QDateTime &a, const QDateTime &b) {
  return a.date() == b.date();
}

bool sameMinute(const QDateTime &a, const QDateTime &b) {
  return sameDate(a, b) && a.time().hour() == b.time().hour() &&
         a.time().minute() == b.time().minute();
}

bool isExchangeToday(const QDateTime &time, const QDateTime &now) {
  return toExchangeTime(time).date() == toExchangeTime(now).date();
}

std::optional<QDateTime> exchangeBarTime(const QString &text) {
  const QString trimmed = text.trimmed();
  QDateTime parsed = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
  if (!parsed.isValid()) parsed = QDateTime::fromString(trimmed, Qt::ISODate);
  if (!parsed.isValid()) {
    const QDate day = QDate::fromString(trimmed, Qt::ISODate);
    if (!day.isValid()) return std::nullopt;
    return QDateTime(day, QTime(0, 0), exchangeTimeZone());
  }
  // Text without an offset parses as local time; its digits are kept and read as exchange time,
  // not shifted from this computer's zone.
  if (parsed.timeSpec() == Qt::LocalTime)
    return QDateTime(parsed.date(), parsed.time(), exchangeTimeZone());
  return toExchangeTime(parsed);
}

}  // namespace pq
