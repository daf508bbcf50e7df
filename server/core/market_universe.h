#pragma once

#include <QList>
#include <QString>
#include <QTime>

namespace pqs {

// One traded interval of a day; a night session (start after end of the day
// session) belongs to the next trading day.
struct TradingSession {
  QTime start;
  QTime end;
};

// One instrument the stand-in quotes and charts.
struct Instrument {
  enum class Kind { Stock, Futures };
  Kind kind = Kind::Stock;
  QString code;      // server form: "sh600519", "qh:rb2505"
  QString name;      // display name
  QString initials;  // pinyin initials for search
  QString exchange;  // "SSE", "SZSE", "SHFE", "DCE", "CZCE", "CFFEX"
  double basePrice = 10;
  double volatility = 0.02;  // daily
  double priceTick = 0.01;
  QList<TradingSession> sessions;  // in the order they trade within a trading day
};

// The fixed universe: A-share stocks and futures contracts of several exchanges.
class MarketUniverse {
 public:
  static const MarketUniverse &instance();

  const QList<Instrument> &instruments() const { return instruments_; }
  // Accepts any letter case and the bare six digits of a stock.
  const Instrument *find(const QString &code) const;

 private:
  MarketUniverse();
  QList<Instrument> instruments_;
};

}  // namespace pqs
