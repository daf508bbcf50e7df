// The focus handshake against the real stand-in: warm-up, the stream of what
// the checkpoint lacks, and "SyncComplete", applied to the client's own store.
#include "data/store/chan_data_store.h"
#include "support/stand_in_harness.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

using pqtest::StandInProcess;
using pqtest::WireClient;

namespace {

boost::json::string js(const QString &s) {
  return boost::json::string(s.toStdString());
}

using Session = pqtest::SignedInSession;
using pqtest::FocusOutcome;

// One data-channel push into the store, as the client routes it.
void apply(pq::ChanDataStore &store, const pq::NetSocketMessage &m) {
  if (m.doAction == "ChanStrategySignalBatchV1")
    store.handleChanStrategySignalBatchV1(m.body, m.code);
  else
    store.handleChanPush(m.doAction, m.body, m.code);
}

// Focuses `code` with the store's checkpoint and applies the stream to it.
FocusOutcome focus(Session &s, pq::ChanDataStore &store, const QString &code) {
  return pqtest::focusAndApply(s, code, store.buildCheckpoint(code),
                               [&](const pq::NetSocketMessage &m) { apply(store, m); });
}

// Focuses as the client does: asks again while the server is loading, and
// counts the "正在加载" answers in `loading`.
FocusOutcome focusWhenLoaded(Session &s, pq::ChanDataStore &store, const QString &code,
                             int *loading = nullptr) {
  return pqtest::focusWhenLoaded(
      s, code, store.buildCheckpoint(code), [&](const pq::NetSocketMessage &m) { apply(store, m); },
      loading);
}

TEST(FocusStream, WarmUpThenEverythingThenOnlyIncrements) {
  // A frozen market clock in a session: no live pushes mix into the stream.
  StandInProcess server(
      {"--warmup-ms", "300", "--market-time", "2026-12-11T14:00:00", "--speed", "0.000001"});
  ASSERT_TRUE(server.start()) << qPrintable(server.stderrText());
  Session s;
  ASSERT_TRUE(s.open(server));
  pq::ChanDataStore store;
  store.setActiveInstrument("sh600519");

  int loading = 0;
  const FocusOutcome first = focusWhenLoaded(s, store, "sh600519", &loading);
  EXPECT_GE(loading, 1);
  ASSERT_TRUE(first.completed) << qPrintable(first.actions.join(' '));
  for (int level = 0; level < 4; ++level) {
    const QString L = QString::number(level);
    EXPECT_TRUE(first.actions.contains("AllChanBars-" + L)) << level;
    EXPECT_TRUE(first.actions.contains("FenXingPoints-" + L)) << level;
    EXPECT_TRUE(first.actions.contains("ZhongShu-" + L)) << level;
    const auto data = store.getChanData("sh600519", L);
    ASSERT_TRUE(data) << level;
    EXPECT_GE(data->bars.size(), 2000) << level;
    EXPECT_FALSE(data->fractals.empty()) << level;
  }
  EXPECT_TRUE(first.actions.contains("ChanStrategySignalBatchV1"));
  const auto daily = store.getChanData("sh600519", "3");
  EXPECT_FALSE(daily->signalStrategies.empty());

  const auto revision = store.getRevision("sh600519", "0");
  const FocusOutcome second = focus(s, store, "sh600519");  // warm: streamed at once
  ASSERT_TRUE(second.completed);
  for (const QString &a : second.actions) {
    EXPECT_FALSE(a.startsWith("AllChanBars")) << qPrintable(a);
    EXPECT_FALSE(a.startsWith("FenXingPoints-")) << qPrintable(a);
    EXPECT_FALSE(a.startsWith("ZhongShu-")) << qPrintable(a);
  }
  EXPECT_GT(store.getRevision("sh600519", "0"), revision);
  EXPECT_GE(store.getChanData("sh600519", "0")->bars.size(), 2000);
}

TEST(FocusStream, EveryChunkSizeAndCompressionDeliversTheSameData) {
  const struct {
    const char *compression;
    const char *chunkSize;
  } cases[] = {{"raw", "65536"}, {"zlib", "4096"}, {"none", "1000"}};
  QString reference;
  for (const auto &c : cases) {
    // A fixed, frozen market time keeps the three servers' data identical.
    StandInProcess server({"--warmup-ms", "0", "--compression", c.compression, "--chunk-size",
                           c.chunkSize, "--market-time", "2026-12-11T10:17:20", "--speed",
                           "0.000001"});
    ASSERT_TRUE(server.start()) << qPrintable(server.stderrText());
    Session s;
    ASSERT_TRUE(s.open(server)) << c.compression;
    pq::ChanDataStore store;
    store.setActiveInstrument("sz000001");
    const FocusOutcome f = focusWhenLoaded(s, store, "sz000001");
    ASSERT_TRUE(f.completed) << c.compression;
    // The checkpoint is a digest of everything held.
    const QString checkpoint = store.buildCheckpoint("sz000001");
    EXPECT_TRUE(checkpoint.contains("\"order\":3")) << c.compression;
    if (reference.isEmpty()) reference = checkpoint;
    EXPECT_EQ(checkpoint, reference) << c.compression << " " << c.chunkSize;
  }
}

TEST(FocusStream, FocusNeedsASignedInConnectionAndAKnownCode) {
  StandInProcess server({"--warmup-ms", "0"});
  ASSERT_TRUE(server.start());
  WireClient anonymous;
  ASSERT_TRUE(anonymous.open(QUrl(server.url().toString() + "/ws"), server.caPath()));
  auto refused = anonymous.request("FocusCode", js("{}"), QString("sh600519"));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->success, false);

