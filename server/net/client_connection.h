#pragma once

#include "wire/net_socket_message.h"
#include "wire/server_framing.h"

#include <QObject>
#include <QPointer>
#include <QSslSocket>
#include <QWebSocket>

namespace pqs {

// One client socket on the control ("/ws") or data ("/data") path, with the
// session facts the services attach to it.
class ClientConnection : public QObject {
  Q_OBJECT
 public:
  enum class Kind { Control, Data };

  // `tls` is the socket under `socket`, when known: what it has encrypted
  // but not yet sent counts as unsent too.
  ClientConnection(QWebSocket *socket, QSslSocket *tls, Kind kind, qint64 id, int chunkSize,
                   pq::FrameCompression compression, qint64 maxBacklogBytes,
                   QObject *parent = nullptr);
  ~ClientConnection() override;

  Kind kind() const { return _kind; }
  qint64 id() const { return _id; }
  // False from the moment the server closes it: a connection on its way
  // out is sent nothing and heard no more.
  bool isOpen() const;
  // Bytes sent but not yet taken by the peer.
  qint64 unsentBytes() const;

  // Sends one message as header-prefixed, possibly compressed chunks.
  void send(const pq::NetSocketMessage &message);
  // Sends a message already encoded with this connection's compression
  // (pq::encodeServerPayload), so one encoding can serve many connections.
  void sendPayload(const QByteArray &payload);
  pq::FrameCompression compression() const { return _compression; }
  void push(const QString &action, boost::json::value body, const QString &code = {});
  // Answers a request: echoes its action and number; success false marks a refusal.
  void reply(const pq::NetSocketMessage &request, boost::json::value body, bool success = true,
             const std::optional<QString> &code = std::nullopt);
  // A normal close; a peer that does not finish it within kCloseGraceMs
  // is cut off.
  void close(int code, const QString &reason);
  static constexpr int kCloseGraceMs = 5000;

  // Session facts, set by the services.
  qint64 personId = 0;         // signed-in account (control) or authenticated account (data)
  QString sessionId;           // control: the session of the last sign-in; data: the one it proved
  QString imageCode;           // control: the last image code shown, single use
  QString focusedCode;         // control: the code this client follows
  QString syncedCode;          // control: the followed code whose whole stream it was sent
  bool authenticated = false;  // data: DataAuth accepted
  int smsCodesSent = 0;        // control: SMS codes asked for on this connection
  int deferredRequests = 0;    // control: requests waiting for structures to be computed

 Q_SIGNALS:
  void messageReceived(pqs::ClientConnection *connection, const pq::NetSocketMessage &message);
  void closed(pqs::ClientConnection *connection);

 private:
  void _onBinary(const QByteArray &frame);

  QPointer<QWebSocket> _socket;
  QPointer<QSslSocket> _tls;
  Kind _kind;
  qint64 _id;
  int _chunkSize;
  pq::FrameCompression _compression;
  qint64 _maxBacklogBytes;
  qint32 _nextPackageId = 1;
  bool _closing = false;
};

}  // namespace pqs
