// The focus handshake against a scriptable peer: sync notices in any order,
// the loading loop and its deadline, the debounce, integrity resyncs and the
// subscription requests.
#include "data_channel_fixture.h"
#include "support/socket_client_test_peer.h"

#include "data/store/code_forms.h"

using pq::NetSocketMessage;
using pqtest::DataPeerTest;
using pqtest::logIndex;
using pqtest::spinFor;
using pqtest::spinUntil;

namespace {

namespace bj = boost::json;

const QString kCode = QStringLiteral("sh600000");
const QString kLoading = QStringLiteral("正在加载");

class FocusPeerTest : public DataPeerTest {
 protected:
  // The "levels" list of the checkpoint a FocusCode carried.
  static std::size_t checkpointLevels(const NetSocketMessage &focus) {
    // The list is looked up with at, which throws when the key is missing, so a focus sent without
    // a checkpoint fails the test instead of counting as zero levels.
    const bj::value checkpoint = focus.parsedBody();
    return checkpoint.as_object().at("levels").as_array().size();
  }
  // Makes the code the active one and stores a full list of bars for level 0 only. The next
  // checkpoint for that code then lists exactly one level, which tells an incremental focus (1)
  // from a full one (0).
  void holdBars(const QString &code) {
    client->store().setActiveInstrument(code);
    client->store().handleChanPush(QStringLiteral("AllChanBars-0"),
                                   pqtest::barsJson(pqtest::range(0, 9)), code);
  }
  // The number after "回复次数=" in a text.
  static int replyCount(const QString &text) {
    // Everything after the first marker goes to toInt, so the number must end the text. With
    // "回复次数=9" the result is 9; a missing marker or trailing words give 0.
    return text.section(QStringLiteral("回复次数="), 1).toInt();
  }
};

TEST_F(FocusPeerTest, AFocusEndsWhenItsSyncNoticeArrivesWhereverAndWheneverItComes) {
  // The four moments at which the server may report the end of a sync, relative to the reply that
  // tells the client which syncId to wait for.
  enum class Notice { AfterReplyOnData, BeforeReplyOnData, AfterReplyOnControl, Never };
  // The order of the rows matters. Each row sends one focus and each focus takes the next id, so
  // the fourth row, which never gets its notice, must time out on sync-4.
  const struct {
    const char *name;
    Notice notice;
    const char *error;
  } cases[] = {
      {"after the reply, data channel", Notice::AfterReplyOnData, ""},
      {"before the reply, data channel", Notice::BeforeReplyOnData, ""},
      {"after the reply, control channel", Notice::AfterReplyOnControl, ""},
      {"never", Notice::Never, "等待 K线同步完成超时: syncId=sync-4"},
  };
  auto timings = fastTimings();
  // Must be well above the 50 ms by which one case delays its reply, and well below the 5000 ms
  // given to the task, so that the last case ends by the client's own timeout and not by the
  // test's.
  timings.syncAppliedWait = std::chrono::milliseconds(600);
  makeClient(timings);
  ASSERT_TRUE(signIn());
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Replaced for every case. It counts the request and uses the same id in the reply and in the
    // notice, since the client pairs the two by syncId.
    onFocus = [&](QWebSocket *s, const NetSocketMessage &m) {
      const std::string id = syncIdFor(++focusCount).toStdString();
      const bj::object notice{{"syncId", id}};
      // The notice overtakes the reply here: it arrives while the client does not yet know which
      // id it will wait for, so the client has to remember it until the reply names that id.
      if (c.notice == Notice::BeforeReplyOnData) {
        peer.push(peer.latestData(), QStringLiteral("SyncComplete"), notice);
        // The timer fires after this handler has returned, so the socket pointer, the message and
        // the id are captured by value.
        QTimer::singleShot(50, &peer, [this, s, m, id] {
          peer.reply(s, m, bj::object{{"syncId", id}});
        });
        return;
      }
      peer.reply(s, m, bj::object{{"syncId", id}});
      if (c.notice == Notice::AfterReplyOnData)
        peer.push(peer.latestData(), QStringLiteral("SyncComplete"), notice);
      else if (c.notice == Notice::AfterReplyOnControl)
        peer.push(s, QStringLiteral("SyncComplete"), notice);
    };
    auto out = pqtest::runTask(pqtest::done(client->focusCodeForce(kCode)), 5000);
    ASSERT_TRUE(out->done);
    EXPECT_EQ(out->error, QString::fromUtf8(c.error));
    // Whichever came first, no remembered id may be left behind once the focus has ended.
    EXPECT_TRUE(pq::SocketClientTestPeer::earlySyncIds(*client).empty());
  }
  // focusCodeForce does not retry.
  EXPECT_EQ(focusRequests().size(), std::size(cases));
  EXPECT_TRUE(log.contains(QStringLiteral("[socket] focusCode error: 等待 K线同步完成超时")));
  EXPECT_TRUE(pushes.empty());  // sync notices are not pushes
}

