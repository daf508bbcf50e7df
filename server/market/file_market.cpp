#include "server/market/file_market.h"

#include "server/market/bar_building.h"
#include "server/marketdata/market_code.h"
#include "wire/log.h"

#include <QRegularExpression>

#include <algorithm>

namespace pqs {
namespace {

constexpr qint64 kDay = filetime::kDay;

QString exchangeOfStock(const QString &code) {
  if (code.startsWith(QLatin1String("sh"))) return QStringLiteral("SSE");
  if (code.startsWith(QLatin1String("sz"))) return QStringLiteral("SZSE");
  return QStringLiteral("BSE");
}

Instrument instrumentOf(const CodeFiles &files, const QHash<QString, NameEntry> &names) {
  Instrument i;
  i.code = files.code;
  i.priceTick = 0.01;
  QString exchange, contract;
  if (marketcode::futuresParts(files.code, &exchange, &contract)) {
    i.kind = Instrument::Kind::Futures;
    i.exchange = exchange;
    i.instrumentId = contract;
    static const QRegularExpression letters(QStringLiteral("^[A-Za-z]+"));
    i.productId = letters.match(contract).captured(0);
    // A contract's night session shows in its bars where it has one; the
    // table only says where a bar of the night belongs.
    i.sessions = exchange == QLatin1String("CFFEX") ? sessions::indexFutures()
                                                    : sessions::commodityFutures(true);
  } else {
    i.kind = Instrument::Kind::Stock;
    i.exchange = exchangeOfStock(files.code);
    i.sessions = sessions::stocks();
  }
  i.name = i.isFutures() ? i.instrumentId : i.code;
  // The main indexes keep their own names when names.csv leaves them out.
  for (const MainIndex &k : mainIndexes())
    if (i.code == QLatin1String(k.code)) {
      i.name = QString::fromUtf8(k.name);
      i.initials = QString::fromLatin1(k.initials);
    }
  if (const auto it = names.constFind(i.code); it != names.constEnd()) {
    i.name = it->name;
    if (!it->initials.isEmpty()) i.initials = it->initials;
  }
  return i;
}

qint64 secondsOf(const QDateTime &marketTime) {
  return marketTime.toSecsSinceEpoch();
}

}  // namespace

FileMarket::FileMarket(MarketFolder folder, const QDateTime &start, int heldCodes)
    : _folder(std::move(folder)), _heldCodes(std::max(1, heldCodes)) {
  QHash<QString, NameEntry> names;
  for (const NameEntry &n : _folder.names()) names.insert(n.code, n);
  _instruments.reserve(_folder.codes().size());
  qint64 end = -1;
  for (const CodeFiles &files : _folder.codes()) {
    _byCode.insert(files.code, _instruments.size());
    _instruments.push_back(instrumentOf(files, names));
    const int close = barbuilding::dayCloseSeconds(_instruments.back().sessions);
    for (const BarFile &f : files.files)
      if (f.lastTime >= 0)
        end = std::max(end, f.periodSeconds >= kDay ? f.lastTime + close : f.lastTime);
  }
  _start = start.isValid() ? start
           : end >= 0      ? QDateTime::fromSecsSinceEpoch(end, Qt::UTC)
                           : QDateTime::currentDateTimeUtc().addSecs(8 * 3600);
  _until = secondsOf(_start);
}

std::span<const Instrument> FileMarket::instruments() const {
  return {_instruments.data(), _instruments.size()};
}

const Instrument *FileMarket::find(const QString &code) const {
  const QString c = code.trimmed().toLower();
  if (const auto it = _byCode.constFind(c); it != _byCode.constEnd()) return &_instruments[*it];
  // The bare six digits: the market the client would give them first.
  const QString server = marketcode::serverForm(c);
  if (const auto it = _byCode.constFind(server); !server.isEmpty() && it != _byCode.constEnd())
    return &_instruments[*it];
  if (c.size() == 6 && !server.isEmpty())
    for (const char *market : {"sh", "sz", "bj"})
      if (const auto it = _byCode.constFind(QLatin1String(market) + c); it != _byCode.constEnd())
        return &_instruments[*it];
  return nullptr;
}

const Instrument *FileMarket::findFutures(const QString &exchange,
                                          const QString &instrumentId) const {
  const QString code =
      QStringLiteral("qh:%1:%2").arg(exchange.trimmed(), instrumentId.trimmed()).toLower();
  const auto it = _byCode.constFind(code);
  return it == _byCode.constEnd() ? nullptr : &_instruments[*it];
}

std::size_t FileMarket::_indexOf(const Instrument &instrument) const {
  return std::size_t(&instrument - _instruments.data());
}

bool FileMarket::listed(const Instrument &instrument) const {
  const QMutexLocker lock(&_mutex);
  return !_unlisted.contains(_indexOf(instrument));
}

std::shared_ptr<const FileInstrumentBars> FileMarket::_loaded(const Instrument &instrument) const {
  const QMutexLocker lock(&_mutex);
  const auto it = _slots.constFind(_indexOf(instrument));
  return it == _slots.constEnd() ? nullptr : (*it)->bars;
}

std::shared_ptr<const FileInstrumentBars> FileMarket::_bars(const Instrument &instrument) const {
  const std::size_t index = _indexOf(instrument);
  std::shared_ptr<Slot> slot;
  {
    const QMutexLocker lock(&_mutex);
    std::shared_ptr<Slot> &s = _slots[index];
    const bool added = !s;
    if (added) s = std::make_shared<Slot>();
    s->used = ++_uses;
    slot = s;
    if (added && _slots.size() > _heldCodes) {
      // A slot still being read or used keeps its bars through its shared
      // pointer; here it is only let go of.
      auto oldest = _slots.begin();
      for (auto it = _slots.begin(); it != _slots.end(); ++it)
        if (it.value()->used < oldest.value()->used) oldest = it;
      _slots.erase(oldest);
    }
  }
  // One reader per code; others asking meanwhile wait for its bars.
  const QMutexLocker loading(&slot->loading);
  if (!slot->bars) {
    auto bars = std::make_shared<const FileInstrumentBars>(
        FileInstrumentBars::load(instrument, _folder.codes()[index], _until));
    if (bars->empty()) {
      pq::logLine(QStringLiteral("[market-data] %1: no usable bars in any file, left out of search")
                      .arg(instrument.code));
      const QMutexLocker lock(&_mutex);
      _unlisted.insert(index);
    }
    slot->bars = std::move(bars);
  }
  return slot->bars;
}

void FileMarket::drop(const Instrument &instrument) const {
  const QMutexLocker lock(&_mutex);
  _slots.remove(_indexOf(instrument));
}

std::vector<MarketBar> FileMarket::series(const Instrument &instrument, int periodSeconds,
                                          const QDateTime &marketNow, int maxBars) const {
  return _bars(instrument)->series(periodSeconds, secondsOf(marketNow), maxBars);
}

DayQuote FileMarket::quote(const Instrument &instrument, const QDateTime &marketNow) const {
  return _bars(instrument)->quote(secondsOf(marketNow));
}

DayQuote FileMarket::rankingQuote(const Instrument &instrument, const QDateTime &marketNow) const {
  if (const auto loaded = _loaded(instrument)) return loaded->quote(secondsOf(marketNow));
  const std::size_t index = _indexOf(instrument);
  const BarFile *daily = _folder.codes()[index].period(int(kDay));
  if (!daily) return quote(instrument, marketNow);
  // The daily bars complete by now: today's once the day has closed.
  const qint64 now = secondsOf(marketNow);
  const qint64 close = barbuilding::dayCloseSeconds(instrument.sessions);
  const qint64 until = now - now % kDay - (now % kDay < close ? kDay : 0);
  {
    const QMutexLocker lock(&_mutex);
    if (const auto it = _rankings.constFind(index);
        it != _rankings.constEnd() && it->until == until)
      return it->quote;
  }
  const ReadWindow window{until, 2, 0};
  const WindowRead read = readBarFile(*daily, window);
  const std::size_t n = read.bars.size();
  const DayQuote q =
      n == 0 ? DayQuote{}
             : FileInstrumentBars::quoteOf(read.bars.back(), n > 1 ? &read.bars[n - 2] : nullptr);
  const QMutexLocker lock(&_mutex);
  _rankings.insert(index, Ranking{until, q});
  return q;
}

QDateTime FileMarket::lastTradeTime(const Instrument &instrument,
                                    const QDateTime &marketNow) const {
  const qint64 t = _bars(instrument)->lastTrade(secondsOf(marketNow));
  return t < 0 ? marketNow : QDateTime::fromSecsSinceEpoch(t, Qt::UTC);
}

qint64 FileMarket::stepStamp(const Instrument &instrument, const QDateTime &marketNow) const {
  const qint64 released = _bars(instrument)->latestRelease(secondsOf(marketNow));
  return released < 0 ? 0 : released / 15 + 1;
}

const StockProfileFacts *FileMarket::profileFacts(const Instrument &) const {
  return nullptr;
}

QString FileMarket::sourceName() const {
  return QStringLiteral("pelloq-server 本地行情文件");
}

}  // namespace pqs
