#pragma once

#include "wire/net_socket_message.h"
#include "wire/server_framing.h"

#include <QObject>
#include <QPointer>
#include <QWebSocket>

namespace pqs {

// One client socket on the control ("/ws") or data ("/data") path, with the
// session facts the services attach to it.
class ClientConnection : public QObject {
  Q_OBJECT
 public:
  enum class Kind { Control, Data };

  ClientConnection(QWebSocket *socket, Kind kind, qint64 id, int chunkSize,
                   pq::FrameCompression compression, QObject *parent = nullptr);
  ~ClientConnection() override;

  Kind kind() const { return _kind; }
  qint64 id() const { return _id; }
  bool isOpen() const;

  // Sends one message as header-prefixed, possibly compressed chunks.
  void send(const pq::NetSocketMessage &message);
  void push(const QString &action, boost::json::value body, const QString &code = {});
  // Answers a request: echoes its action and number; success false marks a refusal.
  void reply(const pq::NetSocketMessage &request, boost::json::value body, bool success = true,
             const std::optional<QString> &code = std::nullopt);
  void close(int code, const QString &reason);

  // Session facts, set by the services.
  qint64 personId = 0;    // signed-in account (control) or authenticated account (data)
  QString sessionId;      // control: the session of the last sign-in; data: the one it proved
  QString imageCode;      // control: the last image code shown, single use
  QString focusedCode;    // control: the code this client follows
  bool authenticated = false;  // data: DataAuth accepted
  int smsCodesSent = 0;        // control: SMS codes asked for on this connection

 Q_SIGNALS:
  void messageReceived(pqs::ClientConnection *connection, const pq::NetSocketMessage &message);
  void closed(pqs::ClientConnection *connection);

 private:
  void onBinary(const QByteArray &frame);

  QPointer<QWebSocket> _socket;
  Kind _kind;
  qint64 _id;
  int _chunkSize;
  pq::FrameCompression _compression;
  qint32 _nextPackageId = 1;
};

}  // namespace pqs
