// The stand-in's small HTTP layer: routing, limits, and the HTTPS variant
// trusted through the generated CA only.
#include "server/net/http_server.h"
#include "server/net/tls_material.h"
#include "support/stand_in_harness.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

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
  // The wait ends when the server closes the connection, or after five seconds. A server that kept
  // the connection open would cost the full wait and still yield what had arrived. Each poll
  // drains the socket, and the return drains it once more for bytes that came in after the last
  // poll.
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
    // Port 0 lets the system pick a free port, so callers ask `server.port()` for it. The null
    // configuration means plain HTTP. An assertion that fails here also keeps the test body from
    // running.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0, nullptr, &error)) << qPrintable(error);
    server.route("/q=", [](const HttpRequest &r) {
      return HttpResponse::text(200, QString::fromLatin1("quote " + r.path.mid(3)));
    });
    // This prefix is registered after the shorter `/q=`, which matches `/q=sh600519` too. A server
    // that took the first match would answer "quote sh600519" instead of "longest".
    server.route("/q=sh", [](const HttpRequest &) { return HttpResponse::text(200, "longest"); });
    // The reply packs method, one header, body size and query into one line, so a single
    // comparison covers all four. A missing header leaves two spaces in a row, and a missing query
    // leaves a trailing space.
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
  // An empty `body` means that only the status line is checked. The 413 case declares 5000 bytes
  // and sends none, so the refusal has to come from the header alone. The last case never ends its
  // headers, so 431 must be answered before they are complete.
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
  // The first cut falls inside a header name. The second piece completes the headers and brings
  // two of the four body bytes, so both the header and the body parser have to resume.
  socket.write("POST /upload HTTP/1.1\r\nContent-Le");
  socket.flush();
  // The condition is never true, so this just lets 50 ms pass for the server to see the first
  // piece by itself.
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
        // The two spaces stand around the absent `x-k` header, and the last one precedes the empty
        // query. The full text is awaited because the status line may arrive before the body.
        return out.endsWith("POST  4 ");
      },
      5000);
  EXPECT_TRUE(out.startsWith("HTTP/1.1 201")) << out.constData();
}

// A connection from `from` that sends `bytes` and then holds on.
std::unique_ptr<QTcpSocket> holdOpen(quint16 port, const QByteArray &bytes,
                                     const QHostAddress &from = QHostAddress::LocalHost) {
  auto socket = std::make_unique<QTcpSocket>();
  // Binding before connecting fixes the source address, which is what the limit per address
  // counts. The caller owns the socket and has to keep it, since destroying it closes the
  // connection and frees its place.
  socket->bind(from);
  socket->connectToHost(QHostAddress::LocalHost, port);
  if (socket->waitForConnected(3000)) {
    socket->write(bytes);
    socket->flush();
  }
  return socket;
}

// What the server answered on `socket` within `ms`, up to the status line.
QByteArray statusLine(QTcpSocket &socket, int ms) {
  QByteArray out;
  pqtest::spinUntil(
      [&] {
        out += socket.readAll();
        return out.contains("\r\n");
      },
      ms);
  // Without a line end `indexOf` gives -1, which `QByteArray::left` treats as zero, so silence and
  // a partial line both come back as an empty array.
  return out.left(out.indexOf("\r\n"));
}

TEST(HttpLimits, BodiesConnectionsAndSlowRequestsAreBounded) {
  HttpServer server;
  HttpServer::Limits limits;
  limits.connections = 3;
  limits.connectionsPerAddress = 2;
  limits.requestMs = 400;
  limits.bodyBudgetBytes = 5000;
  server.setLimits(limits);
  QString error;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0, nullptr, &error)) << qPrintable(error);
  server.setMaxBodyBytes(1000);
  const auto echo = [](const HttpRequest &r) {
    return HttpResponse::text(201, QString::number(r.body.size()));
  };
  server.route("/small", echo);
  // The third argument replaces the general limit of 1000 for this route. A body of 2000 bytes is
  // therefore too large for `/small` but fits `/upload`.
  server.route("/upload", echo, 4000);
  const quint16 port = server.port();
  // The declared length and the bytes sent are separate arguments, so a request can promise more
  // than it delivers and stay pending.
  const auto post = [](const char *path, int length, int sent) {
    return "POST " + QByteArray(path) +
           " HTTP/1.1\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n" +
           QByteArray(sent, 'x');
  };

  // Each route its own body limit.
  EXPECT_TRUE(exchange(port, post("/small", 2000, 2000)).startsWith("HTTP/1.1 413"));
  EXPECT_TRUE(exchange(port, post("/upload", 2000, 2000)).startsWith("HTTP/1.1 201"));

  // A request that does not arrive in time is answered 408 and closed.
  auto slow = holdOpen(port, post("/small", 10, 2));
  EXPECT_EQ(statusLine(*slow, 3000), "HTTP/1.1 408 Request Timeout");
  EXPECT_TRUE(
      pqtest::spinUntil([&] { return slow->state() == QAbstractSocket::UnconnectedState; }, 3000));

  // Bodies held back count against one budget: a second large one waits.
  auto first = holdOpen(port, post("/upload", 4000, 3999));
  // The bytes received add up to only 3999 + 10 = 4009, under the budget of 5000. The refusal
  // therefore requires the declared lengths to count: 4000 + 4000 = 8000.
  auto second = holdOpen(port, post("/upload", 4000, 10));
  EXPECT_EQ(statusLine(*second, 3000), "HTTP/1.1 503 Service Unavailable");
  // The refused connection must be gone before the next step, or it could still take up one of the
  // two places for this address.
  pqtest::spinUntil([&] { return second->state() == QAbstractSocket::UnconnectedState; }, 3000);

  // Two from this address at most, three in all.
  auto held = holdOpen(port, "GET /sm");
  auto thirdHere = holdOpen(port, "GET /sm");
  EXPECT_EQ(statusLine(*thirdHere, 3000), "HTTP/1.1 503 Service Unavailable");
  auto elsewhere = holdOpen(port, "GET /sm", QHostAddress(QStringLiteral("127.0.0.2")));
  // This is the only connection from its address, so only the total can refuse it: `first`, `held`
  // and `elsewhere` already make three.
  auto oneTooMany = holdOpen(port, "GET /sm", QHostAddress(QStringLiteral("127.0.0.3")));
  EXPECT_EQ(statusLine(*oneTooMany, 3000), "HTTP/1.1 503 Service Unavailable");
  EXPECT_EQ(statusLine(*elsewhere, 100), "");  // still waiting, not refused
  // The first body completes: it was never refused.
  first->write("x");
  EXPECT_EQ(statusLine(*first, 3000), "HTTP/1.1 201 Created");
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
    // Only this line differs between the two fetches. The trusted one runs first and shows that
    // the server works, so the failure of the second comes down to the missing CA.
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
