/*
 * Generates repeatable market data instead of storing it: each random stream is seeded from _seed
 * and the instrument code, and the streams for a single day also from its ordinal. _dailyClose()
 * lays down a walk of closing prices, _dayOpen() sets a gap from the previous close, _daySteps()
 * fills the day between the two, and _dayBars() groups those steps into bars. series() and quote()
 * first ask _position() which trading day it is and how many steps are done, then read no further
 * than that. The caches are shared between threads under _cacheMutex.
 */
#include "server/market/market_model.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace pqs {
namespace {

// Scrambles the bits so that neighbouring inputs, such as consecutive day ordinals, start
// unrelated streams. Unsigned arithmetic wraps by definition, so the result is the same on every
// platform.
quint64 splitmix(quint64 x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// A small self-contained generator so the same seed gives the same data on
// every platform and standard library.
class Rng {
 public:
  explicit Rng(quint64 seed) : _state(splitmix(seed)) {}
  double uniform() {  // (0, 1)
    _state = splitmix(_state);
    // The shift keeps 53 bits, as many as a double holds exactly, and the divisor is 2 to the
    // 53rd. Adding a half keeps the result above 0, so the logarithm in normal() stays finite.
    return (double(_state >> 11) + 0.5) / 9007199254740992.0;
  }
  // Box-Muller: two uniform draws give two normal values, and the second is kept for the next
  // call. Adding or removing a draw shifts all later values of that stream.
  double normal() {
    if (_hasSpare) {
      _hasSpare = false;
      return _spare;
    }
    const double u = uniform(), v = uniform();
    const double r = std::sqrt(-2.0 * std::log(u));
    _spare = r * std::sin(2 * M_PI * v);
    _hasSpare = true;
    return r * std::cos(2 * M_PI * v);
  }

 private:
  quint64 _state;
  double _spare = 0;
  bool _hasSpare = false;
};

// The hash feeds the seeds of all of an instrument's streams, so any change to it changes all the
// generated prices.
quint64 codeHash(const QString &code) {
  quint64 h = 1469598103934665603ULL;  // FNV-1a
  for (const QChar ch : code) {
    h ^= ch.unicode();
    h *= 1099511628211ULL;
  }
  return h;
}

// With a tick of 0.01, 10.037 becomes 10.04. The tick must not be zero.
double roundToTick(double price, double tick) {
  return std::round(price / tick) * tick;
}

// Start and end must lie on the same calendar day, since QTime gives a negative distance for an
// end past midnight.
int sessionSteps(const TradingSession &s) {
  return int(s.start.secsTo(s.end) / MarketModel::kStepSeconds);
}

}  // namespace

// Counts weekdays from the epoch, five to a week, rounding weeks down for earlier dates too. Day 9
// is week 1, weekday 2, so ordinal 7; Saturday, day 5, falls back to Friday's 4; day -3, the
// Friday before the epoch, gives -1.
qint64 MarketModel::tradingOrdinal(const QDate &day) {
  const qint64 days = epoch().daysTo(day);
  const qint64 weeks = days >= 0 ? days / 7 : -((-days + 6) / 7);
  const qint64 dow = days - weeks * 7;  // 0 = Monday
  return weeks * 5 + std::min<qint64>(dow, 4);
}

// The inverse for weekdays: ordinal 7 is week 1, weekday 2, so day 9, and -1 gives day -3.
QDate MarketModel::tradingDay(qint64 ordinal) {
  const qint64 weeks = ordinal >= 0 ? ordinal / 5 : -((-ordinal + 4) / 5);
  const qint64 dow = ordinal - weeks * 5;
  return epoch().addDays(weeks * 7 + dow);
}

std::vector<std::pair<QDateTime, QDateTime>> MarketModel::sessionTimes(const Instrument &instrument,
                                                                       qint64 ordinal) {
  std::vector<std::pair<QDateTime, QDateTime>> out;
  const QDate day = tradingDay(ordinal);
  const QDate eve = tradingDay(ordinal - 1);
  for (const auto &s : instrument.sessions) {
    // A session starting at 18:00 or later opens the next trading day on the evening before it, so
    // Monday's night session takes place on Friday evening.
    const QDate d = s.start.hour() >= 18 ? eve : day;
    out.emplace_back(QDateTime(d, s.start, Qt::UTC), QDateTime(d, s.end, Qt::UTC));
  }
  return out;
}

int MarketModel::stepsPerDay(const Instrument &instrument) {
  int n = 0;
  for (const auto &s : instrument.sessions) n += sessionSteps(s);
  return n;
}

int MarketModel::barsPerDay(const Instrument &instrument, int periodSeconds) {
  if (periodSeconds >= 86400) return 1;
  int n = 0;
  for (const auto &s : instrument.sessions) {
    const int secs = int(s.start.secsTo(s.end));
    // Rounds up for each session, as bars do not run across a break: 4500 seconds in 1800-second
    // bars makes 3, the last one short. The loop in _dayBars() must produce the same number, or
    // indices would overlap or leave gaps between days.
    n += (secs + periodSeconds - 1) / periodSeconds;
  }
  return n;
}

double MarketModel::_dailyClose(const Instrument &instrument, qint64 ordinal) const {
  if (ordinal < 0) return instrument.basePrice;
  const QMutexLocker lock(&_cacheMutex);
  auto &closes = _closes[instrument.code];
  // When the list is too short it is rebuilt with 500 days to spare, so the following days need no
  // new replay: asking for day 1000 fills days 0 to 1500.
  if (qint64(closes.size()) <= ordinal) {
    Rng rng(_seed ^ codeHash(instrument.code) ^ 0xC105E5ULL);
    // Replaying from the start keeps the walk independent of call order.
    closes.clear();
    double logPrice = std::log(instrument.basePrice);
    const double anchor = logPrice;
    closes.reserve(size_t(ordinal + 512));
    for (qint64 d = 0; d <= ordinal + 500; ++d) {
      // Each day pulls the log price 0.4% of the way back to the base price before adding noise,
      // which keeps long walks from drifting off.
      logPrice += 0.004 * (anchor - logPrice) + instrument.volatility * rng.normal();
      closes.push_back(roundToTick(std::exp(logPrice), instrument.priceTick));
    }
  }
  return closes[size_t(ordinal)];
}

double MarketModel::_dayOpen(const Instrument &instrument, qint64 ordinal) const {
  Rng rng(_seed ^ codeHash(instrument.code) ^ splitmix(quint64(ordinal) * 7919ULL));
  const double gap = 0.2 * instrument.volatility * rng.normal();
  return roundToTick(_dailyClose(instrument, ordinal - 1) * std::exp(gap), instrument.priceTick);
}

std::shared_ptr<const std::vector<MarketModel::Step>> MarketModel::_daySteps(
    const Instrument &instrument, qint64 ordinal) const {
  {
    // The lock ends with this block, because _dailyClose() below takes the same mutex. Two threads
    // may then build the same day at once, but equal seeds give them equal steps.
    const QMutexLocker lock(&_cacheMutex);
    const auto &perCode = _steps[instrument.code];
    if (auto it = perCode.constFind(ordinal); it != perCode.constEnd()) return *it;
  }

  const int n = stepsPerDay(instrument);
  const double open = _dayOpen(instrument, ordinal);
  const double close = _dailyClose(instrument, ordinal);
  Rng rng(_seed ^ codeHash(instrument.code) ^ splitmix(quint64(ordinal) + 0x5eedULL));
  // Independent steps add up by variance, so dividing by the square root of n gives the whole day
  // the instrument's volatility.
  const double sigma = instrument.volatility / std::sqrt(double(n));

  // A Brownian bridge in log price from the day's open to its close.
  std::vector<double> walk(size_t(n) + 1, 0.0);
  for (int i = 1; i <= n; ++i) walk[size_t(i)] = walk[size_t(i - 1)] + sigma * rng.normal();
  const double target = std::log(close / open);
  std::vector<Step> steps(static_cast<size_t>(n));
  double prev = open;
  const double baseVolume = 2.0e7 / std::max(1.0, instrument.basePrice) / n;
  for (int i = 1; i <= n; ++i) {
    const double t = double(i) / n;
    // Subtracting t times the walk's end pins the noise to zero at the close, and adding t times
    // the target leads to the wanted price. From 10 to 10.5 the target is about 0.0488, so halfway
    // 0.0244 of it is added.
    const double bridged = walk[size_t(i)] - t * walk[size_t(n)] + t * target;
    // The last step takes the close itself, so rounding cannot make the intraday and daily closes
    // differ.
    const double price =
        i == n ? close : roundToTick(open * std::exp(bridged), instrument.priceTick);
    // Never negative, so the high cannot fall below the step's open or close, nor the low rise
    // above them.
    const double wiggle = std::abs(rng.normal()) * sigma * 0.5;
    Step &s = steps[size_t(i - 1)];
    s.open = prev;
    s.close = price;
    s.high = roundToTick(std::max(prev, price) * (1 + wiggle), instrument.priceTick);
    s.low = roundToTick(std::min(prev, price) * (1 - wiggle * 0.9), instrument.priceTick);
    // Trading is busiest at the open and the close.
    const double profile = 0.6 + 1.6 * std::pow(2 * t - 1, 2);
    s.volume = std::round(baseVolume * profile * std::exp(0.5 * rng.normal()));
    prev = price;
  }
  auto shared = std::make_shared<const std::vector<Step>>(std::move(steps));
  const QMutexLocker lock(&_cacheMutex);
  auto &perCode = _steps[instrument.code];
  // Clearing is harmless to callers still using a day, since they hold their own shared pointer.
  if (perCode.size() > 8) perCode.clear();  // only recent days are asked for twice
  perCode.insert(ordinal, shared);
  return shared;
}

// Finds the trading day in progress, or the last one that opened, and counts its completed steps.
// It reads the first listed session as the day's opening, so a night session must come first in
// the list. On Friday at 21:30, with a night session from 21:00, the answer is Monday; on Tuesday
// at 08:00, without one, it is still Monday.
void MarketModel::_position(const Instrument &instrument, const QDateTime &marketNow,
                            qint64 *ordinal, int *stepsDone, bool *started) const {
  QDate d = marketNow.date();
  while (!isTradingDay(d)) d = d.addDays(-1);
  qint64 o = tradingOrdinal(d);
  // The next trading day may already have opened with a night session.
  if (sessionTimes(instrument, o + 1).front().first <= marketNow) ++o;
  if (sessionTimes(instrument, o).front().first > marketNow) --o;
  int done = 0;
  bool any = false;
  for (const auto &[start, end] : sessionTimes(instrument, o)) {
    if (marketNow < start) break;
    any = true;
    // Capped at the session's end, so time spent in a break adds nothing. The division drops a
    // step still under way, so a day can have started with no steps done.
    const qint64 secs = std::min(start.secsTo(marketNow), start.secsTo(end));
    done += int(secs / kStepSeconds);
  }
  *ordinal = o;
  *stepsDone = done;
  *started = any;
}

std::vector<MarketBar> MarketModel::_dayBars(const Instrument &instrument, qint64 ordinal,
                                             int periodSeconds, int stepsDone) const {
  const auto stepsOfDay = _daySteps(instrument, ordinal);
  const std::vector<Step> &steps = *stepsOfDay;
  const int total = int(steps.size());
  stepsDone = std::clamp(stepsDone, 0, total);
  std::vector<MarketBar> out;
  auto aggregate = [&](int from, int to, MarketBar &bar) {
    bar.open = steps[size_t(from)].open;
    bar.high = steps[size_t(from)].high;
    bar.low = steps[size_t(from)].low;
    bar.volume = 0;
    for (int i = from; i < to; ++i) {
      bar.high = std::max(bar.high, steps[size_t(i)].high);
      bar.low = std::min(bar.low, steps[size_t(i)].low);
      bar.volume += steps[size_t(i)].volume;
    }
    bar.close = steps[size_t(to - 1)].close;
  };
  if (periodSeconds >= 86400) {
    // Without a completed step there is no price yet, so the day has no bar.
    if (stepsDone == 0) return out;
    MarketBar bar;
    bar.index = ordinal;
    bar.end = QDateTime(tradingDay(ordinal), QTime(0, 0), Qt::UTC);
    bar.isFinal = stepsDone == total;
    aggregate(0, stepsDone, bar);
    out.push_back(bar);
    return out;
  }
  const int perBar = std::max(1, periodSeconds / kStepSeconds);
  // Numbers run on from day to day and do not depend on the window asked for: with 48 bars a day,
  // day 100 starts at 4800.
  const qint64 base = ordinal * barsPerDay(instrument, periodSeconds);
  int stepOffset = 0, barInDay = 0;
  const auto times = sessionTimes(instrument, ordinal);
  for (size_t si = 0; si < times.size(); ++si) {
    const int n = sessionSteps(instrument.sessions[qsizetype(si)]);
    for (int a = 0; a < n; a += perBar, ++barInDay) {
      const int b = std::min(n, a + perBar);
      const int from = stepOffset + a, to = stepOffset + b;
      if (from >= stepsDone) return out;
      MarketBar bar;
      bar.index = base + barInDay;
      // This is the planned end, even while the bar is still forming, so its time stays fixed as
      // it fills. At a session's end a short bar ends with the session.
      bar.end = times[si].first.addSecs(qint64(b) * kStepSeconds);
      bar.isFinal = to <= stepsDone;
      // Stops at the steps done, so the later prices already generated for the day do not leak
      // into the forming bar.
      aggregate(from, std::min(to, stepsDone), bar);
      out.push_back(bar);
    }
    stepOffset += n;
  }
  return out;
}

std::vector<MarketBar> MarketModel::series(const Instrument &instrument, int periodSeconds,
                                           const QDateTime &marketNow, int maxBars) const {
  qint64 ordinal;
  int done;
  bool started;
  _position(instrument, marketNow, &ordinal, &done, &started);
  std::vector<std::vector<MarketBar>> days;
  int count = 0;
  const QString key = instrument.code + QLatin1Char('/') + QString::number(periodSeconds);
  const auto cached = [&](qint64 o, std::vector<MarketBar> *bars) {
    const QMutexLocker lock(&_cacheMutex);
    const auto &finished = _finished[key];
    const auto it = finished.constFind(o);
    if (it == finished.constEnd()) return false;
    *bars = *it;
    return true;
  };
  const auto keep = [&](qint64 o, const std::vector<MarketBar> &bars) {
    const QMutexLocker lock(&_cacheMutex);
    _finished[key].insert(o, bars);
  };
  const int total = stepsPerDay(instrument);
  // Walks back from the current day until enough bars are collected or day 0 is reached, so early
  // dates can yield fewer than maxBars. Days are gathered newest first and reversed below.
  for (qint64 o = ordinal; count < maxBars && o >= 0; --o) {
    std::vector<MarketBar> bars;
    // A day still in progress is rebuilt on each call and never cached, as its bars keep changing.
    if (o == ordinal && done < total) {
      bars = _dayBars(instrument, o, periodSeconds, done);
    } else if (!cached(o, &bars)) {
      // Older daily bars come from a summary, which spares generating a full day of steps for a
      // single bar.
      bars = periodSeconds >= 86400 && o < ordinal - kIntradayDays
                 ? std::vector<MarketBar>{_summaryDailyBar(instrument, o)}
                 : _dayBars(instrument, o, periodSeconds, total);
      keep(o, bars);
    }
    count += int(bars.size());
    days.push_back(std::move(bars));
  }
  std::vector<MarketBar> out;
  out.reserve(size_t(count));
  for (auto it = days.rbegin(); it != days.rend(); ++it)
    out.insert(out.end(), it->begin(), it->end());
  // Whole days were collected, so the surplus is cut from the oldest end.
  if (int(out.size()) > maxBars) out.erase(out.begin(), out.end() - maxBars);
  return out;
}

// Open and close come from the same functions the steps use, so the bar joins its neighbours;
// high, low and volume are drawn from a separate stream.
MarketBar MarketModel::_summaryDailyBar(const Instrument &instrument, qint64 ordinal) const {
  Rng rng(_seed ^ codeHash(instrument.code) ^ splitmix(quint64(ordinal) + 0xda11ULL));
  MarketBar bar;
  bar.index = ordinal;
  bar.end = QDateTime(tradingDay(ordinal), QTime(0, 0), Qt::UTC);
  bar.open = _dayOpen(instrument, ordinal);
  bar.close = _dailyClose(instrument, ordinal);
  const double reach = instrument.volatility * 0.6;
  bar.high = roundToTick(std::max(bar.open, bar.close) * (1 + std::abs(rng.normal()) * reach),
                         instrument.priceTick);
  bar.low = roundToTick(std::min(bar.open, bar.close) * (1 - std::abs(rng.normal()) * reach),
                        instrument.priceTick);
  bar.volume =
      std::round(2.0e7 / std::max(1.0, instrument.basePrice) * std::exp(0.4 * rng.normal()));
  return bar;
}

DayQuote MarketModel::quote(const Instrument &instrument, const QDateTime &marketNow) const {
  qint64 ordinal;
  int done;
  bool started;
  _position(instrument, marketNow, &ordinal, &done, &started);
  DayQuote q;
  q.prevClose = _dailyClose(instrument, ordinal - 1);
  q.trading = started;
  const auto bars = _dayBars(instrument, ordinal, 86400, done);
  // Before the first completed step the quote stands at the previous close.
  if (bars.empty()) {
    q.open = q.high = q.low = q.last = q.prevClose;
    return q;
  }
  const MarketBar &b = bars.front();
  q.open = b.open;
  q.high = b.high;
  q.low = b.low;
  q.last = b.close;
  q.volume = b.volume;
  // Turnover is approximated with the mean of open and last: 1000 units between 10 and 11 give
  // 10500.
  q.amount = b.volume * (b.open + b.close) / 2;
  return q;
}

}  // namespace pqs
