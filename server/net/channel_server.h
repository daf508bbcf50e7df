#pragma once

#include "server/app/server_options.h"
#include "server/net/client_connection.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QSslConfiguration>
#include <QWebSocketServer>

#include <functional>
#include <memory>

class QSslSocket;
class QTcpServer;

namespace pqs {

// The secure WebSocket endpoint: "/ws" is the control channel, "/data" the
// data channel; anything else is refused. Messages are handed to handlers
// registered per channel kind and action.
class ChannelServer : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<void(ClientConnection &, const pq::NetSocketMessage &)>;

  ChannelServer(int chunkSize, pq::FrameCompression compression, const ServerLimits &limits = {},
                QObject *parent = nullptr);
  ~ChannelServer() override;

  bool listen(const QHostAddress &address, quint16 port, const QSslConfiguration &tls,
              QString *error);
  quint16 port() const;
  pq::FrameCompression compression() const { return _compression; }

  void handle(ClientConnection::Kind kind, const QString &action, Handler handler);

  QList<ClientConnection *> connections() const { return _connections.values(); }
  QList<ClientConnection *> controlConnectionsOf(qint64 personId) const;
  QList<ClientConnection *> dataConnectionsOf(qint64 personId) const;
  void closeAll(int code, const QString &reason);

 Q_SIGNALS:
  void connectionOpened(pqs::ClientConnection *connection);
  void connectionClosed(pqs::ClientConnection *connection);

 private:
  void _onAccepted();
  void _onEncrypted(QSslSocket *socket);
  void _dropHandshake(QSslSocket *socket);
  void _onNewConnection();
  void _dispatch(ClientConnection *connection, const pq::NetSocketMessage &message);

  // TLS is done here rather than by the WebSocket server, so that every
  // handshake has a deadline and stalled ones never hold the accept queue.
  std::unique_ptr<QTcpServer> _listener;
  QSslConfiguration _tls;
  ServerLimits _limits;
  QList<QSslSocket *> _handshaking;  // in TLS, oldest first
  QList<QSslSocket *> _upgrading;    // encrypted, WebSocket upgrade not done yet
  QWebSocketServer _server;
  int _chunkSize;
  pq::FrameCompression _compression;
  qint64 _nextId = 1;
  QHash<qint64, ClientConnection *> _connections;
  QHash<QString, Handler> _control;
  QHash<QString, Handler> _data;
};

}  // namespace pqs
