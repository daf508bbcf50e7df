// The K-line screen on the real stand-in: a stock followed through focus and
// live tails, its periods and strategies, a reopening that asks only for
// increments; a futures contract through its queries, live bars and a
// reconnect.
#include "data/socket_test_support.h"
#include "support/kline_page_test_peer.h"
#include "support/socket_client_test_peer.h"
#include "support/toast_log.h"

#include "data/quotes/quote_service.h"
#include "data/store/chan_data_store.h"
#include "ui/kline/kline_page.h"

namespace {

using pqtest::spinUntil;
using pqtest::StandInProcess;

pq::SocketTimings fastTimings() {
  pq::SocketTimings t;
  t.requestSettle = std::chrono::milliseconds(20);
  t.dataChannelDelay = std::chrono::milliseconds(5000);  // the test connects it
  t.loadingPollSpacing = std::chrono::milliseconds(100);
  return t;
}

std::unique_ptr<pq::SocketClient> signedIn(StandInProcess &server, pqtest::SocketStorage &storage) {
  auto client = std::make_unique<pq::SocketClient>(pq::SocketClientOptions{
      QUrl(server.url().toString() + QStringLiteral("/ws")), server.caPath(), fastTimings()});
  auto image = pqtest::runTask(client->getImageCode());
  EXPECT_TRUE(image->value) << qPrintable(image->error);
  const QString code = server.waitForCode(QStringLiteral("image"));
  auto login =
      pqtest::runTask(client->login(QStringLiteral("13800000000"), server.demoPassword(), code));
  EXPECT_TRUE(login->value) << qPrintable(login->error);
  if (!login->value) return client;
  storage.setToken(login->value->reloadtoken);
  auto data = pqtest::runTask(pq::SocketClientTestPeer::connectDataChannel(*client));
  EXPECT_EQ(data->value, true);
  return client;
}

// The chart shows exactly what the store holds for the period on screen.
bool chartMatchesStore(pq::KLinePage &page, pq::SocketClient &client) {
  const QString level = pq::chanLevelForPeriod(page.code(), page.currentPeriod());
  const auto data = client.store().getChanData(page.code(), level);
  const auto &bars = page.chartController().bars();
  return data && !bars.empty() && bars.size() == data->bars.size() &&
         bars.back().index == data->bars.back().index &&
         bars.back().ohlcv.close == data->bars.back().ohlcv.close;
}

class KLineStandInTest : public ::testing::Test {
 protected:
  pqtest::LogCapture log;
  pqtest::SocketStorage storage;
};

TEST_F(KLineStandInTest, AStockFillsSwitchesAndReopensWithIncrements) {
  // A frozen market: whatever comes after the reopening answers its focus.
  StandInProcess server(
      {"--warmup-ms", "300", "--market-time", "2026-12-11T10:00:00", "--speed", "0.000001"});
  ASSERT_TRUE(server.start()) << qPrintable(server.stderrText());
  auto client = signedIn(server, storage);
  ASSERT_TRUE(client->dataChannelConnected());
  pq::QuoteService quotes{QUrl(server.quoteUrl())};
  pq::KLinePageDeps deps;
  deps.client = client.get();
  deps.quotes = &quotes;
  const QString code = QStringLiteral("sh600519");

  auto page = std::make_unique<pq::KLinePage>(deps, code, std::nullopt);
  ASSERT_TRUE(
      spinUntil([&] { return !page->loading() && chartMatchesStore(*page, *client); }, 20000));
  EXPECT_EQ(page->currentPeriod(), "1d");
  ASSERT_TRUE(spinUntil([&] { return page->stockName() == QStringLiteral("贵州茅台"); }, 5000));
  EXPECT_EQ(page->windowTitle(), QStringLiteral("贵州茅台 sh600519 · 日K"));

  // Every period is reachable; the chart takes the store's snapshot of each.
  for (const char *period : {"1m", "5m", "30m", "1d"}) {
    SCOPED_TRACE(period);
    pq::KLinePageTestPeer::tapPeriod(*page, pq::KLineChartRole::main, QString::fromLatin1(period));
    EXPECT_EQ(page->pendingPeriod(), QString::fromLatin1(period));
    ASSERT_TRUE(spinUntil(
        [&] {
          return page->currentPeriod() == QLatin1String(period) &&
                 chartMatchesStore(*page, *client);
        },
        5000));
  }
  pq::KLinePageTestPeer::tapPeriod(*page, pq::KLineChartRole::main, QStringLiteral("1m"));
  ASSERT_TRUE(spinUntil([&] { return page->currentPeriod() == QLatin1String("1m"); }, 5000));

  // Another strategy: its opportunities are drawn and the switch is told.
  const auto snapshot = client->store().getChanData(code, QStringLiteral("0"));
  ASSERT_TRUE(snapshot && snapshot->signalStrategies.size() >= 2);
  QString other;
  for (const auto &d : snapshot->signalStrategies)
    if (d.id != page->signalStrategyId()) other = d.id;
  pqtest::ToastLog toasts(page.get());
  pq::KLinePageTestPeer::chooseSignalStrategy(*page, other, snapshot);
  EXPECT_EQ(page->signalStrategyId(), other);
  EXPECT_TRUE(toasts.last().startsWith(QStringLiteral("已切换到"))) << qPrintable(toasts.last());
  const auto drawn = page->chartController().chanData();
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawn->structureOpportunities, client->store()
                                               .getChanData(code, QStringLiteral("0"))
                                               ->selectSignalStrategy(other)
                                               .structureOpportunities);

