#include "server/market/bar_building.h"

#include "server/market/exchange_calendar.h"

#include <QDate>

#include <algorithm>

namespace pqs::barbuilding {
namespace {

constexpr qint64 kDay = filetime::kDay;

int seconds(const QTime &t) {
  return t.msecsSinceStartOfDay() / 1000;
}

bool hasNight(const QList<TradingSession> &sessions) {
  return std::any_of(sessions.begin(), sessions.end(),
                     [](const TradingSession &s) { return s.isNight(); });
}

QDate dateOf(qint64 time) {
  return QDate(1970, 1, 1).addDays(time / kDay);
}

qint64 timeOf(const QDate &d) {
  return (d.toJulianDay() - QDate(1970, 1, 1).toJulianDay()) * kDay;
}

}  // namespace

qint64 bucketEnd(const QList<TradingSession> &sessions, qint64 time, int periodSeconds) {
  const qint64 day = time - time % kDay;
  const int tod = int(time % kDay);
  for (const TradingSession &s : sessions) {
    const int start = seconds(s.start), end = seconds(s.end);
    if (tod < start || tod > end) continue;
    // A bar ending at the session's start is its first (an opening print).
    const int steps = std::max(1, (tod - start + periodSeconds - 1) / periodSeconds);
    return day + std::min(end, start + steps * periodSeconds);
  }
  return day + (tod + periodSeconds - 1) / periodSeconds * periodSeconds;
}

qint64 tradingDayOf(const QList<TradingSession> &sessions, qint64 time) {
  const qint64 day = time - time % kDay;
  const int tod = int(time % kDay);
  if (!hasNight(sessions) || (tod >= 6 * 3600 && tod < 18 * 3600)) return day;
  // The evening a night session opened on; its trading day is the next one.
  const QDate evening = dateOf(tod < 6 * 3600 ? day - kDay : day);
  const ExchangeCalendar &calendar = ExchangeCalendar::instance();
  return timeOf(calendar.tradingDay(calendar.ordinalOnOrBefore(evening) + 1));
}

int dayCloseSeconds(const QList<TradingSession> &sessions) {
  int close = 15 * 3600;
  for (const TradingSession &s : sessions)
    if (!s.isNight()) close = std::max(close, seconds(s.end));
  return close;
}

std::vector<FileBar> build(const std::vector<FileBar> &bars, const QList<TradingSession> &sessions,
                           int periodSeconds, bool dropFirst) {
  // Bars of one part of one day share a trading day: it is looked up once.
  qint64 cachedKey = -1, cachedDay = -1;
  const auto dayOf = [&](qint64 time) {
    const qint64 tod = time % kDay;
    const qint64 key = (time - tod) * 3 + (tod < 6 * 3600 ? 0 : tod < 18 * 3600 ? 1 : 2);
    if (key != cachedKey) {
      cachedKey = key;
      cachedDay = tradingDayOf(sessions, time);
    }
    return cachedDay;
  };
  std::vector<FileBar> out;
  for (const FileBar &b : bars) {
    const qint64 end =
        periodSeconds >= kDay ? dayOf(b.time) : bucketEnd(sessions, b.time, periodSeconds);
    if (out.empty() || end != out.back().time) {
      out.push_back(FileBar{end, b.open, b.high, b.low, b.close, b.volume, b.amount});
      continue;
    }
    FileBar &o = out.back();
    o.high = std::max(o.high, b.high);
    o.low = std::min(o.low, b.low);
    o.close = b.close;
    o.volume += b.volume;
    o.amount += b.amount;
  }
  if (dropFirst && !out.empty()) out.erase(out.begin());
  return out;
}

}  // namespace pqs::barbuilding
