#pragma once

#include "wire/net_socket_message.h"

#include <QObject>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include <functional>
#include <optional>
#include <vector>

namespace pqtest {

// A scriptable TLS WebSocket peer playing the server's part: it records every
// client message and close, and replies or pushes as the test says.
class TestPeer : public QObject {
 public:
  struct Received {
    int connection = 0;  // 1 for the first connection
    pq::NetSocketMessage message;
    QString path;  // the endpoint it came in on: "/ws" or "/data"
  };
  struct Closed {
    int connection = 0;
    int code = 0;
    QString reason;
    QString path;
  };
  using MessageScript = std::function<void(QWebSocket *socket, const pq::NetSocketMessage &)>;
  using ConnectionScript = std::function<void(QWebSocket *socket, int connection)>;

  TestPeer();
  ~TestPeer() override;

  bool start();
  QUrl url() const;      // the control endpoint
  QUrl dataUrl() const;  // the data endpoint
  QString caPath() const { return _caPath; }

  // Called for each message after it is recorded.
  MessageScript onMessage;
  // Called when a connection opens.
  ConnectionScript onConnection;

  void send(QWebSocket *socket, const pq::NetSocketMessage &m, int chunkSize = 65536);
  void sendFrame(QWebSocket *socket, const QByteArray &frame) { socket->sendBinaryMessage(frame); }
  // A reply to `request` with its number (or `id` when given).
  void reply(QWebSocket *socket, const pq::NetSocketMessage &request, boost::json::value body,
             std::optional<bool> success = true);
  void push(QWebSocket *socket, const QString &action, boost::json::value body,
            std::optional<QString> code = std::nullopt);

  // The newest connection to the control endpoint, or none. Data connections
  // open on their own after a sign-in, so they never count here.
  QWebSocket *latest() const;
  // The newest connection to the data endpoint, or none.
  QWebSocket *latestData() const;
  static bool isData(const QWebSocket *socket);
  int dataConnectionCount() const;
  // Connections to the control endpoint so far.
  int connectionCount() const;
  const std::vector<Received> &received() const { return _received; }
  std::vector<pq::NetSocketMessage> receivedWithAction(const QString &action) const;
  // Only what came in on one endpoint ("/ws" or "/data").
  std::vector<pq::NetSocketMessage> receivedWithAction(const QString &action,
                                                       const QString &path) const;
  const std::vector<Closed> &closes() const { return _closes; }
  qint32 nextPackageId() { return ++_packageId; }

 private:
  QWebSocketServer _server;
  QTemporaryDir _dir;
  QString _caPath;
  std::vector<QWebSocket *> _sockets;
  std::vector<Received> _received;
  std::vector<Closed> _closes;
  qint32 _packageId = 0;
};

pq::NetSocketMessage makeMessage(const QString &action, boost::json::value body = "",
                                 std::optional<QString> code = std::nullopt,
                                 std::optional<qint64> id = std::nullopt);

}  // namespace pqtest
