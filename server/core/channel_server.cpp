/*
 * Accepts secure WebSocket connections, sorts them into control and data by request path, and
 * passes each message to the handler registered for its action on that kind of connection.
 * Accepted sockets are wrapped in a ClientConnection and kept in one table by id, which the
 * per-person lookups and closeAll walk. A connection leaves the table before connectionClosed is
 * emitted, so listeners no longer find it there.
 */
#include "core/channel_server.h"

#include "wire/log.h"

#include <QSslError>
#include <QWebSocket>

namespace pqs {

ChannelServer::ChannelServer(int chunkSize, pq::FrameCompression compression, QObject *parent)
    : QObject(parent),
      _server(QStringLiteral("pelloq-server"), QWebSocketServer::SecureMode),
      _chunkSize(chunkSize),
      _compression(compression) {
  connect(&_server, &QWebSocketServer::newConnection, this, &ChannelServer::onNewConnection);
  connect(&_server, &QWebSocketServer::peerVerifyError, this, [](const QSslError &e) {
    pq::logLine(QStringLiteral("[server] TLS peer error: %1").arg(e.errorString()));
  });
  connect(&_server, &QWebSocketServer::sslErrors, this, [](const QList<QSslError> &errors) {
    for (const auto &e : errors)
      pq::logLine(QStringLiteral("[server] TLS error: %1").arg(e.errorString()));
  });
}

// Runs before QObject deletes the child connections, so they can still be told; 1001 is the
// WebSocket code for an endpoint going away.
ChannelServer::~ChannelServer() { closeAll(1001, QStringLiteral("server stopping")); }

bool ChannelServer::listen(const QHostAddress &address, quint16 port, const QSslConfiguration &tls,
                           QString *error) {
  // Set before listening so that the first handshake already uses it.
  _server.setSslConfiguration(tls);
  if (!_server.listen(address, port)) {
    *error = _server.errorString();
    return false;
  }
  return true;
}

quint16 ChannelServer::port() const { return _server.serverPort(); }

// Each kind has its own table, so one action may have different handlers on control and data.
// Registering an action again replaces its handler.
void ChannelServer::handle(ClientConnection::Kind kind, const QString &action, Handler handler) {
  (kind == ClientConnection::Kind::Control ? _control : _data)[action] = std::move(handler);
}

void ChannelServer::onNewConnection() {
  // Several sockets may be waiting by the time the slot runs, so the queue is drained until it
  // returns null.
  while (QWebSocket *socket = _server.nextPendingConnection()) {
    const QString path = socket->requestUrl().path();
    ClientConnection::Kind kind;
    if (path == QLatin1String("/ws")) kind = ClientConnection::Kind::Control;
    else if (path == QLatin1String("/data")) kind = ClientConnection::Kind::Data;
    else {
      pq::logLine(QStringLiteral("[server] refused a connection to path %1").arg(path.left(64)));
      socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("unknown path"));
      // No ClientConnection wraps a refused socket, so it is released here.
      socket->deleteLater();
      continue;
    }
    auto *c = new ClientConnection(socket, kind, _nextId++, _chunkSize, _compression, this);
    _connections.insert(c->id(), c);
    connect(c, &ClientConnection::messageReceived, this, &ChannelServer::dispatch);
    connect(c, &ClientConnection::closed, this, [this](ClientConnection *gone) {
      // A repeated closed signal finds no entry and stops here, so the close is announced and the
      // deletion scheduled once.
      if (!_connections.remove(gone->id())) return;
      Q_EMIT connectionClosed(gone);
      // Deferred because this runs inside a signal of the same object.
      gone->deleteLater();
    });
    pq::logLine(QStringLiteral("[server] %1 connection #%2 opened")
                    .arg(kind == ClientConnection::Kind::Control ? QStringLiteral("control")
                                                                 : QStringLiteral("data"))
                    .arg(c->id()));
    // Comes after the insert and the connects, so listeners get a connection that is already in
    // the table and dispatching.
    Q_EMIT connectionOpened(c);
  }
}

void ChannelServer::dispatch(ClientConnection *c, const pq::NetSocketMessage &message) {
  const auto &table = c->kind() == ClientConnection::Kind::Control ? _control : _data;
  const auto it = table.constFind(message.doAction);
  if (it != table.constEnd()) {
    it.value()(*c, message);
    return;
  }
  // Only messages with a positive request id get the refusal; others are just logged.
  pq::logLine(QStringLiteral("[server] no handler for %1").arg(message.doAction.left(64)));
  // A request must not be left to time out on the client.
  if (message.clientRequestID && *message.clientRequestID > 0)
    c->reply(message, boost::json::string("不支持的请求"), false);
}

// personId starts at 0, so asking for 0 finds control connections without a signed-in account. The
// server keeps ownership of the returned pointers.
QList<ClientConnection *> ChannelServer::controlConnectionsOf(qint64 personId) const {
  QList<ClientConnection *> out;
  for (auto *c : _connections)
    if (c->kind() == ClientConnection::Kind::Control && c->personId == personId) out << c;
  return out;
}

QList<ClientConnection *> ChannelServer::dataConnectionsOf(qint64 personId) const {
  QList<ClientConnection *> out;
  for (auto *c : _connections)
    if (c->kind() == ClientConnection::Kind::Data && c->personId == personId) out << c;
  return out;
}

void ChannelServer::closeAll(int code, const QString &reason) {
  for (auto *c : _connections) c->close(code, reason);
}

}  // namespace pqs
