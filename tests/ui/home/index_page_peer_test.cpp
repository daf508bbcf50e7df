// The home screen's refresh loop and futures subscriptions against a peer
// that answers when the test says: requests during a pass fold into one
// more pass, futures entries get their 15-second bars once per connection,
// and the bars price the entries.
#include "ui/app/app_shell_fixture.h"

#include "core/storage/storage_service.h"
#include "data/socket/socket_connection_notifier.h"
#include "data/watchlist/watchlist_notifier.h"
#include "support/index_page_test_peer.h"
#include "support/test_peer.h"
#include "ui/home/index_page.h"

#include <boost/json.hpp>

namespace {

using pq::IndexPage;
using pq::IndexPageTestPeer;
using pq::NetSocketMessage;
using pqtest::spinUntil;

pq::WatchStock entry(const char *code, const char *name = "") {
  pq::WatchStock s;
  s.code = QString::fromUtf8(code);
  s.name = QString::fromUtf8(name);
  return s;
}

class IndexPagePeerTest : public pqtest::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    ASSERT_TRUE(peer.start());
    peer.onMessage = [this](QWebSocket *s, const NetSocketMessage &m) {
      const QString &action = m.doAction;
      if (action == QLatin1String("ReLogin")) {
        peer.reply(s, m, "{}");
      } else if (action == QLatin1String("GetFavorites")) {
        if (holdFavorites)
          held.push_back({s, m});
        else
          peer.reply(s, m, favorites);
      } else if (action == QLatin1String("SubscribeFutures") ||
                 action == QLatin1String("UnsubscribeFutures")) {
        peer.reply(s, m, "");
      }
    };
    QCoro::waitFor(pq::StorageService::set(pq::StorageService::tokenKey, QStringLiteral("tok")));
    pq::SocketClientOptions options{peer.url(), peer.caPath(), {}};
    options.timings.requestSettle = std::chrono::milliseconds(1);
    options.timings.reconnectInterval = std::chrono::milliseconds(50);
    options.timings.signInFallback = std::chrono::milliseconds(20);
    client = std::make_unique<pq::SocketClient>(options);
    registry =
        std::make_unique<pq::AppRegistry>([](pq::AppRegistry &) { return pq::RouteTable{}; },
                                          pq::AppRegistryOverrides{client.get(), nullptr, {}});
    registry->socketConnection();  // follows the client from the start
    ASSERT_TRUE(QCoro::waitFor(client->ensureLoggedIn()));
    ASSERT_TRUE(spinUntil([&] { return registry->socketConnection().state().loggedIn; }, 5000));
    registry->user().setUser(pqtest::demoUser());
    // Not shown: no pass runs but those the test starts.
    page = std::make_unique<IndexPage>(*registry);
  }
  void TearDown() override {
    page.reset();
    registry.reset();
    client.reset();
    UiFixture::TearDown();
  }
  std::size_t requests(const char *action) const {
    return peer.receivedWithAction(QString::fromLatin1(action)).size();
  }
  // The instrument ids of the futures (un)subscriptions received, in order.
  QStringList futuresRequests(const char *action) const {
    QStringList out;
    for (const auto &m : peer.receivedWithAction(QString::fromLatin1(action)))
      out << QString::fromStdString(std::string(m.body.as_object().at("InstrumentID").as_string()));
    return out;
  }
  void syncFutures() { QCoro::waitFor(IndexPageTestPeer::syncFuturesListSubscriptions(*page)); }
  void releaseFavorites() {
    for (auto &[s, m] : std::exchange(held, {})) peer.reply(s, m, favorites);
  }

  pqtest::TestPeer peer;
  std::unique_ptr<pq::SocketClient> client;
  std::unique_ptr<pq::AppRegistry> registry;
  std::unique_ptr<IndexPage> page;
  boost::json::value favorites = boost::json::parse(R"([{"Code":"sh600519","Name":"贵州茅台"}])");
  bool holdFavorites = false;
  std::vector<std::pair<QWebSocket *, NetSocketMessage>> held;
};

