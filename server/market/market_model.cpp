#include "server/market/market_model.h"

#include "server/market/price_limits.h"
#include "server/market/trading_sessions.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>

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
    return (double(_state >> 11) + 0.5) / 9007199254740992.0;
  }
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
  // Student's t with `degrees` degrees of freedom, scaled to unit variance:
  // the fat tails of daily returns.
  double studentT(int degrees) {
    double chi2 = 0;
    for (int k = 0; k < degrees; ++k) {
      const double z = normal();
      chi2 += z * z;
    }
    return normal() / std::sqrt(chi2 / degrees) * std::sqrt((degrees - 2.0) / degrees);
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

double roundToTick(double price, double tick) {
  return std::max(tick, std::round(price / tick) * tick);
}

double clampToLimits(double price, const std::optional<PriceLimits> &limits) {
  return limits ? std::clamp(price, limits->down, limits->up) : price;
}

// The daily walk. Variance follows a GARCH(1,1) on the realised moves, so
// calm and wild stretches alternate; shocks are Student-t (5 degrees).
constexpr double kGarchAlpha = 0.08;
constexpr double kGarchBeta = 0.90;
constexpr int kTailDegrees = 5;
constexpr double kReversion = 0.004;  // pull of the log price towards the base price
// News: per stock and day the chance that a run of limit days starts (for a
// stock of 2 % daily volatility), the chance each day that it goes on, and
// the chance that a later day of it never trades off the limit.
constexpr double kRunChance = 0.004;
constexpr double kRunGoesOn = 0.45;
constexpr int kLongestRun = 5;
constexpr double kOnePriceInRun = 0.6;
// A limit close reached in the ordinary walk holds once reached this often.
constexpr double kSealedLimit = 0.7;

double dailyBaseVolume(const Instrument &instrument) {
  // An index trades its whole market: hundreds of millions of lots a day.
  if (instrument.isIndex()) return 4.0e8;
  return 2.0e7 / std::max(1.0, instrument.basePrice);
}

int sessionBars(const TradingSession &s, int periodSeconds) {
  return (int(s.start.secsTo(s.end)) + periodSeconds - 1) / periodSeconds;
}

// Bars are numbered without gaps across days, though a day without its
// night session has fewer of them.
qint64 firstBarIndex(const Instrument &instrument, int periodSeconds, qint64 ordinal) {
  if (periodSeconds >= 86400) return ordinal;
  qint64 full = 0, night = 0;
  for (const TradingSession &s : instrument.sessions) {
    const int bars = sessionBars(s, periodSeconds);
    full += bars;
    if (s.isNight()) night += bars;
  }
  const qint64 nightless = night ? ExchangeCalendar::instance().nightlessDaysBefore(ordinal) : 0;
  return ordinal * full - nightless * night;
}

int stepsOf(const std::vector<std::pair<QDateTime, QDateTime>> &times) {
  int n = 0;
  for (const auto &[start, end] : times) n += int(start.secsTo(end) / MarketModel::kStepSeconds);
  return n;
}

}  // namespace

