// The data channel and the focus handshake against the real stand-in server:
// DataAuth, a cold focus, an incremental refocus and merged live tails.
#include "data_channel_fixture.h"
#include "support/socket_client_test_peer.h"

using pqtest::spinUntil;
using pqtest::StandInProcess;

namespace {

const QString kPhone = QStringLiteral("13800000000");

class FocusStandInTest : public ::testing::Test {
 protected:
  static pq::SocketTimings timings() {
    pq::SocketTimings t;
    t.requestSettle = std::chrono::milliseconds(20);
    // The test stores the token first and connects the data channel itself.
    t.dataChannelDelay = std::chrono::milliseconds(5000);
    t.loadingPollSpacing = std::chrono::milliseconds(100);
    return t;
  }
  std::unique_ptr<pq::SocketClient> signedIn(StandInProcess &server) {
    auto client = std::make_unique<pq::SocketClient>(pq::SocketClientOptions{
        QUrl(server.url().toString() + QStringLiteral("/ws")), server.caPath(), timings()});
    auto image = pqtest::runTask(client->getImageCode());
    EXPECT_TRUE(image->value) << qPrintable(image->error);
    const QString code = server.waitForCode(QStringLiteral("image"));
    auto login = pqtest::runTask(client->login(kPhone, server.demoPassword(), code));
    EXPECT_TRUE(login->value) << qPrintable(login->error);
    if (!login->value) return client;
    storage.setToken(login->value->reloadtoken);
    auto data = pqtest::runTask(pq::SocketClientTestPeer::connectDataChannel(*client));
    EXPECT_EQ(data->value, true);
    return client;
  }

  pqtest::LogCapture log;
  pqtest::SocketStorage storage;
  std::vector<pq::NetSocketMessage> pushes;
};

TEST_F(FocusStandInTest, AColdFocusFillsAllFourLevelsAndARefocusBringsOnlyWhatIsMissing) {
  // A frozen market clock: no live pushes mix into the streams.
  StandInProcess server(
      {"--warmup-ms", "300", "--market-time", "2026-12-11T14:00:00", "--speed", "0.000001"});
  ASSERT_TRUE(server.start()) << qPrintable(server.stderrText());
  auto client = signedIn(server);
  ASSERT_TRUE(client->dataChannelConnected());
  EXPECT_TRUE(log.contains(QStringLiteral("[socket-data] DataAuth ✅ 成功，代际=1")));
  auto remover = client->onPush([&](const pq::NetSocketMessage &m) { pushes.push_back(m); });
  pq::ChanDataStore &store = client->store();
  const QString code = QStringLiteral("sh600519");
  store.setActiveInstrument(code);

  // The engine warms up first: "正在加载", then a full request.
  auto cold = pqtest::runTask(pqtest::done(client->focusCode(QStringLiteral("600519"))), 20000);
  ASSERT_TRUE(cold->done);
  EXPECT_EQ(cold->error, "");
  EXPECT_TRUE(
      log.contains(QStringLiteral("[socket] focusCode: sh600519 checkpoint=有 (强制全量)")));
  QStringList actions;
  for (const auto &m : pushes) actions << m.doAction;
  std::array<std::int64_t, 4> revisions{};
  std::array<std::size_t, 4> bars{};
  for (int level = 0; level < 4; ++level) {
    SCOPED_TRACE(level);
    const QString L = QString::number(level);
    EXPECT_TRUE(actions.contains("AllChanBars-" + L));
    const auto data = store.getChanData(code, L);
    ASSERT_TRUE(data);
    EXPECT_GE(data->bars.size(), 2000u);
    EXPECT_FALSE(data->fractals.empty());
    revisions[level] = store.getRevision(code, L);
    bars[level] = data->bars.size();
    EXPECT_GT(revisions[level], 0);
  }
  EXPECT_FALSE(store.getChanData(code, "3")->signalStrategies.empty());

  // The checkpoint says everything is here: no list comes again in full.
  pushes.clear();
  log.clear();
  auto warm = pqtest::runTask(pqtest::done(client->focusCode(code)), 20000);
  EXPECT_EQ(warm->error, "");
  EXPECT_TRUE(log.contains(QStringLiteral("[socket] focusCode: sh600519 checkpoint=有")));
  EXPECT_FALSE(log.contains(QStringLiteral("强制全量")));
  for (const auto &m : pushes) {
    EXPECT_FALSE(m.doAction.startsWith(QLatin1String("AllChanBars"))) << qPrintable(m.doAction);
    EXPECT_FALSE(m.doAction.startsWith(QLatin1String("FenXingPoints-"))) << qPrintable(m.doAction);
    EXPECT_FALSE(m.doAction.startsWith(QLatin1String("ZhongShu-"))) << qPrintable(m.doAction);
  }
  for (int level = 0; level < 4; ++level)
    EXPECT_EQ(store.getChanData(code, QString::number(level))->bars.size(), bars[level]) << level;
}

TEST_F(FocusStandInTest, ALiveTailIsMergedAfterTheMergerWindow) {
  // One market minute every second, mid-session.
  StandInProcess server(
      {"--warmup-ms", "0", "--market-time", "2026-12-11T10:00:00", "--speed", "60"});
  ASSERT_TRUE(server.start()) << qPrintable(server.stderrText());
  auto client = signedIn(server);
  ASSERT_TRUE(client->dataChannelConnected());
  const QString code = QStringLiteral("sz300750");
  client->store().setActiveInstrument(code);
  auto focus = pqtest::runTask(pqtest::done(client->focusCodeForce(code)), 20000);
  ASSERT_EQ(focus->error, "");

  // What the store holds at the moment the tail push has been routed.
  // (A level whose window slides comes as a whole list instead.)
  struct Seen {
    QString level;
    bool scheduled = false;
    std::int64_t barRevision = -1;
  };
  std::optional<Seen> seen;
  auto remover = client->onPush([&](const pq::NetSocketMessage &m) {
    if (seen || !m.doAction.startsWith(QLatin1String("LastChangedKLine-"))) return;
    const QString level = m.doAction.section(QLatin1Char('-'), 1);
    seen = Seen{level, client->merger().isScheduled(), client->store().getBarRevision(code, level)};
  });
  ASSERT_TRUE(spinUntil([&] { return seen.has_value(); }, 10000))
      << qPrintable(log.lines().join(QLatin1Char('\n')));
  // Queued, not applied: it lands when the merger's window ends.
  EXPECT_TRUE(seen->scheduled);
  EXPECT_TRUE(spinUntil(
      [&] { return client->store().getBarRevision(code, seen->level) > seen->barRevision; }, 2000));
}

}  // namespace
