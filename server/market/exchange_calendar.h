#pragma once

#include <QDate>

#include <cstdint>
#include <vector>

namespace pqs {

// The trading days of the Shanghai and Shenzhen stock exchanges, which the
// futures exchanges share: weekdays, less the days the exchanges close for
// public holidays. The closures are a table by year (`firstYear()` to
// `lastYear()`); outside it every weekday is a trading day. Built once per
// process and read from any thread.
class ExchangeCalendar {
 public:
  static const ExchangeCalendar &instance();

  // The first trading day the table covers, ordinal 0 of the counts below.
  static QDate origin() { return QDate(2015, 1, 5); }
  static int firstYear() { return 2015; }
  static int lastYear();
  // The last day the market is kept for; later dates are no market time.
  static QDate horizon() { return QDate(2100, 12, 31); }

  bool isTradingDay(const QDate &day) const;
  // Trading days are counted from `origin()` (before it, backwards).
  QDate tradingDay(std::int64_t ordinal) const;
  // The ordinal of `day`, or of the last trading day before it.
  std::int64_t ordinalOnOrBefore(const QDate &day) const;
  // A night session belongs to the next trading day and trades on the
  // evening of the one before; it does not open on the evening before a
  // closed weekday, so a trading day right after a holiday has none.
  bool hasNightSession(std::int64_t ordinal) const;
  // How many trading days before `ordinal` (from the origin) have no night
  // session.
  std::int64_t nightlessDaysBefore(std::int64_t ordinal) const;

 private:
  ExchangeCalendar();
  bool _closed(const QDate &day) const;

  std::vector<std::int64_t> _closedDays;  // Julian days, sorted
  std::vector<std::int64_t> _days;        // Julian day of each ordinal from 0
  std::vector<std::int32_t> _nightless;   // per ordinal, nightless days before it
};

}  // namespace pqs
