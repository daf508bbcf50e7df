#include "server/services/operator_events.h"

#include "server/net/channel_server.h"
#include "server/store/server_database.h"
#include "wire/log.h"

#include <QDateTime>
#include <QSqlQuery>

namespace pqs {

OperatorEvents::OperatorEvents(ChannelServer &server, ServerDatabase &db, int intervalMs,
                               QObject *parent)
    : QObject(parent), _server(server), _db(db) {
  // Events from before this start were for clients that are gone.
  auto q = _db.query(QStringLiteral("SELECT COALESCE(MAX(event_id), 0) FROM operator_events"));
  _lastEventId = q.next() ? q.value(0).toLongLong() : 0;
  connect(&_timer, &QTimer::timeout, this, &OperatorEvents::poll);
  _timer.start(intervalMs);
}

bool OperatorEvents::record(ServerDatabase &db, const QString &kind, qint64 personId,
                            qint64 refId) {
  return db.exec(QStringLiteral("INSERT INTO operator_events (kind, person_id, ref_id, created_at)"
                                " VALUES (?, ?, ?, ?)"),
                 {kind, personId, refId, QDateTime::currentSecsSinceEpoch()});
}

void OperatorEvents::poll() {
  auto q = _db.query(QStringLiteral("SELECT event_id, kind, person_id, ref_id FROM "
                                    "operator_events WHERE event_id > ? ORDER BY event_id"),
                     {_lastEventId});
  while (q.next()) {
    _lastEventId = q.value(0).toLongLong();
    const QString kind = q.value(1).toString();
    const qint64 personId = q.value(2).toLongLong();
    const qint64 refId = q.value(3).toLongLong();
    if (kind == QLatin1String("broadcast")) {
      int pushed = 0;
      for (ClientConnection *c : _server.connections()) {
        if (c->kind() != ClientConnection::Kind::Control || !c->isOpen()) continue;
        c->push(QStringLiteral("NewMarketBroadcastNotification"),
                boost::json::object{{"quotesId", refId}});
        ++pushed;
      }
      pq::logLine(QStringLiteral("[server] broadcast %1 announced to %2 connection(s)")
                      .arg(refId)
                      .arg(pushed));
    } else if (kind == QLatin1String("reply")) {
      for (ClientConnection *c : _server.controlConnectionsOf(personId))
        c->push(QStringLiteral("NewReplyNotification"),
                boost::json::object{{"questionsId", refId}});
      pq::logLine(
          QStringLiteral("[server] operator reply in conversation %1 announced").arg(refId));
    }
  }
}

}  // namespace pqs
