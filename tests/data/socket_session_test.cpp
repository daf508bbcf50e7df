// Sign-in and the silent re-sign-in against a scriptable peer.
#include "socket_test_support.h"
#include "support/test_peer.h"

#include "data/socket/socket_connection_notifier.h"

#include <QFile>
#include <QTemporaryDir>

using pq::NetSocketMessage;
using pqtest::makeMessage;
using pqtest::spinFor;
using pqtest::spinUntil;

namespace {

// Fixture that gives each test a running peer, empty token storage and a log capture, but no
// client yet. Tests store a token and script the peer first, then call makeClient, so that nothing
// the client does at start can miss that set-up.
class SessionPeerTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test goes on against a peer
  // that never started.
  void SetUp() override { ASSERT_TRUE(peer.start()); }

  // Reads the URL and certificate path from the peer, which therefore has to be started already.
  // The reference stays valid until the next makeClient call or the end of the test, since the
  // fixture's unique_ptr owns the client.
  pq::SocketClient &makeClient(pq::SocketTimings timings = fastTimings()) {
    client = std::make_unique<pq::SocketClient>(
        pq::SocketClientOptions{peer.url(), peer.caPath(), timings});
    return *client;
  }
  // Only these three pauses shrink to 10 ms; the other timings keep their defaults. A test that
  // depends on one of those sets it on its own copy before makeClient.
  static pq::SocketTimings fastTimings() {
    pq::SocketTimings t;
    t.requestSettle = std::chrono::milliseconds(10);
    t.accountSwitchPause = std::chrono::milliseconds(10);
    t.dataChannelDelay = std::chrono::milliseconds(10);
    return t;
  }
  // Every new connection starts with the server's "OpenSuccess".
  void greetEachConnection() {
    // The connection number is ignored so that reconnects are greeted just like the first
    // connection. Install this before the client connects, or the first connection gets no
    // greeting.
    peer.onConnection = [this](QWebSocket *s, int) {
      peer.push(s, QStringLiteral("OpenSuccess"), "");
    };
  }

  // Members are destroyed from the bottom up: the client goes first, while the peer, the storage
  // and the log it works with still exist. Keep the client declared last.
  pqtest::LogCapture log;
  pqtest::SocketStorage storage;
  pqtest::TestPeer peer;
  std::unique_ptr<pq::SocketClient> client;
};

