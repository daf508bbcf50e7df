// The data channel against a scriptable peer: DataAuth, heartbeat, closing a
// generation, stale connections, routing faults and the focus restored
// after authentication.
#include "data_channel_fixture.h"
#include "support/socket_client_test_peer.h"

#include "data/store/code_forms.h"
#include "wire/server_framing.h"

using pq::NetSocketMessage;
using pqtest::DataPeerTest;
using pqtest::logIndex;
using pqtest::spinFor;
using pqtest::spinUntil;

namespace {

namespace bj = boost::json;

const QString kCode = QStringLiteral("sh600000");

// The peer records messages and closes for the whole test, even when a test replaces its client,
// so checks here look at the latest record or at the growth of a count.
class DataChannelPeerTest : public DataPeerTest {
 protected:
  // Every fragment appears in the log, in this order.
  void expectLogOrder(std::initializer_list<const char *> fragments) {
    // The search position only moves forward, so a fragment that is present but logged too early
    // fails just like a missing one. Other lines may stand in between.
    int at = 0;
    for (const char *fragment : fragments) {
      const int next = logIndex(log, QString::fromUtf8(fragment), at);
      EXPECT_GE(next, at) << fragment << "\n" << qPrintable(log.lines().join('\n'));
      at = std::max(at, next);
    }
  }
  // Looks at the close as the peer received it, which proves that the reason travelled over the
  // wire and was not just logged. Code 1000 is a normal WebSocket closure.
  bool closedWith(const QString &reason) const {
    for (const auto &c : peer.closes())
      if (c.path == QLatin1String("/data") && c.code == 1000 && c.reason == reason) return true;
    return false;
  }
};

// A reply without a Success field counts as a refusal, the same as Success false.
TEST_F(DataChannelPeerTest, OnlyAnExplicitSuccessAcceptsDataAuth) {
  const struct {
    const char *name;
    std::optional<bool> success;
    bool accepted;
  } cases[] = {{"Success true", true, true},
               {"no Success", std::nullopt, false},
               {"Success false", false, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The previous client's teardown logs too; clear after it.
    client.reset();
    // Without this, signIn could take the previous case's failure line for the verdict on this one
    // and return too early.
    log.clear();
    onDataAuth = [&](QWebSocket *s, const NetSocketMessage &m) {
      peer.reply(s, m, "认证结果", c.success);
    };
    makeClient();
    int ready = 0;
    auto readyRemover = client->onDataChannelReady([&] { ++ready; });
    // True for a refused channel as well: signIn waits until the data connection is either
    // accepted or given up, and fails only if the control sign-in does or neither happens in time.
    ASSERT_TRUE(signIn());

    EXPECT_EQ(client->dataChannelConnected(), c.accepted);
    EXPECT_EQ(ready, c.accepted ? 1 : 0);
    const auto auth = peer.receivedWithAction(QStringLiteral("DataAuth"), QStringLiteral("/data"));
    // The peer still holds the DataAuth messages of earlier cases, so the newest one is examined.
    ASSERT_FALSE(auth.empty());
    EXPECT_EQ(pq::json::valueToText(auth.back().body), R"({"token":"tok-1","sessionId":"s-1"})");
    EXPECT_FALSE(auth.back().code);
    // ReLogin replaced generation 1 before connecting.
    EXPECT_EQ(client->dataChannelState().generation(), 2);
    if (c.accepted) {
      // The connection is marked before its waiter resumes (from the event
      // loop) and says so: on a slow machine the line comes a pass later.
      EXPECT_TRUE(spinUntil(
          [&] { return log.contains(QStringLiteral("[socket] 数据通道 ✅ 已连接")); }, 3000));
      expectLogOrder({"[socket-data] 正在连接 wss://127.0.0.1:", "/data，代际=2",
                      "[socket-data] 收到 OpenSuccess，代际=2，发送 DataAuth",
                      "[socket-data] DataAuth ✅ 成功，代际=2", "[socket] 数据通道 ✅ 已连接"});
    } else {
      // The failure notice follows the close of the refused generation.
      EXPECT_TRUE(spinUntil(
          [&] { return log.contains(QStringLiteral("[socket] 数据通道 ❌ 连接失败")); }, 3000));
      expectLogOrder({"[socket-data] DataAuth ❌ 失败，代际=2",
                      "[socket-data] 当前通道失效，代际=2，原因=DataAuth 被服务端拒绝",
                      "[socket] 数据通道 ❌ 连接失败（图表数据暂停）"});
      // The close has to cross the socket before the peer records it, so it can trail the client's
      // own log lines.
      EXPECT_TRUE(
          spinUntil([&] { return closedWith(QStringLiteral("DataAuth 被服务端拒绝")); }, 3000));
    }
  }
}

TEST_F(DataChannelPeerTest,
       ThreeUnansweredDataHeartbeatsCloseTheGenerationAndTheMonitorReconnects) {
  // A beat goes out every 60 ms and is given up after 30 ms, so three failures come quickly. The
  // 400 ms reconnect interval is much longer, which leaves the closed state time to be observed.
  auto timings = fastTimings();
  timings.dataHeartbeatInterval = std::chrono::milliseconds(60);
  timings.dataHeartbeatTimeoutMs = 30;
  timings.reconnectInterval = std::chrono::milliseconds(400);
  answerDataHeart = false;
  makeClient(timings);
  ASSERT_TRUE(signIn());
  ASSERT_TRUE(client->dataChannelConnected());

  ASSERT_TRUE(spinUntil([&] { return log.contains(QStringLiteral("原因=心跳连续失败")); }, 3000));
  expectLogOrder({"[socket-data] 心跳失败 1/3", "[socket-data] 心跳失败 2/3",
                  "[socket-data] 心跳失败 3/3",
                  "[socket-data] ★ 心跳连续失败 3 次, 强制断开数据通道重连",
                  "[socket-data] 当前通道失效，代际=2，原因=心跳连续失败"});
  EXPECT_TRUE(spinUntil([&] { return closedWith(QStringLiteral("心跳连续失败")); }, 3000));

  // Set before the monitor reconnects; otherwise the new generation would lose its heartbeats too
  // and be closed in turn.
  answerDataHeart = true;
  ASSERT_TRUE(spinUntil(
      [&] {
        return client->dataChannelConnected() && client->dataChannelState().generation() == 3;
      },
      3000));
  EXPECT_TRUE(log.contains(QStringLiteral("[socket-data] 数据通道断开, 尝试重连...")));

  // Heartbeats share the request numbers of the control channel.
  std::set<qint64> numbers;
  // The record covers both endpoints, and insert reports false for a number already seen, so a
  // data heartbeat that reused a control request's number would fail here.
  for (const auto &r : peer.received()) {
    if (r.message.clientRequestID) {
      EXPECT_TRUE(numbers.insert(*r.message.clientRequestID).second);
    }
  }
  const auto hearts = peer.receivedWithAction(QStringLiteral("Heart"), QStringLiteral("/data"));
  ASSERT_GE(hearts.size(), 3u);
  EXPECT_EQ(hearts.front().bodyString(), "");
  EXPECT_FALSE(hearts.front().code);
}

TEST_F(DataChannelPeerTest, AnUnreadableRecordIsSkippedAndRoutingGoesOn) {
  ASSERT_TRUE(signIn());
  client->store().setActiveInstrument(kCode);
  QWebSocket *data = peer.latestData();
  bj::array badBars = pqtest::barsJson(pqtest::range(0, 2));
  // One field of the second record gets the wrong type, here text where a number belongs and below
  // a fraction for C1. The other record stays readable, which is why the log counts one skipped
  // record.
  badBars[1].as_object()["I"] = "1";
  bj::array badFractals = pqtest::fractalsJson({"a", "b"});
  badFractals[1].as_object()["C1"] = 4.5;
  const struct {
    const char *action;
    bj::value body;
  } cases[] = {{"AllChanBars-0", badBars}, {"FenXingPoints-0", badFractals}};

  // The good batch grows with each round, so the second round cannot pass on bars left by the
  // first.
  int round = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.action);
    pushes.clear();
    // Taken before both pushes. The expected rise of 2 shows that the damaged push still counts as
    // an update of its own instead of being dropped whole.
    const auto revision = client->store().getRevision(kCode, "0");
    peer.push(data, QString::fromUtf8(c.action), c.body, kCode);
    // A good push right behind it still lands.
    const auto good = pqtest::range(0, 4 + round++);
    peer.push(data, QStringLiteral("AllChanBars-0"), pqtest::barsJson(good), kCode);
    ASSERT_TRUE(spinUntil([&] { return pushes.size() == 2; }, 3000));

    EXPECT_EQ(pushes.front().doAction, c.action);
    EXPECT_TRUE(log.contains(
        QStringLiteral("[chanData] %1_0 跳过无法读取的记录: 1").arg(pq::normalizeCode(kCode))));
    const auto stored = client->store().getChanData(kCode, "0");
    ASSERT_TRUE(stored);
    EXPECT_EQ(pqtest::indicesOf(*stored), good);
    EXPECT_EQ(client->store().getRevision(kCode, "0"), revision + 2);
  }
  EXPECT_TRUE(client->dataChannelConnected());
}

