// The quote request on the wire, against a scripted HTTP peer: what is sent,
// and how failures end.
#include "data/quotes/quote_service.h"
#include "data/watchlist/watchlist_notifier.h"
#include "server/net/http_server.h"
#include "socket_test_support.h"
#include "support/stand_in_harness.h"
#include "support/test_support.h"
#include "watchlist_test_support.h"

#include <QElapsedTimer>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

using pqs::HttpRequest;
using pqs::HttpResponse;
using pqtest::watchStock;

// Sends quote queries over loopback sockets and checks the request line, the quotes taken from the
// reply and the log. The fixture's peer records each target and then calls reply, which a test
// replaces to script an answer. HostileQuotePeer writes to raw sockets instead, for replies that
// do not end properly. await keeps the event loop turning until a task finishes, so client and
// peer can both make progress.
QByteArray gbk(const QString &text) {
  QStringEncoder encoder("GBK");
  // encode returns a lazy result that refers to the encoder; converting it to QByteArray here does
  // the work while the encoder still exists.
  return encoder.encode(text);
}

HttpResponse quoteReply(const QString &lines) {
  HttpResponse r;
  r.contentType = "text/html; charset=GBK";
  r.body = gbk(lines);
  return r;
}

// Runs a task to its end on the event loop.
template <typename T>
T await(QCoro::Task<T> task) {
  return QCoro::waitFor(std::move(task));
}

// Gives the refresh a value to report for startTask. The list is not touched after the await,
// which matters because one test destroys it while this is suspended.
QCoro::Task<bool> refreshed(pq::WatchlistNotifier &list) {
  co_await list.refreshQuotes();
  co_return true;
}

class QuoteServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QString error;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0, nullptr, &error)) << qPrintable(error);
    peer.route("/q=", [this](const HttpRequest &r) {
      // The target is kept as it came over the wire, so percent-encoding shows up in the
      // expectations.
      targets << QString::fromLatin1(r.target);
      // Looked up at each request, so a test may replace reply after SetUp.
      return reply(r);
    });
  }

  pqs::HttpServer peer;
  QStringList targets;
  std::function<HttpResponse(const HttpRequest &)> reply = [](const HttpRequest &) {
    return quoteReply(
        QStringLiteral("v_sh600519=\"1~贵州茅台~600519~1257.42~1242.55~1240.00~31234\";\n"
                       "v_pv_none_match=\"1\";\n"));
  };
  pqtest::LogCapture log;
};

TEST_F(QuoteServiceTest, OnlyCodesOfKnownFormsAreSentOnceEachInOneRequest) {
  pq::QuoteService service{QUrl(peer.baseUrl() + QStringLiteral("/"))};
  // Codes are trimmed and lower-cased before duplicates are dropped, so "SH600519" and "sh600519"
  // become one. Thirteen entries leave three to send. An entry containing a comma or "&" is
  // refused whole, since it could add codes or parameters to the request.
  const auto quotes = await(service.batchQuery(
      {"SH600519", " sz000001 ", "sh600519", "qh:SHFE:rb2705", "600519", "sh600519,sz000002",
       "sh6005190", "sh600519\n", "../x", "sh60051%", "us.AAPL", "qh:SHFE:rb2705&x=1", ""}));
  EXPECT_EQ(targets, QStringList{"/q=sh600519,sz000001,qh%3Ashfe%3Arb2705"});
  ASSERT_EQ(quotes.size(), 1);
  EXPECT_EQ(quotes.value("sh600519").name, "贵州茅台");
  EXPECT_TRUE(log.contains(QStringLiteral("[Quote] 腾讯API: 请求 3 只, 返回 1 只")));
  EXPECT_TRUE(log.contains(QStringLiteral("[Quote] 代码格式无效, 未请求: ")));

  // Nothing quotable: no request at all.
  EXPECT_TRUE(await(service.batchQuery({"600519", "x"})).isEmpty());
  EXPECT_TRUE(await(service.batchQuery({})).isEmpty());
  // Still the one target of the first query.
  EXPECT_EQ(targets.size(), 1);
}

