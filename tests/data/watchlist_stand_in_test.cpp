// The watchlist against the real stand-in: a signed-in user's 20 favourites
// filled with names and prices in one quote request, kept across a restart,
// and following the server's favourites when they change elsewhere.
#include "data/quotes/quote_service.h"
#include "data/watchlist/watchlist_notifier.h"
#include "server/market/market_model.h"
#include "server/market/market_universe.h"
#include "socket_test_support.h"
#include "watchlist_test_support.h"

#include <QTimeZone>

#include <iostream>

namespace {

using pqtest::StandInProcess;

// Follows one watchlist through sign-in, restart and a change made from another session, with the
// server running as a separate process. The seed is shared: the server gets it as an argument and
// the test builds its own MarketModel from it, so expected prices are computed, not copied.
// Favourites must be on the server before signIn(), because the first sync uses the snapshot the
// client holds after login. The captured log ties the phases together, since its quote request
// lines show which steps went to the network.
constexpr quint64 kSeed = 5;
const QString kPhone = QStringLiteral("13800000000");

class WatchlistStandInTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.start()) << qPrintable(server.stderrText());
    // The first 20 instruments that are not futures, in the universe's order. That order is also
    // the one the watchlist is later expected to have.
    for (const auto &i : pqs::MarketUniverse::instance().instruments())
      if (!i.isFutures() && codes.size() < 20) codes << i.code;
    ASSERT_EQ(codes.size(), 20);
  }

  // The image code has to be requested first; the server process then reveals its text, which
  // login() needs. Failures use EXPECT because a fatal assertion cannot return from a function
  // with a return value, so the client is handed back even then.
  std::unique_ptr<pq::SocketClient> signIn() {
    pq::SocketTimings t;
    // Short waits, so that each sign-in costs the test little time.
    t.requestSettle = std::chrono::milliseconds(20);
    t.dataChannelDelay = std::chrono::milliseconds(50);
    auto client = std::make_unique<pq::SocketClient>(pq::SocketClientOptions{
        QUrl(server.url().toString() + QStringLiteral("/ws")), server.caPath(), t});
    auto image = pqtest::runTask(client->getImageCode());
    EXPECT_TRUE(image->value) << qPrintable(image->error);
    const QString code = server.waitForCode(QStringLiteral("image"));
    auto login = pqtest::runTask(client->login(kPhone, server.demoPassword(), code));
    EXPECT_TRUE(login->value) << qPrintable(login->error);
    return client;
  }

  // Another device of the same user changes the server's favourites.
  template <typename F>
  void elsewhere(F change) {
    // Opens a session of its own and closes both of its sockets after the change, so the client
    // under test is not involved.
    pqtest::SignedInSession other;
    ASSERT_TRUE(other.open(server));
    change(other.control);
    other.control.close();
    other.data.close();
  }

  int quoteRequests() const {
    // Counts log lines with this prefix, so it depends on the wording of the quote service's log
    // message.
    return int(log.lines().filter(QStringLiteral("[Quote] 腾讯API: ")).size());
  }

  static void show(const char *when, const pq::WatchlistState &state) {
    std::cout << "[ watchlist ] " << when << ": " << state.stocks.size() << " entries\n";
    for (const auto &s : state.stocks)
      std::cout << "[ watchlist ]   " << qPrintable(s.code) << ' ' << qPrintable(s.name)
                << (s.isPinned ? " pinned" : "") << " price " << s.price << " time "
                << qPrintable(s.quoteTime ? s.quoteTime->toString(Qt::ISODate) : "-") << '\n';
  }

  // The speed nearly stops the market clock: a minute of test time moves it by 60 microseconds, so
  // quotes stay at 13:45:07 and can be computed in advance.
  StandInProcess server{{"--seed", QString::number(kSeed), "--market-time", "2026-12-14T13:45:07",
                         "--speed", "0.000001"}};
  QStringList codes;
  pqtest::LogCapture log;
  pqtest::WatchlistStorage storage;
};

