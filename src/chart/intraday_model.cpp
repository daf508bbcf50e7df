#include "chart/intraday_model.h"

#include "chart/chart_time.h"

#include <QDate>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace pq {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// A pause longer than this within a day's bars ends a session: the shortest
// break of the exchanges (10:15-10:30) is 15 minutes.
constexpr int kLongestPauseInSession = 10;
constexpr int kQuarter = 15;
// China keeps one offset all year.
constexpr std::int64_t kExchangeOffsetSeconds = 8 * 3600;
// Minutes from 18:00 to 06:00 are the night's (a session of the next day).
constexpr int kNightEnds = 6 * 60;

bool digits(std::string_view s, std::size_t at, std::size_t n, int &out) {
  if (at + n > s.size()) return false;
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

bool isNight(int minuteOfDay) {
  return minuteOfDay >= kTradingDayStart || minuteOfDay < kNightEnds;
}

bool usable(double v) {
  return std::isfinite(v) && v > 0;
}

int floorTo(int v, int step) {
  return v >= 0 ? v / step * step : -((-v + step - 1) / step) * step;
}
int ceilTo(int v, int step) {
  return -floorTo(-v, step);
}

}  // namespace

int tradingMinute(int minuteOfDay) {
  return ((minuteOfDay - kTradingDayStart) % kMinutesPerDay + kMinutesPerDay) % kMinutesPerDay;
}

int minuteOfDay(int tradingMinute) {
  return ((tradingMinute + kTradingDayStart) % kMinutesPerDay + kMinutesPerDay) % kMinutesPerDay;
}

const IntradaySessions &stockSessions() {
  static const IntradaySessions sessions{{tradingMinute(9 * 60 + 30), tradingMinute(11 * 60 + 30)},
                                         {tradingMinute(13 * 60), tradingMinute(15 * 60)}};
  return sessions;
}

IntradaySessions futuresFallbackSessions(const QString &exchange, bool night) {
  if (exchange.compare(QLatin1String("CFFEX"), Qt::CaseInsensitive) == 0) return stockSessions();
  IntradaySessions out;
  if (night) out.push_back({tradingMinute(21 * 60), tradingMinute(23 * 60)});
  out.push_back({tradingMinute(9 * 60), tradingMinute(10 * 60 + 15)});
  out.push_back({tradingMinute(10 * 60 + 30), tradingMinute(11 * 60 + 30)});
  out.push_back({tradingMinute(13 * 60 + 30), tradingMinute(15 * 60)});
  return out;
}

IntradaySessions deriveSessions(const std::vector<int> &minutes) {
  IntradaySessions runs;
  for (std::size_t i = 0; i < minutes.size(); ++i) {
    const int end = minutes[i];
    // A bar spans the minute before its end.
    if (runs.empty() || end - runs.back().end > kLongestPauseInSession)
      runs.push_back({end - 1, end});
    else
      runs.back().end = std::max(runs.back().end, end);
  }
  for (IntradaySession &s : runs) {
    s.start = floorTo(s.start, kQuarter);
    s.end = ceilTo(s.end, kQuarter);
  }
  return mergeSessions(runs, {});
}

IntradaySessions mergeSessions(const IntradaySessions &a, const IntradaySessions &b) {
  IntradaySessions all = a;
  all.insert(all.end(), b.begin(), b.end());
  std::sort(all.begin(), all.end(),
            [](const IntradaySession &x, const IntradaySession &y) { return x.start < y.start; });
  IntradaySessions out;
  for (const IntradaySession &s : all) {
    if (s.end <= s.start) continue;
    if (!out.empty() && s.start <= out.back().end)
      out.back().end = std::max(out.back().end, s.end);
    else
      out.push_back(s);
  }
  return out;
}

int sessionMinutes(const IntradaySessions &sessions) {
  int n = 0;
  for (const IntradaySession &s : sessions) n += s.minutes();
  return n;
}

std::optional<int> slotOfMinute(const IntradaySessions &sessions, int minute) {
  int before = 0;
  for (const IntradaySession &s : sessions) {
    if (minute >= s.start && minute <= s.end) return before + std::max(0, minute - s.start - 1);
    before += s.minutes();
  }
  return std::nullopt;
}

int endMinuteOfSlot(const IntradaySessions &sessions, int slot) {
  int before = 0;
  for (const IntradaySession &s : sessions) {
    if (slot < before + s.minutes()) return s.start + (slot - before) + 1;
    before += s.minutes();
  }
  return sessions.empty() ? 0 : sessions.back().end;
}

