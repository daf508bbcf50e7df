#pragma once

#include "core/channel_server.h"
#include "core/futures_records.h"

#include <QHash>
#include <QObject>
#include <QTimer>

#include <array>
#include <optional>
#include <unordered_map>

namespace pqs {

class ChanFeed;
class MarketClock;
struct InstrumentChan;

// Futures on the control channel: "SubscribeFutures"/"UnsubscribeFutures"
// per connection and period, "GetFuturesBars" (bars and one period's
// structures), and on the market clock "FuturesBar" pushes per subscribed
// period and "FuturesChanBatch" structure batches to subscribers. Each
// instrument's changes are worked out once per market step and the same
// bodies go to every subscriber.
class FuturesService : public QObject {
  Q_OBJECT
 public:
  FuturesService(ChannelServer &server, ChanFeed &feed, const MarketClock &clock,
                 QObject *parent = nullptr);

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

  void subscribe(ClientConnection &c, const pq::NetSocketMessage &m, bool on);
  void bars(ClientConnection &c, const pq::NetSocketMessage &m);
  // Brings the instrument's published state up to the feed and pushes what
  // changed to its subscribers.
  void publish(const Instrument &instrument);
  void pushBars(const Instrument &instrument, const ChanLevelResult &level, std::size_t from,
                qint64 revision, const QList<ClientConnection *> &to);
  QList<ClientConnection *> subscribers(const QString &code, int level) const;

  ChannelServer &_server;
  ChanFeed &_feed;
  const MarketClock &_clock;
  QHash<ClientConnection *, QHash<QString, Subscription>> _subscriptions;
  std::unordered_map<QString, Published> _published;
  QTimer _live;
};

}  // namespace pqs
