// The control channel against a scriptable peer: numbering, routing,
// heartbeat, reconnection, version check, closing, and connection faults.
#include "socket_test_support.h"
#include "store_fixtures.h"
#include "support/socket_client_test_peer.h"
#include "support/test_peer.h"

#include "wire/server_framing.h"

using pq::NetSocketMessage;
using pqtest::makeMessage;
using pqtest::spinFor;
using pqtest::spinUntil;

namespace {

// The store tests make this instrument active and push bars under the same code.
const QString kCode = QStringLiteral("sh600000");

// Members are destroyed in reverse order of declaration, so the client goes before the peer it
// talks to and before the log capture. Keep client declared after those, or its shutdown would run
// against objects that no longer exist.
class SocketPeerTest : public ::testing::Test {
 protected:
  // requireInviteCode is static and outlives each client, so a value left by one test would leak
  // into the next without this reset. A peer that fails to start ends the test here, before its
  // body runs.
  void SetUp() override {
    pq::SocketClient::requireInviteCode = false;
    ASSERT_TRUE(peer.start());
  }

  // Builds the client without connecting it. By default it gets the peer's own address and CA
  // file, which lets the TLS handshake succeed. An argument that is given replaces the default
  // even when it is an empty string. A second call destroys the previous client once the new one
  // has been built.
  pq::SocketClient &makeClient(pq::SocketTimings timings = {},
                               std::optional<QString> caFile = std::nullopt,
                               std::optional<QUrl> url = std::nullopt) {
    client = std::make_unique<pq::SocketClient>(
        pq::SocketClientOptions{url.value_or(peer.url()), caFile.value_or(peer.caPath()), timings});
    return *client;
  }
  // Connects and waits until the peer has seen the new connection.
  bool connectClient() {
    // The count is read before connecting because the client can finish its side before the peer
    // has recorded the connection. Without the wait, a test that goes on to use peer.latest()
    // could act too early. The return value reports only the client's result; a wait that runs out
    // is not signalled.
    const int before = peer.connectionCount();
    const bool ok = QCoro::waitFor(client->connect());
    if (ok) spinUntil([&] { return peer.connectionCount() > before; }, 3000);
    return ok;
  }
  // Replies "ok" to every request of `action`.
  void answer(const QString &action) {
    // There is one handler slot, so this replaces whatever the peer was doing before. Requests
    // with another action stay unanswered.
    peer.onMessage = [this, action](QWebSocket *s, const NetSocketMessage &m) {
      if (m.doAction == action) peer.reply(s, m, "ok");
    };
  }
  void listen() {
    pushRemover = client->onPush([this](const NetSocketMessage &m) { pushes.push_back(m); });
  }