std::optional<ExchangeMinute> exchangeMinuteOf(std::string_view s) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  if (!digits(s, 0, 4, year) || s.size() < 16 || s[4] != '-' || !digits(s, 5, 2, month) ||
      s[7] != '-' || !digits(s, 8, 2, day) || (s[10] != 'T' && s[10] != ' ') ||
      !digits(s, 11, 2, hour) || s[13] != ':' || !digits(s, 14, 2, minute))
    return std::nullopt;
  if (hour > 23 || minute > 59 || month < 1 || month > 12 || day < 1 || day > 31)
    return std::nullopt;
  // A zone after the seconds and their fraction, if any.
  std::size_t i = 16;
  while (i < s.size() && (s[i] == ':' || s[i] == '.' || (s[i] >= '0' && s[i] <= '9'))) ++i;
  const bool zoned = i < s.size() && (s[i] == 'Z' || s[i] == '+' || s[i] == '-');
  if (!zoned) return ExchangeMinute{year * 10000 + month * 100 + day, hour * 60 + minute};
  const std::int64_t instant = parseChartTime(s);
  if (instant == 0) return std::nullopt;
  const std::int64_t wall = instant + kExchangeOffsetSeconds;
  const std::int64_t days = wall >= 0 ? wall / 86400 : (wall - 86399) / 86400;
  const QDate date = QDate(1970, 1, 1).addDays(days);
  return ExchangeMinute{date.year() * 10000 + date.month() * 100 + date.day(),
                        int((wall - days * 86400) / 60)};
}

PreviousClose choosePreviousClose(const IntradayInput &input,
                                  std::optional<double> previousDayClose, int shownDayKey) {
  if (input.market == MarketKind::futures && input.settlement && usable(*input.settlement))
    return {*input.settlement, PreviousCloseSource::settlement};
  if (previousDayClose && usable(*previousDayClose))
    return {*previousDayClose, PreviousCloseSource::previousDayBars};
  if (input.market == MarketKind::stock && input.quotePreviousClose &&
      usable(*input.quotePreviousClose) && shownDayKey != 0 && input.quoteDayKey == shownDayKey)
    return {*input.quotePreviousClose, PreviousCloseSource::quote};
  return {};
}

QString tradingMinuteText(int tradingMinute) {
  const int m = minuteOfDay(tradingMinute);
  return QStringLiteral("%1:%2")
      .arg(m / 60, 2, 10, QLatin1Char('0'))
      .arg(m % 60, 2, 10, QLatin1Char('0'));
}

QString percentChangeText(double price, double centre) {
  const double change = (price / centre - 1) * 100;
  // Rounded to 0.00 it reads as no change, without a sign either way.
  if (std::abs(change) < 0.005) return QStringLiteral("0.00%");
  const QString text = QString::number(change, 'f', 2) + QLatin1Char('%');
  return change > 0 ? QLatin1Char('+') + text : text;
}

QString IntradayDay::slotTime(int slot) const {
  return tradingMinuteText(endMinuteOfSlot(sessions, slot));
}

std::optional<int> IntradayDay::slotNearest(std::int64_t t) const {
  std::optional<int> best;
  std::int64_t bestDistance = 0;
  for (int k = std::max(firstSlot, 0); k <= lastSlot; ++k) {
    if (seconds[std::size_t(k)] == 0) continue;
    const std::int64_t d = std::abs(seconds[std::size_t(k)] - t);
    if (!best || d < bestDistance) {
      best = k;
      bestDistance = d;
    }
  }
  return best;
}

IntradayDay IntradayDay::withLastPrice(double p) const {
  IntradayDay out = *this;
  if (empty() || !usable(p)) return out;
  const auto k = std::size_t(lastSlot);
  const double v = volume[k];
  // The minute's turnover is estimated at its price: it moves with it.
  const double cumulative = turnover[k] - v * price[k] + v * p;
  out.turnover[k] = cumulative;
  out.price[k] = p;
  if (cumulativeVolume[k] > 0)
    out.average[k] = cumulative / cumulativeVolume[k];
  else
    out.average[k] = p;
  out.high = std::max(high, p);
  out.low = std::min(low, p);
  return out;
}

