#include "data/socket/web_socket_channel.h"

#include "core/client_settings.h"
#include "core/util/completer.h"
#include "data/socket/user_facing_error.h"
#include "data/util/tls_trust.h"

#include <QPointer>
#include <QTimer>

namespace pq {

QCoro::Task<WebSocketChannel> createWebSocketChannel(QUrl address,
                                                     WebSocketChannelOptions options) {
  if (address.scheme() != QLatin1String("wss"))
    throw ArgumentError(QStringLiteral("url"), QStringLiteral("只允许使用 wss:// WebSocket 连接"));

  auto socket = std::make_unique<QWebSocket>();
  socket->setSslConfiguration(
      trustedSslConfiguration(options.caFile.value_or(clientSettings().caFile)));

  // Empty text: opened; otherwise why it did not. The handlers hang on their
  // own context object: the socket's internal connections must stay.
  Completer<QString> opened;
  QWebSocket *ws = socket.get();
  auto watch = std::make_unique<QObject>();
  QObject::connect(ws, &QWebSocket::connected, watch.get(),
                   [opened]() mutable { opened.complete({}); });
  QObject::connect(ws, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), watch.get(),
                   [opened, ws]() mutable {
                     opened.complete(ws->errorString().isEmpty() ? QStringLiteral("socket error")
                                                                 : ws->errorString());
                   });
  QObject::connect(ws, &QWebSocket::sslErrors, watch.get(),
                   [opened](const QList<QSslError> &errors) mutable {
                     QStringList texts;
                     for (const auto &e : errors) texts << e.errorString();
                     opened.complete(texts.join(QStringLiteral("; ")));
                   });
  // The server may speak first, in the same read as the handshake: keep those
  // frames for the owner instead of losing them before it listens.
  auto early = std::make_shared<std::vector<QByteArray>>();
  auto collector = std::make_unique<QObject>();
  QObject::connect(ws, &QWebSocket::binaryMessageReceived, collector.get(),
                   [early](const QByteArray &frame) { early->push_back(frame); });
  QTimer timeout;
  timeout.setSingleShot(true);
  QObject::connect(&timeout, &QTimer::timeout, watch.get(), [opened, options]() mutable {
    opened.complete(QStringLiteral("connect timeout after %1 ms").arg(options.openTimeout.count()));
  });
  timeout.start(options.openTimeout);
  ws->open(address);

  const QString failure = co_await opened;
  timeout.stop();
  watch.reset();
  if (!failure.isEmpty() || ws->state() != QAbstractSocket::ConnectedState) {
    ws->abort();
    throw UserFacingError(failure.isEmpty() ? QStringLiteral("socket closed while opening")
                                            : failure);
  }

  auto *pinger = new QTimer(ws);
  QObject::connect(pinger, &QTimer::timeout, ws, [ws] { ws->ping(); });
  pinger->start(options.pingInterval);
  // The caller resumes straight from this return, before any further frame.
  collector.reset();
  co_return WebSocketChannel{std::move(socket), std::move(*early)};
}

QCoro::Task<OpenedWebSocketChannel> openWebSocketChannel(QUrl address,
                                                         WebSocketChannelOptions options) {
  OpenedWebSocketChannel out;
  auto opening = createWebSocketChannel(std::move(address), std::move(options));
  try {
    out.channel = co_await opening;
  } catch (const std::exception &e) {
    out.error = errorText(e);
  }
  co_return out;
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
