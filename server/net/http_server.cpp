/*
 * Serves one HTTP request per connection on the Qt event loop, over plain TCP or TLS. _onPending
 * admits or refuses a socket, _onReadable collects bytes until headers and body are whole,
 * _dispatch calls the handler of the best route, and _respond writes the answer and starts the
 * disconnect. _forget then drops the bookkeeping when the socket reports disconnected. Three
 * shared records enforce the limits: the connection table, the count per address and the sum of
 * declared body sizes. Limits should be set before listen, which copies the handshake time into
 * the TLS server.
 */
#include "server/net/http_server.h"

#include "wire/log.h"

#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <climits>

namespace pqs {
namespace {

// Counts the bytes before the blank line that ends the headers.
constexpr qsizetype kMaxHeaderBytes = 16 * 1024;
constexpr int kRefusalMs = 2000;  // to take a 503 before the socket goes

QByteArray reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 411:
      return "Length Required";
    case 413:
      return "Payload Too Large";
    case 415:
      return "Unsupported Media Type";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 503:
      return "Service Unavailable";
    default:
      // Clients act on the number, so a status missing above still gives a well-formed status
      // line.
      return "Status";
  }
}

}  // namespace

// State of one admitted socket from accept to disconnect. The reserved values of the connections
// in the table add up to _bodiesInProgress, so the two must change together.
struct HttpServer::Connection {
  QByteArray buffer;
  HttpRequest request;
  QHostAddress peer;
  bool headersDone = false;
  qint64 contentLength = 0;
  qint64 reserved = 0;  // this request's share of the body budget
  bool answered = false;
};

HttpResponse HttpResponse::text(int status, const QString &message) {
  HttpResponse r;
  r.status = status;
  r.body = message.toUtf8();
  return r;
}

HttpResponse HttpResponse::json(int status, const QByteArray &jsonUtf8) {
  HttpResponse r;
  r.status = status;
  r.contentType = "application/json; charset=utf-8";
  r.body = jsonUtf8;
  return r;
}

HttpServer::HttpServer(QObject *parent) : QObject(parent) {}

HttpServer::~HttpServer() {
  for (auto it = _connections.begin(); it != _connections.end(); ++it) {
    // abort() emits disconnected at once. Still connected, that would run _forget and remove
    // entries from the table being walked here.
    it.key()->disconnect(this);
    it.key()->abort();
  }
}

bool HttpServer::listen(const QHostAddress &address, quint16 port, const QSslConfiguration *tls,
                        QString *error) {
  if (tls) {
    auto ssl = std::make_unique<QSslServer>();
    ssl->setSslConfiguration(*tls);
    ssl->setHandshakeTimeout(_limits.tlsHandshakeMs);
    // A client that fails the handshake simply goes away.
    QObject::connect(ssl.get(), &QSslServer::errorOccurred, this,
                     [](QSslSocket *socket, QAbstractSocket::SocketError) { socket->abort(); });
    _server = std::move(ssl);
    _tls = true;
  } else {
    _server = std::make_unique<QTcpServer>();
    _tls = false;
  }
  // Connections are taken as they come and limited here, with an answer.
  _server->setMaxPendingConnections(INT_MAX);
  // With TLS this signal comes only after the handshake, so the request timer started in
  // _onPending does not include it; the handshake has its own limit.
  QObject::connect(_server.get(), &QTcpServer::pendingConnectionAvailable, this,
                   &HttpServer::_onPending);
  if (!_server->listen(address, port)) {
    *error = QStringLiteral("cannot listen on %1:%2: %3")
                 .arg(address.toString())
                 .arg(port)
                 .arg(_server->errorString());
    return false;
  }
  _address = address;
  return true;
}

quint16 HttpServer::port() const {
  // Asks the server rather than keeping the requested number, so listening on port 0 reports the
  // port the system picked.
  return _server ? _server->serverPort() : 0;
}

QString HttpServer::baseUrl() const {
  return QStringLiteral("%1://%2:%3")
      .arg(_tls ? QStringLiteral("https") : QStringLiteral("http"), _address.toString())
      .arg(port());
}