TEST_F(DataChannelPeerTest, APackageIdReusedByTheNextConnectionIsNotJoinedWithAnOldChunk) {
  ASSERT_TRUE(signIn());
  // Both probes have the same length and differ only in their fill letter, so they split at the
  // same place and a wrongly joined package would look complete.
  auto probe = [](char fill) {
    return pqtest::makeMessage(QStringLiteral("Probe"), bj::string(200, fill), kCode);
  };
  const QByteArray payload = pq::encodeServerPayload(probe('A'), pq::FrameCompression::None);
  // Rounding up guarantees two frames: a payload of 301 bytes splits into 151 and 150, whereas a
  // limit of 150 would need a third frame for the last byte.
  const qsizetype half = payload.size() / 2 + 1;
  const auto oldFrames = pq::encodeServerFrames(probe('A'), 7, pq::FrameCompression::None, half);
  const auto newFrames = pq::encodeServerFrames(probe('B'), 7, pq::FrameCompression::None, half);
  ASSERT_EQ(oldFrames.size(), 2u);
  ASSERT_EQ(newFrames.size(), 2u);

  // The first half of package 7, then the connection ends.
  QWebSocket *first = peer.latestData();
  peer.sendFrame(first, oldFrames[0]);
  // Gives the client time to take in the lone chunk before the connection ends; the case depends
  // on that chunk having arrived.
  spinFor(50);
  first->close();
  ASSERT_TRUE(spinUntil([&] { return !client->dataChannelConnected(); }, 3000));
  EXPECT_TRUE(log.contains(QStringLiteral("[socket-data] 连接已关闭，代际=2")));

  // Connects directly instead of waiting for the reconnect monitor.
  auto reconnected = pqtest::runTask(pq::SocketClientTestPeer::connectDataChannel(*client));
  ASSERT_EQ(reconnected->value, true);
  QWebSocket *second = peer.latestData();
  ASSERT_NE(second, first);
  // The new connection reuses package id 7, second half first.
  peer.sendFrame(second, newFrames[1]);
  peer.sendFrame(second, newFrames[0]);
  ASSERT_TRUE(spinUntil([&] { return !pushes.empty(); }, 3000));
  // Leaves time for a surplus push to show up before the count is checked.
  spinFor(100);
  ASSERT_EQ(pushes.size(), 1u);
  EXPECT_EQ(pushes.front().bodyString(), QString(200, QLatin1Char('B')));
}