TEST_F(FocusPeerTest, LoadingRepliesArePolledUntilTheDeadlineThenRetriedOnceInFull) {
  auto timings = fastTimings();
  // With a deadline of 300 ms and a poll every 30 ms, one attempt has room for about ten requests.
  // The check below asks for only five, to allow for a slow machine.
  timings.focusDebounce = std::chrono::milliseconds(20);
  timings.loadingPollSpacing = std::chrono::milliseconds(30);
  timings.focusLoadingDeadline = std::chrono::milliseconds(300);
  makeClient(timings);
  ASSERT_TRUE(signIn());
  holdBars(kCode);
  // The loading text is sent bare and with blanks around it, and must still be recognised. The
  // takeover test sends the same text as a JSON string.
  onFocus = [&](QWebSocket *s, const NetSocketMessage &m) { peer.reply(s, m, "  正在加载 "); };

  auto out = pqtest::runTask(pqtest::done(client->focusCode(QStringLiteral("600000"))), 5000);
  ASSERT_TRUE(out->done);
  EXPECT_TRUE(
      out->error.startsWith(QStringLiteral("等待服务端完成引擎加载超时：sh600000，回复次数=")))
      << qPrintable(out->error);

  // The error of the first attempt shows up only in this log line, because the task ends with the
  // error of the second one. Both texts carry their own reply count.
  const int retry =
      logIndex(log, QStringLiteral("[socket] focusCode retry once with full snapshot: "
                                   "等待服务端完成引擎加载超时：sh600000，回复次数="));
  ASSERT_GE(retry, 0);
  const int firstAttempt = replyCount(log.lines().at(retry));
  const int secondAttempt = replyCount(out->error);
  const auto requests = focusRequests();
  // Each counted reply answers one request, so the two counts must add up to everything the peer
  // received. With 9 and 8 replies it would be 17 requests.
  ASSERT_EQ(int(requests.size()), firstAttempt + secondAttempt);
  EXPECT_GE(firstAttempt, 5);  // about deadline / spacing
  EXPECT_EQ(requests.front().code, kCode);
  // Only the very first request offers the bars from holdBars. After a loading reply every further
  // poll, and the whole retry, sends an empty level list and so asks for everything.
  EXPECT_EQ(checkpointLevels(requests.front()), 1u);
  for (std::size_t i = 1; i < requests.size(); ++i)
    EXPECT_EQ(checkpointLevels(requests[i]), 0u) << i;
  const int firstLine = logIndex(log, QStringLiteral("[socket] focusCode: "));
  ASSERT_GE(firstLine, 0);
  EXPECT_EQ(log.lines().at(firstLine), "[socket] focusCode: sh600000 checkpoint=有");
  // The search goes on behind the first line. The second line still says that there is a
  // checkpoint, because an empty level list is sent as one too.
  EXPECT_EQ(log.lines().at(logIndex(log, QStringLiteral("[socket] focusCode: "), firstLine + 1)),
            "[socket] focusCode: sh600000 checkpoint=有 (强制全量)");
}