void HttpServer::route(const QByteArray &pathPrefix, Handler handler, qint64 maxBodyBytes) {
  _routes.push_back({pathPrefix, std::move(handler), maxBodyBytes});
}

void HttpServer::_onPending() {
  while (_server->hasPendingConnections()) {
    QTcpSocket *socket = _server->nextPendingConnection();
    if (!socket) break;
    socket->setParent(this);
    const QHostAddress peer = socket->peerAddress();
    // Refused sockets never enter the table or the counts. With 16 allowed per address, the 17th
    // open connection gets the 503.
    if (_connections.size() >= _limits.connections ||
        _perAddress.value(peer) >= _limits.connectionsPerAddress) {
      socket->write(
          "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      socket->disconnectFromHost();
      connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      // Covers a peer that does not take the answer, and a disconnect that happened before the
      // slot above was connected. With the socket as context, the timer is dropped if the socket
      // is deleted first.
      QTimer::singleShot(kRefusalMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
      });
      continue;
    }
    auto c = std::make_shared<Connection>();
    c->peer = peer;
    // Paired with the decrement in _forget; the address is kept in the Connection so that the same
    // key is counted down.
    ++_perAddress[peer];
    _connections.insert(socket, c);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { _onReadable(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      _forget(socket);
      socket->deleteLater();
    });
    // A client that never finishes its request does not hold the socket.
    QTimer::singleShot(_limits.requestMs, socket, [this, socket] { _onDeadline(socket); });
    // Bytes that arrived before readyRead was connected may not signal again, so they are read
    // now.
    if (socket->bytesAvailable() > 0) _onReadable(socket);
  }
}

void HttpServer::_forget(QTcpSocket *socket) {
  // Taking the entry out makes a second call harmless: it finds nothing and changes no counter.
  const auto c = _connections.take(socket);
  if (!c) return;
  _bodiesInProgress -= std::exchange(c->reserved, 0);
  // Removing entries at zero keeps the table from growing with each address ever seen.
  if (--_perAddress[c->peer] <= 0) _perAddress.remove(c->peer);
}

void HttpServer::_onDeadline(QTcpSocket *socket) {
  const auto c = _connections.value(socket);
  // The timer is not cancelled when a request completes, so an answered connection must be skipped
  // here.
  if (c && !c->answered)
    _respond(socket, HttpResponse::text(408, QStringLiteral("request too slow")));
}

const HttpServer::Route *HttpServer::_routeFor(const QByteArray &path) const {
  const Route *best = nullptr;
  // Compares raw bytes, not path segments: "/med" also matches "/media/a.png". With "/" and
  // "/media/" registered, that path goes to "/media/". Among equal prefixes the first registered
  // wins. The returned pointer holds only until route() adds another entry.
  for (const Route &r : _routes)
    if (path.startsWith(r.prefix) && (!best || r.prefix.size() > best->prefix.size())) best = &r;
  return best;
}