MarketModel::Walk MarketModel::_walk(const Instrument &instrument, qint64 ordinal) const {
  {
    const QMutexLocker lock(&_cacheMutex);
    const Walk &cached = _walks[instrument.code];
    if (cached && qint64(cached->size()) > ordinal) return cached;
  }
  // Replaying from the start keeps the walk independent of call order.
  Rng rng(_seed ^ codeHash(instrument.code) ^ 0xC105E5ULL);
  const double vol = instrument.volatility, tick = instrument.priceTick;
  const double ratio = limitRatio(instrument);
  const double anchor = std::log(instrument.basePrice);
  const qint64 count = std::max<qint64>(ordinal, 0) + 501;
  auto days = std::make_shared<std::vector<Day>>(std::size_t(count));
  double variance = vol * vol;
  double prev = roundToTick(instrument.basePrice, tick);
  int runLeft = 0, runDay = 0, runDir = 0;
  // News moves the wilder stocks more often, and a wider band less often
  // all the way to its limit.
  const double runChance =
      ratio > 0 ? kRunChance * std::pow(vol / 0.02, 2) * std::pow(0.1 / ratio, 3) : 0;
  for (Day &day : *days) {
    const double sigma = std::sqrt(variance);
    const std::optional<PriceLimits> limits = dailyPriceLimits(instrument, prev);
    if (limits && runLeft == 0 && rng.uniform() < runChance) {
      runDir = rng.uniform() < 0.6 ? 1 : -1;
      runLeft = 1;
      while (runLeft < kLongestRun && rng.uniform() < kRunGoesOn) ++runLeft;
      runDay = 0;
    }
    if (runLeft > 0) {
      day.close = runDir > 0 ? limits->up : limits->down;
      day.onePrice = runDay > 0 && rng.uniform() < kOnePriceInRun;
      const double reach = ratio * (0.1 + 0.8 * rng.uniform());
      day.open = day.onePrice
                     ? day.close
                     : clampToLimits(roundToTick(prev * (1 + runDir * reach), tick), limits);
      day.sealed = true;
      --runLeft;
      ++runDay;
    } else {
      const double logPrev = std::log(prev);
      const double shock = sigma * rng.studentT(kTailDegrees);
      day.close = clampToLimits(
          roundToTick(std::exp(logPrev + kReversion * (anchor - logPrev) + shock), tick), limits);
      day.open =
          clampToLimits(roundToTick(prev * std::exp(0.25 * sigma * rng.normal()), tick), limits);
      const bool atLimit = limits && (day.close == limits->up || day.close == limits->down);
      day.sealed = atLimit && rng.uniform() < kSealedLimit;
    }
    const double move = std::log(day.close / prev);
    // The caps keep one crash or a run of limit days from making the stock
    // wild for years: at most three times its usual volatility.
    const double capped = std::min(move * move, 16 * vol * vol);
    variance = std::min(9 * vol * vol, vol * vol * (1 - kGarchAlpha - kGarchBeta) +
                                           kGarchAlpha * capped + kGarchBeta * variance);
    day.sigma = sigma;
    // More is traded on wild days and big moves; hardly anything on a day
    // that never leaves its limit.
    day.volume = std::round(dailyBaseVolume(instrument) * std::exp(0.35 * rng.normal() - 0.06) *
                            (0.35 + 0.35 * sigma / vol + 0.4 * std::abs(move) / vol) *
                            (day.onePrice ? 0.1 : 1.0));
    prev = day.close;
  }
  const QMutexLocker lock(&_cacheMutex);
  Walk &cached = _walks[instrument.code];
  if (!cached || cached->size() < days->size()) cached = std::move(days);
  return cached;
}

double MarketModel::_previousClose(const Instrument &instrument, const std::vector<Day> &walk,
                                   qint64 ordinal) {
  return ordinal > 0 ? walk[std::size_t(ordinal - 1)].close
                     : roundToTick(instrument.basePrice, instrument.priceTick);
}

std::shared_ptr<const std::vector<MarketModel::Step>> MarketModel::_daySteps(
    const Instrument &instrument, qint64 ordinal) const {
  {
    const QMutexLocker lock(&_cacheMutex);
    const auto &perCode = _steps[instrument.code];
    if (auto it = perCode.constFind(ordinal); it != perCode.constEnd()) return *it;
  }

  const Walk walk = _walk(instrument, ordinal);
  const Day &day = (*walk)[std::size_t(ordinal)];
  const double prevClose = _previousClose(instrument, *walk, ordinal);
  const std::optional<PriceLimits> limits = dailyPriceLimits(instrument, prevClose);
  const double tick = instrument.priceTick;
  const int n = stepsOf(sessionTimes(instrument.sessions, ordinal));
  Rng rng(_seed ^ codeHash(instrument.code) ^ splitmix(quint64(ordinal) + 0x5eedULL));
  const double sigma = day.sigma / std::sqrt(double(n));

  // A Brownian bridge in log price from the day's open to its close, its
  // volatility wandering slowly through the day.
  std::vector<double> walkPath(size_t(n) + 1, 0.0), scale(size_t(n) + 1, 1.0);
  double wander = 0;
  double wanderScale = 1;
  for (int i = 1; i <= n; ++i) {
    if (i % 4 == 1) {
      wander = 0.97 * wander + 0.25 * rng.normal();
      wanderScale = std::exp(wander - 0.5);
    }
    scale[size_t(i)] = wanderScale;
    walkPath[size_t(i)] = walkPath[size_t(i - 1)] + sigma * scale[size_t(i)] * rng.normal();
  }
  const double target = std::log(day.close / day.open);
  const double limit = day.close;  // where a sealed day holds
  std::vector<Step> steps(static_cast<size_t>(n));
  std::vector<double> weight(static_cast<size_t>(n));
  double prev = day.open, weightSum = 0;
  bool holding = day.onePrice;
  for (int i = 1; i <= n; ++i) {
    const double t = double(i) / n;
    const double bridged = walkPath[size_t(i)] - t * walkPath[size_t(n)] + t * target;
    double price =
        i == n ? day.close : clampToLimits(roundToTick(day.open * std::exp(bridged), tick), limits);
    if (day.sealed && price == limit) holding = true;
    if (holding) price = limit;
    const double wiggle = holding ? 0 : std::abs(rng.normal()) * sigma * scale[size_t(i)] * 0.5;
    Step &s = steps[size_t(i - 1)];
    s.open = prev;
    s.close = price;
    s.high = clampToLimits(roundToTick(std::max(prev, price) * (1 + wiggle), tick), limits);
    s.low = clampToLimits(roundToTick(std::min(prev, price) * (1 - wiggle * 0.9), tick), limits);
    // Trading is busiest at the open and the close and where price moves;
    // a price held at its limit trades little.
    const double profile = 0.6 + 1.6 * std::pow(2 * t - 1, 2);
    const double moved = std::abs(price - prev) / prev / sigma;
    double &w = weight[size_t(i - 1)];
    w = profile * (0.2 + 0.8 * std::min(moved, 8.0)) * (0.6 + 0.8 * rng.uniform());
    if (holding) w *= 0.15;
    weightSum += w;
    prev = price;
  }
  // Rounded on the running total, so that the steps add up to the day's
  // volume however thin it is spread.
  double running = 0, given = 0;
  for (int i = 0; i < n; ++i) {
    running += day.volume * weight[size_t(i)] / weightSum;
    steps[size_t(i)].volume = std::round(running) - given;
    given += steps[size_t(i)].volume;
  }
  auto shared = std::make_shared<const std::vector<Step>>(std::move(steps));
  const QMutexLocker lock(&_cacheMutex);
  auto &perCode = _steps[instrument.code];
  if (perCode.size() > 8) perCode.clear();  // only recent days are asked for twice
  perCode.insert(ordinal, shared);
  return shared;
}

