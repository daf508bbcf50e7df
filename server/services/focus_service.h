#pragma once

#include "server/app/server_options.h"
#include "server/market/chan_feed.h"
#include "server/market/focus_payloads.h"
#include "server/net/channel_server.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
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
               const ServerLimits &limits, QObject *parent = nullptr);
  // Waits for encodings still running.
  ~FocusService() override;

  static constexpr int kLiveTickMs = 1000;

  // Asks for every focused instrument to be brought up to market time; what
  // changed is pushed when the computation lands.
  void tick();
  // Computes the account's favourites in the background, so that its
  // watchlist opens without waiting.
  void warmFavourites(qint64 personId);

 private:
  // The codes signed-in control connections focus.
  QSet<QString> _focusedCodes() const;
  void _onUpdated(const QString &code, const ChanFeed::Snapshot &before, bool changed);
  void _focusCode(ClientConnection &c, const pq::NetSocketMessage &m);
  // Streams what the checkpoint lacks; else waits until `deadline` for the
  // computation or encoding it needs; else "正在加载".
  void _answerFocus(ClientConnection &c, const pq::NetSocketMessage &m,
                    const Instrument &instrument, QDeadlineTimer deadline);
  // Holds the request until the code's computation or encoding lands or
  // the deadline passes; false when it may not wait.
  bool _wait(ClientConnection &c, const pq::NetSocketMessage &m, const Instrument &instrument,
             QDeadlineTimer deadline);
  void _resumeWaiting(const QString &code);
  void _resume(quint64 id, bool timedOut);
  // "正在加载": the client asks again a second later.
  void _replyLoading(ClientConnection &c, const pq::NetSocketMessage &m,
                     const Instrument &instrument, const char *why);
  void _initCode(ClientConnection &c, const pq::NetSocketMessage &m);
  void _deleteCode(ClientConnection &c, const pq::NetSocketMessage &m);

  // Where chart pushes for this control connection go: its authenticated data
  // connection when there is one, else the control connection itself.
  ClientConnection *_streamTarget(ClientConnection &control) const;
  ClientConnection *_dataConnection(ClientConnection &control) const;
  // The signal pushes; `encoded` (for this snapshot) saves encoding them again.
  void _pushSignals(ClientConnection &control, const Instrument &instrument,
                    const InstrumentChan &chan, const FocusPayloads *encoded = nullptr);
  // The snapshot's whole lists, encoded; none while a worker encodes them.
  std::shared_ptr<const FocusPayloads> _payloadsFor(const Instrument &instrument,
                                                    const ChanFeed::Snapshot &chan);

  ChannelServer &_server;
  ChanFeed &_feed;
  SubscriptionStore &_subscriptions;
  const ServerLimits &_limits;
  // Codes each connection asked for that are still loading: one connection
  // may not set the whole universe computing.
  QHash<ClientConnection *, QSet<QString>> _loading;
  struct Encoding {
    std::shared_ptr<const FocusPayloads> done;
    bool encoding = false;
  };
  QHash<QString, Encoding> _payloads;  // per code, for its latest snapshot
  // Focus requests held for a moment while their code is computed or encoded.
  struct Waiting {
    QPointer<ClientConnection> connection;
    pq::NetSocketMessage message;
    QString code;
    QDeadlineTimer deadline;
  };
  QHash<quint64, Waiting> _waiting;
  quint64 _waitIds = 0;
  QSet<QString> _warmed;  // favourites computing in the background
  QThreadPool _encoders;
  QTimer _live;
};

}  // namespace pqs
