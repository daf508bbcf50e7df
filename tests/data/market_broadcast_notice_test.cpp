// The unread state of the market broadcasts: refreshed from the server's
// list against each person's stored last-read mark.
#include "data/broadcast/market_broadcast_notice_notifier.h"

#include "socket_test_support.h"
#include "support/test_peer.h"

#include <boost/json.hpp>

namespace pq {

// Drives a refresh with a list loader of the test's own.
class MarketBroadcastNoticeNotifierTestPeer {
 public:
  using Loader = MarketBroadcastNoticeNotifier::Loader;
  // The loader takes the place of the request, so these tests need neither a client nor a server.
  // The notifier is passed by reference and must outlive the returned task.
  static QCoro::Task<void> refresh(MarketBroadcastNoticeNotifier &n, Loader load,
                                   std::int64_t personId, bool force) {
    return n._refresh(true, std::move(load), personId, force);
  }
};

}  // namespace pq

namespace {

using pq::MarketBroadcastItem;
using pq::MarketBroadcastNoticeNotifier;
using pq::MarketBroadcastNoticeState;
using pq::NetSocketMessage;
using pqtest::makeMessage;

MarketBroadcastItem item(std::int64_t id, const char *message = "") {
  MarketBroadcastItem b;
  b.quotesId = id;
  b.message = QString::fromUtf8(message);
  return b;
}

// A person without a stored mark reads as 0, the same as a stored 0.
std::int64_t storedMark(std::int64_t person) {
  return pq::StorageService::get<std::int64_t>(
             MarketBroadcastNoticeNotifier::lastReadStorageKey(person))
      .value_or(0);
}

class MarketBroadcastNoticeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peer.start());
    client =
        std::make_unique<pq::SocketClient>(pq::SocketClientOptions{peer.url(), peer.caPath(), {}});
    // Has to be in place before ensureLoggedIn runs, as the sign-in waits for the answer to its
    // ReLogin.
    peer.onMessage = [this](QWebSocket *s, const NetSocketMessage &m) {
      if (m.doAction == QLatin1String("ReLogin")) {
        peer.reply(s, m, "{}");
      } else if (m.doAction == QLatin1String("GetMarketBroadcast")) {
        // The list is read when the request arrives, so a test can change it between two
        // refreshes.
        peer.reply(s, m, list);
      }
    };
    storage.setToken(QStringLiteral("tok-1"));
    ASSERT_TRUE(QCoro::waitFor(client->ensureLoggedIn()));
    removeListener =
        notifier.addListener([this](const MarketBroadcastNoticeState &s) { seen.push_back(s); });
  }

  // The coroutine takes all it needs as parameters, which live in its own frame. Captures would
  // live in the temporary lambda, which is gone at the end of the statement. The bool only gives
  // runTask a value to wait for.
  void refresh(std::int64_t person, bool force = false) {
    auto done = pqtest::runTask([](MarketBroadcastNoticeNotifier &n, pq::SocketClient &c,
                                   std::int64_t p, bool f) -> QCoro::Task<bool> {
      co_await n.refresh(c, p, f);
      co_return true;
    }(notifier, *client, person, force));
    ASSERT_TRUE(done->done);
  }
  std::size_t requests() const { return peer.receivedWithAction("GetMarketBroadcast").size(); }

  pqtest::SocketStorage storage;
  pqtest::TestPeer peer;
  std::unique_ptr<pq::SocketClient> client;
  MarketBroadcastNoticeNotifier notifier;
  std::vector<MarketBroadcastNoticeState> seen;
  pq::ListenerRemover removeListener;
  // Two entries share the largest id 5, and one of them spells its keys with capitals. Its message
  // reaches the reader as a backslash, a u and four hex digits, because the JSON escapes the
  // backslash; the reader has to turn that into 五.
  boost::json::value list = boost::json::parse(
      R"([{"quotesId":3,"message":"三"},{"QuotesId":5,"Message":"\\u4e94"},
          {"quotesId":4},{"quotesId":5,"message":"again"}])");
};

TEST_F(MarketBroadcastNoticeTest, UnreadIsPerPersonUntilTheBroadcastScreenMarksItRead) {
  // The mark equals the largest id in the list, and only a larger id counts as unread.
  QCoro::waitFor(pq::StorageService::set(MarketBroadcastNoticeNotifier::lastReadStorageKey(7),
                                         std::int64_t{5}));

  refresh(7);
  auto s = notifier.state();
  EXPECT_FALSE(s.hasUnread);
  EXPECT_EQ(s.personId, 7);
  EXPECT_EQ(s.latestQuotesId, 5);
  ASSERT_TRUE(s.latestItem.has_value());
  EXPECT_EQ(s.latestItem->message, QStringLiteral("五"));  // the first with the largest id

  refresh(8);
  // Person 8 has no mark, so 5 is compared with 0. The refresh itself must not store one, or the
  // notice would vanish before anybody had seen it.
  EXPECT_TRUE(notifier.state().hasUnread);
  EXPECT_EQ(notifier.state().personId, 8);
  EXPECT_EQ(storedMark(8), 0);

  // The broadcast screen loaded a list that already holds a newer one.
  QCoro::waitFor(notifier.markRead(8, {item(4), item(6)}));
  EXPECT_EQ(storedMark(8), 6);
  // The latest id moves from 5 to 6, taken from the list passed to markRead and not from the last
  // refresh, and the item is cleared.
  EXPECT_EQ(notifier.state(), (MarketBroadcastNoticeState{false, 6, 8, std::nullopt}));
  EXPECT_EQ(storedMark(7), 5);

  // The entry with 6 equals the new mark; only the one with 9 makes the state unread again. The
  // number among its image names is kept as text.
  list.as_array().push_back(boost::json::parse(R"({"quotesId":6})"));
  list.as_array().push_back(boost::json::parse(R"({"quotesId":9,"imageUrls":["a.png",3]})"));
  // Forced, because person 8 has been refreshed already and a plain call would send nothing.
  refresh(8, true);
  EXPECT_TRUE(notifier.state().hasUnread);
  EXPECT_EQ(notifier.state().latestItem->imageUrls, (QStringList{"a.png", "3"}));

  // Every change reached the listener, each refresh starting from a reset.
  ASSERT_GE(seen.size(), 6u);
  EXPECT_EQ(seen.front(), (MarketBroadcastNoticeState{false, 0, 7, std::nullopt}));
  EXPECT_EQ(seen.back(), notifier.state());
}