void MarketModel::_position(const Instrument &instrument, const QDateTime &marketNow,
                            qint64 *ordinal, int *stepsDone, bool *started) const {
  qint64 o = ExchangeCalendar::instance().ordinalOnOrBefore(marketNow.date());
  // The next trading day may already have opened with a night session.
  if (sessionTimes(instrument.sessions, o + 1).front().first <= marketNow) ++o;
  if (sessionTimes(instrument.sessions, o).front().first > marketNow) --o;
  // Before the epoch's first session nothing has traded yet.
  o = std::max<qint64>(o, 0);
  int done = 0;
  bool any = false;
  for (const auto &[start, end] : sessionTimes(instrument.sessions, o)) {
    if (marketNow < start) break;
    any = true;
    const qint64 secs = std::min(start.secsTo(marketNow), start.secsTo(end));
    done += int(secs / kStepSeconds);
  }
  *ordinal = o;
  *stepsDone = done;
  *started = any;
}

std::vector<MarketBar> MarketModel::_dayBars(const Instrument &instrument, qint64 ordinal,
                                             const std::vector<Step> &steps, int periodSeconds,
                                             int stepsDone) const {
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
  const QDate day = ExchangeCalendar::instance().tradingDay(ordinal);
  if (periodSeconds >= 86400) {
    if (stepsDone == 0) return out;
    MarketBar bar;
    bar.index = ordinal;
    bar.end = QDateTime(day, QTime(0, 0), Qt::UTC);
    bar.isFinal = stepsDone == total;
    aggregate(0, stepsDone, bar);
    out.push_back(bar);
    return out;
  }
  const int perBar = std::max(1, periodSeconds / kStepSeconds);
  const qint64 base = firstBarIndex(instrument, periodSeconds, ordinal);
  int stepOffset = 0, barInDay = 0;
  for (const auto &[start, end] : sessionTimes(instrument.sessions, ordinal)) {
    const int n = int(start.secsTo(end) / kStepSeconds);
    for (int a = 0; a < n; a += perBar, ++barInDay) {
      const int b = std::min(n, a + perBar);
      const int from = stepOffset + a, to = stepOffset + b;
      if (from >= stepsDone) return out;
      MarketBar bar;
      bar.index = base + barInDay;
      bar.end = start.addSecs(qint64(b) * kStepSeconds);
      bar.isFinal = to <= stepsDone;
      aggregate(from, std::min(to, stepsDone), bar);
      out.push_back(bar);
    }
    stepOffset += n;
  }
  return out;
}

std::vector<MarketBar> MarketModel::series(const Instrument &instrument, int periodSeconds,
                                           const QDateTime &marketNow, int maxBars) const {
  const int periods[] = {periodSeconds};
  return std::move(series(instrument, periods, marketNow, maxBars).front());
}