// Tearing down takes a generation number just as connecting does: 2 is signed in, 3 is its
// teardown, 4 the attempt cut short, 5 that teardown, and 6 the connection that stays.
TEST_F(DataChannelPeerTest, AStaleGenerationNeverTouchesTheCurrentOne) {
  ASSERT_TRUE(signIn());
  QWebSocket *old = peer.latestData();

  // Generation 2 is torn down; its connection still speaks afterwards.
  pq::SocketClientTestPeer::disconnectDataChannel(*client);
  // Sent on the socket of the closed generation. Neither the bars nor a second greeting may have
  // an effect: no data in the store and no further DataAuth.
  peer.push(old, QStringLiteral("AllChanBars-0"), pqtest::barsJson(pqtest::range(0, 3)), kCode);
  peer.push(old, QStringLiteral("OpenSuccess"), "");

  // Generation 4 is torn down while it opens: it is stale on arrival.
  auto opening = pqtest::startTask(pq::SocketClientTestPeer::connectDataChannel(*client));
  // Runs before the new connection has opened. The pending task must still finish, with false, and
  // the late connection is closed with its own reason.
  pq::SocketClientTestPeer::disconnectDataChannel(*client);
  ASSERT_TRUE(spinUntil([&] { return opening->done; }, 5000));
  EXPECT_EQ(opening->value, false);
  EXPECT_TRUE(spinUntil([&] { return closedWith(QStringLiteral("stale generation")); }, 3000));
  EXPECT_FALSE(client->dataChannelConnected());

  auto current = pqtest::runTask(pq::SocketClientTestPeer::connectDataChannel(*client));
  ASSERT_EQ(current->value, true);
  EXPECT_EQ(client->dataChannelState().generation(), 6);
  // Late messages from the old sockets get time to arrive, so the checks below also cover effects
  // that would come after generation 6 is up.
  spinFor(200);
  EXPECT_FALSE(client->store().getChanData(kCode, "0"));
  // One DataAuth from generation 2 and one from generation 6. A third would mean that a stale
  // connection had answered a greeting.
  EXPECT_EQ(peer.receivedWithAction(QStringLiteral("DataAuth"), QStringLiteral("/data")).size(),
            2u);
  EXPECT_TRUE(client->dataChannelConnected());
  EXPECT_EQ(client->dataChannelState().generation(), 6);
}

