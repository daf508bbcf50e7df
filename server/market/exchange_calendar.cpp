#include "server/market/exchange_calendar.h"

#include <algorithm>
#include <string_view>

namespace pqs {
namespace {

struct YearClosures {
  int year;
  // The closures as the notices give them: days "MMDD" and spans
  // "MMDD-MMDD", of which the weekdays are closed.
  const char *days;
};

// When the Shanghai and Shenzhen exchanges close, from their yearly holiday
// notices; the futures exchanges close on the same days. 2027 and 2028 are
// not from a notice: they are the statutory holidays of the 2024 rules (New
// Year 1 day, Spring Festival from its eve 4, Qingming 1, Labour Day 2,
// Dragon Boat 1, Mid-Autumn 1, National Day 3) bridged to the weekends as
// the State Council has done since 2025, until the notices' days replace them.
const YearClosures kClosures[] = {
    {2015, "0101-0102 0218-0224 0406 0501 0622 0903-0904 1001-1007"},
    {2016, "0101 0208-0212 0404 0502 0609-0610 0915-0916 1003-1007"},
    {2017, "0102 0127-0202 0403-0404 0501 0529-0530 1002-1006"},
    {2018, "0101 0215-0221 0405-0406 0430-0501 0618 0924 1001-1005 1231"},
    {2019, "0101 0204-0208 0405 0501-0503 0607 0913 1001-1007"},
    {2020, "0101 0124-0131 0406 0501-0505 0625-0626 1001-1008"},
    {2021, "0101 0211-0217 0405 0503-0505 0614 0920-0921 1001-1007"},
    {2022, "0103 0131-0204 0404-0405 0502-0504 0603 0912 1003-1007"},
    {2023, "0102 0123-0127 0405 0501-0503 0622-0623 0929-1006"},
    {2024, "0101 0209-0216 0404-0405 0501-0503 0610 0916-0917 1001-1007"},
    {2025, "0101 0128-0204 0404 0501-0505 0602 1001-1008"},
    {2026, "0101-0102 0216-0223 0406 0501-0505 0619 0925 1001-1007"},
    {2027, "0101 0205-0212 0405 0503-0505 0609 0915 1001-1007"},
    {2028, "0103 0125-0201 0403-0404 0501-0505 0529 1002-1006"},
};

bool weekday(const QDate &d) {
  return d.dayOfWeek() <= 5;
}

}  // namespace

int ExchangeCalendar::lastYear() {
  return std::end(kClosures)[-1].year;
}

const ExchangeCalendar &ExchangeCalendar::instance() {
  static const ExchangeCalendar calendar;
  return calendar;
}

ExchangeCalendar::ExchangeCalendar() {
  for (const YearClosures &y : kClosures) {
    const std::string_view text(y.days);
    const auto dateAt = [&](std::size_t at) {
      const auto two = [&](std::size_t k) { return (text[k] - '0') * 10 + (text[k + 1] - '0'); };
      return QDate(y.year, two(at), two(at + 2));
    };
    for (std::size_t at = 0; at + 4 <= text.size();) {
      const QDate first = dateAt(at);
      const bool span = at + 9 <= text.size() && text[at + 4] == '-';
      const QDate last = span ? dateAt(at + 5) : first;
      for (QDate d = first; d <= last; d = d.addDays(1))
        if (weekday(d)) _closedDays.push_back(d.toJulianDay());
      at += span ? 10 : 5;
    }
  }
  std::sort(_closedDays.begin(), _closedDays.end());
  const QDate end = horizon();
  std::int32_t nightless = 0;
  for (QDate d = origin(); d <= end; d = d.addDays(1)) {
    if (!isTradingDay(d)) continue;
    _nightless.push_back(nightless);
    _days.push_back(d.toJulianDay());
    if (!hasNightSession(std::int64_t(_days.size()) - 1)) ++nightless;
  }
}

bool ExchangeCalendar::_closed(const QDate &day) const {
  return std::binary_search(_closedDays.begin(), _closedDays.end(), day.toJulianDay());
}

bool ExchangeCalendar::isTradingDay(const QDate &day) const {
  return weekday(day) && !_closed(day);
}

QDate ExchangeCalendar::tradingDay(std::int64_t ordinal) const {
  if (ordinal >= 0 && ordinal < std::int64_t(_days.size()))
    return QDate::fromJulianDay(_days[std::size_t(ordinal)]);
  // Before the origin or past the horizon: step day by day.
  QDate d = QDate::fromJulianDay(ordinal < 0 ? _days.front() : _days.back());
  for (std::int64_t left = ordinal < 0 ? -ordinal : ordinal - std::int64_t(_days.size()) + 1;
       left > 0;) {
    d = d.addDays(ordinal < 0 ? -1 : 1);
    if (isTradingDay(d)) --left;
  }
  return d;
}

std::int64_t ExchangeCalendar::ordinalOnOrBefore(const QDate &day) const {
  const std::int64_t jd = day.toJulianDay();
  if (jd < _days.front()) {
    std::int64_t o = 0;
    QDate d = origin();
    do {
      d = d.addDays(-1);
      if (isTradingDay(d)) --o;
    } while (d > day || !isTradingDay(d));
    return o;
  }
  if (jd > _days.back()) {
    std::int64_t o = std::int64_t(_days.size()) - 1;
    for (QDate d = QDate::fromJulianDay(_days.back()).addDays(1); d <= day; d = d.addDays(1))
      if (isTradingDay(d)) ++o;
    return o;
  }
  return std::int64_t(std::upper_bound(_days.begin(), _days.end(), jd) - _days.begin()) - 1;
}

bool ExchangeCalendar::hasNightSession(std::int64_t ordinal) const {
  QDate eve = tradingDay(ordinal - 1).addDays(1);
  while (!weekday(eve)) eve = eve.addDays(1);
  return eve == tradingDay(ordinal);
}

std::int64_t ExchangeCalendar::nightlessDaysBefore(std::int64_t ordinal) const {
  if (ordinal <= 0) return 0;
  if (ordinal < std::int64_t(_nightless.size())) return _nightless[std::size_t(ordinal)];
  std::int64_t n =
      _nightless.back() + (hasNightSession(std::int64_t(_nightless.size()) - 1) ? 0 : 1);
  for (std::int64_t o = std::int64_t(_nightless.size()); o < ordinal; ++o)
    if (!hasNightSession(o)) ++n;
  return n;
}

}  // namespace pqs