  Session s;
  ASSERT_TRUE(s.open(server));
  auto unknown = s.control.request("FocusCode", js("{}"), QString("sh999999"));
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->success, false);
}

}  // namespace

namespace {

TEST(FocusStream, LiveBarsFollowTheMarketClock) {
  // A market step every 3.75 s, mid-session.
  StandInProcess server(
      {"--warmup-ms", "0", "--market-time", "2026-12-11T10:00:05", "--speed", "4"});
  ASSERT_TRUE(server.start());
  Session s;
  ASSERT_TRUE(s.open(server));
  pq::ChanDataStore store;
  QStringList resyncs;
  store.onResyncNeeded = [&](const QString &, const QString &reason) { resyncs << reason; };
  store.setActiveInstrument("sz300750");
  ASSERT_TRUE(focusWhenLoaded(s, store, "sz300750").completed);
  const auto before = store.getChanData("sz300750", "0")->bars.back();

  // Every push is applied in order, as the client does: a new minute
  // slides the bar window and comes as the whole list, the minute's own
  // changes as tails. Whether the first push after the sync is one or the
  // other depends on when the machine got round to it, so follow them until
  // the last bar has moved, each merging cleanly and none moving it back.
  bool moved = false;
  QElapsedTimer waited;
  waited.start();
  while (!moved && waited.elapsed() < 30000) {
    auto live = s.data.waitFor([](const pq::NetSocketMessage &) { return true; },
                               int(30000 - waited.elapsed()));
    if (!live) break;
    EXPECT_EQ(live->code, "sz300750") << qPrintable(live->doAction);
    apply(store, *live);
    const auto after = store.getChanData("sz300750", "0")->bars.back();
    EXPECT_GE(after.index, before.index);
    moved = after.index > before.index || !(after == before);
  }
  EXPECT_TRUE(moved) << "no live push moved the last bar";
  EXPECT_TRUE(resyncs.isEmpty()) << qPrintable(resyncs.join(QStringLiteral("; ")));
}

TEST(FocusStream, NothingOfACodeIsStreamedBeforeItsSyncAndLiveChangesFollowIt) {
  // A market step every 0.25 s; the first focus is answered "正在加载".
  StandInProcess server(
      {"--warmup-ms", "300", "--market-time", "2026-12-11T10:00:05", "--speed", "60"});
  ASSERT_TRUE(server.start());
  Session s;
  ASSERT_TRUE(s.open(server));
  pq::ChanDataStore store;
  store.setActiveInstrument("sz300750");
  const auto first = focus(s, store, "sz300750");
  ASSERT_EQ(first.reply, QStringLiteral("正在加载"));

  // Not asked again yet: the code becomes ready and the market moves on, but
  // a client without the lists must not be sent their changes.
  QTest::qWait(1500);
  const auto leaked = [](std::deque<pq::NetSocketMessage> &inbox) {
    QStringList out;
    for (const auto &m : inbox)
      if (m.code == QLatin1String("sz300750")) out << m.doAction;
    return out;
  };
  EXPECT_TRUE(leaked(s.data.inbox()).isEmpty()) << qPrintable(leaked(s.data.inbox()).join(','));
  EXPECT_TRUE(leaked(s.control.inbox()).isEmpty());

  QStringList resyncs;
  store.onResyncNeeded = [&](const QString &, const QString &reason) { resyncs << reason; };
  ASSERT_TRUE(focusWhenLoaded(s, store, "sz300750").completed);
  // After the sync the live changes come, and join what the client holds.
  auto live = s.data.waitFor(
      [](const pq::NetSocketMessage &m) { return m.code == QLatin1String("sz300750"); }, 10000);
  ASSERT_TRUE(live);
  apply(store, *live);
  EXPECT_TRUE(resyncs.isEmpty()) << qPrintable(resyncs.join(QStringLiteral("; ")));
}

TEST(FocusStream, TheFirstFocusOfACodeWaitsForItsComputationUpToTheBound) {
  const struct {
    const char *wait;
    bool streamed;
  } cases[] = {{"focus-wait-ms=20000", true}, {"focus-wait-ms=0", false}};
  for (const auto &c : cases) {
    StandInProcess server({"--limit", c.wait});
    ASSERT_TRUE(server.start()) << qPrintable(server.stderrText());
    Session s;
    ASSERT_TRUE(s.open(server));
    pq::ChanDataStore store;
    store.setActiveInstrument("sh600036");
    const FocusOutcome first = focus(s, store, "sh600036");
    EXPECT_EQ(first.completed, c.streamed) << c.wait << " " << qPrintable(first.reply);
    if (!c.streamed) {
      EXPECT_EQ(first.reply, QStringLiteral("正在加载")) << c.wait;
      continue;
    }
    for (int level = 0; level < 4; ++level)
      EXPECT_TRUE(first.actions.contains("AllChanBars-" + QString::number(level))) << level;
  }
}

// A market step every 0.25 s, recomputed every second, and no waiting for a
// computation or encoding: an answer that needs more than is ready is
// "正在加载". The store notes every resync it would ask for.
struct FastMarket {
  StandInProcess server{
      {"--market-time", "2026-12-11T10:00:05", "--speed", "60", "--limit", "focus-wait-ms=0"}};
  Session s;
  pq::ChanDataStore store;
  QStringList resyncs;