IntradayDay buildIntradayDay(const std::vector<ChanBar> &bars, const IntradayInput &input) {
  const bool futures = input.market == MarketKind::futures;
  // From the newest bar back, far enough to know the day shown, the day
  // before it and whether a day lies before that one (then the day before
  // is whole). A night belongs to the day session that follows it.
  struct Seen {
    std::size_t index;
    int minute;  // trading minute
    int day;     // trading day key
  };
  std::vector<Seen> shown, previous;
  bool previousWhole = false;
  constexpr int kPending = INT_MAX;  // a night whose day session has not begun
  int nextDayKey = kPending;
  int dayKeys[2] = {INT_MIN, INT_MIN};
  for (std::size_t i = bars.size(); i-- > 0;) {
    const auto at = exchangeMinuteOf(bars[i].ohlcv.time.view());
    if (!at) continue;
    const bool night = futures && isNight(at->minuteOfDay);
    const int day = night ? nextDayKey : at->dayKey;
    if (!night) nextDayKey = at->dayKey;
    if (dayKeys[0] == INT_MIN) dayKeys[0] = day;
    if (day != dayKeys[0] && dayKeys[1] == INT_MIN) dayKeys[1] = day;
    if (day != dayKeys[0] && day != dayKeys[1]) {
      previousWhole = true;
      break;
    }
    (day == dayKeys[0] ? shown : previous).push_back({i, tradingMinute(at->minuteOfDay), day});
  }
  std::reverse(shown.begin(), shown.end());
  std::reverse(previous.begin(), previous.end());

  IntradayDay out;
  out.dayKey = shown.empty() || dayKeys[0] == kPending ? 0 : dayKeys[0];
  if (!futures) {
    out.sessions = stockSessions();
  } else {
    std::vector<int> shownMinutes;
    bool shownNight = false;
    for (const Seen &s : shown) {
      shownMinutes.push_back(s.minute);
      shownNight = shownNight || isNight(minuteOfDay(s.minute));
    }
    IntradaySessions base;
    if (previousWhole) {
      std::vector<int> minutes;
      for (const Seen &s : previous) minutes.push_back(s.minute);
      base = deriveSessions(minutes);
    } else {
      base = futuresFallbackSessions(input.exchange, shownNight);
    }
    const bool baseNight = !base.empty() && isNight(minuteOfDay(base.front().start));
    // The day before may not have opened a night (the evening before a holiday).
    if (shownNight && !baseNight) {
      const IntradaySessions table = futuresFallbackSessions(input.exchange, true);
      base = mergeSessions(base, {table.front()});
    }
    out.sessions = mergeSessions(base, deriveSessions(shownMinutes));
  }

  const auto n = std::size_t(sessionMinutes(out.sessions));
  out.price.assign(n, kNaN);
  out.average.assign(n, kNaN);
  out.volume.assign(n, 0);
  out.turnover.assign(n, 0);
  out.cumulativeVolume.assign(n, 0);
  out.seconds.assign(n, 0);
  std::vector<double> minuteTurnover(n, 0);
  bool any = false;
  for (const Seen &s : shown) {
    const MarketOhlcvPayload &b = bars[s.index].ohlcv;
    if (!usable(b.close)) continue;
    const auto slot = slotOfMinute(out.sessions, s.minute);
    if (!slot) continue;
    const auto k = std::size_t(*slot);
    const double v = std::isfinite(b.volume) && b.volume > 0 ? b.volume : 0;
    out.price[k] = b.close;
    out.volume[k] += v;
    minuteTurnover[k] += v * b.close;
    out.seconds[k] = parseChartTime(b.time.view());
    const double high = usable(b.high) ? std::max(b.high, b.close) : b.close;
    const double low = usable(b.low) ? std::min(b.low, b.close) : b.close;
    if (!any) {
      out.open = usable(b.open) ? b.open : b.close;
      out.high = high;
      out.low = low;
      any = true;
    }
    out.high = std::max(out.high, high);
    out.low = std::min(out.low, low);
    out.firstSlot = out.firstSlot < 0 ? int(k) : std::min(out.firstSlot, int(k));
    out.lastSlot = std::max(out.lastSlot, int(k));
  }
  if (any) {
    double cumTurnover = 0, cumVolume = 0, last = kNaN;
    for (int k = out.firstSlot; k <= out.lastSlot; ++k) {
      const auto i = std::size_t(k);
      if (std::isnan(out.price[i])) out.price[i] = last;
      last = out.price[i];
      cumTurnover += minuteTurnover[i];
      cumVolume += out.volume[i];
      out.turnover[i] = cumTurnover;
      out.cumulativeVolume[i] = cumVolume;
      out.average[i] = cumVolume > 0 ? cumTurnover / cumVolume : out.price[i];
      out.maxVolume = std::max(out.maxVolume, out.volume[i]);
    }
  }
  std::optional<double> previousDayClose;
  for (auto it = previous.rbegin(); it != previous.rend(); ++it)
    if (usable(bars[it->index].ohlcv.close)) {
      previousDayClose = bars[it->index].ohlcv.close;
      break;
    }
  out.previousClose = choosePreviousClose(input, previousDayClose, out.dayKey);
  return out;
}

}  // namespace pq