// Four things can ask for a sign-in here: ensureLoggedIn, recoverConnection, the greeting and the
// shortened fallback. The peer holds its answer back for 300 ms so that they overlap, and the test
// then expects a single ReLogin on the wire and a single round of listener calls.
TEST_F(SessionPeerTest, TriggersWithinASecondShareOneReLogin) {
  storage.setToken(QStringLiteral("tok-1"));
  auto timings = fastTimings();
  // At 50 ms the fallback falls due well inside the 300 ms for which the peer delays its answer,
  // so it meets a ReLogin that is still pending.
  timings.signInFallback = std::chrono::milliseconds(50);
  makeClient(timings);
  greetEachConnection();
  peer.onMessage = [this](QWebSocket *s, const NetSocketMessage &m) {
    if (m.doAction != QLatin1String("ReLogin")) return;
    // The message is captured by value because the handler has long returned when the timer fires.
    // With the peer as context object, the timer is dropped if the peer is destroyed first.
    QTimer::singleShot(300, &peer, [this, s, m] {
      peer.reply(
          s, m,
          R"({"sessionId":"s-9","personId":7,"days":30,"stockNames":{"SH600000":"浦发银行"}})");
    });
  };
  std::vector<std::optional<std::int64_t>> authenticated;
  std::vector<pq::ReLoginInfo> relogins;
  auto authRemover = client->addAuthenticationSucceededListener(
      [&](std::optional<std::int64_t> id) { authenticated.push_back(id); });
  auto reloginRemover =
      client->addReLoginListener([&](const pq::ReLoginInfo &i) { relogins.push_back(i); });

  // Both tasks are started before the event loop gets to wait for either, so the two calls really
  // are in flight together. Awaiting them one after the other would test nothing about sharing.
  auto ensured = pqtest::startTask(client->ensureLoggedIn());
  auto recovered = pqtest::startTask(client->recoverConnection());
  ASSERT_TRUE(spinUntil([&] { return ensured->done && recovered->done; }, 5000));
  EXPECT_EQ(ensured->value, true);
  EXPECT_EQ(recovered->value, true);
  spinFor(300);  // past the one-second fallback (shortened) and the greeting

  // One request for all the triggers is the point of the test. The size check is fatal because
  // front() on an empty list would be undefined.
  const auto relogin = peer.receivedWithAction(QStringLiteral("ReLogin"));
  ASSERT_EQ(relogin.size(), 1u);
  // The body is compared as text, so the order of its members counts as well as their values.
  EXPECT_EQ(pq::json::valueToText(relogin.front().body),
            R"({"token":"tok-1","ClientType":"app","Platform":"windows"})");
  EXPECT_EQ(relogin.front().code, QString(""));
  EXPECT_TRUE(client->loggedIn());
  EXPECT_EQ(client->sessionId(), "s-9");
  // One entry holding the reply's personId of 7: the listener ran once, although two callers were
  // waiting for the result.
  EXPECT_EQ(authenticated, (std::vector<std::optional<std::int64_t>>{7}));
  ASSERT_EQ(relogins.size(), 1u);
  EXPECT_EQ(relogins.front().days, 30);
  // The peer sent the key as SH600000, but the client files stock names under the lower-case code.
  EXPECT_EQ(client->serverStockNames().value(QStringLiteral("sh600000")), "浦发银行");
  EXPECT_TRUE(client->hasServerSubscriptionSnapshot());
  int at = 0;
  for (const char *line :
       {"[socket] 收到 OpenSuccess, 触发用户自动 ReLogin",
        "[socket] _autoReLogin: 发送 ReLogin 恢复会话...", "[socket] ReLogin 成功, loggedIn=true",
        "[socket] ReLogin 成功, 已恢复订阅列表", "[socket] _autoReLogin: ✅ 登录会话已恢复"}) {
    // Each search begins at the previous hit, which makes this a check of order and not just of
    // presence.
    const int next = pqtest::logIndex(log, QString::fromUtf8(line), at);
    EXPECT_GE(next, at) << line;
    // logIndex returns -1 for a missing line. Taking the larger value keeps the last good
    // position, so the remaining lines are still searched from a valid index.
    at = std::max(at, next);
  }
}

// The first ReLogin is never answered and its socket closes after 50 ms. The client reconnects and
// signs in on the second connection while the first request is still waiting for its 800 ms
// timeout. When that timeout comes, it must not undo the newer sign-in.
TEST_F(SessionPeerTest, ReLoginStartedOnAnEarlierConnectionCannotSignOutALaterOne) {
  storage.setToken(QStringLiteral("tok-2"));
  auto timings = fastTimings();
  timings.requestTimeoutMs = 800;
  timings.reconnectInterval = std::chrono::milliseconds(150);
  makeClient(timings);
  greetEachConnection();
  // The close is tied to the socket as context object, so it is dropped if the socket is destroyed
  // within the 50 ms.
  peer.onMessage = [this](QWebSocket *s, const NetSocketMessage &m) {
    if (m.doAction != QLatin1String("ReLogin")) return;
    // The first connection swallows its ReLogin and dies; the second answers.
    if (peer.connectionCount() == 1)
      QTimer::singleShot(50, s, [s] { s->close(); });
    else
      peer.reply(s, m, R"({"sessionId":"s-2"})");
  };
  // waitFor runs an event loop, so the peer's callbacks work meanwhile. A true result speaks only
  // for the connection; the sign-in is awaited separately on the next line.
  ASSERT_TRUE(QCoro::waitFor(client->connect()));
  ASSERT_TRUE(spinUntil([&] { return client->loggedIn() && peer.connectionCount() == 2; }, 5000));
  spinFor(1200);  // the first ReLogin has timed out by now
  EXPECT_TRUE(client->loggedIn());
  // The late failure of the abandoned ReLogin must not surface as an error in the log either.
  EXPECT_FALSE(log.contains(QStringLiteral("[socket] _autoReLogin 异常")));
  // One ReLogin for each of the two connections; the timeout of the first must not set off a
  // third.
  EXPECT_EQ(peer.receivedWithAction(QStringLiteral("ReLogin")).size(), 2u);
}

