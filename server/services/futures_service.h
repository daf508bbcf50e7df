#pragma once

#include "server/app/server_options.h"
#include "server/market/chan_feed.h"
#include "server/net/channel_server.h"
#include "server/services/futures_records.h"

#include <QHash>
#include <QObject>
#include <QTimer>

#include <array>
#include <optional>
#include <unordered_map>

namespace pqs {

class MarketClock;

// Futures on the control channel: "SubscribeFutures"/"UnsubscribeFutures"
// per connection and period, "GetFuturesBars" (bars and one period's
// structures), and on the market clock "FuturesBar" pushes per subscribed
// period and "FuturesChanBatch" structure batches to subscribers. Each
// instrument's changes are worked out once per market step and the same
// bodies go to every subscriber. A request that needs structures not yet
// computed is answered when they are.
class FuturesService : public QObject {
  Q_OBJECT
 public:
  FuturesService(ChannelServer &server, ChanFeed &feed, const MarketClock &clock,
                 const ServerLimits &limits, QObject *parent = nullptr);

  static constexpr int kLiveTickMs = 1000;
  static constexpr int kBarLimit = 800;
  // At most this many bars of one period go out in one tick; a client that
  // missed more reloads with a query.
  static constexpr int kMaxCatchUpBars = 20;

  void tick();

 private:
  struct Subscription {
    std::array<int, 4> periods{};  // per level: how many subscriptions ask for it
    int batches = 0;               // how many of them take structure batches
    bool empty() const;
  };
  // What subscribers of an instrument were last sent.
  struct Published {
    qint64 stepStamp = -1;
    qint64 structureRevision = 0;
    FuturesStructures structures;
    std::array<std::optional<pq::ChanBar>, 4> lastBars;
  };

  struct BarsQuery {
    int level = 0;
    std::optional<QDateTime> from, to;
    qint64 limit = kBarLimit;
  };

  void _subscribe(ClientConnection &c, const pq::NetSocketMessage &m, bool on);
  void _bars(ClientConnection &c, const pq::NetSocketMessage &m);
  void _answerBars(ClientConnection &c, const pq::NetSocketMessage &m, const Instrument &instrument,
                   const BarsQuery &query, const InstrumentChan &live, const InstrumentChan &chan,
                   bool historic);
  // Runs `then` once the instrument's structures exist; a connection has
  // only so many requests waiting, beyond that it is refused.
  void _whenComputed(ClientConnection &c, const pq::NetSocketMessage &m,
                     const Instrument &instrument, ChanFeed::Done then);
  // Brings the instrument's published state up to `chan` and pushes what
  // changed to its subscribers.
  void _publish(const Instrument &instrument, const InstrumentChan &chan);
  void _pushBars(const Instrument &instrument, const ChanLevelResult &level, std::size_t from,
                 qint64 revision, const QList<ClientConnection *> &to);
  QList<ClientConnection *> _subscribers(const QString &code, int level) const;

  ChannelServer &_server;
  ChanFeed &_feed;
  const MarketClock &_clock;
  const ServerLimits &_limits;
  QHash<ClientConnection *, QHash<QString, Subscription>> _subscriptions;
  std::unordered_map<QString, Published> _published;
  QTimer _live;
};

}  // namespace pqs
