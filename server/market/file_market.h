#pragma once

#include "server/market/bar_source.h"
#include "server/market/file_instrument_bars.h"
#include "server/marketdata/market_folder.h"

#include <QHash>
#include <QMutex>
#include <QSet>

#include <memory>
#include <vector>

namespace pqs {

// The trader's own market data (`--market-data DIR`): the instruments of
// the folder's index, each one's bars read from its files when first asked
// for and kept until dropped, or until more than `heldCodes` codes are held:
// then the one asked for least recently goes (quotes of a whole market
// would otherwise keep every code's bars). Prices are as the files hold them. Bars after
// the market time the stand-in started at are released as the clock passes
// their end, so a past day can be replayed.
class FileMarket : public BarSource {
 public:
  // `start` is the market time the clock starts at; invalid: the end of the
  // data (`start()` then tells it).
  FileMarket(MarketFolder folder, const QDateTime &start, int heldCodes = kHeldCodes);

  static constexpr int kHeldCodes = 128;

  // The market time the clock starts at.
  QDateTime start() const { return _start; }
  // Lets a code's bars go; they are read again when next asked for.
  void drop(const Instrument &instrument) const override;

  std::span<const Instrument> instruments() const override;
  const Instrument *find(const QString &code) const override;
  const Instrument *findFutures(const QString &exchange,
                                const QString &instrumentId) const override;
  bool listed(const Instrument &instrument) const override;
  std::vector<MarketBar> series(const Instrument &instrument, int periodSeconds,
                                const QDateTime &marketNow, int maxBars) const override;
  DayQuote quote(const Instrument &instrument, const QDateTime &marketNow) const override;
  DayQuote rankingQuote(const Instrument &instrument, const QDateTime &marketNow) const override;
  QDateTime lastTradeTime(const Instrument &instrument, const QDateTime &marketNow) const override;
  qint64 stepStamp(const Instrument &instrument, const QDateTime &marketNow) const override;
  const StockProfileFacts *profileFacts(const Instrument &instrument) const override;
  QString sourceName() const override;

 private:
  struct Slot {
    QMutex loading;
    std::shared_ptr<const FileInstrumentBars> bars;
    quint64 used = 0;  // when last asked for, by _uses
  };
  struct Ranking {
    qint64 until = -1;  // the daily bars it was read up to
    DayQuote quote;
  };
  std::size_t _indexOf(const Instrument &instrument) const;
  std::shared_ptr<const FileInstrumentBars> _bars(const Instrument &instrument) const;
  // Loaded bars, or null without reading any.
  std::shared_ptr<const FileInstrumentBars> _loaded(const Instrument &instrument) const;

  MarketFolder _folder;
  std::vector<Instrument> _instruments;  // parallel to _folder.codes()
  QHash<QString, std::size_t> _byCode;
  QDateTime _start;
  qint64 _until = 0;  // FileBar time of _start: what files are read up to

  mutable QMutex _mutex;  // guards the members below
  mutable QHash<std::size_t, std::shared_ptr<Slot>> _slots;
  mutable quint64 _uses = 0;
  int _heldCodes;
  mutable QSet<std::size_t> _unlisted;
  mutable QHash<std::size_t, Ranking> _rankings;
};

}  // namespace pqs