  bool open() {
    store.onResyncNeeded = [this](const QString &, const QString &reason) { resyncs << reason; };
    return server.start() && s.open(server);
  }
  // Applies whatever the data channel brings for `ms`.
  void listen(int ms) {
    const QDeadlineTimer until(ms);
    while (!until.hasExpired())
      if (auto m = s.data.waitFor([](const auto &) { return true; }, 100)) apply(store, *m);
  }
};

TEST(FocusStream, ARefocusWhoseCheckpointHoldsTheBarsIsStreamedAtOnceAfterTheMarketMoved) {
  FastMarket f;
  ASSERT_TRUE(f.open()) << qPrintable(f.server.stderrText());
  f.store.setActiveInstrument("sz300750");
  ASSERT_TRUE(focusWhenLoaded(f.s, f.store, "sz300750").completed);
  // Computed again since it was streamed: the lists encoded for its first
  // focus are out of date.
  auto live = f.s.data.waitFor(
      [](const pq::NetSocketMessage &m) { return m.code == QLatin1String("sz300750"); }, 10000);
  ASSERT_TRUE(live);
  apply(f.store, *live);
  f.listen(300);

  pq::ChanDataStore other;
  other.setActiveInstrument("sh600519");
  ASSERT_TRUE(focusWhenLoaded(f.s, other, "sh600519").completed);
  f.store.setActiveInstrument("sz300750");
  const FocusOutcome again = focus(f.s, f.store, "sz300750");
  ASSERT_TRUE(again.completed) << qPrintable(again.reply);
  for (const QString &a : again.actions) EXPECT_FALSE(a.startsWith("AllChanBars")) << qPrintable(a);
  EXPECT_TRUE(f.resyncs.isEmpty()) << qPrintable(f.resyncs.join(QStringLiteral("; ")));
}

TEST(FocusStream, AMarketThatMovesFasterThanItsListsAreEncodedIsStillStreamed) {
  // Each computation can be out of date by the time the client, asking
  // again a second later as it does, comes for the lists encoded of the one
  // before.
  FastMarket f;
  ASSERT_TRUE(f.open()) << qPrintable(f.server.stderrText());
  f.store.setActiveInstrument("sh600519");
  int loading = 0;
  const FocusOutcome first = pqtest::focusWhenLoaded(
      f.s, "sh600519", f.store.buildCheckpoint("sh600519"),
      [&](const pq::NetSocketMessage &m) { apply(f.store, m); }, &loading, 12000, 1000);
  ASSERT_TRUE(first.completed) << loading << " loading answers";
  EXPECT_LE(loading, 3);
  // The live changes that follow fit onto what was streamed.
  f.listen(2000);
  EXPECT_TRUE(f.resyncs.isEmpty()) << qPrintable(f.resyncs.join(QStringLiteral("; ")));
  for (int level = 0; level < 4; ++level)
    EXPECT_EQ(f.store.getChanData("sh600519", QString::number(level))->bars.size(), 2200u) << level;
}

TEST(FocusStream, SubscriptionsAreKeptAndComeBackWithTheNextSignIn) {
  StandInProcess server({"--warmup-ms", "0"});
  ASSERT_TRUE(server.start());
  {
    Session s;
    ASSERT_TRUE(s.open(server));
    const struct {
      const char *action, *code;
      bool success;
      const char *body;
    } steps[] = {
        {"InitCode", "600519", true, "订阅成功"},  // bare digits are understood
        {"InitCode", "sh600519", true, "已经订阅"},
        {"InitCode", "SZ000001", true, "订阅成功"},
        {"InitCode", "sh999999", false, "未知代码"},
        {"DeleteCode", "sz000001", true, "取消订阅成功"},
        {"DeleteCode", "sz000001", false, "未订阅"},
        {"InitCode", "sz300750", true, "订阅成功"},
    };
    for (const auto &t : steps) {
      auto r = s.control.request(t.action, js(t.action == QString("InitCode") ? "gp" : ""),
                                 QString(t.code));
      ASSERT_TRUE(r) << t.action << t.code;
      EXPECT_EQ(r->success, t.success) << t.action << " " << t.code;
      EXPECT_TRUE(r->bodyString().contains(QString::fromUtf8(t.body)))
          << t.action << " " << t.code << " " << qPrintable(r->bodyString());
    }
  }
  WireClient c;
  ASSERT_TRUE(c.open(QUrl(server.url().toString() + "/ws"), server.caPath()));
  ASSERT_TRUE(c.request("GetImageCode", js("")));
  auto login = c.request("Login",
                         boost::json::object{{"UserPhone", "13800000000"},
                                             {"UserPass", js(server.demoPassword())},
                                             {"ImageCode", js(server.waitForCode("image"))},
                                             {"ClientType", "app"},
                                             {"Platform", "windows"}},
                         QString());
  ASSERT_TRUE(login && login->success == true);
  EXPECT_EQ(login->code, "sh600519,sz300750");
  const auto body = login->parsedBody().as_object();
  EXPECT_EQ(body.at("stockNames").as_object().at("sh600519"), "贵州茅台");
  EXPECT_GT(body.at("subscriptionTimes").as_object().at("sz300750").as_int64(), 0);
}

}  // namespace