  pqtest::LogCapture log;
  pqtest::SocketStorage storage;
  pqtest::TestPeer peer;
  std::unique_ptr<pq::SocketClient> client;
  std::vector<NetSocketMessage> pushes;
  pq::ListenerRemover pushRemover;
};

TEST_F(SocketPeerTest, RequestNumbersStartAtTwoAndWrapAfterTheHighest) {
  makeClient();
  ASSERT_TRUE(connectClient());
  answer(QStringLiteral("Ask"));
  // Without a preset counter the first request gets 2 and the next 3. With the counter set to
  // 2147483646 the next number is 2147483647, the largest signed 32-bit value, and the one after
  // that is 2 again, so 0 and 1 are skipped on wrapping too.
  const struct {
    std::optional<qint64> counter;  // set before the request
    qint64 expected;
  } steps[] = {{std::nullopt, 2}, {std::nullopt, 3}, {2147483646, 2147483647}, {std::nullopt, 2}};
  for (const auto &step : steps) {
    if (step.counter) pq::SocketClientTestPeer::setRequestCounter(*client, *step.counter);
    auto out = pqtest::runTask(client->request(makeMessage(QStringLiteral("Ask"))));
    ASSERT_TRUE(out->value) << qPrintable(out->error);
    // The number is checked in the reply and again in what the peer received, which shows that the
    // same number travelled both ways.
    EXPECT_EQ(out->value->clientRequestID, step.expected);
    EXPECT_EQ(peer.received().back().message.clientRequestID, step.expected);
  }
  EXPECT_EQ(pq::SocketClientTestPeer::pendingCount(*client), 0u);
}

// A reply settles a request only if it carries the number of one still pending. In all three cases
// here the request times out and its would-be answer reaches the push listeners instead.
TEST_F(SocketPeerTest, MessagesThatAreNotRepliesGoToPushListeners) {
  pq::SocketTimings timings;
  timings.requestTimeoutMs = 250;
  makeClient(timings);
  ASSERT_TRUE(connectClient());
  listen();
  enum class Id { Zero, Absent, LateSame };
  const struct {
    const char *name;
    Id id;
    // The late reply carries the right number but leaves after 450 ms, when the 250 ms timeout has
    // already ended the request. The other two are sent without delay, while the request is still
    // waiting, and fail to match only because of their number.
    int delayMs;
  } cases[] = {
      {"number 0", Id::Zero, 0}, {"no number", Id::Absent, 0}, {"late reply", Id::LateSame, 450}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each case, so that the wait below cannot be satisfied by the message of the case
    // before.
    pushes.clear();
    peer.onMessage = [&](QWebSocket *s, const NetSocketMessage &m) {
      if (m.doAction != QLatin1String("Ask")) return;
      auto reply = makeMessage(m.doAction, "answer", std::nullopt,
                               c.id == Id::Zero     ? std::optional<qint64>(0)
                               : c.id == Id::Absent ? std::nullopt
                                                    : m.clientRequestID);
      // The reply is captured by value because it is sent after the handler has returned. Having
      // the peer as context object cancels the timer if the peer is destroyed first.
      QTimer::singleShot(c.delayMs, &peer, [this, s, reply] { peer.send(s, reply); });
    };
    auto out = pqtest::runTask(client->request(makeMessage(QStringLiteral("Ask"))));
    EXPECT_FALSE(out->value);
    EXPECT_EQ(out->error, "request timeout: Ask");
    ASSERT_TRUE(spinUntil([&] { return !pushes.empty(); }, 2000));
    EXPECT_EQ(pushes.front().doAction, "Ask");
    EXPECT_EQ(pushes.front().bodyString(), "answer");
  }
  EXPECT_EQ(pq::SocketClientTestPeer::pendingCount(*client), 0u);
}

TEST_F(SocketPeerTest, RequestsStillPendingFailWhenTheClientGoes) {
  makeClient();
  ASSERT_TRUE(connectClient());
  // Only growth beyond this count proves that the request has gone out. Destroying the client
  // earlier might test a request that was never sent.
  const auto before = peer.received().size();
  auto out = pqtest::startTask(client->request(makeMessage(QStringLiteral("Ask"))));
  ASSERT_TRUE(spinUntil([&] { return peer.received().size() > before; }, 2000));  // never answered
  // Destroying the client has to finish the waiting coroutine with an error; otherwise its caller
  // would wait forever.
  client.reset();
  ASSERT_TRUE(spinUntil([&] { return out->done; }, 2000));
  EXPECT_FALSE(out->value);
  EXPECT_EQ(out->error, "client closed");
}

// No connect is made here. The request must fail by itself rather than open a connection or wait
// for one, and must not leave an entry among the pending requests.
TEST_F(SocketPeerTest, RequestWithoutConnectionFailsAtOnceAndLeavesNothingPending) {
  makeClient();
  auto out = pqtest::runTask(client->request(makeMessage(QStringLiteral("Ask"))));
  EXPECT_FALSE(out->value);
  EXPECT_EQ(out->error, "not connected");
  EXPECT_EQ(pq::SocketClientTestPeer::pendingCount(*client), 0u);
  EXPECT_TRUE(log.contains(QStringLiteral("[socket] not connected")));
}

TEST_F(SocketPeerTest, ConcurrentConnectsShareOneSocket) {
  makeClient();
  // Both calls start before either has finished, so the second has to join the attempt already
  // under way. Both report success, while the peer counts one connection and the generation stays
  // at 1.
  auto a = pqtest::startTask(client->connect());
  auto b = pqtest::startTask(client->connect());
  ASSERT_TRUE(spinUntil([&] { return a->done && b->done; }, 10000));
  EXPECT_EQ(a->value, true);
  EXPECT_EQ(b->value, true);
  // Gives a surplus second socket time to show up before the count is checked.
  spinFor(100);
  EXPECT_EQ(peer.connectionCount(), 1);
  EXPECT_EQ(client->connectGeneration(), 1);
  // The log positions fix the order of opening: first the connecting line, then the completed
  // WebSocket, then onOpen.
  const int open = pqtest::logIndex(
      log, QStringLiteral("[socket] WebSocket 连接完成 (") + peer.url().toString() + ")");
  EXPECT_GT(open, pqtest::logIndex(log, QStringLiteral("[socket] connecting to ") +
                                            peer.url().toString() + " (gen=1)"));
  EXPECT_GT(pqtest::logIndex(log, QStringLiteral("[socket] onOpen")), open);
}

TEST_F(SocketPeerTest, ThreeMissedHeartbeatsDropTheConnectionAndTheMonitorReconnects) {
  pq::SocketTimings timings;
  // The peer has no handler, so no heartbeat is answered. Three rounds of 80 ms interval and 40 ms
  // timeout take about 360 ms, well below the 700 ms reconnect interval, which leaves room for all
  // three failures before the monitor steps in.
  timings.heartbeatInterval = std::chrono::milliseconds(80);
  timings.heartbeatTimeoutMs = 40;
  timings.reconnectInterval = std::chrono::milliseconds(700);
  makeClient(timings);
  ASSERT_TRUE(connectClient());
  bool downSeen = false;
  client->onDisconnected = [&] { downSeen = true; };
  ASSERT_TRUE(spinUntil([&] { return peer.connectionCount() == 2; }, 5000));
  EXPECT_TRUE(downSeen);
  // Each search starts where the previous line was found, so the lines must appear in this order
  // and not merely somewhere in the log.
  int at = 0;
  for (const char *line :
       {"[socket] 心跳失败 1/3", "[socket] 心跳失败 2/3", "[socket] 心跳失败 3/3",
        "[socket] ★ 心跳连续失败 3 次, 强制断开重连", "[socket] reconnecting...", "(gen=2)"}) {
    const int next = pqtest::logIndex(log, QString::fromUtf8(line), at);
    EXPECT_GE(next, at) << line;
    // Keeps the last good position when a line is not found, so that one failure does not spoil
    // the checks after it.
    at = std::max(at, next);
  }
  int heartsOnFirst = 0;
  // The second connection may already be sending heartbeats of its own, so only those of the first
  // are counted. Exactly three means that the drop came right at the third miss.
  for (const auto &r : peer.received())
    if (r.connection == 1 && r.message.doAction == QLatin1String("Heart")) {
      ++heartsOnFirst;
      EXPECT_EQ(r.message.bodyString(), "");
      EXPECT_FALSE(r.message.code);
    }
  EXPECT_EQ(heartsOnFirst, 3);
  // The peer can count the second connection before the client has finished opening it, hence the
  // further wait.
  EXPECT_TRUE(spinUntil([&] { return client->connected(); }, 2000));
}

TEST_F(SocketPeerTest, AnsweredHeartbeatsKeepTheConnection) {
  pq::SocketTimings timings;
  timings.heartbeatInterval = std::chrono::milliseconds(60);
  timings.heartbeatTimeoutMs = 40;
  makeClient(timings);
  ASSERT_TRUE(connectClient());
  // Failure replies count as answers too.
  peer.onMessage = [this](QWebSocket *s, const NetSocketMessage &m) {
    // The false marks the reply as a failure. A heartbeat asks only whether the peer still
    // responds, so this must not count as a miss.
    if (m.doAction == QLatin1String("Heart")) peer.reply(s, m, "nope", false);
  };
  spinFor(500);
  // At 60 ms apart, 500 ms has room for about eight heartbeats. Asking for four leaves a margin
  // for slow machines.
  EXPECT_GE(peer.receivedWithAction(QStringLiteral("Heart")).size(), 4u);
  EXPECT_FALSE(log.contains(QStringLiteral("心跳失败")));
  EXPECT_TRUE(client->connected());
}

// The body is either a bare protocol version, compared with 25.6.23 after trimming, or text
// starting with a brace, read as JSON about the app version, here 2.5.1. Only a differing protocol
// version ends the connection; JSON that cannot be read is logged and otherwise ignored.
TEST_F(SocketPeerTest, VersionPushInItsThreeForms) {
  const struct {
    const char *name;
    const char *body;
    // Client version first, then server version, as passed to onVersionMismatch. When empty, the
    // callback must not run and the connection must stay up.
    std::optional<std::pair<QString, QString>> mismatch;
    // Empty means no update is announced. A minimum of 2.6.0 is above 2.5.1 and forces the update;
    // a minimum of 2.0 with 2.5.2 on offer makes it optional. In the case forced by flag, the
    // callback receives true although the log line says 强制=false, so the logged value is not the
    // one handed over.
    std::optional<bool> forceUpdate;  // an update announced, and whether forced
    const char *logFragment;
    bool inviteRequired;
  } cases[] = {
      {"own protocol", "25.6.23", std::nullopt, std::nullopt, nullptr, false},
      {"other protocol", " 25.7.1 ", std::pair(QStringLiteral("25.6.23"), QStringLiteral("25.7.1")),
       std::nullopt, "[socket] 协议版本不匹配: 客户端=25.6.23 服务端=25.7.1", false},
      {"broken object", "{\"appVersion\": ", std::nullopt, std::nullopt,
       "[socket] GetVersion JSON 解析失败: {\"appVersion\":", false},
      {"wrong key type", "{\"appVersion\": 3}", std::nullopt, std::nullopt,
       "[socket] GetVersion JSON 解析失败: ", false},
      {"forced",
       R"({"minVersion":"2.6.0","appVersion":"2.6.0","downloadUrlWindows":"https://x/w"})",
       std::nullopt, true, "[socket] APP 需要更新: 当前=2.5.1 最新=2.6.0 最低=2.6.0 强制=true",
       false},
      {"optional", R"({"minVersion":"2.0","appVersion":"2.5.2","requireInviteCode":true})",
       std::nullopt, false, "[socket] APP 需要更新: 当前=2.5.1 最新=2.5.2 最低=2.0 强制=false",
       true},
      {"forced by flag", R"({"appVersion":"2.5.2","forceUpdate":true})", std::nullopt, true,
       "最低=null 强制=false", false},
      {"current", R"({"appVersion":"2.5.1","minVersion":null,"requireInviteCode":"yes"})",
       std::nullopt, std::nullopt, "[socket] 邀请码必填: false", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from the opposite of the expected value, so the check at the end passes only if the
    // push really wrote the flag. In the last case the text "yes" is not a boolean and has to turn
    // true into false.
    pq::SocketClient::requireInviteCode = !c.inviteRequired;
    log.clear();
    // A fresh client for each case, since a protocol mismatch leaves the previous one
    // disconnected.
    makeClient();
    ASSERT_TRUE(connectClient());
    std::optional<std::pair<QString, QString>> mismatch;
    std::optional<pq::AppUpdateInfo> update;
    client->onVersionMismatch = [&](const QString &a, const QString &b) { mismatch.emplace(a, b); };
    client->onAppUpdate = [&](const pq::AppUpdateInfo &i) { update = i; };
    peer.push(peer.latest(), QStringLiteral("GetVersion"), c.body);
    // Some cases trigger no callback, so the log line is the one sign common to all that the push
    // has arrived. The short spin afterwards lets its handling finish.
    ASSERT_TRUE(spinUntil(
        [&] { return log.contains(QStringLiteral("[socket] 收到 GetVersion 推送: ")); }, 3000));
    spinFor(30);
    EXPECT_EQ(mismatch, c.mismatch);
    EXPECT_EQ(client->connected(), !c.mismatch);
    ASSERT_EQ(update.has_value(), c.forceUpdate.has_value());
    if (update) {
      EXPECT_EQ(update->forceUpdate, *c.forceUpdate);
    }
    if (c.logFragment) {
      EXPECT_TRUE(log.contains(QString::fromUtf8(c.logFragment)));
    }
    // The flag is checked only for JSON that could be read. Bare versions and the two unreadable
    // objects have no expected value for it.
    if (QByteArray(c.body).startsWith('{') && QByteArray(c.name) != "broken object" &&
        QByteArray(c.name) != "wrong key type") {
      EXPECT_EQ(pq::SocketClient::requireInviteCode, c.inviteRequired);
    }
  }
}

TEST_F(SocketPeerTest, ForcedUpdateCarriesTheAnnouncedAddresses) {
  makeClient();
  ASSERT_TRUE(connectClient());
  std::optional<pq::AppUpdateInfo> update;
  client->onAppUpdate = [&](const pq::AppUpdateInfo &i) { update = i; };
  const char *announcement =
      R"({"appVersion":"3.0","minVersion":"2.9","downloadUrl":"https://d/a",)"
      R"("downloadUrlWindows":"https://d/w","downloadUrlAndroid":"https://d/x",)"
      R"("updateMessage":"新版本"})";
  // The update is forced because the minimum 2.9 is above the app's 2.5.1. The Android address is
  // announced but has no place in the expected result.
  const pq::AppUpdateInfo expected{QStringLiteral("3.0"), QStringLiteral("https://d/a"),
                                   QStringLiteral("https://d/w"), QStringLiteral("新版本"), true};
  // The same announcement as a text holding JSON and as a JSON object.
  const boost::json::value bodies[] = {boost::json::value(announcement),
                                       boost::json::parse(announcement)};
  for (const auto &body : bodies) {
    update.reset();
    peer.push(peer.latest(), QStringLiteral("GetVersion"), body);
    ASSERT_TRUE(spinUntil([&] { return update.has_value(); }, 3000));
    EXPECT_EQ(*update, expected);
  }
  EXPECT_FALSE(log.contains(QStringLiteral("GetVersion JSON 解析失败")));
}

TEST_F(SocketPeerTest, VersionMismatchStopsTheMonitor) {
  pq::SocketTimings timings;
  // The later wait of 400 ms spans about four of these intervals, so a monitor still running would
  // have reconnected by then.
  timings.reconnectInterval = std::chrono::milliseconds(100);
  makeClient(timings);
  ASSERT_TRUE(connectClient());
  peer.push(peer.latest(), QStringLiteral("GetVersion"), "26.0.0");
  ASSERT_TRUE(spinUntil([&] { return !client->connected(); }, 3000));
  spinFor(400);
  EXPECT_EQ(peer.connectionCount(), 1);
  EXPECT_FALSE(log.contains(QStringLiteral("[socket] reconnecting...")));
}

TEST_F(SocketPeerTest, DisconnectSaysGoodbyeOnceAndEverythingStaysIdle) {
  pq::SocketTimings timings;
  timings.heartbeatInterval = std::chrono::milliseconds(50);
  timings.reconnectInterval = std::chrono::milliseconds(80);
  makeClient(timings);
  ASSERT_TRUE(connectClient());
  // Answered heartbeats rule out a drop caused by missed ones, so any close the peer sees comes
  // from disconnect().
  answer(QStringLiteral("Heart"));
  client->disconnect();
  // The client counts as disconnected at once, before the peer has seen the close.
  EXPECT_FALSE(client->connected());
  ASSERT_TRUE(spinUntil([&] { return !peer.closes().empty(); }, 3000));
  EXPECT_EQ(peer.closes().front().code, 1000);
  EXPECT_EQ(peer.closes().front().reason, "client close");
  const auto exits = peer.receivedWithAction(QStringLiteral("ClientExit"));
  ASSERT_EQ(exits.size(), 1u);
  // The farewell carries an empty code, whereas a heartbeat has none at all, and it has no request
  // number because no reply is expected.
  EXPECT_EQ(exits.front().code, QString(""));
  EXPECT_EQ(exits.front().bodyString(), "");
  EXPECT_FALSE(exits.front().clientRequestID);

  // Read after the peer has seen the close, so no heartbeat of the old connection can still arrive
  // and upset the comparison.
  const auto heartsBefore = peer.receivedWithAction(QStringLiteral("Heart")).size();
  // After a deliberate disconnect, recovery is refused too; only an explicit connect opens the
  // channel again. The 400 ms that follow cover eight heartbeat intervals and five reconnect
  // intervals.
  auto recovered = pqtest::runTask(client->recoverConnection());
  EXPECT_EQ(recovered->value, false);
  spinFor(400);
  EXPECT_EQ(peer.connectionCount(), 1);
  EXPECT_EQ(peer.receivedWithAction(QStringLiteral("Heart")).size(), heartsBefore);
  EXPECT_EQ(peer.receivedWithAction(QStringLiteral("ClientExit")).size(), 1u);
}

TEST_F(SocketPeerTest, DisconnectWhileOpeningClosesTheNewSocket) {
  pq::SocketTimings timings;
  timings.heartbeatInterval = std::chrono::milliseconds(50);
  makeClient(timings);
  auto attempt = pqtest::startTask(client->connect());
  // The attempt is still under way here. It must end with false, and the socket that opens
  // regardless has to be closed instead of being taken into use.
  client->disconnect();
  ASSERT_TRUE(spinUntil([&] { return attempt->done; }, 10000));
  EXPECT_EQ(attempt->value, false);
  EXPECT_FALSE(client->connected());
  // The peer saw the socket open and then closed normally, with nothing sent.
  ASSERT_TRUE(spinUntil([&] { return !peer.closes().empty(); }, 3000));
  EXPECT_EQ(peer.closes().front().code, 1000);
  // Four heartbeat intervals pass, and still neither a heartbeat nor a ClientExit may have been
  // sent, because the connection never got as far as onOpen.
  spinFor(200);
  EXPECT_TRUE(peer.received().empty());
  EXPECT_FALSE(log.contains(QStringLiteral("[socket] onOpen")));

  // A later connect opens afresh.
  EXPECT_TRUE(connectClient());
  // The abandoned socket was the first connection, so this one is the second.
  EXPECT_EQ(peer.connectionCount(), 2);
}

TEST_F(SocketPeerTest, RefusedAddressesNeverConnect) {
  // The first two addresses are turned away for their scheme. The third has the right scheme and
  // fails only during the connection attempt, because the peer's CA file is not passed.
  const struct {
    const char *name;
    QString scheme;
    QString caFile;
    const char *logged;
  } cases[] = {
      {"plain ws", QStringLiteral("ws"), QString(), "只允许使用 wss:// WebSocket 连接"},
      {"https", QStringLiteral("https"), QString(), "只允许使用 wss:// WebSocket 连接"},
      {"untrusted certificate", QStringLiteral("wss"), QStringLiteral(""),
       "[socket] connect error ("},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    QUrl url = peer.url();
    url.setScheme(c.scheme);
    makeClient({}, c.caFile, url);
    // onDisconnected is expected even though no connection was ever established, so its handlers
    // must cope with being called without a preceding open.
    bool down = false;
    client->onDisconnected = [&] { down = true; };
    EXPECT_FALSE(connectClient());
    EXPECT_FALSE(client->connected());
    EXPECT_TRUE(down);
    EXPECT_TRUE(log.contains(QString::fromUtf8(c.logged)));
  }
  // Leaves time for a stray connection to arrive. The count covers all three cases together.
  spinFor(100);
  EXPECT_EQ(peer.connectionCount(), 0);
}

TEST_F(SocketPeerTest, ChunksOfAnOldConnectionNeverJoinANewOne) {
  pq::SocketTimings timings;
  timings.reconnectInterval = std::chrono::milliseconds(100);
  makeClient(timings);
  ASSERT_TRUE(connectClient());
  listen();
  // Two pushes of the same length, split the same way, under one package id.
  const auto framesOf = [](const char *action) {
    const auto payload = pq::encodeServerPayload(
        makeMessage(QString::fromUtf8(action), "0123456789abcdef"), pq::FrameCompression::None);
    // Half the size plus one gives exactly two chunks: 101 bytes become 51 and 50, while a chunk
    // size of 50 would leave a third chunk of one byte.
    return pq::splitIntoFrames(payload, 7, payload.size() / 2 + 1);
  };
  const auto oldFrames = framesOf("PushOld");
  const auto newFrames = framesOf("PushNew");
  ASSERT_EQ(oldFrames.size(), 2u);
  peer.sendFrame(peer.latest(), oldFrames[0]);
  // Lets the client take in the lone first chunk before the connection closes, so that there is
  // something left over to discard.
  spinFor(50);
  peer.latest()->close();
  ASSERT_TRUE(spinUntil([&] { return peer.connectionCount() == 2 && client->connected(); }, 5000));
  for (const auto &f : newFrames) peer.sendFrame(peer.latest(), f);
  ASSERT_TRUE(spinUntil([&] { return !pushes.empty(); }, 3000));
  EXPECT_EQ(pushes.front().doAction, "PushNew");
}

TEST_F(SocketPeerTest, UnreadableRecordsAndFailingListenersDoNotStopRouting) {
  makeClient();
  ASSERT_TRUE(connectClient());
  client->store().setActiveInstrument(kCode);
  std::vector<QString> seen;
  // Registered ahead of the recorder, so the exception is thrown while another listener still has
  // to receive the same message.
  auto thrower = client->onPush([](const NetSocketMessage &) { throw std::runtime_error("boom"); });
  auto recorder = client->onPush([&](const NetSocketMessage &m) { seen.push_back(m.doAction); });

  boost::json::array bad = pqtest::barsJson(pqtest::range(20, 22));
  // The range includes both ends, giving bars 20, 21 and 22. Turning this value of the middle bar
  // into text makes that one record unreadable; 20 and 22 must still be stored.
  bad[1].as_object()["I"] = "21";
  peer.push(peer.latest(), QStringLiteral("AllChanBars-1"), bad, kCode);
  peer.push(peer.latest(), QStringLiteral("Hello"), "x");
  ASSERT_TRUE(spinUntil([&] { return seen.size() == 2; }, 3000));
  EXPECT_EQ(seen, (std::vector<QString>{"AllChanBars-1", "Hello"}));
  EXPECT_TRUE(log.contains(QStringLiteral("跳过无法读取的记录: 1")));
  EXPECT_TRUE(log.contains(QStringLiteral("[socket] push handler err: boom")));
  EXPECT_EQ(pqtest::indicesOf(*client->store().getChanData(kCode, QStringLiteral("1"))),
            (std::vector<std::int64_t>{20, 22}));
  EXPECT_TRUE(client->connected());

  // A removed listener is not called again.
  recorder.remove();
  peer.push(peer.latest(), QStringLiteral("Again"), "x");
  spinFor(100);
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(SocketPeerTest, FullSeriesDropsTheQueuedTailPushOfItsLevel) {
  makeClient();
  ASSERT_TRUE(connectClient());
  client->store().setActiveInstrument(kCode);
  // The tail push goes first and waits in the merger. The full series for the same level then has
  // to discard it, or bar 21 would be added later to a series that has just been replaced.
  peer.push(peer.latest(), QStringLiteral("LastChangedKLine-1"), pqtest::barsJson({21}, 5), kCode);
  peer.push(peer.latest(), QStringLiteral("AllChanBars-1"), pqtest::barsJson(pqtest::range(10, 20)),
            kCode);
  ASSERT_TRUE(spinUntil(
      [&] { return client->store().getChanData(kCode, QStringLiteral("1")).has_value(); }, 3000));
  // Checked as soon as the series is in the store: the queued push must be gone by then, not
  // merely processed later.
  EXPECT_EQ(client->merger().pendingCount(), 0u);
  spinFor(300);  // past the merger's window
  // Bars 10 to 20 make 11; a twelfth would mean that the queued bar 21 was merged after all.
  EXPECT_EQ(client->store().getChanData(kCode, QStringLiteral("1"))->bars.size(), 11u);
}

// Being displaced by another login counts as a deliberate close, so the monitor must not
// reconnect. Five reconnect intervals of 80 ms pass at the end without a second connection.
TEST_F(SocketPeerTest, TwoLoginClosesForGood) {
  pq::SocketTimings timings;
  timings.reconnectInterval = std::chrono::milliseconds(80);
  makeClient(timings);
  ASSERT_TRUE(connectClient());
  int kicked = 0;
  client->onTwoLogin = [&] { ++kicked; };
  peer.push(peer.latest(), QStringLiteral("TwoLogin"), "");
  ASSERT_TRUE(spinUntil([&] { return !peer.closes().empty(); }, 3000));
  EXPECT_EQ(peer.closes().front().code, 1000);
  EXPECT_EQ(peer.closes().front().reason, "TwoLogin kicked");
  EXPECT_EQ(kicked, 1);
  EXPECT_TRUE(client->manuallyClosed());
  EXPECT_FALSE(client->loggedIn());
  EXPECT_TRUE(
      log.contains(QStringLiteral("[socket] 收到 TwoLogin 推送: 异地登录被踢, WebSocket已关闭")));
  spinFor(400);
  EXPECT_EQ(peer.connectionCount(), 1);
}

}  // namespace