TEST_F(FocusPeerTest, ALoadingFocusEndsQuietlyWhenAnotherCodeTakesOver) {
  auto timings = fastTimings();
  timings.loadingPollSpacing = std::chrono::milliseconds(100);
  makeClient(timings);
  ASSERT_TRUE(signIn());
  // The first code never stops loading, so its focus can end without an error only because the
  // other code replaces it.
  onFocus = [&](QWebSocket *s, const NetSocketMessage &m) {
    if (m.code == kCode)
      peer.reply(s, m, pq::json::toJsonString(kLoading));
    else
      serveFocus(s, m);
  };
  auto first = pqtest::startTask(pqtest::done(client->focusCodeForce(kCode)));
  // The second focus may start only when the first has sent its request. Otherwise the test would
  // cover the debounce and not the loading loop.
  ASSERT_TRUE(spinUntil([&] { return focusRequests().size() == 1; }, 3000));
  auto second = pqtest::runTask(pqtest::done(client->focusCode(QStringLiteral("sz000001"))), 5000);
  ASSERT_TRUE(spinUntil([&] { return first->done; }, 3000));
  EXPECT_EQ(first->error, "");
  EXPECT_EQ(second->error, "");
  EXPECT_EQ(client->latestFocusCode(), "sz000001");
  // More than two poll spacings of 100 ms. A loop that was still running would have sent sh600000
  // again by now, and that request would be the last one received.
  spinFor(250);
  EXPECT_EQ(peer.receivedWithAction(QStringLiteral("FocusCode")).back().code, "sz000001");
}

TEST_F(FocusPeerTest, TwoFocusCallsWithinTheDebounceSendOneFocusForTheSecond) {
  makeClient();
  ASSERT_TRUE(signIn());
  auto first = pqtest::startTask(pqtest::done(client->focusCode(kCode)));
  // Has to stay shorter than the debounce, so that the second call arrives before the first has
  // sent anything.
  spinFor(100);
  auto second = pqtest::startTask(pqtest::done(client->focusCode(QStringLiteral("sz000001"))));
  ASSERT_TRUE(spinUntil([&] { return first->done; }, 5000));
  EXPECT_EQ(first->error, "");
  // The first call ends without an error and without a request, while the second is still waiting
  // out its own debounce.
  EXPECT_TRUE(focusRequests().empty());
  ASSERT_TRUE(spinUntil([&] { return second->done; }, 5000));
  EXPECT_EQ(second->error, "");
  // Leaves time for a late request of the first call to show up before the requests are counted.
  spinFor(300);
  const auto requests = focusRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests.front().code, "sz000001");
}

TEST_F(FocusPeerTest, ABrokenIncrementAsksOnceForAFullResendOfTheCodeOnScreen) {
  auto timings = fastTimings();
  // The spacing must outlast the 150 ms in which the test looks for a surplus request, and must be
  // over after the later wait of 400 ms.
  timings.resyncSpacing = std::chrono::milliseconds(400);
  makeClient(timings);
  // Set before signing in, so that the first focus comes from the data channel's sign-in and not
  // from a call in this test.
  client->store().setActiveInstrument(QStringLiteral("600000"));
  ASSERT_TRUE(signIn());
  ASSERT_TRUE(spinUntil([&] { return focusRequests().size() == 1; }, 3000));  // after DataAuth
  spinFor(100);

  // A tail for an empty cache cannot be merged; the store asks for a resync.
  QWebSocket *data = peer.latestData();
  peer.push(data, QStringLiteral("LastChangedKLine-0"), pqtest::barsJson({5, 6}), kCode);
  // The second broken tail falls within the spacing and must not cause another request. The call
  // for sz000001 is logged but sends nothing, as that code is not on screen. One focus after
  // DataAuth and one resync make two.
  peer.push(data, QStringLiteral("LastChangedKLine-1"), pqtest::barsJson({5, 6}), kCode);
  client->onResyncNeeded(QStringLiteral("sz000001"), QStringLiteral("not on screen"));
  ASSERT_TRUE(spinUntil([&] { return focusRequests().size() == 2; }, 3000));
  spinFor(150);
  EXPECT_EQ(focusRequests().size(), 2u);
  EXPECT_EQ(focusRequests().back().code, kCode);
  // A resync offers no levels, so the server cannot answer with another increment.
  EXPECT_EQ(checkpointLevels(focusRequests().back()), 0u);
  EXPECT_TRUE(
      log.contains(QStringLiteral("[socket] invalid increment, request full sync: sh600000 "
                                  "空缓存收到尾部增量，需要全量同步: sh600000_")));
  EXPECT_TRUE(log.contains(
      QStringLiteral("[socket] invalid increment, request full sync: sz000001 not on screen")));

  spinFor(400);  // past the spacing
  client->onResyncNeeded(kCode, QStringLiteral("again"));
  ASSERT_TRUE(spinUntil([&] { return focusRequests().size() == 3; }, 3000));
}

