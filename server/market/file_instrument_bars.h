#pragma once

#include "server/market/bar_source.h"
#include "server/marketdata/file_bar.h"
#include "server/marketdata/market_folder.h"

#include <vector>

namespace pqs {

// One instrument's bars as its files hold them, at every period it is
// charted at and daily for its quote: read from its own file where it has
// one, else built from the coarsest finer file by the exchange's sessions;
// a period with neither stays empty. Bars come out as the market stood at a
// time: those complete by then, and the bar still forming then built from
// the finer bars already traded. Immutable once loaded; times are FileBar
// times.
class FileInstrumentBars {
 public:
  // Reads the files of `files` around `until`: as many bars up to it as the
  // Chan feed charts per level (more of a file others are built from) and
  // those after it, which a replay releases. What was wrong with the files
  // is logged.
  static FileInstrumentBars load(const Instrument &instrument, const CodeFiles &files,
                                 qint64 until);

  bool empty() const;
  // Bars of a period at `now` (the last `maxBars`), as MarketBar records.
  std::vector<MarketBar> series(int periodSeconds, qint64 now, int maxBars) const;
  DayQuote quote(qint64 now) const;
  // The quote of a daily bar after the one `before` (null: none before it).
  static DayQuote quoteOf(const FileBar &day, const FileBar *before);
  // The end of the last bar traded by `now` on the quote's day; -1 none.
  qint64 lastTrade(qint64 now) const;
  // When the last bar that `now` shows was released; -1 when none is.
  qint64 latestRelease(qint64 now) const;

  // How many bars of a file are read at most on either side of the time.
  static constexpr int kMaxReadBars = 120000;

 private:
  struct Period {
    int seconds = 0;
    std::vector<FileBar> bars;
  };
  struct Shown {
    FileBar bar;
    qint64 index = 0;
    bool final = true;
  };
  const Period *_period(int seconds) const;
  // When a bar of the period is complete: its end, a daily bar's at the close.
  qint64 _release(int seconds, const FileBar &bar) const;
  qint64 _bucket(int seconds, qint64 time) const;
  // Bars of the period released by `now`.
  std::size_t _releasedCount(const Period &p, qint64 now) const;
  std::vector<Shown> _shown(int seconds, qint64 now, int maxBars) const;

  QList<TradingSession> _sessions;
  int _dayClose = 15 * 3600;
  std::vector<Period> _periods;  // finest first; daily last
};

}  // namespace pqs