TEST_F(QuoteServiceTest, FailuresGiveNoQuotesAndOneLogLine) {
  pqs::HttpServer elsewhere;
  QString error;
  ASSERT_TRUE(elsewhere.listen(QHostAddress::LocalHost, 0, nullptr, &error));
  int elsewhereHits = 0;
  elsewhere.route("/", [&](const HttpRequest &) {
    ++elsewhereHits;
    return quoteReply(QStringLiteral("v_sh600519=\"1~x~600519~1~1~1~1\";"));
  });
  QTcpServer silent;  // accepts and never answers
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  const QString silentUrl = QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort());

  const struct {
    const char *name;
    QString base;
    std::function<HttpResponse(const HttpRequest &)> answer;
  } cases[] = {
      {"server error", peer.baseUrl(),
       [](const HttpRequest &) { return HttpResponse::text(500, QStringLiteral("boom")); }},
      {"redirect to another host", peer.baseUrl(),
       [&](const HttpRequest &r) {
         // The redirect keeps the same target and the other server would answer with a usable
         // quote, so following it would show both in the result and in elsewhereHits.
         HttpResponse moved = HttpResponse::text(302, QString());
         moved.headers.append({"Location", (elsewhere.baseUrl().toLatin1() + r.target)});
         return moved;
       }},
      {"no reply within the time-out", silentUrl, {}},
      {"nothing listening", QStringLiteral("http://127.0.0.1:1"), {}},
      {"not an HTTP address", QStringLiteral("file:///etc"), {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so the count below belongs to this query alone.
    log.clear();
    // Cases with no answer do not use the fixture's peer, so whatever reply was set before does
    // not matter to them.
    if (c.answer) reply = c.answer;
    pq::QuoteService service{QUrl(c.base), pq::QuoteTimeouts{std::chrono::milliseconds(2000),
                                                             std::chrono::milliseconds(300)}};
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(await(service.batchQuery({"sh600519"})).isEmpty());
    EXPECT_LT(clock.elapsed(), 5000);
    int failures = 0;
    for (const QString &line : log.lines())
      if (line.startsWith(QStringLiteral("[Quote] 拉取行情失败: "))) ++failures;
    // Exactly one line: a failure must be neither silent nor reported twice.
    EXPECT_EQ(failures, 1) << qPrintable(log.lines().join('\n'));
  }
  EXPECT_EQ(elsewhereHits, 0);
}

// An HTTP peer that answers every request with a reply that misbehaves: it
// never ends, lies about its size, or trickles one byte at a time. It
// writes only as fast as the client takes the bytes, and counts them.
class HostileQuotePeer : public QObject {
 public:
  enum class Mode { endless, hugeLength, trickle };

  explicit HostileQuotePeer(Mode mode) : _mode(mode) {
    _server.listen(QHostAddress::LocalHost);
    // One signal can stand for several waiting connections, so the lambda drains them in a loop.
    connect(&_server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket *socket = _server.nextPendingConnection()) serve(socket);
    });
  }
  QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort()); }
  qint64 written() const { return _written; }

 private:
  void serve(QTcpSocket *socket) {
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=GBK\r\n";
    // 100 times 1024 cubed bytes, a size the client can refuse from the header without reading
    // that much.
    if (_mode == Mode::hugeLength) head += "Content-Length: 107374182400\r\n";
    if (_mode == Mode::trickle) head += "Content-Length: 40\r\n";
    socket->write(head + "\r\n");
    // The timer belongs to the socket and is deleted with it, so it cannot fire for a socket that
    // is gone.
    auto *timer = new QTimer(socket);
    connect(socket, &QTcpSocket::disconnected, timer, &QTimer::stop);
    connect(timer, &QTimer::timeout, socket, [this, socket] {
      if (socket->state() != QAbstractSocket::ConnectedState) return;
      if (_mode == Mode::trickle) {
        _written += socket->write("v", 1);
      } else if (socket->bytesToWrite() < 256 * 1024) {
        // A new batch of at least 64 KiB is queued only while less than 256 KiB waits. This bounds
        // memory and ties the written count to what the client takes.
        QByteArray lines;
        while (lines.size() < 64 * 1024) lines += "v_sh600519=\"1~x~600519~1~1~1~1\";\n";
        _written += socket->write(lines);
      }
    });
    timer->start(_mode == Mode::trickle ? 100 : 2);
  }

  Mode _mode;
  QTcpServer _server;
  qint64 _written = 0;
};

