#include "server/market/file_instrument_bars.h"

#include "server/market/bar_building.h"
#include "server/market/chan_feed.h"

#include <algorithm>
#include <limits>

namespace pqs {
namespace {

constexpr int kDaily = 86400;

// The coarsest of `periods` that bars of `seconds` are built from; 0 when
// none is.
template <class Periods>
int coarsestFiner(int seconds, const Periods &periods) {
  int best = 0;
  for (const int finer : periods)
    if (finer < seconds && (seconds == kDaily || seconds % finer == 0))
      best = std::max(best, finer);
  return best;
}

int sessionSeconds(const QList<TradingSession> &sessions) {
  int total = 0;
  for (const TradingSession &s : sessions) total += int(s.start.secsTo(s.end));
  return std::max(total, 60);
}

}  // namespace

FileInstrumentBars FileInstrumentBars::load(const Instrument &instrument, const CodeFiles &files,
                                            qint64 until) {
  FileInstrumentBars out;
  out._sessions = instrument.sessions;
  out._dayClose = barbuilding::dayCloseSeconds(instrument.sessions);
  std::vector<int> periods;
  for (int level = 0; level < pq::kChanLevelCount; ++level)
    periods.push_back(ChanFeed::periodSeconds(instrument, level));
  if (periods.back() != kDaily) periods.push_back(kDaily);  // futures: for the quote

  // Each period without a file of its own is built from the coarsest finer
  // one that has a file, which then must reach back far enough for it.
  QList<int> filePeriods;
  for (const BarFile &f : files.files) filePeriods << f.periodSeconds;
  QHash<int, int> before;  // by a file's period
  for (const int seconds : periods) {
    if (files.period(seconds)) {
      before[seconds] = std::max(before.value(seconds), ChanFeed::kLevelBars);
    } else if (const int source = coarsestFiner(seconds, filePeriods); source > 0) {
      const int perBar = seconds == kDaily ? sessionSeconds(instrument.sessions) : seconds;
      // One bar more: the first built bar may miss bars before the file's read.
      const qint64 wanted = qint64(ChanFeed::kLevelBars + 1) * perBar / source + 1;
      before[source] =
          int(std::min<qint64>(kMaxReadBars, std::max<qint64>(before.value(source), wanted)));
    }
  }
  QHash<int, WindowRead> read;
  for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
    const BarFile &file = *files.period(it.key());
    WindowRead r = readBarFile(file, ReadWindow{until, it.value(), kMaxReadBars});
    if (!r.error.isEmpty()) {
      logMarketFile(file.shown, r.error + QStringLiteral(", skipped"));
      continue;
    }
    if (!r.note.isEmpty()) logMarketFile(file.shown, r.note);
    for (const QString &problem : r.problems.describe()) logMarketFile(file.shown, problem);
    read.insert(it.key(), std::move(r));
  }
  QList<int> readPeriods;  // of the files that gave bars
  for (auto it = read.constBegin(); it != read.constEnd(); ++it)
    if (!it->bars.empty()) readPeriods << it.key();
  for (const int seconds : periods) {
    Period p;
    p.seconds = seconds;
    if (read.contains(seconds)) {
      p.bars = read[seconds].bars;
    } else if (!files.period(seconds)) {
      // From the coarsest finer file that could be read.
      if (const int finer = coarsestFiner(seconds, readPeriods); finer > 0) {
        const WindowRead &source = read[finer];
        p.bars = barbuilding::build(source.bars, instrument.sessions, seconds, source.cutAtStart);
      }
    }
    out._periods.push_back(std::move(p));
  }
  return out;
}

bool FileInstrumentBars::empty() const {
  return std::all_of(_periods.begin(), _periods.end(),
                     [](const Period &p) { return p.bars.empty(); });
}

const FileInstrumentBars::Period *FileInstrumentBars::_period(int seconds) const {
  for (const Period &p : _periods)
    if (p.seconds == seconds) return &p;
  return nullptr;
}

qint64 FileInstrumentBars::_release(int seconds, const FileBar &bar) const {
  return seconds >= kDaily ? bar.time + _dayClose : bar.time;
}

