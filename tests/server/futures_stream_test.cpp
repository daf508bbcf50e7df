// Futures over the real stand-in: subscriptions per period with live bars
// and structure batches on the market clock, applied to the client's own
// store, and bar queries that honour their window and limit.
#include "data/store/chan_data_store.h"
#include "server/market/market_model.h"
#include "server/market/market_universe.h"
#include "support/stand_in_harness.h"
#include "wire/models/futures.h"
#include "wire/models/kline_period.h"

#include <QSet>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using pqtest::SignedInSession;
using pqtest::StandInProcess;

// Checks futures pushes and bar queries over a signed-in control connection. Subscribed pushes go
// from the control inbox through a collector that counts them, notes broken rules and feeds
// batches to a store, which is then compared with a full batch from a second subscription. Other
// tests withdraw overlapping subscriptions step by step and expect refusals for unknown names. The
// query test freezes the market clock and compares each page with a local model.
const QString kCode = QStringLiteral("qh:SHFE:rb2705");

boost::json::string js(const QString &s) {
  return boost::json::string(s.toStdString());
}

boost::json::object subscription(const QStringList &periods, bool batches) {
  boost::json::array list;
  for (const QString &p : periods) list.push_back(js(p));
  return {{"ExchangeID", "SHFE"},
          {"InstrumentID", "rb2705"},
          {"Periods", std::move(list)},
          {"IncludeCurrent", true},
          {"SupportsChanBatch", batches},
          {"SupportsChanSignalsV2", true},
          {"SupportsChanStrategiesV1", true}};
}

// Four market minutes per real second inside the morning session.
QStringList liveMarketArgs() {
  // At this speed a one-minute bar spans 0.25 s of real time, so a wait of 20 s covers about 80
  // market minutes.
  return {"--market-time", "2026-12-14T09:20:00", "--speed", "240", "--warmup-ms", "0"};
}

// The futures pushes of a connection, read as the client reads them.
struct FuturesPushes {
  // Counts pushes, not distinct bars. A period gets a key once one of its bars has come, and the
  // map keeps keys sorted, so keys() can be compared with a plain list.
  QMap<QString, int> barsByPeriod;
  int batches = 0;
  int fullBatches = 0;
  QStringList problems;
  qint64 lastRevision = -1;
  QHash<QString, qint64> barRevisions;  // by period and start time

  bool isFuturesPush(const pq::NetSocketMessage &m) const {
    return m.doAction == "FuturesBar" || m.doAction == "FuturesChanBatch";
  }
  // Broken rules are collected as text instead of failing here, so one run can show several; a
  // caller that cares must check problems itself. Messages of other kinds are ignored.
  void take(const pq::NetSocketMessage &m, pq::ChanDataStore &store) {
    if (m.doAction == "FuturesBar") {
      const auto envelope = pq::FuturesRealtimeEnvelope::fromJson(m.parsedBody().as_object());
      if (!envelope.bar) {
        problems << "a bar push without a bar";
        return;
      }
      const pq::FuturesBar &bar = *envelope.bar;
      if (bar.code.compare(kCode, Qt::CaseInsensitive) != 0) problems << "bar of " + bar.code;
      if (!(bar.startTime < bar.endTime)) problems << "bar ends before it starts";
      // The day's change needs the previous day's price, near today's.
      const auto reference = envelope.referencePrice();
      // A missing reference is tested first, since the division needs one. A close of 3700 against
      // 3500 is off by about 0.06 and passes; 4300 is off by about 0.23 and is reported.
      if (!reference || std::abs(bar.close / *reference - 1) > 0.2)
        problems << "bar without a sane reference price";
      const QString key = bar.period + bar.startTime.toString(Qt::ISODate);
      // Revisions are followed per bar, with 0 for a bar not seen before. The same revision twice
      // is accepted, a lower one is not.
      if (bar.revision < barRevisions.value(key, 0)) problems << "bar revision went back " + key;
      barRevisions[key] = bar.revision;
      ++barsByPeriod[bar.period];
    } else if (m.doAction == "FuturesChanBatch") {
      const boost::json::value bodyValue = m.parsedBody();
      const auto &body = bodyValue.as_object();
      const qint64 revision = body.at("StructureRevision").as_int64();
      const bool full = body.at("Full").as_bool();
      if (batches == 0 && !full) problems << "the first batch is not full";
      // A full batch is exempt, as it restates the whole state: after revision 12, an increment
      // numbered 12 is a problem, a full batch numbered 12 is not.
      if (!full && revision <= lastRevision) problems << "batch revision did not rise";
      lastRevision = std::max(lastRevision, revision);
      ++batches;
      fullBatches += full ? 1 : 0;
      store.handleFuturesChanBatch(m.body, m.code);
    }
  }
};

