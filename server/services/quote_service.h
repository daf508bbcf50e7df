#pragma once

#include "server/net/http_server.h"

#include <QObject>

namespace pqs {

class MarketClock;
class BarSource;
struct Instrument;

// The public quote service's format on plain HTTP: GET "/q=" followed by
// comma-separated codes answers one GBK line per code,
// v_<code>="<fields separated by ~>"; with prices from the market model at
// the clock's now, so quotes agree with the live bars.
class QuoteService : public QObject {
  Q_OBJECT
 public:
  QuoteService(HttpServer &http, const BarSource &market, const MarketClock &clock,
               QObject *parent = nullptr);

  HttpResponse answer(const HttpRequest &request) const;

 private:
  QString _quoteLine(const Instrument &instrument, const QDateTime &now) const;

  const BarSource &_market;
  const MarketClock &_clock;
};

}  // namespace pqs