  // Leave and come back: the stored chart shows at once, the focus carries a
  // checkpoint of what is held, and only increments come back.
  page.reset();
  std::vector<QString> actions;
  auto recorder =
      client->onPush([&](const pq::NetSocketMessage &m) { actions.push_back(m.doAction); });
  const QString sent = QStringLiteral("[socket] focusCode: sh600519 checkpoint=有");
  const qsizetype focusesBefore = log.lines().filter(sent).size();
  page = std::make_unique<pq::KLinePage>(deps, code, std::nullopt);
  EXPECT_EQ(page->currentPeriod(), "1m") << "the period was saved";
  QCoreApplication::processEvents();
  EXPECT_FALSE(page->chartController().bars().empty()) << "shown before the server answered";
  EXPECT_TRUE(client->store().buildCheckpoint(code).contains(QStringLiteral("\"lastBarIndex\"")));
  ASSERT_TRUE(spinUntil([&] { return log.lines().filter(sent).size() > focusesBefore; }, 5000));
  EXPECT_FALSE(log.lines().filter(sent).last().contains(QStringLiteral("强制全量")));
  pqtest::spinFor(2000);
  EXPECT_FALSE(log.contains(QStringLiteral("retry once with full snapshot")));
  for (const QString &a : actions)
    EXPECT_FALSE(a.startsWith(QLatin1String("AllChanBars")))
        << qPrintable(a) << " of "
        << qPrintable(QStringList(actions.begin(), actions.end()).join(QLatin1Char(' ')));
  EXPECT_TRUE(chartMatchesStore(*page, *client));
}

TEST_F(KLineStandInTest, OpeningChartsLeavesTheFavouritesAsTheyWere) {
  StandInProcess server;
  ASSERT_TRUE(server.start()) << qPrintable(server.stderrText());
  auto client = signedIn(server, storage);
  ASSERT_TRUE(client->dataChannelConnected());
  const auto favourites = [&] {
    auto listed = pqtest::runTask(client->getFavorites());
    EXPECT_TRUE(listed->value) << qPrintable(listed->error);
    std::vector<QString> codes;
    for (const pq::FavoriteItem &f : listed->value.value_or(std::vector<pq::FavoriteItem>{}))
      codes.push_back(f.code.toLower());
    return codes;
  };
  const std::vector<QString> before = favourites();
  pq::KLinePageDeps deps;
  deps.client = client.get();
  for (const char *code : {"sh600519", "sz000001", "sh601318"}) {
    SCOPED_TRACE(code);
    ASSERT_EQ(std::count(before.begin(), before.end(), QString::fromLatin1(code)), 0);
    auto page = std::make_unique<pq::KLinePage>(deps, QString::fromLatin1(code), std::nullopt);
    ASSERT_TRUE(
        spinUntil([&] { return !page->loading() && chartMatchesStore(*page, *client); }, 20000))
        << "a code that is no favourite still opens";
  }
  EXPECT_EQ(favourites(), before);
  EXPECT_FALSE(log.contains(QStringLiteral("[socket] subscribe:")));
}

