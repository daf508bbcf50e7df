// The stand-in's small HTTP layer: routing, limits, and the HTTPS variant
// trusted through the generated CA only.
#include "core/http_server.h"
#include "core/tls_material.h"
#include "support/stand_in_harness.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using pqs::HttpRequest;
using pqs::HttpResponse;
using pqs::HttpServer;

namespace {

// Sends raw bytes and returns everything the server wrote before closing.
QByteArray exchange(quint16 port, const QByteArray &raw) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  if (!socket.waitForConnected(3000)) return {};
  socket.write(raw);
  QByteArray out;
  pqtest::spinUntil(
      [&] {
        out += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
      },
      5000);
  return out + socket.readAll();
}

struct PlainServer : ::testing::Test {
  void SetUp() override {
    QString error;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0, nullptr, &error)) << qPrintable(error);
    server.route("/q=", [](const HttpRequest &r) {
      return HttpResponse::text(200, QString::fromLatin1("quote " + r.path.mid(3)));
    });
    server.route("/q=sh", [](const HttpRequest &) { return HttpResponse::text(200, "longest"); });
    server.route("/upload", [](const HttpRequest &r) {
      return HttpResponse::text(
          201, QString::fromLatin1(r.method + ' ' + r.header("x-k") + ' ' +
                                   QByteArray::number(r.body.size()) + ' ' + r.query));
    });
    server.setMaxBodyBytes(1000);
  }
  HttpServer server;
};

TEST_F(PlainServer, AnswersEachRequestByItsLongestPrefix) {
  struct Case {
    QByteArray request;
    QByteArray statusLine;
    QByteArray body;
  };
  const Case cases[] = {
      {"GET /q=sz000001 HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200 OK", "quote sz000001"},
      {"GET /q=sh600519 HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK", "longest"},
      {"POST /upload?a=1 HTTP/1.1\r\nX-K: v\r\nContent-Length: 5\r\n\r\nhello", "HTTP/1.1 201",
       "POST v 5 a=1"},
      {"GET /nothing HTTP/1.1\r\n\r\n", "HTTP/1.1 404", ""},
      {"POST /upload HTTP/1.1\r\nContent-Length: 5000\r\n\r\n", "HTTP/1.1 413", ""},
      {"POST /upload HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", "HTTP/1.1 411", ""},
      {"POST /upload HTTP/1.1\r\nContent-Length: -3\r\n\r\n", "HTTP/1.1 400", ""},
      {"NONSENSE\r\n\r\n", "HTTP/1.1 400", ""},
      {"GET /q=x HTTP/1.1\r\nX: " + QByteArray(20000, 'a'), "HTTP/1.1 431", ""},
  };
  for (const auto &c : cases) {
    const QByteArray reply = exchange(server.port(), c.request);
    EXPECT_TRUE(reply.startsWith(c.statusLine))
        << c.request.left(40).constData() << " -> " << reply.left(60).constData();
    if (!c.body.isEmpty()) {
      EXPECT_TRUE(reply.endsWith(c.body)) << reply.constData();
    }
  }
}

TEST_F(PlainServer, WaitsForABodySentInPieces) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, server.port());
  ASSERT_TRUE(socket.waitForConnected(3000));
  socket.write("POST /upload HTTP/1.1\r\nContent-Le");
  socket.flush();
  pqtest::spinUntil([] { return false; }, 50);
  socket.write("ngth: 4\r\n\r\nab");
  socket.flush();
  pqtest::spinUntil([] { return false; }, 50);
  EXPECT_EQ(socket.bytesAvailable(), 0);
  socket.write("cd");
  QByteArray out;
  pqtest::spinUntil(
      [&] {
        out += socket.readAll();
        return out.endsWith("POST  4 ");
      },
      5000);
  EXPECT_TRUE(out.startsWith("HTTP/1.1 201")) << out.constData();
}

TEST(HttpsServer, ServesClientsThatTrustTheGeneratedCa) {
  QTemporaryDir dir;
  pqs::TlsMaterial tls;
  QString error;
  ASSERT_TRUE(pqs::TlsMaterial::ensure(dir.path(), &tls, &error)) << qPrintable(error);
  const QSslConfiguration config = tls.serverConfiguration(&error);
  HttpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0, &config, &error)) << qPrintable(error);
  server.route("/media/", [](const HttpRequest &r) {
    HttpResponse res;
    res.contentType = "image/png";
    res.body = r.path;
    return res;
  });
  EXPECT_TRUE(server.baseUrl().startsWith(QStringLiteral("https://127.0.0.1:")));

  // A manager per fetch: a cached TLS session must not stand in for trust.
  auto fetch = [&](bool trustCa) {
    QNetworkAccessManager nam;
    QNetworkRequest request(QUrl(server.baseUrl() + QStringLiteral("/media/a.png")));
    QSslConfiguration client = QSslConfiguration::defaultConfiguration();
    if (trustCa) client.addCaCertificates(QSslCertificate::fromPath(tls.caCertPath));
    request.setSslConfiguration(client);
    QNetworkReply *reply = nam.get(request);
    pqtest::spinUntil([&] { return reply->isFinished(); }, 10000);
    const auto result = std::make_pair(reply->error(), reply->readAll());
    reply->deleteLater();
    return result;
  };
  const auto trusted = fetch(true);
  EXPECT_EQ(trusted.first, QNetworkReply::NoError);
  EXPECT_EQ(trusted.second, QByteArray("/media/a.png"));
  EXPECT_NE(fetch(false).first, QNetworkReply::NoError);
}

}  // namespace