TEST_F(IndexPagePeerTest, RefreshesDuringAPassFoldIntoOneMorePassThatReloadsFavourites) {
  struct Case {
    const char *name;
    std::vector<bool> during;  // the syncFavorites of each request made during the first pass
    std::size_t favoriteLoads;
  };
  const Case cases[] = {
      {"two presses of refresh", {true, true}, 2},
      {"a plain poll after a press keeps the reload", {true, false}, 2},
      {"polls alone add a pass without a reload", {false, false}, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = requests("GetFavorites");
    holdFavorites = true;
    bool done = false;
    [](IndexPage &p, bool *done) -> QCoro::Task<void> {
      co_await IndexPageTestPeer::refresh(p, true);
      *done = true;
    }(*page, &done);
    ASSERT_TRUE(spinUntil([&] { return held.size() == 1; }, 5000));
    ASSERT_TRUE(page->isRefreshing());
    for (const bool sync : c.during) IndexPageTestPeer::refresh(*page, sync);
    holdFavorites = false;
    releaseFavorites();
    ASSERT_TRUE(spinUntil([&] { return done && !page->isRefreshing(); }, 5000));
    EXPECT_EQ(requests("GetFavorites") - before, c.favoriteLoads);
  }
  EXPECT_EQ(registry->watchlistProvider().state().codes(), QStringList{"sh600519"});
}

TEST_F(IndexPagePeerTest, FuturesEntriesGetTheirBarsOncePerConnection) {
  pq::WatchlistNotifier &list = registry->watchlistProvider();
  list.add(entry("qh:SHFE:rb2705", "螺纹钢2705"));
  list.add(entry("qh:rb2705"));  // not exchange and instrument: never asked for
  list.add(entry("sh600519", "贵州茅台"));
  syncFutures();
  EXPECT_EQ(futuresRequests("SubscribeFutures"), QStringList{"rb2705"});
  EXPECT_EQ(page->subscribedFutures(), QSet<QString>{"qh:SHFE:rb2705"});
  const boost::json::object body =
      peer.receivedWithAction("SubscribeFutures").front().body.as_object();
  EXPECT_EQ(body.at("ExchangeID").as_string(), "SHFE");
  EXPECT_EQ(boost::json::serialize(body.at("Periods")), R"(["15s"])");

  // A 15-second bar prices the entry; other periods and codes change nothing.
  const auto bar = [](const char *code, const char *period, double close,
                      boost::json::object extra = {}) {
    boost::json::object b{
        {"Code", code},   {"Period", period}, {"StartTime", "2026-12-14T10:00:00"},
        {"Open", 3500},   {"High", 3520},     {"Low", 3490},
        {"Close", close}, {"Volume", 1200}};
    extra["Type"] = "bar";
    extra["Bar"] = b;
    return pqtest::makeMessage(QStringLiteral("FuturesBar"), extra);
  };
  IndexPageTestPeer::handleFuturesListBar(*page, bar("QH:SHFE:RB2705", "1m", 3999));
  IndexPageTestPeer::handleFuturesListBar(*page, bar("qh:DCE:m2705", "15s", 2999));
  IndexPageTestPeer::handleFuturesListBar(*page, pqtest::makeMessage("FuturesBar", "not json"));
  EXPECT_EQ(list.state().stocks[0].price, 0);
  IndexPageTestPeer::handleFuturesListBar(*page, bar("QH:SHFE:RB2705", "15s", 3512));
  const pq::WatchStock &priced = list.state().stocks[0];
  EXPECT_EQ(priced.price, 3512);
  EXPECT_EQ(priced.high, 3520);
  EXPECT_EQ(priced.volume, 1200);
  EXPECT_EQ(priced.name, QStringLiteral("螺纹钢2705"));

  // The day's change is measured against the previous settlement, else the close.
  const struct {
    boost::json::object reference;
    double change;
  } references[] = {
      {{{"PreSettlement", 3500}, {"PreClose", 3400}}, 12},
      {{{"PreClose", 3600}}, -88},
      {{{"PreSettlement", 0}, {"PreClose", 3512}}, 0},
  };
  for (const auto &r : references) {
    SCOPED_TRACE(boost::json::serialize(r.reference));
    IndexPageTestPeer::handleFuturesListBar(*page, bar("qh:SHFE:rb2705", "15s", 3512, r.reference));
    const pq::WatchStock &changed = list.state().stocks[0];
    EXPECT_DOUBLE_EQ(changed.change, r.change);
    const double reference = 3512 - r.change;
    EXPECT_DOUBLE_EQ(changed.changePct, r.change / reference * 100);
  }

  // A new connection has none of the old one's subscriptions: asked again.
  peer.latest()->close();
  ASSERT_TRUE(spinUntil([&] { return !registry->socketConnection().state().loggedIn; }, 5000));
  ASSERT_TRUE(spinUntil([&] { return futuresRequests("SubscribeFutures").size() == 2; }, 10000))
      << futuresRequests("SubscribeFutures").join(' ').toStdString();
  ASSERT_TRUE(spinUntil(
      [&] { return page->subscribedFutures() == QSet<QString>{"qh:SHFE:rb2705"}; }, 5000));

  // Gone from the list, its bars are given up.
  list.remove(QStringLiteral("qh:SHFE:rb2705"));
  syncFutures();
  EXPECT_EQ(futuresRequests("UnsubscribeFutures"), QStringList{"rb2705"});
  EXPECT_TRUE(page->subscribedFutures().isEmpty());
}

}  // namespace
