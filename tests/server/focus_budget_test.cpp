// The stand-in keeps the structures of only so many codes: the least
// recently focused go and are computed again when next focused, a code a
// client follows or a futures contract it subscribes to stays, and a
// sign-in computes the account's favourites before they are opened.
#include "data/store/chan_data_store.h"
#include "support/stand_in_harness.h"
#include "wire/models/futures.h"

#include <QSet>

#include <gtest/gtest.h>

using pqtest::SignedInSession;
using pqtest::StandInProcess;

namespace {

void apply(pq::ChanDataStore &store, const pq::NetSocketMessage &m) {
  if (m.doAction == "ChanStrategySignalBatchV1")
    store.handleChanStrategySignalBatchV1(m.body, m.code);
  else
    store.handleChanPush(m.doAction, m.body, m.code);
}

// Focuses `code` until it is streamed, into a store of its own; the store's
// checkpoint afterwards (empty when the focus did not complete).
QString focusUntilStreamed(SignedInSession &s, const QString &code) {
  pq::ChanDataStore store;
  store.setActiveInstrument(code);
  const auto outcome = pqtest::focusWhenLoaded(
      s, code, store.buildCheckpoint(code), [&](const pq::NetSocketMessage &m) { apply(store, m); },
      nullptr, 30000, 20);
  return outcome.completed ? store.buildCheckpoint(code) : QString();
}

// One FocusCode with an empty checkpoint: "正在加载", or the sync id. The
// stream that may follow is read and dropped.
QString focusOnce(SignedInSession &s, const QString &code) {
  return pqtest::focusAndApply(s, code, pq::ChanDataStore().buildCheckpoint(code, true),
                               [](const pq::NetSocketMessage &) {})
      .reply;
}

const QString kLoading = QStringLiteral("正在加载");

TEST(FocusBudget, TheLeastRecentlyFocusedCodeIsDroppedAndComputedAgainOnItsNextFocus) {
  // No waiting: an answer tells at once whether the code is computed.
  StandInProcess server({"--limit", "computed-codes=2", "--limit", "focus-wait-ms=0"});
  ASSERT_TRUE(server.start()) << qPrintable(server.stderrText());
  SignedInSession s;
  ASSERT_TRUE(s.open(server));

  const QString first = focusUntilStreamed(s, "sh600036");
  ASSERT_FALSE(first.isEmpty());
  ASSERT_FALSE(focusUntilStreamed(s, "sz000001").isEmpty());
  ASSERT_FALSE(focusUntilStreamed(s, "sh600519").isEmpty());
  ASSERT_TRUE(server.waitForLog("[server] sh600036 dropped to keep within 2 computed codes"));

  EXPECT_NE(focusOnce(s, "sz000001"), kLoading);  // kept, and now the most recently focused
  EXPECT_EQ(focusOnce(s, "sh600036"), kLoading);  // dropped: computed again
  EXPECT_EQ(focusUntilStreamed(s, "sh600036"), first);
  EXPECT_TRUE(server.waitForLog("[server] sh600036 computed in", 2));
  EXPECT_TRUE(server.waitForLog("[server] sh600519 dropped to keep within 2 computed codes"));
}

TEST(FocusBudget, ACodeAClientFollowsIsKeptAndStillPushedWhileOthersComeAndGo) {
  // A market step every 0.25 s, and room for one code only.
  StandInProcess server({"--limit", "computed-codes=1", "--limit", "focus-wait-ms=0",
                         "--market-time", "2026-12-11T10:00:05", "--speed", "60"});
  ASSERT_TRUE(server.start()) << qPrintable(server.stderrText());
  SignedInSession s;
  ASSERT_TRUE(s.open(server));
  ASSERT_FALSE(focusUntilStreamed(s, "sh600519").isEmpty());

  // The same connection has futures bars computed meanwhile: each of them
  // goes again as soon as it is answered.
  for (const char *contract : {"rb2705", "cu2702"}) {
    auto bars = s.control.request(
        "GetFuturesBars",
        boost::json::object{
            {"ExchangeID", "SHFE"}, {"InstrumentID", contract}, {"Period", "1m"}, {"Limit", 10}},
        std::nullopt, 30000);
    ASSERT_TRUE(bars);
    EXPECT_NE(bars->success, false) << qPrintable(bars->bodyString());
    EXPECT_TRUE(server.waitForLog(QStringLiteral("qh:shfe:%1 dropped").arg(contract)));
  }
  EXPECT_FALSE(server.stderrText().contains("sh600519 dropped"));
  EXPECT_NE(focusOnce(s, "sh600519"), kLoading);
  // The follower still gets the code's live increments.
  s.data.inbox().clear();
  EXPECT_TRUE(s.data.waitFor(
      [](const pq::NetSocketMessage &m) {
        return m.doAction.startsWith("LastChangedKLine") && m.code == QStringLiteral("sh600519");
      },
      10000));
}

TEST(FocusBudget, ASubscribedFuturesContractIsKeptAndStillPushedBesideAFocusedStock) {
  // Four market minutes per real second in the futures' morning session,
  // and room for one code only: the focused stock already fills it.
  StandInProcess server({"--limit", "computed-codes=1", "--limit", "focus-wait-ms=0",
                         "--market-time", "2026-12-14T09:20:00", "--speed", "240", "--warmup-ms",
                         "0"});
  ASSERT_TRUE(server.start()) << qPrintable(server.stderrText());
  SignedInSession s;
  ASSERT_TRUE(s.open(server));
  ASSERT_FALSE(focusUntilStreamed(s, "sh600519").isEmpty());

  const auto subscribed =
      s.control.request("SubscribeFutures",
                        boost::json::object{{"ExchangeID", "SHFE"},
                                            {"InstrumentID", "rb2705"},
                                            {"Periods", boost::json::array{"15s"}},
                                            {"IncludeCurrent", true}},
                        std::nullopt, 30000);
  ASSERT_TRUE(subscribed);
  ASSERT_NE(subscribed->success, false) << qPrintable(subscribed->bodyString());
  ASSERT_TRUE(server.waitForLog("[server] qh:shfe:rb2705 computed in"));

  // Bars of several market steps, each step a recomputation of the code.
  QSet<qint64> steps;
  pqtest::spinUntil(
      [&] {
        auto &inbox = s.control.inbox();
        for (; !inbox.empty(); inbox.pop_front()) {
          if (inbox.front().doAction != "FuturesBar") continue;
          const auto envelope =
              pq::FuturesRealtimeEnvelope::fromJson(inbox.front().parsedBody().as_object());
          if (envelope.bar) steps.insert(envelope.bar->revision);
        }
        return steps.size() >= 5;
      },
      20000);
  EXPECT_GE(steps.size(), 5);
  EXPECT_FALSE(server.waitForLog("qh:shfe:rb2705 dropped", 1, 500));
  EXPECT_EQ(server.stderrText().count("qh:shfe:rb2705 computed in"), 1);
  EXPECT_FALSE(server.stderrText().contains("sh600519 dropped"));
}

TEST(FocusBudget, AfterASignInTheFavouritesAreComputedInTheBackground) {
  StandInProcess server;
  ASSERT_TRUE(server.start()) << qPrintable(server.stderrText());
  {
    SignedInSession first;
    ASSERT_TRUE(first.open(server));
    for (const char *code : {"sh600519", "sz000001"}) {
      auto added = first.control.request("InitCode", boost::json::string("gp"), QString(code));
      ASSERT_TRUE(added && added->success != false);
    }
  }
  SignedInSession again;
  ASSERT_TRUE(again.open(server));
  // Nothing was focused: the sign-in alone set them computing.
  EXPECT_TRUE(server.waitForLog("[server] sh600519 computed in"));
  EXPECT_TRUE(server.waitForLog("[server] sz000001 computed in"));
  EXPECT_FALSE(server.stderrText().contains("FocusCode"));
}

}  // namespace