// This test installs no greeting, so ensureLoggedIn has to get as far as sending ReLogin without
// an OpenSuccess from the script.
TEST_F(SessionPeerTest, RefusedReLoginKeepsTheTokenAndReportsFalse) {
  storage.setToken(QStringLiteral("tok-stale"));
  makeClient();
  peer.onMessage = [this](QWebSocket *s, const NetSocketMessage &m) {
    if (m.doAction == QLatin1String("ReLogin")) peer.reply(s, m, "令牌已失效", false);
  };
  auto out = pqtest::runTask(client->ensureLoggedIn());
  // The value is an optional: a thrown error or a task that never ended would leave it empty and
  // fail here. A refusal has to come back as a plain false.
  EXPECT_EQ(out->value, false);
  EXPECT_FALSE(client->loggedIn());
  // A refusal signs nobody in, but the stored token has to survive it.
  EXPECT_EQ(storage.token(), "tok-stale");
  EXPECT_TRUE(log.contains(QStringLiteral("[socket] ReLogin 被拒绝: 令牌已失效")));
  EXPECT_TRUE(log.contains(QStringLiteral("[socket] _autoReLogin: ❌ ReLogin 失败")));
}

// The storage is fresh and no token is set. The call must finish with false instead of throwing or
// waiting, and no ReLogin may reach the peer.
TEST_F(SessionPeerTest, WithoutATokenNothingIsSent) {
  makeClient();
  auto out = pqtest::runTask(client->ensureLoggedIn());
  EXPECT_EQ(out->value, false);
  EXPECT_TRUE(log.contains(QStringLiteral("[socket] _autoReLogin: 无存储 token, 需要重新登录")));
  EXPECT_TRUE(peer.receivedWithAction(QStringLiteral("ReLogin")).empty());
}

// Four different endings all look like true or false to the caller of ensureLoggedIn;
// lastSessionRestore is what tells them apart. Each row gets its own storage, server and client,
// so the fixture's client is never created here.
TEST_F(SessionPeerTest, TheRestoreSaysWhyItEndedAsItDid) {
  using Restore = pq::SocketClient::SessionRestore;
  // How the row's server treats the ReLogin. With isGone it is destroyed before the client starts,
  // so its handler never runs.
  enum class Peer { accepts, refuses, diesOnReLogin, isGone };
  const struct {
    const char *name;
    bool token;
    Peer peerDoes;
    Restore outcome;
  } cases[] = {
      {"accepted", true, Peer::accepts, Restore::restored},
      {"refused", true, Peer::refuses, Restore::refused},
      {"no token", false, Peer::accepts, Restore::noStoredSession},
      {"server dies during the restore", true, Peer::diesOnReLogin, Restore::unreachable},
      {"server gone", true, Peer::isGone, Restore::unreachable},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Constructing this closes the shared StorageService and reopens it over a new folder, so no
    // token carries over from the row before. From here on the fixture's own storage object no
    // longer has the service it opened behind it.
    pqtest::SocketStorage fresh;
    if (c.token) fresh.setToken(QStringLiteral("tok"));
    auto server = std::make_unique<pqtest::TestPeer>();
    ASSERT_TRUE(server->start());
    // Capturing by reference is fine because the row, the server pointer and this handler all last
    // for the same pass of the loop. abort() drops the socket at once, without a closing
    // handshake, which imitates a crash.
    server->onMessage = [&](QWebSocket *s, const NetSocketMessage &m) {
      if (m.doAction != QLatin1String("ReLogin")) return;
      if (c.peerDoes == Peer::accepts) server->reply(s, m, boost::json::object{{"days", 3}});
      if (c.peerDoes == Peer::refuses) server->reply(s, m, "令牌已失效", false);
      if (c.peerDoes == Peer::diesOnReLogin) s->abort();
    };
    // The URL and a copy of the certificate are taken while the server still exists, because the
    // isGone row destroys it before the client is built. The temporary folder is declared ahead of
    // the client and so outlives it.
    const QUrl url = server->url();
    QTemporaryDir keep;
    const QString ca = keep.filePath(QStringLiteral("ca.pem"));
    ASSERT_TRUE(QFile::copy(server->caPath(), ca));
    if (c.peerDoes == Peer::isGone) server.reset();
    pq::SocketTimings timings = fastTimings();
    timings.requestTimeoutMs = 1000;  // a request on a dead connection runs into it
    pq::SocketClient restoring(pq::SocketClientOptions{url, ca, timings});
    // The limit is above runTask's default of 10 seconds to leave room for the rows that have to
    // run into timeouts. The check on done then separates a hung restore from a failed one.
    auto out = pqtest::runTask(restoring.ensureLoggedIn(), 15000);
    ASSERT_TRUE(out->done);
    // As the value is an optional, even an unreachable server has to give false; an exception
    // would leave it empty and fail the row.
    EXPECT_EQ(out->value, c.outcome == Restore::restored);
    EXPECT_EQ(restoring.lastSessionRestore(), c.outcome);
    EXPECT_EQ(fresh.token(), c.token ? QStringLiteral("tok") : QString()) << "kept as it was";
  }
}