std::vector<std::vector<MarketBar>> MarketModel::series(const Instrument &instrument,
                                                        std::span<const int> periodSeconds,
                                                        const QDateTime &marketNow,
                                                        int maxBars) const {
  qint64 ordinal;
  int done;
  bool started;
  _position(instrument, marketNow, &ordinal, &done, &started);
  const Walk walk = _walk(instrument, ordinal);
  struct Wanted {
    int seconds;
    QString key;
    int count = 0;
    std::vector<std::vector<MarketBar>> days;  // newest first
  };
  std::vector<Wanted> wanted;
  for (const int seconds : periodSeconds)
    wanted.push_back(
        {seconds, instrument.code + QLatin1Char('/') + QString::number(seconds), 0, {}});
  const auto cached = [&](const QString &key, qint64 o, std::vector<MarketBar> *bars) {
    const QMutexLocker lock(&_cacheMutex);
    const auto &finished = _finished[key];
    const auto it = finished.constFind(o);
    if (it == finished.constEnd()) return false;
    *bars = *it;
    return true;
  };
  const auto keep = [&](const QString &key, qint64 o, const std::vector<MarketBar> &bars) {
    const QMutexLocker lock(&_cacheMutex);
    _finished[key].insert(o, bars);
  };
  const int total = stepsOf(sessionTimes(instrument.sessions, ordinal));
  for (qint64 o = ordinal; o >= 0; --o) {
    // Made when the first period needs it, then shared by the others.
    std::shared_ptr<const std::vector<Step>> steps;
    const auto stepsOfDay = [&]() -> const std::vector<Step> & {
      if (!steps) steps = _daySteps(instrument, o);
      return *steps;
    };
    bool more = false;
    for (Wanted &w : wanted) {
      if (w.count >= maxBars) continue;
      std::vector<MarketBar> bars;
      if (o == ordinal && done < total) {
        bars = _dayBars(instrument, o, stepsOfDay(), w.seconds, done);
      } else if (!cached(w.key, o, &bars)) {
        bars =
            w.seconds >= 86400 && o < ordinal - kIntradayDays
                ? std::vector<MarketBar>{_summaryDailyBar(instrument, *walk, o)}
                : _dayBars(instrument, o, stepsOfDay(), w.seconds, std::numeric_limits<int>::max());
        keep(w.key, o, bars);
      }
      w.count += int(bars.size());
      w.days.push_back(std::move(bars));
      more = more || w.count < maxBars;
    }
    if (!more) break;
  }
  std::vector<std::vector<MarketBar>> out;
  out.reserve(wanted.size());
  for (Wanted &w : wanted) {
    std::vector<MarketBar> &bars = out.emplace_back();
    bars.reserve(size_t(w.count));
    for (auto it = w.days.rbegin(); it != w.days.rend(); ++it)
      bars.insert(bars.end(), it->begin(), it->end());
    if (int(bars.size()) > maxBars) bars.erase(bars.begin(), bars.end() - maxBars);
  }
  return out;
}

void MarketModel::forget(const Instrument &instrument) const {
  const QString prefix = instrument.code + QLatin1Char('/');
  const QMutexLocker lock(&_cacheMutex);
  _steps.remove(instrument.code);
  _finished.removeIf([&](const auto &it) { return it.key().startsWith(prefix); });
}

MarketBar MarketModel::_summaryDailyBar(const Instrument &instrument, const std::vector<Day> &walk,
                                        qint64 ordinal) const {
  Rng rng(_seed ^ codeHash(instrument.code) ^ splitmix(quint64(ordinal) + 0xda11ULL));
  const Day &day = walk[std::size_t(ordinal)];
  const std::optional<PriceLimits> limits =
      dailyPriceLimits(instrument, _previousClose(instrument, walk, ordinal));
  MarketBar bar;
  bar.index = ordinal;
  bar.end = QDateTime(ExchangeCalendar::instance().tradingDay(ordinal), QTime(0, 0), Qt::UTC);
  bar.open = day.open;
  bar.close = day.close;
  const double reach = day.onePrice ? 0 : day.sigma * 0.6;
  const double tick = instrument.priceTick;
  bar.high = clampToLimits(
      roundToTick(std::max(bar.open, bar.close) * (1 + std::abs(rng.normal()) * reach), tick),
      limits);
  bar.low = clampToLimits(
      roundToTick(std::min(bar.open, bar.close) * (1 - std::abs(rng.normal()) * reach), tick),
      limits);
  bar.volume = day.volume;
  return bar;
}

DayQuote MarketModel::quote(const Instrument &instrument, const QDateTime &marketNow) const {
  qint64 ordinal;
  int done;
  bool started;
  _position(instrument, marketNow, &ordinal, &done, &started);
  DayQuote q;
  q.prevClose = _previousClose(instrument, *_walk(instrument, ordinal), ordinal);
  q.trading = started;
  const auto bars = _dayBars(instrument, ordinal, *_daySteps(instrument, ordinal), 86400, done);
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
  q.amount = b.volume * (b.open + b.close) / 2;
  return q;
}

}  // namespace pqs
