#include "server/net/channel_server.h"

#include "wire/log.h"

#include <QSslError>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <QWebSocket>

#include <unistd.h>

#include <climits>

namespace pqs {
namespace {

// Hands every accepted connection over at once as a TLS socket, so the
// pending queue never fills with connections that are still handshaking.
class TlsListener : public QTcpServer {
 public:
  using QTcpServer::QTcpServer;

 protected:
  void incomingConnection(qintptr descriptor) override {
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
      delete socket;
      ::close(int(descriptor));
      return;
    }
    addPendingConnection(socket);
  }
};

constexpr int kAcceptRetryMs = 200;
// The kernel's queue of connections not yet taken: with the default of 50, a
// burst of connections fills it, and a newcomer's handshake is dropped and
// retried a second or more later. The kernel caps it at somaxconn.
constexpr int kListenBacklog = 1024;

}  // namespace

ChannelServer::ChannelServer(int chunkSize, pq::FrameCompression compression,
                             const ServerLimits &limits, QObject *parent)
    : QObject(parent),
      _listener(std::make_unique<TlsListener>()),
      _limits(limits),
      _server(QStringLiteral("pelloq-server"), QWebSocketServer::NonSecureMode),
      _chunkSize(chunkSize),
      _compression(compression) {
  // Connections are taken as they come; the queue only holds finished ones.
  _listener->setMaxPendingConnections(INT_MAX);
  _listener->setListenBacklogSize(kListenBacklog);
  connect(_listener.get(), &QTcpServer::pendingConnectionAvailable, this,
          &ChannelServer::_onAccepted);
  // Out of descriptors or another passing failure pauses accepting; it
  // always resumes.
  connect(_listener.get(), &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError e) {
    pq::logLine(QStringLiteral("[server] accept failed (%1), retrying").arg(int(e)));
    QTimer::singleShot(kAcceptRetryMs, this, [this] { _listener->resumeAccepting(); });
  });
  _server.setHandshakeTimeout(int(_limits.tlsHandshakeMs));
  connect(&_server, &QWebSocketServer::newConnection, this, &ChannelServer::_onNewConnection);
}

ChannelServer::~ChannelServer() {
  closeAll(1001, QStringLiteral("server stopping"));
  for (QSslSocket *s : std::as_const(_handshaking)) s->disconnect(this);
  for (QSslSocket *s : std::as_const(_upgrading)) s->disconnect(this);
}

bool ChannelServer::listen(const QHostAddress &address, quint16 port, const QSslConfiguration &tls,
                           QString *error) {
  _tls = tls;
  if (!_listener->listen(address, port)) {
    *error = _listener->errorString();
    return false;
  }
  return true;
}

quint16 ChannelServer::port() const {
  return _listener->serverPort();
}

void ChannelServer::_onAccepted() {
  while (_listener->hasPendingConnections()) {
    auto *socket = static_cast<QSslSocket *>(_listener->nextPendingConnection());
    if (!socket) break;
    socket->setParent(this);
    // A flood of stalled handshakes costs the oldest of them its place, never
    // a newcomer.
    if (_handshaking.size() >= _limits.maxHandshakes && !_handshaking.isEmpty())
      _dropHandshake(_handshaking.front());
    _handshaking.append(socket);
    socket->setSslConfiguration(_tls);
    connect(socket, &QSslSocket::encrypted, this, [this, socket] { _onEncrypted(socket); });
    connect(socket, &QAbstractSocket::disconnected, this,
            [this, socket] { _dropHandshake(socket); });
    connect(socket, &QAbstractSocket::errorOccurred, this,
            [this, socket](QAbstractSocket::SocketError) { _dropHandshake(socket); });
    QTimer::singleShot(int(_limits.tlsHandshakeMs), socket, [this, socket] {
      if (_handshaking.contains(socket)) _dropHandshake(socket);
    });
    // Each TLS session builds a context of its own, which takes a while: a
    // connection gets one once it speaks, so a crowd of silent ones costs
    // next to nothing. The bytes wait in the socket for the handshake.
    connect(
        socket, &QIODevice::readyRead, this, [socket] { socket->startServerEncryption(); },
        Qt::SingleShotConnection);
  }
}

void ChannelServer::_dropHandshake(QSslSocket *socket) {
  if (!_handshaking.removeOne(socket)) return;
  socket->disconnect(this);
  socket->abort();
  socket->deleteLater();
}

void ChannelServer::_onEncrypted(QSslSocket *socket) {
  _handshaking.removeOne(socket);
  socket->disconnect(this);
  // The WebSocket server sets no deadline on upgrades it is handed, so the
  // upgrade gets one here; onNewConnection takes the socket off the list.
  _upgrading.append(socket);
  connect(socket, &QObject::destroyed, this, [this, socket] { _upgrading.removeOne(socket); });
  QTimer::singleShot(int(_limits.tlsHandshakeMs), socket, [this, socket] {
    if (_upgrading.removeOne(socket)) socket->abort();
  });
  _server.handleConnection(socket);
}

void ChannelServer::handle(ClientConnection::Kind kind, const QString &action, Handler handler) {
  (kind == ClientConnection::Kind::Control ? _control : _data)[action] = std::move(handler);
}

void ChannelServer::_onNewConnection() {
  while (QWebSocket *socket = _server.nextPendingConnection()) {
    QSslSocket *tls = nullptr;
    for (QSslSocket *s : std::as_const(_upgrading)) {
      if (s->peerPort() == socket->peerPort() && s->peerAddress() == socket->peerAddress()) {
        tls = s;
        _upgrading.removeOne(s);
        break;
      }
    }
    const QString path = socket->requestUrl().path();
    ClientConnection::Kind kind;
    if (path == QLatin1String("/ws"))
      kind = ClientConnection::Kind::Control;
    else if (path == QLatin1String("/data"))
      kind = ClientConnection::Kind::Data;
    else {
      pq::logLine(QStringLiteral("[server] refused a connection to path %1").arg(path.left(64)));
      socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("unknown path"));
      socket->deleteLater();
      continue;
    }
    auto *c = new ClientConnection(socket, tls, kind, _nextId++, _chunkSize, _compression,
                                   _limits.maxBacklogBytes, this);
    _connections.insert(c->id(), c);
    connect(c, &ClientConnection::messageReceived, this, &ChannelServer::_dispatch);
    connect(c, &ClientConnection::closed, this, [this](ClientConnection *gone) {
      if (!_connections.remove(gone->id())) return;
      Q_EMIT connectionClosed(gone);
      gone->deleteLater();
    });
    pq::logLine(QStringLiteral("[server] %1 connection #%2 opened")
                    .arg(kind == ClientConnection::Kind::Control ? QStringLiteral("control")
                                                                 : QStringLiteral("data"))
                    .arg(c->id()));
    Q_EMIT connectionOpened(c);
  }
}

void ChannelServer::_dispatch(ClientConnection *c, const pq::NetSocketMessage &message) {
  const auto &table = c->kind() == ClientConnection::Kind::Control ? _control : _data;
  const auto it = table.constFind(message.doAction);
  if (it != table.constEnd()) {
    it.value()(*c, message);
    return;
  }
  pq::logLine(QStringLiteral("[server] no handler for %1").arg(message.doAction.left(64)));
  // A request must not be left to time out on the client.
  if (message.clientRequestID && *message.clientRequestID > 0)
    c->reply(message, boost::json::string("不支持的请求"), false);
}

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
