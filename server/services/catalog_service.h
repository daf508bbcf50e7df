#pragma once

#include "server/net/channel_server.h"

#include <QHash>
#include <QObject>

namespace pqs {

class MarketClock;
class BarSource;
class ServerDatabase;

// The market's catalogue on the control channel: "GetHotStocks",
// "SearchStock", "SearchFutures" and "GetStockProfile", all answered from the
// bar source's instruments and quotes at the clock's now.
class CatalogService : public QObject {
  Q_OBJECT
 public:
  CatalogService(ChannelServer &server, ServerDatabase &db, const BarSource &market,
                 const MarketClock &clock, QObject *parent = nullptr);

  static constexpr int kMaxStockResults = 20;
  static constexpr int kMaxFuturesPage = 200;

 private:
  void _hotStocks(ClientConnection &c, const pq::NetSocketMessage &m);
  void _searchStock(ClientConnection &c, const pq::NetSocketMessage &m);
  void _searchFutures(ClientConnection &c, const pq::NetSocketMessage &m);
  void _stockProfile(ClientConnection &c, const pq::NetSocketMessage &m);

  // How many accounts follow each code (lower case), from the subscriptions.
  QHash<QString, qint64> _followerCounts() const;

  ServerDatabase &_db;
  const BarSource &_market;
  const MarketClock &_clock;
};

}  // namespace pqs