TEST_F(FocusPeerTest, SubscriptionRepliesKeepTheServerCodes) {
  makeClient();
  // Runs before signing in: the call has to end with an error instead of waiting for a connection.
  auto offline = pqtest::runTask(client->subscribe(kCode, QStringLiteral("gp")));
  EXPECT_EQ(offline->error, "未连接");
  ASSERT_TRUE(signIn());

  struct Reply {
    // Empty stands for a reply that does not say whether it succeeded; the code named in it then
    // decides.
    std::optional<bool> success;
    const char *body;
    const char *code;
  };
  // The steps share one client and build on each other: serverCodes is the whole list after the
  // step, so moving a row changes what the later ones must expect.
  const struct {
    const char *name;
    const char *action;
    const char *code;
    Reply reply;
    const char *error;
    const char *serverCodes;
  } steps[] = {
      {"subscribed", "InitCode", "600000", {true, "订阅成功", "sh600000"}, "", "sh600000"},
      {"refused but already there",
       "InitCode",
       "SH600000",
       {false, "已经订阅", ""},
       "",
       "sh600000"},
      {"server names the code",
       "InitCode",
       "000001",
       {std::nullopt, "", "SZ000001"},
       "",
       "sh600000,sz000001"},
      {"refused",
       "InitCode",
       "sh999999",
       {false, "订阅失败：未知代码", ""},
       "收藏失败：未知代码",
       "sh600000,sz000001"},
      {"refused without words",
       "InitCode",
       "sh999999",
       {false, "", ""},
       "收藏失败",
       "sh600000,sz000001"},
      {"removed", "DeleteCode", "600000", {true, "取消订阅成功", ""}, "", "sz000001"},
      {"removal refused",
       "DeleteCode",
       "sz000001",
       {false, "取消订阅失败", ""},
       "取消收藏失败",
       "sz000001"},
      {"removal refused without words",
       "DeleteCode",
       "sz000001",
       {false, "", ""},
       "取消收藏失败",
       "sz000001"},
  };
  for (const auto &step : steps) {
    SCOPED_TRACE(step.name);
    onControl = [&](QWebSocket *s, const NetSocketMessage &m) {
      // The request's own id goes back in the reply, so that the waiting call can find its answer.
      auto reply = pqtest::makeMessage(m.doAction, step.reply.body,
                                       QString::fromUtf8(step.reply.code), m.clientRequestID);
      reply.success = step.reply.success;
      peer.send(s, reply);
    };
    const bool init = QLatin1String(step.action) == QLatin1String("InitCode");
    const QString code = QString::fromUtf8(step.code);
    auto out = pqtest::runTask(init ? client->subscribe(code, QStringLiteral("gp"))
                                    : client->unsubscribe(code));
    EXPECT_EQ(out->error, QString::fromUtf8(step.error));
    EXPECT_EQ(client->serverCodes(), QString::fromUtf8(step.serverCodes));
    const auto sent = peer.receivedWithAction(QString::fromUtf8(step.action)).back();
    // The code on the wire is the normalised one, so 600000 goes out as sh600000. Only InitCode
    // carries the type as its body; DeleteCode sends an empty one.
    EXPECT_EQ(sent.code, pq::ensureServerCode(code));
    EXPECT_EQ(sent.bodyString(), init ? "gp" : "");
  }
  EXPECT_TRUE(log.contains(QStringLiteral("[socket] subscribe: 原始=600000 → 服务端=sh600000")));
}

}  // namespace