TEST_F(KLineStandInTest, AStockChartFollowsTheLiveTail) {
  // A running market: a market minute per real second.
  StandInProcess server(
      {"--warmup-ms", "0", "--market-time", "2026-12-11T10:00:00", "--speed", "60"});
  ASSERT_TRUE(server.start()) << qPrintable(server.stderrText());
  auto client = signedIn(server, storage);
  ASSERT_TRUE(client->dataChannelConnected());
  pq::KLinePageDeps deps;
  deps.client = client.get();
  pq::KLinePage page(deps, QStringLiteral("sz000001"), QStringLiteral("平安银行"));
  ASSERT_TRUE(
      spinUntil([&] { return !page.loading() && chartMatchesStore(page, *client); }, 20000));
  pq::KLinePageTestPeer::tapPeriod(page, pq::KLineChartRole::main, QStringLiteral("1m"));
  ASSERT_TRUE(spinUntil([&] { return page.currentPeriod() == QLatin1String("1m"); }, 5000));
  // Each tail push moves the chart's last bar with the store's.
  for (int push = 0; push < 3; ++push) {
    const std::int64_t before = page.chartController().barRevision();
    ASSERT_TRUE(spinUntil([&] { return page.chartController().barRevision() > before; }, 10000));
    EXPECT_TRUE(chartMatchesStore(page, *client));
  }
}

TEST_F(KLineStandInTest, AFuturesContractLoadsEachPeriodFollowsLiveBarsAndRestores) {
  StandInProcess server(
      {"--warmup-ms", "0", "--market-time", "2026-12-11T10:00:00", "--speed", "60"});
  ASSERT_TRUE(server.start()) << qPrintable(server.stderrText());
  auto client = signedIn(server, storage);
  ASSERT_TRUE(client->dataChannelConnected());
  pq::KLinePageDeps deps;
  deps.client = client.get();
  const QString code = QStringLiteral("qh:SHFE:rb2705");
  auto page = std::make_unique<pq::KLinePage>(deps, code, QStringLiteral("螺纹钢2705"));
  ASSERT_TRUE(
      spinUntil([&] { return !page->loading() && chartMatchesStore(*page, *client); }, 20000));
  EXPECT_EQ(page->windowTitle(), QStringLiteral("螺纹钢2705 qh:SHFE:rb2705 · 15秒"));

  for (const char *period : {"1m", "5m", "30m", "15s"}) {
    SCOPED_TRACE(period);
    page->selectPeriod(pq::KLineChartRole::main, QString::fromLatin1(period));
    ASSERT_TRUE(
        spinUntil([&] { return !page->loading() && chartMatchesStore(*page, *client); }, 10000));
  }
  // Live bars move the chart and the day fields.
  const std::int64_t before = page->chartController().barRevision();
  ASSERT_TRUE(spinUntil([&] { return page->chartController().barRevision() > before; }, 10000));
  EXPECT_GT(page->dayPrice(), 0);

  // A new data channel: subscribed again and queried again.
  const std::int64_t revision = client->store().getBarRevision(code, QStringLiteral("0"));
  pq::SocketClientTestPeer::disconnectDataChannel(*client);
  auto data = pqtest::runTask(pq::SocketClientTestPeer::connectDataChannel(*client));
  ASSERT_EQ(data->value, true);
  EXPECT_TRUE(log.contains(QStringLiteral("当前为期货，跳过股票 FocusCode")));
  ASSERT_TRUE(spinUntil(
      [&] {
        return client->store().getBarRevision(code, QStringLiteral("0")) > revision + 1 &&
               chartMatchesStore(*page, *client);
      },
      10000));
}

}  // namespace