qint64 FileInstrumentBars::_bucket(int seconds, qint64 time) const {
  return seconds >= kDaily ? barbuilding::tradingDayOf(_sessions, time)
                           : barbuilding::bucketEnd(_sessions, time, seconds);
}

std::size_t FileInstrumentBars::_releasedCount(const Period &p, qint64 now) const {
  const auto end = std::partition_point(p.bars.begin(), p.bars.end(), [&](const FileBar &b) {
    return _release(p.seconds, b) <= now;
  });
  return std::size_t(end - p.bars.begin());
}

std::vector<FileInstrumentBars::Shown> FileInstrumentBars::_shown(int seconds, qint64 now,
                                                                  int maxBars) const {
  std::vector<Shown> out;
  const Period *p = _period(seconds);
  if (!p || maxBars <= 0) return out;
  const std::size_t released = _releasedCount(*p, now);
  const qint64 lastBucket =
      released > 0 ? p->bars[released - 1].time : std::numeric_limits<qint64>::min();
  // What finer bars traded since the last complete bar make: the bar still
  // forming, and any the period's own file lacks.
  std::vector<FileBar> later;
  for (const Period &finer : _periods) {
    if (finer.seconds >= seconds || finer.bars.empty()) continue;
    const std::size_t n = _releasedCount(finer, now);
    std::size_t from = n;
    while (from > 0 && _bucket(seconds, finer.bars[from - 1].time) > lastBucket) --from;
    if (from == n) continue;
    later = barbuilding::build(std::vector<FileBar>(finer.bars.begin() + qsizetype(from),
                                                    finer.bars.begin() + qsizetype(n)),
                               _sessions, seconds, false);
    break;
  }
  const std::size_t total = released + later.size();
  const std::size_t first = total > std::size_t(maxBars) ? total - std::size_t(maxBars) : 0;
  out.reserve(total - first);
  for (std::size_t i = first; i < total; ++i) {
    if (i < released) {
      out.push_back({p->bars[i], qint64(i), true});
    } else {
      const FileBar &b = later[i - released];
      out.push_back({b, qint64(i), _release(seconds, b) <= now});
    }
  }
  return out;
}

std::vector<MarketBar> FileInstrumentBars::series(int periodSeconds, qint64 now,
                                                  int maxBars) const {
  std::vector<MarketBar> out;
  for (const Shown &s : _shown(periodSeconds, now, maxBars))
    out.push_back(MarketBar{s.index, QDateTime::fromSecsSinceEpoch(s.bar.time, Qt::UTC), s.bar.open,
                            s.bar.high, s.bar.low, s.bar.close, s.bar.volume, s.final});
  return out;
}

DayQuote FileInstrumentBars::quoteOf(const FileBar &day, const FileBar *before) {
  DayQuote q;
  q.open = day.open;
  q.high = day.high;
  q.low = day.low;
  q.last = day.close;
  q.volume = day.volume;
  q.amount = day.amount;
  // The first day of the data has no day before it: its change is from its open.
  q.prevClose = before ? before->close : day.open;
  return q;
}

DayQuote FileInstrumentBars::quote(qint64 now) const {
  const std::vector<Shown> days = _shown(kDaily, now, 2);
  if (days.empty()) return {};
  DayQuote q = quoteOf(days.back().bar, days.size() > 1 ? &days.front().bar : nullptr);
  q.trading = !days.back().final;
  return q;
}

qint64 FileInstrumentBars::lastTrade(qint64 now) const {
  const std::vector<Shown> days = _shown(kDaily, now, 1);
  if (days.empty()) return -1;
  const qint64 day = days.back().bar.time;
  for (const Period &p : _periods) {
    if (p.seconds >= kDaily) continue;
    const std::size_t n = _releasedCount(p, now);
    if (n > 0 && barbuilding::tradingDayOf(_sessions, p.bars[n - 1].time) == day)
      return p.bars[n - 1].time;
  }
  return std::min(now, day + _dayClose);
}

qint64 FileInstrumentBars::latestRelease(qint64 now) const {
  qint64 latest = -1;
  for (const Period &p : _periods)
    if (const std::size_t n = _releasedCount(p, now); n > 0)
      latest = std::max(latest, _release(p.seconds, p.bars[n - 1]));
  return latest;
}

}  // namespace pqs
