#pragma once

#include <QString>
#include <QUrl>
#include <QWebSocket>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace pq {

struct WebSocketChannelOptions {
  std::chrono::milliseconds openTimeout{10000};
  std::chrono::milliseconds pingInterval{5000};
  // Extra CA (PEM) trusted besides the system store; none: the client settings' CA file.
  std::optional<QString> caFile;
};

// An open socket and the frames it received before its owner took it over.
struct WebSocketChannel {
  std::unique_ptr<QWebSocket> socket;
  std::vector<QByteArray> earlyFrames;
};

// Opens a verified wss connection. Fails with ArgumentError ("url") for any
// other scheme and with UserFacingError when the socket does not open within
// the time-out (TLS errors included: certificates are never ignored). The
// open socket sends protocol pings at the given interval.
QCoro::Task<WebSocketChannel> createWebSocketChannel(QUrl address, WebSocketChannelOptions options);

// The same, never failing: an empty channel and why it did not open.
struct OpenedWebSocketChannel {
  WebSocketChannel channel;
  QString error;
};
QCoro::Task<OpenedWebSocketChannel> openWebSocketChannel(QUrl address,
                                                         WebSocketChannelOptions options);

// Closes a socket that is no longer wanted and deletes it once closed (or
// soon anyway); safe to call from the socket's own signal handlers.
void retireWebSocket(QWebSocket *socket, QWebSocketProtocol::CloseCode code, const QString &reason);

}  // namespace pq
