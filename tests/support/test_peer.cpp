/*
 * Plays the server's side of the TLS WebSocket protocol inside a test. Once start() is listening,
 * each accepted socket is kept in one list and given handlers that record its decoded messages and
 * its close. A test answers through reply() or push(), which both build a message and pass it to
 * send() for framing. Control and data connections share the one server and are told apart only by
 * the path of their request URL.
 */
#include "support/test_peer.h"

#include "server/net/tls_material.h"
#include "wire/server_framing.h"

#include <QSslConfiguration>

#include <algorithm>

namespace pqtest {

pq::NetSocketMessage makeMessage(const QString &action, boost::json::value body,
                                 std::optional<QString> code, std::optional<qint64> id) {
  pq::NetSocketMessage m;
  m.doAction = action;
  m.body = std::move(body);
  m.code = std::move(code);
  m.clientRequestID = id;
  return m;
}

TestPeer::TestPeer() : _server(QStringLiteral("pelloq-test-peer"), QWebSocketServer::SecureMode) {}

TestPeer::~TestPeer() {
  for (auto *s : _sockets) {
    // The handlers go first: abort() can emit disconnected, and that handler would still append to
    // _closes during destruction.
    s->disconnect(this);
    s->abort();
    s->deleteLater();
  }
  _server.close();
}

bool TestPeer::start() {
  pqs::TlsMaterial tls;
  QString error;
  if (!_dir.isValid() || !pqs::TlsMaterial::ensure(_dir.path(), &tls, &error)) return false;
  const QSslConfiguration config = tls.serverConfiguration(&error);
  if (!error.isEmpty()) return false;
  _caPath = tls.caCertPath;
  _server.setSslConfiguration(config);
  QObject::connect(&_server, &QWebSocketServer::newConnection, this, [this] {
    // One newConnection signal may stand for several waiting sockets, so the queue is drained.
    while (QWebSocket *s = _server.nextPendingConnection()) {
      _sockets.push_back(s);
      // Taken after the push, so the first connection is 1. Sockets leave the list only with the
      // peer, so numbers are not reused after a close.
      const int connection = int(_sockets.size());
      QObject::connect(s, &QWebSocket::binaryMessageReceived, this,
                       [this, s, connection](const QByteArray &frame) {
                         auto m = pq::decodeClientFrame(frame);
                         // A frame that does not decode is dropped without a record.
                         if (!m) return;
                         _received.push_back({connection, *m, s->requestUrl().path()});
                         if (onMessage) onMessage(s, *m);
                       });
      QObject::connect(s, &QWebSocket::disconnected, this, [this, s, connection] {
        _closes.push_back(
            {connection, int(s->closeCode()), s->closeReason(), s->requestUrl().path()});
      });
      // Runs after the handlers are attached, so whatever the script sets off on this socket is
      // recorded.
      if (onConnection) onConnection(s, connection);
    }
  });
  // Port 0 lets the system pick a free port; url() and dataUrl() read it back, so they are useful
  // only after this succeeds.
  return _server.listen(QHostAddress::LocalHost, 0);
}

QUrl TestPeer::url() const {
  return QUrl(QStringLiteral("wss://127.0.0.1:%1/ws").arg(_server.serverPort()));
}

QUrl TestPeer::dataUrl() const {
  return QUrl(QStringLiteral("wss://127.0.0.1:%1/data").arg(_server.serverPort()));
}

bool TestPeer::isData(const QWebSocket *socket) {
  return socket && socket->requestUrl().path() == QLatin1String("/data");
}

// Searches from the newest end. Closed sockets stay listed, so the result may no longer be open.
QWebSocket *TestPeer::latestData() const {
  for (auto it = _sockets.rbegin(); it != _sockets.rend(); ++it)
    if (isData(*it)) return *it;
  return nullptr;
}

QWebSocket *TestPeer::latest() const {
  for (auto it = _sockets.rbegin(); it != _sockets.rend(); ++it)
    if (!isData(*it)) return *it;
  return nullptr;
}

// Every path other than "/data" counts as control: three sockets with one on "/data" give 2.
int TestPeer::connectionCount() const {
  return int(_sockets.size()) - dataConnectionCount();
}

int TestPeer::dataConnectionCount() const {
  return int(std::count_if(_sockets.begin(), _sockets.end(), &TestPeer::isData));
}

void TestPeer::send(QWebSocket *socket, const pq::NetSocketMessage &m, int chunkSize) {
  // The package id is drawn once per message, so all its frames share it.
  for (const auto &frame :
       pq::encodeServerFrames(m, nextPackageId(), pq::FrameCompression::Raw, chunkSize))
    socket->sendBinaryMessage(frame);
}

void TestPeer::reply(QWebSocket *socket, const pq::NetSocketMessage &request,
                     boost::json::value body, std::optional<bool> success) {
  // Action, code and request number are copied from the request, which lets the client pair the
  // answer with its call.
  auto m = makeMessage(request.doAction, std::move(body), request.code, request.clientRequestID);
  m.success = success;
  send(socket, m);
}

void TestPeer::push(QWebSocket *socket, const QString &action, boost::json::value body,
                    std::optional<QString> code) {
  send(socket, makeMessage(action, std::move(body), std::move(code)));
}

std::vector<pq::NetSocketMessage> TestPeer::receivedWithAction(const QString &action) const {
  std::vector<pq::NetSocketMessage> out;
  for (const auto &r : _received)
    if (r.message.doAction == action) out.push_back(r.message);
  return out;
}

std::vector<pq::NetSocketMessage> TestPeer::receivedWithAction(const QString &action,
                                                               const QString &path) const {
  std::vector<pq::NetSocketMessage> out;
  for (const auto &r : _received)
    if (r.message.doAction == action && r.path == path) out.push_back(r.message);
  return out;
}

}  // namespace pqtest
