// The home screen's refresh loop and futures subscriptions against a peer
// that answers when the test says: requests during a pass fold into one
// more pass, futures entries get their 15-second bars once per connection,
// and the bars price the entries.
#include "ui/app/app_shell_fixture.h"

#include "core/client_settings.h"
#include "core/storage/storage_service.h"
#include "data/alerts/alert_service.h"
#include "data/socket/socket_connection_notifier.h"
#include "data/watchlist/watchlist_notifier.h"
#include "server/net/http_server.h"
#include "support/index_page_test_peer.h"
#include "support/test_peer.h"
#include "ui/home/index_page.h"
#include "ui/home/index_quote_card.h"
#include "ui/home/index_strip.h"
#include "ui/widgets/pq_format.h"

#include <QStringEncoder>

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

// The quote service's line of a code: name, price, the change and percent.
QString quoteLine(const char *code, const char *name, double price, double change, double pct) {
  QStringList f(40, QStringLiteral("0"));
  f[1] = QString::fromUtf8(name);
  f[3] = QString::number(price, 'f', 2);
  f[30] = QStringLiteral("20261214100000");
  f[31] = QString::number(change, 'f', 2);
  f[32] = QString::number(pct, 'f', 2);
  return QStringLiteral("v_%1=\"%2\";\n").arg(QLatin1String(code), f.join(QLatin1Char('~')));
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
    // A quote service that answers what the test says.
    QString error;
    ASSERT_TRUE(quotePeer.listen(QHostAddress::LocalHost, 0, nullptr, &error)) << qPrintable(error);
    quotePeer.route("/q=", [this](const pqs::HttpRequest &r) {
      quotePaths << QString::fromUtf8(QByteArray::fromPercentEncoding(r.path));
      pqs::HttpResponse response;
      response.status = quoteStatus;
      response.contentType = "text/html; charset=GBK";
      response.body = QStringEncoder("GBK").encode(quoteBody);
      return response;
    });
    pq::ClientSettings settings = pq::clientSettings();
    settings.quoteUrl = quotePeer.baseUrl();
    pq::setClientSettings(settings);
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
  pqs::HttpServer quotePeer;
  QString quoteBody;
  int quoteStatus = 200;
  QStringList quotePaths;  // each quote request's path, decoded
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

TEST_F(IndexPagePeerTest, TheIndexStripTakesItsQuotesInThePollsRequestForWhatTheListDoesNotHold) {
  // An alert on a code the list does not hold: asked for with the indexes.
  QCoro::waitFor(
      pq::AlertService::setAlertThreshold(QStringLiteral("sz000002"), QStringLiteral("up"), 99));
  quoteBody = quoteLine("sh000001", "上证指数", 3245.67, 12.34, 0.38) +
              quoteLine("sz399001", "深证成指", 10523.45, -23.1, -0.22) +
              quoteLine("sz000002", "万科A", 8.8, 0.1, 1.15);  // 创业板指 the service does not know
  QCoro::waitFor(IndexPageTestPeer::refresh(*page, true));
  pq::IndexStrip &strip = *page->indexStrip();
  const struct {
    const char *code;
    const char *value, *change;
    QColor colour;
  } shown[] = {
      {"sh000001", "3245.67", "+12.34  +0.38%", pq::stockColor(1)},
      {"sz399001", "10523.45", "-23.10  -0.22%", pq::stockColor(-1)},
      {"sz399006", "--", "", pq::PqColors::textMuted()},
  };
  for (const auto &c : shown) {
    SCOPED_TRACE(c.code);
    const pq::IndexQuoteCard *card = strip.card(QString::fromLatin1(c.code));
    EXPECT_EQ(card->valueText(), QString::fromUtf8(c.value));
    EXPECT_EQ(card->changeText(), QString::fromUtf8(c.change));
    EXPECT_EQ(card->valueColor(), c.colour);
  }
  // One request for the list, one for the rest.
  EXPECT_EQ(quotePaths, (QStringList{QStringLiteral("/q=sh600519"),
                                     QStringLiteral("/q=sh000001,sz399001,sz399006,sz000002")}));

  // A poll that fails keeps what the strip shows; one that answers without
  // an index shows "--" for it.
  quoteStatus = 500;
  QCoro::waitFor(IndexPageTestPeer::refresh(*page, false));
  EXPECT_EQ(strip.card(QStringLiteral("sh000001"))->valueText(), QStringLiteral("3245.67"));
  quoteStatus = 200;
  quoteBody = quoteLine("sz399006", "创业板指", 2100.5, 0, 0);
  QCoro::waitFor(IndexPageTestPeer::refresh(*page, false));
  EXPECT_EQ(strip.card(QStringLiteral("sh000001"))->valueText(), QStringLiteral("--"));
  EXPECT_EQ(strip.card(QStringLiteral("sz399006"))->valueText(), QStringLiteral("2100.50"));
  EXPECT_EQ(strip.card(QStringLiteral("sz399006"))->changeText(), QStringLiteral("+0.00  +0.00%"));
}

}  // namespace