TEST_F(QuoteServiceTest, AReplyThatNeverEndsIsTooLargeOrTrickles) {
  using Mode = HostileQuotePeer::Mode;
  const struct {
    const char *name;
    Mode mode;
    const char *why;
  } cases[] = {{"never ends", Mode::endless, "行情回复过大"},
               {"says it is 100 GB", Mode::hugeLength, "行情回复过大"},
               {"one byte every 100 ms", Mode::trickle, "行情请求超时"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    HostileQuotePeer hostile(c.mode);
    // A byte every 100 ms keeps each gap well under 500 ms, so a limit on silence would not end
    // the trickle. Its 40 bytes would take about 4 seconds, so a limit on the whole exchange has
    // to stop it.
    pq::QuoteService service{
        QUrl(hostile.url()),
        pq::QuoteTimeouts{std::chrono::milliseconds(2000), std::chrono::milliseconds(500),
                          std::chrono::milliseconds(1500)}};
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(await(service.batchQuery({"sh600519"})).isEmpty());
    EXPECT_LT(clock.elapsed(), 4000);
    EXPECT_TRUE(log.contains(QStringLiteral("[Quote] 拉取行情失败: ") + QString::fromUtf8(c.why)))
        << qPrintable(log.lines().join('\n'));
    // Reading stopped at the cap, not when the peer gave up.
    EXPECT_LT(hostile.written(), 4 * pq::QuoteService::kMaxReplyBytes);
  }
}

TEST_F(QuoteServiceTest, OnlyTheCodesAskedForAreTaken) {
  // Three well-formed lines answer a query for one code, so two are dropped and the log reports 2.
  reply = [](const HttpRequest &) {
    return quoteReply(
        QStringLiteral("v_sh600519=\"1~贵州茅台~600519~1257.42~1242.55~1240.00~31234\";\n"
                       "v_sz000001=\"51~平安银行~000001~11.2~11.1~11.0~99\";\n"
                       "v_bj430047=\"62~诺思兰德~430047~9.8~9.7~9.6~12\";\n"));
  };
  pq::QuoteService service{QUrl(peer.baseUrl())};
  const auto quotes = await(service.batchQuery({"sh600519"}));
  EXPECT_EQ(quotes.keys(), QStringList{QStringLiteral("sh600519")});
  EXPECT_TRUE(log.contains(QStringLiteral("[Quote] 回复含未请求的代码 2 个, 已忽略")));
}

TEST_F(QuoteServiceTest, AQueryOutWhenTheServiceGoesEndsWithNoQuotes) {
  QTcpServer silent;  // accepts and never answers
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  pqtest::WatchlistStorage storage;
  auto service = std::make_unique<pq::QuoteService>(
      QUrl(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort())));
  auto list = std::make_unique<pq::WatchlistNotifier>(*service);
  list->add(watchStock("sh600519"));

  auto query = pqtest::startTask(service->batchQuery({"sz000001"}));
  auto refresh = pqtest::startTask(refreshed(*list));
  // Waits until a connection has arrived, so that work is really in flight when the objects go.
  ASSERT_TRUE(pqtest::spinUntil([&] { return silent.hasPendingConnections(); }, 5000));
  // The list holds a reference to the service, so it has to go first.
  list.reset();
  service.reset();
  // The event loop is not run between the resets and these checks, so destruction itself must
  // finish the tasks.
  ASSERT_TRUE(query->done);
  EXPECT_TRUE(query->value && query->value->isEmpty());
  EXPECT_TRUE(refresh->done);
}

TEST_F(QuoteServiceTest, QuotesApplyToTheListAsItIsWhenTheReplyArrives) {
  pqtest::WatchlistStorage storage;
  pq::QuoteService service{QUrl(peer.baseUrl())};
  pq::WatchlistNotifier list(service);
  list.add(watchStock("sh600519"));
  list.add(watchStock("sz000001", "平安银行"));
  list.add(watchStock("qh:SHFE:rb2705", "螺纹钢"));
  reply = [](const HttpRequest &) {
    return quoteReply(
        QStringLiteral("v_sh600519=\"1~贵州茅台~600519~1257.42~1242.55~1240.00~31234\";\n"
                       "v_sz000001=\"51~平安银行~000001~12.48~12.61~12.60~500\";\n"));
  };

  // The task starts running at the call, so the codes are gathered before the edits below. The
  // request therefore names sz000001 and not sz300750.
  auto refreshing = list.refreshQuotes();
  // While the request is out the user removes one entry and adds another.
  list.remove("sz000001");
  list.add(watchStock("sz300750", "宁德时代"));
  await(std::move(refreshing));

  EXPECT_EQ(targets, QStringList{"/q=sh600519,sz000001"});  // futures have their own feed
  // The reply holds a quote for the removed sz000001, and applying it must not bring the entry
  // back.
  EXPECT_EQ(list.state().codes(), (QStringList{"sh600519", "qh:SHFE:rb2705", "sz300750"}));
  EXPECT_EQ(list.state().stocks[0].name, "贵州茅台");
  EXPECT_EQ(list.state().stocks[0].price, 1257.42);
  // Added after the request was built, so this reply has no quote for it and its price stays 0.
  EXPECT_EQ(list.state().stocks[2].price, 0);

  // A failed refresh keeps the quotes the list has.
  reply = [](const HttpRequest &) { return HttpResponse::text(503, QStringLiteral("busy")); };
  await(list.refreshQuotes());
  EXPECT_EQ(list.state().stocks[0].price, 1257.42);
}

}  // namespace
