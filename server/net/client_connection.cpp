/*
 * Wraps one client WebSocket so that services deal in decoded messages instead of frames. Incoming
 * frames are decoded and emitted as messageReceived; outgoing messages from push and reply go
 * through send, which encodes, to sendPayload, which splits into frames. _closing and the socket
 * state together decide whether anything still passes in either direction. The connection ends in
 * close, in an abort for too much unsent data, or from the peer's side, and the socket's
 * disconnected signal then becomes closed.
 */
#include "server/net/client_connection.h"

#include "wire/log.h"

#include <QTimer>

namespace pqs {

ClientConnection::ClientConnection(QWebSocket *socket, QSslSocket *tls, Kind kind, qint64 id,
                                   int chunkSize, pq::FrameCompression compression,
                                   qint64 maxBacklogBytes, QObject *parent)
    : QObject(parent),
      _socket(socket),
      _tls(tls),
      _kind(kind),
      _id(id),
      _chunkSize(chunkSize),
      _compression(compression),
      _maxBacklogBytes(maxBacklogBytes) {
  // The socket lives and dies with this object; the QPointer members turn null if a socket is
  // deleted earlier.
  socket->setParent(this);
  connect(socket, &QWebSocket::binaryMessageReceived, this, &ClientConnection::_onBinary);
  connect(socket, &QWebSocket::disconnected, this, [this] { Q_EMIT closed(this); });
}

ClientConnection::~ClientConnection() = default;

bool ClientConnection::isOpen() const {
  return !_closing && _socket && _socket->state() == QAbstractSocket::ConnectedState;
}

qint64 ClientConnection::unsentBytes() const {
  // Over TLS, bytes leave the first count once encrypted, so both are added to get the true
  // backlog.
  return (_socket ? _socket->bytesToWrite() : 0) + (_tls ? _tls->encryptedBytesToWrite() : 0);
}

void ClientConnection::_onBinary(const QByteArray &frame) {
  // What a closed connection still had in flight must not act on the
  // session (a replaced data channel authenticating again, say).
  if (_closing) return;
  auto message = pq::decodeClientFrame(frame);
  if (!message) {
    pq::logLine(QStringLiteral("[server] dropped a malformed frame of %1 bytes").arg(frame.size()));
    return;
  }
  Q_EMIT messageReceived(this, *message);
}

void ClientConnection::send(const pq::NetSocketMessage &message) {
  // Checked before encoding to spare the work; sendPayload checks again because it is also called
  // directly.
  if (isOpen()) sendPayload(pq::encodeServerPayload(message, _compression));
}

void ClientConnection::sendPayload(const QByteArray &payload) {
  if (!isOpen()) return;
  // A peer that stops reading would otherwise make the server hold
  // everything pushed to it.
  if (const qint64 unsent = unsentBytes(); unsent > _maxBacklogBytes) {
    pq::logLine(
        QStringLiteral("[server] connection #%1 closed: %2 bytes unread").arg(_id).arg(unsent));
    // A closing handshake would have to wait behind the unread data, so the socket is cut at once.
    _socket->abort();
    return;
  }
  const qint32 packageId = _nextPackageId;
  // Frames of one payload share an id. It runs from 1 to INT32_MAX and then restarts at 1, which
  // avoids signed overflow and never yields 0.
  _nextPackageId = _nextPackageId == INT32_MAX ? 1 : _nextPackageId + 1;
  for (const QByteArray &frame : pq::splitIntoFrames(payload, packageId, _chunkSize))
    _socket->sendBinaryMessage(frame);
}

void ClientConnection::push(const QString &action, boost::json::value body, const QString &code) {
  pq::NetSocketMessage m;
  m.doAction = action;
  if (!code.isEmpty()) m.code = code;
  m.body = std::move(body);
  send(m);
}

void ClientConnection::reply(const pq::NetSocketMessage &request, boost::json::value body,
                             bool success, const std::optional<QString> &code) {
  pq::NetSocketMessage m;
  m.doAction = request.doAction;
  m.code = code;
  m.body = std::move(body);
  m.clientRequestID = request.clientRequestID;
  m.success = success;
  send(m);
}

void ClientConnection::close(int code, const QString &reason) {
  if (_closing || !_socket) return;
  // Set before the socket closes, so nothing more is sent or handled while the handshake runs, and
  // a second close does nothing.
  _closing = true;
  _socket->close(QWebSocketProtocol::CloseCode(code), reason);
  QTimer::singleShot(kCloseGraceMs, this, [this] {
    if (_socket && _socket->state() != QAbstractSocket::UnconnectedState) _socket->abort();
  });
}

}  // namespace pqs
