#include "data/socket/web_socket_channel.h"

#include "core/client_settings.h"
#include "data/socket/user_facing_error.h"
#include "data/util/completer.h"

#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

namespace pq {
namespace {

QSslConfiguration trustedConfiguration(const QString &caFile) {
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  if (!caFile.isEmpty()) {
    auto cas = config.caCertificates();
    cas += QSslCertificate::fromPath(caFile);
    config.setCaCertificates(cas);
  }
  config.setPeerVerifyMode(QSslSocket::VerifyPeer);
  return config;
}

}  // namespace

QCoro::Task<std::unique_ptr<QWebSocket>> createWebSocketChannel(QUrl address,
                                                                WebSocketChannelOptions options) {
  if (address.scheme() != QLatin1String("wss"))
    throw ArgumentError(QStringLiteral("url"), QStringLiteral("只允许使用 wss:// WebSocket 连接"));

  auto socket = std::make_unique<QWebSocket>();
  socket->setSslConfiguration(
      trustedConfiguration(options.caFile.value_or(clientSettings().caFile)));

  // Empty text: opened; otherwise why it did not.
  Completer<QString> opened;
  QWebSocket *ws = socket.get();
  QObject::connect(ws, &QWebSocket::connected, ws, [opened]() mutable { opened.complete({}); });
  QObject::connect(ws, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), ws,
                   [opened, ws]() mutable {
                     opened.complete(ws->errorString().isEmpty() ? QStringLiteral("socket error")
                                                                 : ws->errorString());
                   });
  QObject::connect(ws, &QWebSocket::sslErrors, ws, [opened](const QList<QSslError> &errors) mutable {
    QStringList texts;
    for (const auto &e : errors) texts << e.errorString();
    opened.complete(texts.join(QStringLiteral("; ")));
  });
  QTimer timeout;
  timeout.setSingleShot(true);
  QObject::connect(&timeout, &QTimer::timeout, ws, [opened, options]() mutable {
    opened.complete(QStringLiteral("connect timeout after %1 ms").arg(options.openTimeout.count()));
  });
  timeout.start(options.openTimeout);
  ws->open(address);

  const QString failure = co_await opened;
  timeout.stop();
  QObject::disconnect(ws, nullptr, ws, nullptr);
  if (!failure.isEmpty() || ws->state() != QAbstractSocket::ConnectedState) {
    ws->abort();
    throw UserFacingError(failure.isEmpty() ? QStringLiteral("socket closed while opening")
                                            : failure);
  }

  auto *pinger = new QTimer(ws);
  QObject::connect(pinger, &QTimer::timeout, ws, [ws] { ws->ping(); });
  pinger->start(options.pingInterval);
  co_return socket;
}

void retireWebSocket(QWebSocket *socket, QWebSocketProtocol::CloseCode code,
                     const QString &reason) {
  if (!socket) return;
  QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
  if (socket->state() == QAbstractSocket::UnconnectedState) {
    socket->deleteLater();
    return;
  }
  socket->close(code, reason);
  // A peer that never answers the close must not keep the socket alive.
  QTimer::singleShot(2000, socket, &QObject::deleteLater);
}

}  // namespace pq