TEST_F(DataChannelPeerTest, AuthenticationRestoresTheStockOnScreenButNotAFuturesCode) {
  const struct {
    const char *active;
    bool focused;
  } cases[] = {{"600000", true}, {"qh:xyz", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.active);
    log.clear();
    client.reset();
    // The peer outlives each client and keeps earlier requests, so the test compares with the
    // count so far rather than with zero.
    const auto before = focusRequests().size();
    makeClient();
    // Must precede the sign-in, because the focus request is sent as soon as the data channel is
    // authenticated. The bare 600000 goes out as sh600000.
    client->store().setActiveInstrument(QString::fromUtf8(c.active));
    ASSERT_TRUE(signIn());
    ASSERT_TRUE(client->dataChannelConnected());
    if (c.focused) {
      ASSERT_TRUE(spinUntil([&] { return focusRequests().size() == before + 1; }, 3000));
      EXPECT_EQ(focusRequests().back().code, kCode);
      EXPECT_TRUE(
          log.contains(QStringLiteral("[socket] focusCode: sh600000 checkpoint=有 (强制全量)")));
    } else {
      // There is no event to wait for when nothing should be sent, so a fixed pause stands in for
      // one.
      spinFor(200);
      EXPECT_EQ(focusRequests().size(), before);
      EXPECT_TRUE(log.contains(
          QStringLiteral("[socket-data] 当前为期货，跳过股票 FocusCode，交由期货页面恢复")));
    }
  }
}

// 33 numbered ids and the final 34 make 34 in all. With room for 32, id-1 and id-2 drop out and
// id-3 becomes the oldest. The numeric id is kept as text, and the notice without an id adds no
// entry.
TEST_F(DataChannelPeerTest, AtMost32EarlySyncIdsAreKeptOldestFirstOut) {
  ASSERT_TRUE(signIn());
  QWebSocket *data = peer.latestData();
  for (int i = 1; i <= 33; ++i)
    peer.push(data, QStringLiteral("SyncComplete"),
              bj::object{{"syncId", QStringLiteral("id-%1").arg(i).toStdString()}});
  // Text holding the object, and a notice without an id.
  peer.push(data, QStringLiteral("SyncComplete"), R"({"syncId":34})");
  peer.push(data, QStringLiteral("SyncComplete"), bj::object{});
  // A reference to the client's live list, so the wait below sees ids as they arrive. Messages on
  // one connection keep their order, so once 34 is last, the 33 before it have been handled.
  const auto &ids = pq::SocketClientTestPeer::earlySyncIds(*client);
  ASSERT_TRUE(spinUntil([&] { return !ids.empty() && ids.back() == "34"; }, 3000));
  EXPECT_EQ(ids.size(), 32u);
  EXPECT_EQ(ids.front(), "id-3");
  EXPECT_TRUE(pushes.empty());  // sync notices are not pushes
}

}  // namespace
