/*
 * Keeps one process-wide offset between the computer's UTC clock and the exchange clock, and
 * reads, compares and formats times in one shared exchange zone. Quote and bar texts are parsed
 * into that zone. A quote time is then rounded to the end of its bar, and the two are compared by
 * date, hour and minute to tell whether the quote belongs to the bar.
 */
#include "data/quotes/exchange_time.h"

#include "wire/log.h"

#include <algorithm>

namespace pq {

namespace {

constexpr int kChinaOffsetSeconds = 8 * 3600;

QTimeZone makeExchangeZone() {
  QTimeZone zone(QByteArrayLiteral("Asia/Shanghai"));
  if (zone.isValid()) return zone;
  // Without a zone database China has kept UTC+8 all year since 1991.
  logLine(QStringLiteral("[Quote] 时区 Asia/Shanghai 不可用, 使用 UTC+8"));
  return QTimeZone(kChinaOffsetSeconds);
}

// The caller must have checked that both positions exist and hold ASCII digits; nothing is checked
// here.
int twoDigits(QStringView s, int at) {
  return (s[at].unicode() - '0') * 10 + (s[at + 1].unicode() - '0');
}

// The single offset behind the exchange clock: written by startExchangeClockAt, added by
// exchangeNow, and 0 while the computer's clock applies.
qint64 &clockOffsetMs() {
  static qint64 offset = 0;
  return offset;
}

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

QDateTime exchangeNow() {
  return QDateTime::currentDateTimeUtc().addMSecs(clockOffsetMs());
}

void startExchangeClockAt(const QDateTime &chinaTime) {
  if (!chinaTime.isValid()) {
    clockOffsetMs() = 0;
    return;
  }
  // Only the date and time fields are taken; whatever zone chinaTime carries is ignored.
  const QDateTime start(chinaTime.date(), chinaTime.time(), exchangeTimeZone());
  clockOffsetMs() = QDateTime::currentDateTimeUtc().msecsTo(start);
  logLine(QStringLiteral("[Quote] 交易所时钟从 %1 开始 (开发设置)")
              .arg(chinaTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
}

const QTimeZone &exchangeTimeZone() {
  // Built on first use and then shared, so the missing-zone line is logged at most once.
  static const QTimeZone zone = makeExchangeZone();
  return zone;
}

QDateTime toExchangeTime(const QDateTime &instant) {
  return instant.toTimeZone(exchangeTimeZone());
}

bool inTradingHours(const QDateTime &now) {
  const QDateTime local = toExchangeTime(now);
  if (local.date().dayOfWeek() >= Qt::Saturday) return false;
  // Milliseconds are cut off, so 15:05:00.999 still counts as 54300 and is inside the session.
  const int s = local.time().msecsSinceStartOfDay() / 1000;
  return (s >= 33300 && s <= 41700) || (s >= 46500 && s <= 54300);
}

std::optional<QDateTime> parseTencentQuoteTime(const QString &text) {
  if (text.size() != 14) return std::nullopt;
  for (QChar c : text)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  const QStringView v(text);
  const QDate date(twoDigits(v, 0) * 100 + twoDigits(v, 2), twoDigits(v, 4), twoDigits(v, 6));
  const QTime time(twoDigits(v, 8), twoDigits(v, 10), twoDigits(v, 12));
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  return QDateTime(date, time, exchangeTimeZone());
}

std::optional<QDateTime> stockBarBucketEnd(const QDateTime &time, const QString &period) {
  if (!time.isValid()) return std::nullopt;
  // Decided before the session check, so a quote at 20:00 still gets a day bar.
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
  const int m = start.secsTo(t) / 60;
  // Rounds up to the next multiple of n, and a time exactly on a boundary opens the next bucket:
  // for "5m", 09:32 has m = 2 and ends at 09:35, while 09:35 has m = 5 and ends at 09:40. The cap
  // keeps 11:30 (m = 120, rounded to 125) in the bar ending at 11:30.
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

QString exchangeTimeText(const QDateTime &time, const QString &format) {
  if (!time.isValid()) return {};
  if (time.timeSpec() == Qt::LocalTime) return time.toString(format);
  return toExchangeTime(time).toString(format);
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
  // Without a zone the fields are kept and only relabelled, so 09:35 stays 09:35; with one, 01:35Z
  // is converted to 09:35.
  if (parsed.timeSpec() == Qt::LocalTime)
    return QDateTime(parsed.date(), parsed.time(), exchangeTimeZone());
  return toExchangeTime(parsed);
}

bool quoteIsOfBar(const QString &barTime, const QDateTime &quoteTime, const QString &period) {
  const auto bar = exchangeBarTime(barTime);
  // The bucket is computed on quoteTime's own clock, so another zone would pick the wrong session.
  // A "5m" bar at 09:35 matches quotes from 09:30:00 up to, but not including, 09:35:00.
  const auto bucket = stockBarBucketEnd(quoteTime, period);
  return bar && bucket && sameMinute(*bar, *bucket);
}

}  // namespace pq