// Each row scripts one reply and states what the client must make of it. A "Timeout" reply is an
// error for the image code and for login but counts as sent for the SMS code, and a registration
// reply without a success flag counts as accepted.
TEST_F(SessionPeerTest, SignInRequestsAndHowTheirRepliesAreJudged) {
  makeClient();
  struct Reply {
    QString action;  // "" keeps the request's action
    const char *body;
    // Empty means the reply carries no success flag at all, which is a different case from false.
    std::optional<bool> success;
  };
  const struct {
    const char *name;
    Reply reply;
    // The calls have different result types, so rows that do not yield text wrap theirs in a small
    // coroutine. That lets a single loop run them all.
    std::function<QCoro::Task<QString>(pq::SocketClient &)> call;
    const char *wireBody;  // the body as the peer received it
    // nullopt means the request had no code at all; login is the one row that expects a code to be
    // present.
    std::optional<QString> wireCode;
    QString expected;  // result text, or the error text
    bool fails;
  } cases[] = {
      {"image code",
       {"", "aW1n", true},
       [](pq::SocketClient &c) { return c.getImageCode(); },
       "",
       std::nullopt,
       "aW1n",
       false},
      {"image code timeout reply",
       {"Timeout", "", std::nullopt},
       [](pq::SocketClient &c) { return c.getImageCode(); },
       "",
       std::nullopt,
       "获取验证码失败",
       true},
      {"sms refused",
       {"", "请稍后再试", false},
       [](pq::SocketClient &c) -> QCoro::Task<QString> {
         auto sent = c.sendSmsCode(QStringLiteral("13712345678"));
         co_await sent;
         // Reached only when no error was thrown. The value is then set, and the loop's check that
         // a failing row has no value fails.
         co_return QString();
       },
       "13712345678",
       std::nullopt,
       "请稍后再试",
       true},
      {"sms timeout reply counts as sent",
       {"Timeout", "", std::nullopt},
       [](pq::SocketClient &c) -> QCoro::Task<QString> {
         auto sent = c.sendSmsCode(QStringLiteral("13712345678"));
         // A false result gives a text other than "sent", so the row proves that the Timeout reply
         // came back as true.
         co_return (co_await sent) ? QStringLiteral("sent") : QString();
       },
       "13712345678",
       std::nullopt,
       "sent",
       false},
      {"register",
       {"", "", std::nullopt},
       [](pq::SocketClient &c) {
         // No invite code is passed, yet the expected body still has the InviteCode member.
         return c.registerAccount(QStringLiteral("137"), QStringLiteral("pw"),
                                  QStringLiteral("123456"));
       },
       R"({"UserPhone":"137","UserPass":"pw","UserCode":"123456","InviteCode":"","Platform":"windows"})",
       std::nullopt,
       "注册成功",
       false},
      {"register refused",
       {"", "", false},
       [](pq::SocketClient &c) {
         // The invite code travels as text; as a number, 0042 would lose its leading zeros.
         return c.registerAccount(QStringLiteral("137"), QStringLiteral("pw"),
                                  QStringLiteral("123456"), QStringLiteral("0042"));
       },
       R"({"UserPhone":"137","UserPass":"pw","UserCode":"123456","InviteCode":"0042","Platform":"windows"})",
       std::nullopt,
       "注册失败",
       true},
      {"login timeout reply",
       {"Timeout", "服务繁忙", std::nullopt},
       [](pq::SocketClient &c) -> QCoro::Task<QString> {
         // Here the text of the Timeout reply itself becomes the error, while the image code row
         // expects a message that its reply does not contain.
         auto sent = c.login(QStringLiteral("138"), QStringLiteral("pw"), QStringLiteral("AB12"));
         co_await sent;
         co_return QString();
       },
       R"({"UserPhone":"138","UserPass":"pw","ImageCode":"AB12","ClientType":"app","Platform":"windows"})",
       QString(""),
       "服务繁忙",
       true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<NetSocketMessage> seen;
    peer.onMessage = [&](QWebSocket *s, const NetSocketMessage &m) {
      // Heartbeats can arrive at any moment; recording one would overwrite the request under test.
      if (m.doAction == QLatin1String("Heart")) return;
      seen = m;
      // The reply keeps the request's clientRequestID even when its action is changed to
      // "Timeout", so it can still be matched to the call that is waiting.
      auto reply = makeMessage(c.reply.action.isEmpty() ? m.doAction : c.reply.action, c.reply.body,
                               std::nullopt, m.clientRequestID);
      reply.success = c.reply.success;
      peer.send(s, reply);
    };
    auto out = pqtest::runTask(c.call(*client));
    ASSERT_TRUE(out->done);
    if (c.fails) {
      EXPECT_FALSE(out->value);
      EXPECT_EQ(out->error, c.expected);
    } else {
      EXPECT_EQ(out->value, c.expected) << qPrintable(out->error);
    }
    // Fatal, because the checks below dereference it.
    ASSERT_TRUE(seen);
    // An empty body bypasses valueToText, so rows that send none can simply state "".
    EXPECT_EQ(seen->bodyString().isEmpty() ? QString() : pq::json::valueToText(seen->body),
              QString::fromUtf8(c.wireBody));
    EXPECT_EQ(seen->code, c.wireCode);
    // No row may sign the client in, including the login that was answered with "Timeout".
    EXPECT_FALSE(client->loggedIn());
  }
}

// Follows one Login reply into every place the client keeps it: the returned result, the session,
// the codes, the names and the subscription times. A second login on the same client then shows
// how an account switch reconnects.
TEST_F(SessionPeerTest, LoginFillsTheSessionAndTheSubscriptionSnapshot) {
  makeClient();
  peer.onMessage = [this](QWebSocket *s, const NetSocketMessage &m) {
    if (m.doAction != QLatin1String("Login")) return;
    // The reply mixes good and bad entries on purpose. Codes are in upper case, one time is text,
    // one key is blank and one time is zero.
    auto reply =
        makeMessage(m.doAction,
                    R"({"days":12,"count":50,"reloadtoken":"rt","personId":42,)"
                    R"("sessionId":"sid","stockNames":{"SH600000":"浦发","SZ000001":"平安"},)"
                    R"("subscriptionTimes":{"SH600000":1700000000,"SZ000001":"17","":5,"x":0}})",
                    QStringLiteral("sh600000,sz000001"), m.clientRequestID);
    reply.success = true;
    peer.send(s, reply);
  };
  std::vector<std::optional<std::int64_t>> authenticated;
  auto remover = client->addAuthenticationSucceededListener(
      [&](std::optional<std::int64_t> id) { authenticated.push_back(id); });
  auto out = pqtest::runTask(
      client->login(QStringLiteral("138"), QStringLiteral("pw"), QStringLiteral("AB12")));
  // Fatal, because the next lines read the result through the optional.
  ASSERT_TRUE(out->value) << qPrintable(out->error);
  EXPECT_EQ(out->value->reloadtoken, "rt");
  EXPECT_EQ(out->value->days, 12);
  EXPECT_EQ(out->value->personId, 42);
  EXPECT_TRUE(client->loggedIn());
  EXPECT_EQ(client->sessionId(), "sid");
  EXPECT_EQ(client->serverCodes(), "sh600000,sz000001");
  EXPECT_EQ(client->serverStockNames().size(), 2);
  // Four times were sent and two remain. Keys become lower case, the text "17" is read as the
  // number 17, and the entries with the blank key and the zero time are left out.
  EXPECT_EQ(client->serverSubscriptionTimes(),
            (QHash<QString, qint64>{{"sh600000", 1700000000}, {"sz000001", 17}}));
  EXPECT_EQ(authenticated, (std::vector<std::optional<std::int64_t>>{42}));
  EXPECT_TRUE(log.contains(QStringLiteral("[socket] Login 成功, loggedIn=true, serverCodes=2只")));
  EXPECT_TRUE(log.contains(QStringLiteral("[socket] stockNames: 解析到 2 个股票名称")));
  // The data channel does not exist yet, and the log says so rather than success.
  ASSERT_TRUE(spinUntil([&] { return log.contains(QStringLiteral("[socket] 数据通道 ")); }, 2000));
  // The wait above ends on either outcome of the data channel; this line insists on the failure.
  EXPECT_TRUE(log.contains(QStringLiteral("[socket] 数据通道 ❌ 连接失败")));

  // Signing in again while signed in drops the connection first.
  auto again = pqtest::runTask(
      client->login(QStringLiteral("138"), QStringLiteral("pw"), QStringLiteral("CD34")));
  ASSERT_TRUE(again->value) << qPrintable(again->error);
  EXPECT_TRUE(log.contains(QStringLiteral("[socket] login: 已登录, 断开重连以切换账号")));
  // The second login has to run on a new connection, after one ClientExit was sent for the old
  // session.
  EXPECT_EQ(peer.connectionCount(), 2);
  EXPECT_EQ(peer.receivedWithAction(QStringLiteral("ClientExit")).size(), 1u);
}

}  // namespace