// Adding the codes one by one in order fixes the server's order, which the first sync must
// reproduce.
TEST_F(WatchlistStandInTest, TwentyFavouritesFillInOneRequestSurviveARestartAndFollowTheServer) {
  elsewhere([&](pqtest::WireClient &c) {
    for (const QString &code : codes)
      ASSERT_TRUE(c.request(QStringLiteral("InitCode"), boost::json::string("gp"), code));
  });

  // Sign-in: the snapshot becomes the watchlist, one request fills it.
  auto client = signIn();
  ASSERT_TRUE(client->hasServerSubscriptionSnapshot());
  // Shared by the notifiers before and after the restart, so it is declared first and outlives
  // both.
  pq::QuoteService quotes{QUrl(server.quoteUrl())};
  auto list = std::make_unique<pq::WatchlistNotifier>(quotes);
  list->syncFromServer(client->serverCodes().split(QLatin1Char(','), Qt::SkipEmptyParts),
                       client->serverStockNames(), client->serverSubscriptionTimes());
  // The local list starts empty, so every code is appended in the server's order.
  ASSERT_EQ(list->state().codes(), codes);
  QCoro::waitFor(list->refreshQuotes());
  show("after one quote request", list->state());

  EXPECT_EQ(quoteRequests(), 1);
  EXPECT_TRUE(log.contains(QStringLiteral("[Quote] 腾讯API: 请求 20 只, 返回 20 只")));
  const pqs::MarketModel model(kSeed);
  // The same wall-clock time in two forms: the model takes it labelled as UTC, while the quote
  // carries it in UTC+8, cut to the minute.
  const QDateTime marketNow(QDate(2026, 12, 14), QTime(13, 45, 7), Qt::UTC);
  const QDateTime quoteTime(QDate(2026, 12, 14), QTime(13, 45), QTimeZone(8 * 3600));
  for (const auto &s : list->state().stocks) {
    SCOPED_TRACE(s.code.toStdString());
    const pqs::Instrument &i = *pqs::MarketUniverse::instance().find(s.code);
    EXPECT_EQ(s.name, i.name);
    // Half of the second decimal, which allows for a price rounded to two places.
    EXPECT_NEAR(s.price, model.quote(i, marketNow).last, 0.005);
    EXPECT_EQ(s.quoteTime, quoteTime);
    EXPECT_GT(s.addedAt, 0);
  }
  EXPECT_EQ(list->state().stocks[0].name, "贵州茅台");

  // Restart: the stored list comes back with its codes, names, order, pins
  // and added times. Prices are not written on every poll; the first refresh
  // after the start brings them back.
  const auto entry = [](const pq::WatchStock &s) {
    return QStringList{s.code, s.name, QString::number(s.addedAt), s.isPinned ? "pinned" : ""};
  };
  // Copied out as plain strings, because the notifier they come from is destroyed before the
  // comparison.
  std::vector<QStringList> kept;
  for (const auto &s : list->state().stocks) kept.push_back(entry(s));
  // The notifier and the client go before storage is closed and reopened. With no client left, the
  // restored list can come only from storage.
  list.reset();
  client.reset();
  storage.restart();
  list = std::make_unique<pq::WatchlistNotifier>(quotes);
  show("after a restart", list->state());
  std::vector<QStringList> restored;
  for (const auto &s : list->state().stocks) restored.push_back(entry(s));
  EXPECT_EQ(restored, kept);
  QCoro::waitFor(list->refreshQuotes());
  // A copy, taken after the second quote request, against which the prices after the favourites
  // sync are compared.
  const pq::WatchlistState before = list->state();
  EXPECT_GT(before.stocks[0].price, 0);

  // Elsewhere the user drops one code, pins one and reverses the order.
  QStringList serverOrder = codes.mid(1);
  // Leaves 19 codes running from codes[19] down to codes[1].
  std::reverse(serverOrder.begin(), serverOrder.end());
  elsewhere([&](pqtest::WireClient &c) {
    // The code is deleted first, so the order sent next names exactly the favourites that remain.
    // The pin comes last and moves its code within that order.
    ASSERT_TRUE(c.request(QStringLiteral("DeleteCode"), boost::json::string(""), codes[0]));
    boost::json::array order;
    for (const QString &code : serverOrder) order.emplace_back(code.toStdString());
    ASSERT_TRUE(c.request(QStringLiteral("SetFavoriteOrder"), boost::json::object{{"Codes", order}},
                          QString()));
    ASSERT_TRUE(c.request(QStringLiteral("SetFavoritePinned"),
                          boost::json::object{{"Code", codes[5].toStdString()}, {"IsPinned", true}},
                          codes[5]));
  });

  client = signIn();
  auto favourites = pqtest::runTask(client->getFavorites());
  ASSERT_TRUE(favourites->value) << qPrintable(favourites->error);
  list->syncFromFavorites(*favourites->value);
  show("after the favourites sync", list->state());

  // The server puts a pinned code at the top.
  QStringList expected = serverOrder;
  // In the reversed list codes[5] stands at index 19 - 5 = 14; pinning lifts it to 0 and the
  // others keep their order.
  expected.move(expected.indexOf(codes[5]), 0);
  EXPECT_EQ(list->state().codes(), expected);
  for (const auto &s : list->state().stocks) {
    SCOPED_TRACE(s.code.toStdString());
    EXPECT_EQ(s.isPinned, s.code == codes[5]);
    // Quotes held before the sync are kept.
    const auto old = std::find_if(before.stocks.begin(), before.stocks.end(),
                                  [&](const pq::WatchStock &b) { return b.code == s.code; });
    // Each remaining code was already in the list, so a missing one means the sync brought in
    // something foreign.
    ASSERT_NE(old, before.stocks.end());
    EXPECT_EQ(s.price, old->price);
    EXPECT_EQ(s.name, old->name);
  }
  // One request filled the list and one followed the restart. The favourites sync added none, so
  // the prices above were carried over, not fetched again.
  EXPECT_EQ(quoteRequests(), 2);
}

}  // namespace
