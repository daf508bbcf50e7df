#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslConfiguration>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace pqs {

struct HttpRequest {
  QByteArray method;
  QByteArray target;  // as sent, e.g. "/q=sh600519,sz000001" or "/media/a.png?x=1"
  QByteArray path;    // target up to "?", still percent-encoded
  QByteArray query;   // after "?", still percent-encoded
  QHash<QByteArray, QByteArray> headers;  // names lower-cased
  QByteArray body;
  QHostAddress peer;

  QByteArray header(const QByteArray &lowerName) const { return headers.value(lowerName); }
};

struct HttpResponse {
  int status = 200;
  QByteArray contentType = "text/plain; charset=utf-8";
  QByteArray body;
  QList<QPair<QByteArray, QByteArray>> headers;

  static HttpResponse text(int status, const QString &message);
  static HttpResponse json(int status, const QByteArray &jsonUtf8);
};

// A small HTTP/1.1 server for the stand-in's quote service, picture uploads
// and media downloads: one request per connection, bodies by Content-Length
// only, handlers run on the event loop and answer at once.
class HttpServer : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<HttpResponse(const HttpRequest &)>;

  // What unsigned-in peers may hold: bodies are kept in memory until the
  // request is whole, so their sizes, number and time are all bounded.
  struct Limits {
    int connections = 128;           // open at once, in total
    int connectionsPerAddress = 16;  // open at once from one peer address
    int requestMs = 30000;           // to receive a whole request (and to take the answer)
    qint64 bodyBudgetBytes = 64LL * 1024 * 1024;  // declared bodies in progress, in total
    int tlsHandshakeMs = 10000;
  };

  explicit HttpServer(QObject *parent = nullptr);
  ~HttpServer() override;

  // tls null: plain HTTP; otherwise HTTPS with that configuration.
  bool listen(const QHostAddress &address, quint16 port, const QSslConfiguration *tls,
              QString *error);
  quint16 port() const;
  bool isTls() const { return _tls; }
  // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT".
  QString baseUrl() const;

  // The handler of the longest matching path prefix answers; none: 404.
  // Bodies above `maxBodyBytes` (0: the server's default) are refused with 413.
  void route(const QByteArray &pathPrefix, Handler handler, qint64 maxBodyBytes = 0);
  // The body limit of routes that name none.
  void setMaxBodyBytes(qint64 bytes) { _maxBodyBytes = bytes; }
  void setLimits(const Limits &limits) { _limits = limits; }

 private:
  struct Connection;
  struct Route {
    QByteArray prefix;
    Handler handler;
    qint64 maxBodyBytes;
  };
  void _onPending();
  void _onReadable(QTcpSocket *socket);
  void _onDeadline(QTcpSocket *socket);
  void _forget(QTcpSocket *socket);
  void _respond(QTcpSocket *socket, const HttpResponse &response);
  const Route *_routeFor(const QByteArray &path) const;
  HttpResponse _dispatch(const HttpRequest &request) const;

  std::unique_ptr<QTcpServer> _server;
  bool _tls = false;
  QHostAddress _address;
  qint64 _maxBodyBytes = 64 * 1024;
  Limits _limits;
  std::vector<Route> _routes;
  QHash<QTcpSocket *, std::shared_ptr<Connection>> _connections;
  QHash<QHostAddress, int> _perAddress;
  qint64 _bodiesInProgress = 0;  // declared lengths of requests not yet whole
};

}  // namespace pqs