TEST(FuturesStream, SubscribersGetTheirPeriodsBarsAndBatchesWithRisingRevisions) {
  StandInProcess server(liveMarketArgs());
  ASSERT_TRUE(server.start()) << qPrintable(server.stderrText());
  SignedInSession s;
  ASSERT_TRUE(s.open(server));
  pq::ChanDataStore store;
  QStringList resyncs;
  store.onResyncNeeded = [&](const QString &, const QString &reason) { resyncs << reason; };

  const auto reply = s.control.request("SubscribeFutures", subscription({"15s", "1m"}, true));
  ASSERT_TRUE(reply);
  ASSERT_NE(reply->success, false) << qPrintable(reply->bodyString());

  FuturesPushes pushes;
  auto drain = [&] {
    auto &inbox = s.control.inbox();
    while (!inbox.empty()) {
      const pq::NetSocketMessage m = std::move(inbox.front());
      inbox.pop_front();
      pushes.take(m, store);
    }
  };
  // The result of the wait is not checked, so after a timeout the expectations below show which
  // count fell short.
  pqtest::spinUntil(
      [&] {
        drain();
        return pushes.batches >= 4 && pushes.barsByPeriod.value("1m") >= 3;
      },
      20000);
  EXPECT_GE(pushes.batches, 4);
  // One full batch among four or more means the rest were increments, so the store's state was
  // really built from tails.
  EXPECT_EQ(pushes.fullBatches, 1);
  EXPECT_GT(pushes.barsByPeriod.value("15s"), pushes.barsByPeriod.value("1m"));
  EXPECT_GE(pushes.barsByPeriod.value("1m"), 3);
  EXPECT_EQ(pushes.barsByPeriod.keys(), (QList<QString>{"15s", "1m"}));
  EXPECT_TRUE(pushes.problems.isEmpty()) << qPrintable(pushes.problems.join("; "));
  EXPECT_TRUE(resyncs.isEmpty()) << qPrintable(resyncs.join("; "));

  // Subscribing again (as the chart does after a reconnect) sends the whole
  // state; the increments must have built exactly that.
  const auto again = s.control.request("SubscribeFutures", subscription({"15s", "1m"}, true));
  ASSERT_TRUE(again && again->success != false);
  std::optional<pq::NetSocketMessage> full;
  // Increments that arrive ahead of the full batch still go to the store, because the full state
  // includes their changes. Later messages stay in the inbox: applying them would take the store
  // past the state it is compared with.
  pqtest::spinUntil(
      [&] {
        auto &inbox = s.control.inbox();
        while (!full && !inbox.empty()) {
          pq::NetSocketMessage m = std::move(inbox.front());
          inbox.pop_front();
          if (m.doAction == "FuturesChanBatch" && m.parsedBody().as_object().at("Full").as_bool())
            full = std::move(m);
          else
            pushes.take(m, store);
        }
        return full.has_value();
      },
      10000);
  ASSERT_TRUE(full);
  const boost::json::value fullBody = full->parsedBody();
  for (const auto &v : fullBody.as_object().at("Levels").as_array()) {
    const auto &level = v.as_object();
    const QString order = QString::number(level.at("Order").as_int64());
    const auto held = store.getChanData(kCode, order);
    ASSERT_TRUE(held) << qPrintable(order);
    std::vector<pq::ChanFractal> fractals;
    for (const auto &f : level.at("Fractals").as_array())
      fractals.push_back(pq::ChanFractal::fromJson(f.as_object()));
    std::vector<pq::ChanZhongShu> pivots;
    for (const auto &z : level.at("Centers").as_array())
      pivots.push_back(pq::ChanZhongShu::fromJson(z.as_object()));
    // Two empty lists would compare equal, so this makes sure there is something to compare.
    EXPECT_FALSE(fractals.empty()) << qPrintable(order);
    EXPECT_EQ(held->fractals.vector(), fractals) << qPrintable(order);
    EXPECT_EQ(held->zhongshu.vector(), pivots) << qPrintable(order);
  }
}

