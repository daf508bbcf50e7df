#pragma once

#include <QObject>
#include <QTimer>

namespace pqs {

class ChannelServer;
class ServerDatabase;

// Changes the operator commands make to the data directory reach the running
// server through the table "operator_events": the commands add a row, this
// poller pushes the matching notification to the connected clients.
class OperatorEvents : public QObject {
  Q_OBJECT
 public:
  OperatorEvents(ChannelServer &server, ServerDatabase &db, int intervalMs = 500,
                 QObject *parent = nullptr);

  static bool record(ServerDatabase &db, const QString &kind, qint64 personId, qint64 refId);

  void poll();

 private:
  ChannelServer &_server;
  ServerDatabase &_db;
  qint64 _lastEventId = 0;
  QTimer _timer;
};

}  // namespace pqs
