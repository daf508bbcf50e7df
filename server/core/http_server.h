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
  void route(const QByteArray &pathPrefix, Handler handler);
  void setMaxBodyBytes(qint64 bytes) { _maxBodyBytes = bytes; }

 private:
  struct Connection;
  void onPending();
  void onReadable(QTcpSocket *socket);
  void respond(QTcpSocket *socket, const HttpResponse &response);
  HttpResponse dispatch(const HttpRequest &request) const;

  std::unique_ptr<QTcpServer> _server;
  bool _tls = false;
  QHostAddress _address;
  qint64 _maxBodyBytes = 16 * 1024 * 1024;
  std::vector<std::pair<QByteArray, Handler>> _routes;
  QHash<QTcpSocket *, std::shared_ptr<Connection>> _connections;
};

}  // namespace pqs