namespace {

// Records every state the notifier reports through an opening, an automatic sign-in, a drop and a
// second connection.
TEST_F(SessionPeerTest, ConnectionStateFollowsOpenReLoginAndDrop) {
  storage.setToken(QStringLiteral("tok-3"));
  makeClient();
  greetEachConnection();
  peer.onMessage = [this](QWebSocket *s, const NetSocketMessage &m) {
    if (m.doAction == QLatin1String("ReLogin") || m.doAction == QLatin1String("Login"))
      peer.reply(s, m, R"({"sessionId":"s"})");
  };
  // Declared outside the block so that the recorded states can still be read once the notifier is
  // destroyed.
  std::vector<pq::SocketConnectionState> seen;
  {
    pq::SocketConnectionNotifier notifier(*client);
    auto remover =
        notifier.addListener([&](const pq::SocketConnectionState &st) { seen.push_back(st); });
    ASSERT_TRUE(QCoro::waitFor(client->connect()));
    ASSERT_TRUE(spinUntil([&] { return notifier.state().loggedIn; }, 3000));

    // A drop clears both; the next connection signs in again by itself.
    peer.latest()->close();
    // Waiting for the drop to be noticed makes sure that the following connect() opens a new
    // connection instead of finding the old one still marked as open.
    ASSERT_TRUE(spinUntil([&] { return !notifier.state().connected; }, 3000));
    ASSERT_TRUE(QCoro::waitFor(client->connect()));
    auto login = pqtest::runTask(
        client->login(QStringLiteral("138"), QStringLiteral("pw"), QStringLiteral("AB12")));
    ASSERT_TRUE(login->value) << qPrintable(login->error);
    spinFor(50);
    EXPECT_EQ(notifier.state(), (pq::SocketConnectionState{true, true}));
  }
  using S = pq::SocketConnectionState;
  // The comparison below takes the first four entries, so fewer would run past the end. More may
  // follow, because an automatic ReLogin and the explicit Login can both act on the second
  // connection.
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(std::vector<S>(seen.begin(), seen.begin() + 4),
            (std::vector<S>{{true, false}, {true, true}, {false, false}, {true, false}}));
  // The notifier is gone: its callbacks no longer run.
  EXPECT_FALSE(client->onConnected);
}

}  // namespace