TEST(FuturesStream, UnsubscribingStopsOnlyWhatThatSubscriptionAskedFor) {
  StandInProcess server(liveMarketArgs());
  ASSERT_TRUE(server.start()) << qPrintable(server.stderrText());
  SignedInSession s;
  ASSERT_TRUE(s.open(server));
  const QStringList all{"15s", "1m", "5m", "30m"};
  // The watchlist follows 15-second bars while a chart follows every period.
  ASSERT_EQ(s.control.request("SubscribeFutures", subscription({"15s"}, false))->success, true);
  // Both subscriptions share one connection and overlap in 15s, so the server must keep them apart
  // for that period to survive the first step below.
  ASSERT_EQ(s.control.request("SubscribeFutures", subscription(all, true))->success, true);
  // 5m bars are asked for by the chart alone, so one arriving shows that its subscription is live
  // before it is withdrawn.
  ASSERT_TRUE(s.control.waitFor([](const pq::NetSocketMessage &m) {
    return m.doAction == "FuturesBar" &&
           m.parsedBody().as_object().at("Bar").as_object().at("Period") == "5m";
  }));

  // Clearing first discards pushes queued up to the unsubscribe reply. The condition is never
  // true, so the wait runs its full time; 3000 ms is about 12 market minutes.
  auto collect = [&](int ms) {
    s.control.inbox().clear();
    pqtest::spinUntil([] { return false; }, ms);
    pq::ChanDataStore store;
    FuturesPushes pushes;
    for (const auto &m : s.control.inbox()) pushes.take(m, store);
    return pushes;
  };
  // The order matters, as each step works on what the one before left. The third repeats the
  // second and must be refused.
  const struct {
    const char *step;
    QStringList periods;
    bool batches;
    bool success;
    QStringList stillPushed;
  } steps[] = {
      {"the chart closes", all, true, true, {"15s"}},
      {"the watchlist drops the contract", {"15s"}, false, true, {}},
      {"nothing left to drop", {"15s"}, false, false, {}},
  };
  for (const auto &step : steps) {
    const auto reply =
        s.control.request("UnsubscribeFutures", subscription(step.periods, step.batches));
    ASSERT_TRUE(reply) << step.step;
    EXPECT_EQ(reply->success, step.success) << step.step;
    const FuturesPushes after = collect(3000);
    EXPECT_EQ(after.barsByPeriod.keys(), step.stillPushed) << step.step;
    EXPECT_EQ(after.batches, 0) << step.step;
  }
}

TEST(FuturesStream, SubscriptionsAreRefusedForUnknownContractsAndPeriods) {
  StandInProcess server({"--warmup-ms", "0"});
  ASSERT_TRUE(server.start());
  SignedInSession s;
  ASSERT_TRUE(s.open(server));
  boost::json::object unknownContract = subscription({"1m"}, true);
  unknownContract["InstrumentID"] = "rb1999";
  // A known period stands beside the unknown one: the whole subscription must be refused, not
  // trimmed to 1m.
  boost::json::object unknownPeriod = subscription({"1m", "2h"}, true);
  const struct {
    const char *name;
    boost::json::object body;
  } cases[] = {{"unknown contract", unknownContract}, {"unknown period", unknownPeriod}};
  for (const auto &c : cases) {
    const auto reply = s.control.request("SubscribeFutures", c.body);
    ASSERT_TRUE(reply) << c.name;
    EXPECT_EQ(reply->success, false) << c.name;
    // The client shows it with "订阅" turned into "收藏".
    EXPECT_TRUE(reply->bodyString().startsWith("订阅失败")) << qPrintable(reply->bodyString());
  }
}