void HttpServer::_onReadable(QTcpSocket *socket) {
  auto it = _connections.find(socket);
  if (it == _connections.end()) return;
  // A shared copy keeps the state alive even if answering leads to _forget and the table entry
  // goes.
  std::shared_ptr<Connection> c = it.value();
  if (c->answered) {
    // Late bytes are read and thrown away, so they do not pile up after the answer.
    socket->readAll();
    return;
  }
  c->buffer += socket->readAll();

  if (!c->headersDone) {
    const qsizetype end = c->buffer.indexOf("\r\n\r\n");
    if (end < 0) {
      // Without this check a client could send headers without end. The second check below catches
      // a block that grew too long and ended within the same read.
      if (c->buffer.size() > kMaxHeaderBytes) _respond(socket, HttpResponse::text(431, {}));
      return;
    }
    if (end > kMaxHeaderBytes) {
      _respond(socket, HttpResponse::text(431, {}));
      return;
    }
    const QList<QByteArray> lines = c->buffer.left(end).split('\n');
    const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
    // Needs exactly method, target and version. A target must start with "/", so absolute URLs and
    // "*" get 400.
    if (start.size() != 3 || !start[2].startsWith("HTTP/1.") || !start[1].startsWith('/')) {
      _respond(socket, HttpResponse::text(400, QStringLiteral("bad request line")));
      return;
    }
    HttpRequest &r = c->request;
    r.method = start[0];
    r.target = start[1];
    const qsizetype q = r.target.indexOf('?');
    r.path = q < 0 ? r.target : r.target.left(q);
    r.query = q < 0 ? QByteArray() : r.target.mid(q + 1);
    r.peer = socket->peerAddress();
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].trimmed();
      const qsizetype colon = line.indexOf(':');
      // Lines without a colon or without a name are skipped, not refused. If a name repeats, the
      // last value replaces the earlier one.
      if (colon <= 0) continue;
      r.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    // The end of the body is found by length alone, so a chunked body could not be delimited.
    if (!r.header("transfer-encoding").isEmpty()) {
      _respond(socket, HttpResponse::text(411, QStringLiteral("send a Content-Length")));
      return;
    }
    bool ok = true;
    const QByteArray length = r.header("content-length");
    // A missing length means no body. Text that is not a number, or one too large for 64 bits,
    // clears ok and gives 400.
    c->contentLength = length.isEmpty() ? 0 : length.toLongLong(&ok);
    if (!ok || c->contentLength < 0) {
      _respond(socket, HttpResponse::text(400, QStringLiteral("bad Content-Length")));
      return;
    }
    const Route *route = _routeFor(r.path);
    // An unknown path is held to the default limit too; its 404 comes from _dispatch once the body
    // is in.
    const qint64 maxBody = route && route->maxBodyBytes > 0 ? route->maxBodyBytes : _maxBodyBytes;
    if (c->contentLength > maxBody) {
      _respond(socket, HttpResponse::text(413, QStringLiteral("body too large")));
      return;
    }
    // Charges the declared length before the body arrives. With a budget of 64 MiB, three bodies
    // of 20 MiB fit, and a fourth would make 80 and gets 503.
    if (_bodiesInProgress + c->contentLength > _limits.bodyBudgetBytes) {
      _respond(socket, HttpResponse::text(503, QStringLiteral("busy, try again later")));
      return;
    }
    c->reserved = c->contentLength;
    _bodiesInProgress += c->reserved;
    c->buffer.remove(0, end + 4);
    // Room for the whole body at once: grown piece by piece, a large body
    // would hold up to twice its size.
    c->buffer.reserve(c->contentLength);
    // Later reads skip the header block, so the reservation is made once per request.
    c->headersDone = true;
  }

  // A length of 0 passes at once. Bytes beyond the declared length are dropped, since a connection
  // carries a single request.
  if (c->buffer.size() < c->contentLength) return;
  c->request.body = c->buffer.left(c->contentLength);
  c->buffer.clear();
  _respond(socket, _dispatch(c->request));
}

HttpResponse HttpServer::_dispatch(const HttpRequest &request) const {
  const Route *route = _routeFor(request.path);
  if (!route) return HttpResponse::text(404, QStringLiteral("not found"));
  try {
    return route->handler(request);
  } catch (const std::exception &e) {
    pq::logLine(QStringLiteral("[http] handler error: %1").arg(QString::fromUtf8(e.what())));
    return HttpResponse::text(500, QStringLiteral("internal error"));
  }
}

void HttpServer::_respond(QTcpSocket *socket, const HttpResponse &response) {
  if (const auto c = _connections.value(socket)) {
    // Set first, so that later reads and the deadline leave this connection alone.
    c->answered = true;
    c->buffer.clear();
    c->request.body.clear();
    // Zeroing the share while returning it lets _forget run later without subtracting it twice.
    _bodiesInProgress -= std::exchange(c->reserved, 0);
  }
  QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                   reasonPhrase(response.status) + "\r\n";
  out += "Content-Type: " + response.contentType + "\r\n";
  out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
  for (const auto &[name, value] : response.headers) out += name + ": " + value + "\r\n";
  out += "Connection: close\r\n\r\n";
  out += response.body;
  socket->write(out);
  // Closes only after the queued answer is written; the connection counts against the limits until
  // then.
  socket->disconnectFromHost();
  // A peer that does not take its answer does not keep the socket either.
  QTimer::singleShot(_limits.requestMs, socket, [socket] { socket->abort(); });
}

}  // namespace pqs