TEST_F(MarketBroadcastNoticeTest, AnUnforcedRefreshRunsOncePerPersonAndNeedsAConnection) {
  // Id 0 stands for nobody signed in, so no request goes out.
  refresh(0);
  EXPECT_EQ(requests(), 0u);
  refresh(7);
  EXPECT_EQ(requests(), 1u);
  refresh(7);
  EXPECT_EQ(requests(), 1u);
  refresh(7, true);
  EXPECT_EQ(requests(), 2u);

  client->disconnect();
  // Force skips the once-per-person rule but not the need for a connection. The state is not even
  // reset for person 8: it still belongs to person 7.
  refresh(8, true);
  EXPECT_EQ(requests(), 2u);
  EXPECT_EQ(notifier.state().personId, 7);
}

TEST_F(MarketBroadcastNoticeTest, MarkReadForNoPersonStoresNothingAndKeepsTheState) {
  refresh(7);
  const auto before = notifier.state();
  // The number of notifications is compared too, since a listener could be called with an
  // unchanged state.
  const auto seenBefore = seen.size();
  QCoro::waitFor(notifier.markRead(0, {item(99)}));
  EXPECT_EQ(notifier.state(), before);
  EXPECT_EQ(seen.size(), seenBefore);
  EXPECT_EQ(storedMark(0), 0);
}

TEST(MarketBroadcastNoticeRefresh, AFailedLoadResetsSoTheNextUnforcedRefreshTriesAgain) {
  pqtest::SocketStorage storage;
  pqtest::LogCapture log;
  MarketBroadcastNoticeNotifier notifier;
  using Peer = pq::MarketBroadcastNoticeNotifierTestPeer;
  int loads = 0;
  const auto failing = [&]() -> QCoro::Task<std::vector<MarketBroadcastItem>> {
    ++loads;
    throw pq::RequestTimeoutError(QStringLiteral("request timeout: GetMarketBroadcast"));
    // Never reached, but it makes the lambda a coroutine. The error then comes out of the awaited
    // task, as it would from a real request, and not out of the call itself.
    co_return {};
  };
  QCoro::waitFor(Peer::refresh(notifier, failing, 7, false));
  // The person is cleared along with the rest. If 7 stayed in the state, the next unforced refresh
  // would take the work as done.
  EXPECT_EQ(notifier.state(), MarketBroadcastNoticeState{});
  EXPECT_TRUE(log.contains(QStringLiteral("request timeout: GetMarketBroadcast")));

  const auto two = []() -> QCoro::Task<std::vector<MarketBroadcastItem>> {
    co_return std::vector<MarketBroadcastItem>{item(2)};
  };
  QCoro::waitFor(Peer::refresh(notifier, two, 7, false));
  // Counts the failing loader only: the second refresh ran the other one.
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(notifier.state().latestQuotesId, 2);
  EXPECT_TRUE(notifier.state().hasUnread);
}

TEST(MarketBroadcastNoticeRefresh, WhenRefreshesOverlapTheLatestStartedDecides) {
  pqtest::SocketStorage storage;
  MarketBroadcastNoticeNotifier notifier;
  using Peer = pq::MarketBroadcastNoticeNotifierTestPeer;
  // The loader holds a copy that waits on the same completion, so the test decides when the slow
  // load ends.
  pq::Completer<std::vector<MarketBroadcastItem>> slow;
  const auto slowLoad = [slow]() -> QCoro::Task<std::vector<MarketBroadcastItem>> {
    co_return co_await slow;
  };
  const auto fast = []() -> QCoro::Task<std::vector<MarketBroadcastItem>> {
    co_return std::vector<MarketBroadcastItem>{item(3)};
  };
  // Starts first and stops inside its load. The refresh for person 8 then runs to its end before
  // the slow load delivers.
  auto first = pqtest::startTask(
      [](MarketBroadcastNoticeNotifier &n, Peer::Loader load) -> QCoro::Task<bool> {
        co_await Peer::refresh(n, std::move(load), 7, false);
        co_return true;
      }(notifier, slowLoad));
  QCoro::waitFor(Peer::refresh(notifier, fast, 8, false));
  slow.complete({item(1)});
  pqtest::spinUntil([&] { return first->done; }, 5000);
  // The late result for person 7 is dropped. Had it been applied, the state would show person 7
  // with id 1.
  EXPECT_EQ(notifier.state().personId, 8);
  EXPECT_EQ(notifier.state().latestQuotesId, 3);
}

}  // namespace