TEST(FuturesBars, QueriesHonourTheirWindowAndLimitAndMatchTheModel) {
  // The server and the local model get the same seed, so their bars can be compared value by
  // value.
  constexpr quint64 kSeed = 11;
  // The same reading as the server's market time, which the tiny speed holds nearly still: a real
  // minute moves it by 60 microseconds.
  const QDateTime now(QDate(2026, 12, 14), QTime(10, 30), Qt::UTC);
  StandInProcess server({"--seed", QString::number(kSeed), "--market-time", "2026-12-14T10:30:00",
                         "--speed", "0.000001", "--warmup-ms", "0"});
  ASSERT_TRUE(server.start()) << qPrintable(server.stderrText());
  SignedInSession s;
  ASSERT_TRUE(s.open(server));
  const pqs::MarketModel model(kSeed);
  const pqs::Instrument &rb = *pqs::MarketUniverse::instance().find(kCode);

  const struct {
    const char *period;
    const char *from, *to;  // nullptr: not sent
    int limit;
    // The 33 bars of the 5m window are 15 up to 10:15, 12 from 10:30 to 11:30 and 6 from 13:30 to
    // 14:00; the breaks give none.
    int expected;  // -1: as many as the model gives
  } cases[] = {
      {"1m", "2026-12-14T09:00:00", "2026-12-14T10:30:00", 800, 75},  // 9:01 .. 10:15
      {"1m", nullptr, "2026-12-14T10:30:00", 100, 100},
      {"15s", "2026-12-10T10:30:00", "2026-12-14T10:30:00", 800, 800},
      {"30m", "2026-06-01T09:00:00", "2026-12-14T10:30:00", 5000, 800},
      {"5m", "2026-12-11T09:00:00", "2026-12-11T14:00:00", 800, 33},  // a past window
      {"1m", "2026-12-14T10:20:00", "2026-12-14T10:00:00", 800, 0},
  };
  for (const auto &c : cases) {
    boost::json::object body{{"ExchangeID", "SHFE"},
                             {"InstrumentID", "rb2705"},
                             {"Period", c.period},
                             {"Limit", c.limit}};
    if (c.from) body["From"] = c.from;
    if (c.to) body["To"] = c.to;
    const auto reply = s.control.request("GetFuturesBars", body);
    ASSERT_TRUE(reply) << c.period;
    ASSERT_NE(reply->success, false) << c.period << qPrintable(reply->bodyString());
    const boost::json::value objectValue = reply->parsedBody();
    const auto &object = objectValue.as_object();
    const auto page = pq::FuturesBarsPage::fromJson(object);
    EXPECT_EQ(int(page.bars.size()), c.expected) << c.period << " " << c.from;
    EXPECT_TRUE(page.historyComplete);
    EXPECT_EQ(page.chanData.bars.size(), page.bars.size()) << c.period;
    // A cursor is expected for a filled page: 100 bars at limit 100 or 800 at the cap, but not 75
    // at limit 800. A limit below 800 is taken as filled, so a new case with a small limit and
    // fewer bars would need another condition.
    EXPECT_EQ(object.contains("NextCursor"), c.limit < 800 || c.expected == 800) << c.period;

    // The same bars as the model, window and limit applied.
    const int seconds =
        pq::klinePeriods(pq::MarketKind::futures)
            [size_t(pq::chanLevelForPeriod(pq::MarketKind::futures, c.period).toInt())]
                .seconds;
    const QDateTime to = c.to ? QDateTime::fromString(c.to, Qt::ISODate) : now;
    // The bound was parsed as local time, so its date and time are put together again as UTC, with
    // the same digits, to match now. The end is held to now because the server's clock stands
    // there.
    auto expected =
        model.series(rb, seconds, std::min(QDateTime(to.date(), to.time(), Qt::UTC), now), 2200);
    // Both bounds are inclusive and apply to a bar's end. The text has a fixed width, so its order
    // is the order in time: with To at 14:00:00, a bar ending at 14:00:00 stays and one ending at
    // 14:05:00 goes.
    std::erase_if(expected, [&](const pqs::MarketBar &b) {
      const QString end = b.end.toString("yyyy-MM-ddTHH:mm:ss");
      return (c.from && end < QLatin1String(c.from)) || (c.to && end > QLatin1String(c.to));
    });
    // The limit keeps the newest bars and drops the oldest, and a limit of 5000 is cut to 800 as
    // in the reply.
    if (int(expected.size()) > std::min(c.limit, 800))
      expected.erase(expected.begin(), expected.end() - std::min(c.limit, 800));
    ASSERT_EQ(page.bars.size(), expected.size()) << c.period;
    for (std::size_t k = 0; k < expected.size(); ++k) {
      const pq::FuturesBar &got = page.bars[k];
      EXPECT_EQ(got.endTime.toString("yyyy-MM-ddTHH:mm:ss"),
                expected[k].end.toString("yyyy-MM-ddTHH:mm:ss"));
      // Exact equality on purpose: prices must come through JSON without rounding.
      EXPECT_EQ(got.close, expected[k].close);
      EXPECT_EQ(got.high, expected[k].high);
      EXPECT_EQ(got.low, expected[k].low);
      EXPECT_EQ(got.isFinal, expected[k].isFinal);
      EXPECT_EQ(got.period, QLatin1String(c.period));
    }
    // The reversed window gives an empty page, on which front() and back() must not be called.
    if (page.bars.empty()) continue;
    // Structure times come in the server's text form, with a blank before the time.
    const QString first = page.bars.front().endTime.toString("yyyy-MM-dd HH:mm:ss");
    const QString last = page.bars.back().endTime.toString("yyyy-MM-dd HH:mm:ss");
    // Structure must lie within the page's own bars, even when the limit has cut older ones away.
    for (const auto &f : page.chanData.fractals) {
      EXPECT_GE(f.time().toQString(), first) << c.period;
      EXPECT_LE(f.time().toQString(), last) << c.period;
    }
  }

  for (const char *period : {"2h", ""}) {
    const auto reply =
        s.control.request("GetFuturesBars", boost::json::object{{"ExchangeID", "SHFE"},
                                                                {"InstrumentID", "rb2705"},
                                                                {"Period", period},
                                                                {"Limit", 800}});
    EXPECT_EQ(reply->success, false) << period;
  }
  // The same contract is found under SHFE, so the refusal shows that the exchange takes part in
  // the lookup.
  const auto unknown = s.control.request(
      "GetFuturesBars",
      boost::json::object{
          {"ExchangeID", "DCE"}, {"InstrumentID", "rb2705"}, {"Period", "1m"}, {"Limit", 800}});
  EXPECT_EQ(unknown->success, false);
}

}  // namespace
