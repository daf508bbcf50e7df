#pragma once

#include "server/market/trading_sessions.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTime>

#include <span>

namespace pqs {

// One instrument the stand-in quotes and charts.
struct Instrument {
  enum class Kind { Stock, Futures };
  Kind kind = Kind::Stock;
  QString code;      // server form, lower case: "sh600519", "qh:shfe:rb2705"
  QString name;      // display name
  QString initials;  // pinyin initials for search
  QString exchange;  // "SSE", "SZSE", "SHFE", "DCE", "CZCE", "CFFEX"
  double basePrice = 10;
  double volatility = 0.02;  // daily
  double priceTick = 0.01;
  QList<TradingSession> sessions;  // in the order they trade within a trading day
  // Futures only: the exchange's own spelling of the contract and its product.
  QString instrumentId;  // "rb2705", "SR705", "IF2703"
  QString productId;     // "rb", "SR", "IF"
  QDate expireDate;      // last trading day

  bool isFutures() const { return kind == Kind::Futures; }
  // A market index (Shanghai 000xxx, Shenzhen 399xxx, Beijing 899xxx): charted and quoted
  // like a stock, but never ranked among stocks and without a price band.
  bool isIndex() const;
  // The code as the client shows it: stocks as `code`, futures as
  // "qh:" + exchange + ":" + instrument ("qh:SHFE:rb2705").
  QString displayCode() const;
  // The six digits of a stock ("600519"); the instrument id of a contract.
  QString shortCode() const;
};

// One of the three main indexes a terminal's front page shows: charted under
// its own name wherever the market's data leaves it unnamed.
struct MainIndex {
  const char *code, *name, *initials;  // name in UTF-8
  // Where the synthetic market walks it from, and its daily volatility:
  // calmer than a single stock.
  double level, volatility;
};

// 上证指数, 深证成指 and 创业板指, in that order.
std::span<const MainIndex> mainIndexes();

// The fixed universe: A-share stocks and futures contracts of several exchanges.
class MarketUniverse {
 public:
  static const MarketUniverse &instance();

  const QList<Instrument> &instruments() const { return _instruments; }
  // Accepts any letter case and the bare six digits of a stock.
  const Instrument *find(const QString &code) const;
  // A contract by exchange and instrument id, in any letter case.
  const Instrument *findFutures(const QString &exchange, const QString &instrumentId) const;

 private:
  MarketUniverse();
  QList<Instrument> _instruments;
};

}  // namespace pqs
