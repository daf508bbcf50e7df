#pragma once

#include "core/chan_feed.h"
#include "core/channel_server.h"

#include <QObject>
#include <QTimer>

namespace pqs {

class SubscriptionStore;

// "FocusCode" with its checkpoint, the stream of what the client lacks and
// "SyncComplete"; live tail and structure pushes for focused codes; and the
// subscriptions ("InitCode", "DeleteCode").
class FocusService : public QObject {
  Q_OBJECT
 public:
  FocusService(ChannelServer &server, ChanFeed &feed, SubscriptionStore &subscriptions,
               QObject *parent = nullptr);

  static constexpr int kLiveTickMs = 1000;

  // Brings every focused instrument up to market time and pushes what changed.
  void tick();

 private:
  void focusCode(ClientConnection &c, const pq::NetSocketMessage &m);
  void initCode(ClientConnection &c, const pq::NetSocketMessage &m);
  void deleteCode(ClientConnection &c, const pq::NetSocketMessage &m);

  // Where chart pushes for this control connection go: its authenticated data
  // connection when there is one, else the control connection itself.
  ClientConnection *streamTarget(ClientConnection &control) const;
  ClientConnection *dataConnection(ClientConnection &control) const;
  void streamLevel(ClientConnection &to, const QString &code, const ChanLevelResult &level,
                   const boost::json::object *checkpointLevel);
  void pushSignals(ClientConnection &control, const Instrument &instrument,
                   const InstrumentChan &chan);

  ChannelServer &_server;
  ChanFeed &_feed;
  SubscriptionStore &_subscriptions;
  QTimer _live;
};

}  // namespace pqs
