// One client cannot stall the stand-in: structures are computed off the
// event loop, once per code for everyone who asks, and what one connection
// may have outstanding is bounded.
#include "server/market/chan_feed.h"
#include "server/market/market_universe.h"
#include "server/market/synthetic_market.h"
#include "support/stand_in_harness.h"

#include "raw_data_channel.h"

#include <gtest/gtest.h>

using pqtest::SignedInSession;
using pqtest::StandInProcess;

namespace {

const char *const kColdCodes[] = {"sh600036", "sh600000", "sh601398", "sh601288",
                                  "sh600276", "sh600887", "sh601012", "sh600030"};

pq::NetSocketMessage focusMessage(const QString &code, qint64 id) {
  pq::NetSocketMessage m;
  m.doAction = QStringLiteral("FocusCode");
  m.code = code;
  m.body = boost::json::string(R"({"supportsSignalBatchV2":true,"levels":[]})");
  m.clientRequestID = id;
  return m;
}

// Replies to the requests numbered from `first` to `last`, as they came.
std::vector<pq::NetSocketMessage> replies(pqtest::WireClient &c, qint64 first, qint64 last,
                                          int timeoutMs) {
  std::vector<pq::NetSocketMessage> out;
  for (qint64 id = first; id <= last; ++id) {
    auto r = c.waitFor([id](const pq::NetSocketMessage &m) { return m.clientRequestID == id; },
                       timeoutMs);
    if (!r) break;
    out.push_back(std::move(*r));
  }
  return out;
}

TEST(FocusLoad, ColdCodesDoNotHoldUpOtherRequests) {
  // Answered at once, without waiting for the computations.
  StandInProcess server({"--warmup-ms", "0", "--market-time", "2026-12-11T14:00:00", "--speed",
                         "0.000001", "--limit", "focus-wait-ms=0"});
  ASSERT_TRUE(server.start());
  SignedInSession s;
  ASSERT_TRUE(s.open(server));
  qint64 id = 1000;
  for (const char *code : kColdCodes) s.control.send(focusMessage(QString::fromLatin1(code), id++));
  // Each code takes a good part of a second to compute, and the workers take
  // them in turn: a heartbeat sent behind them is answered while the fourth
  // is still waiting for its turn, not after the computations.
  auto heart =
      s.control.request(QStringLiteral("Heart"), boost::json::string(""), std::nullopt, 20000);
  ASSERT_TRUE(heart);
  auto fourth =
      s.control.request(QStringLiteral("FocusCode"), boost::json::string(R"({"levels":[]})"),
                        QString::fromLatin1(kColdCodes[3]), 20000);
  ASSERT_TRUE(fourth);
  EXPECT_EQ(fourth->bodyString(), "正在加载");
  const auto answers = replies(s.control, 1000, id - 1, 5000);
  ASSERT_EQ(answers.size(), std::size(kColdCodes));
  for (const auto &a : answers) EXPECT_EQ(a.bodyString(), "正在加载") << qPrintable(*a.code);
}

TEST(FocusLoad, OneConnectionLoadsOnlyAFewCodesAtOnce) {
  StandInProcess server({"--warmup-ms", "0", "--market-time", "2026-12-11T14:00:00", "--speed",
                         "0.000001", "--limit", "focus-loads-per-connection=2", "--limit",
                         "focus-wait-ms=0"});
  ASSERT_TRUE(server.start());
  SignedInSession s;
  ASSERT_TRUE(s.open(server));

  // Two codes load for this connection; asking for a third starts nothing,
  // so it is still loading long after the first two are ready.
  const QStringList codes{"sh600036", "sh600000", "sh601398"};
  qint64 id = 2000;
  for (const QString &code : codes) s.control.send(focusMessage(code, id++));
  ASSERT_EQ(replies(s.control, 2000, id - 1, 5000).size(), 3u);
  const auto streamed = [&](const QString &code) {
    auto r = s.control.request(QStringLiteral("FocusCode"), boost::json::string(R"({"levels":[]})"),
                               code);
    return r && r->parsedBody().is_object();
  };
  ASSERT_TRUE(pqtest::spinUntil([&] { return streamed(codes[0]) && streamed(codes[1]); }, 30000));
  pqtest::spinUntil([] { return false; }, 1500);  // longer than a computation takes here
  auto third = s.control.request(QStringLiteral("FocusCode"),
                                 boost::json::string(R"({"levels":[]})"), codes[2]);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->bodyString(), "正在加载");
}

TEST(FocusLoad, AConnectionThatDoesNotReadIsNotStreamedMore) {
  StandInProcess server({"--warmup-ms", "0", "--market-time", "2026-12-11T14:00:00", "--speed",
                         "0.000001", "--compression", "none", "--limit", "max-unsent-bytes=1"});
  ASSERT_TRUE(server.start());
  pqtest::WireClient control;
  ASSERT_TRUE(control.open(QUrl(server.url().toString() + QStringLiteral("/ws")), server.caPath()));
  const auto session = servertest::signIn(server, control);
  ASSERT_TRUE(session);
  servertest::RawDataChannel data;
  ASSERT_TRUE(data.open(server, session->first, session->second));
  data.stopReading();

  const QString code = QStringLiteral("sh600036");
  ASSERT_TRUE(pqtest::spinUntil(
      [&] {
        auto r = control.request(QStringLiteral("FocusCode"),
                                 boost::json::string(R"({"levels":[]})"), code);
        return r && r->parsedBody().is_object();
      },
      30000));
  // The first stream fills what the system buffers; after that the server
  // holds back instead of queueing stream after stream.
  qint64 id = 5000;
  for (int i = 0; i < 20; ++i) control.send(focusMessage(code, id++));
  const auto answers = replies(control, 5000, id - 1, 10000);
  ASSERT_EQ(answers.size(), 20u);
  int loading = 0;
  for (const auto &a : answers) loading += a.bodyString() == QStringLiteral("正在加载");
  EXPECT_GE(loading, 15);
}

TEST(FocusLoad, RequestsWaitingForStructuresAreBoundedPerConnection) {
  StandInProcess server({"--warmup-ms", "0", "--limit", "deferred-per-connection=1"});
  ASSERT_TRUE(server.start());
  SignedInSession s;
  ASSERT_TRUE(s.open(server));
  const auto bars = [](const char *exchange, const char *instrument) {
    return boost::json::object{
        {"ExchangeID", exchange}, {"InstrumentID", instrument}, {"Period", "1m"}, {"Limit", 10}};
  };
  pq::NetSocketMessage a, b;
  a.doAction = b.doAction = QStringLiteral("GetFuturesBars");
  a.body = bars("SHFE", "rb2705");
  b.body = bars("SHFE", "rb2705");
  a.clientRequestID = 3000;
  b.clientRequestID = 3001;
  s.control.send(a);
  s.control.send(b);
  const auto answers = replies(s.control, 3000, 3001, 20000);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_NE(answers[0].success, false) << qPrintable(answers[0].bodyString());
  EXPECT_EQ(answers[1].success, false);
  EXPECT_EQ(answers[1].bodyString(), "请求过于频繁，请稍后再试");
}

TEST(ChanFeedWorkers, EveryoneAskingForACodeSharesOneComputation) {
  pqs::SyntheticMarket market(20240601);
  pqs::MarketClock clock(0.000001, QDateTime(QDate(2026, 12, 11), QTime(14, 0), Qt::UTC));
  pqs::ChanFeed feed(market, clock, 0);
  const pqs::Instrument &stock = *pqs::MarketUniverse::instance().find("sz000001");
  int computed = 0;
  QObject::connect(&feed, &pqs::ChanFeed::updated, [&](const QString &code) {
    EXPECT_EQ(code, "sz000001");
    ++computed;
  });
  QObject first, second;
  auto gone = std::make_unique<QObject>();
  std::vector<pqs::ChanFeed::Snapshot> seen;
  bool goneCalled = false;
  EXPECT_FALSE(feed.ready(stock));
  feed.whenComputed(stock, &first, [&](const pqs::ChanFeed::Snapshot &c) { seen.push_back(c); });
  feed.whenComputed(stock, &second, [&](const pqs::ChanFeed::Snapshot &c) { seen.push_back(c); });
  feed.whenComputed(stock, gone.get(), [&](const pqs::ChanFeed::Snapshot &) { goneCalled = true; });
  feed.refresh(stock);
  EXPECT_FALSE(feed.ready(stock));
  gone.reset();
  ASSERT_TRUE(pqtest::spinUntil([&] { return seen.size() == 2; }, 30000));
  EXPECT_EQ(computed, 1);
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0], feed.latest(stock));
  EXPECT_FALSE(goneCalled);
  EXPECT_TRUE(feed.ready(stock));
  // Structures that exist are handed over at once.
  bool atOnce = false;
  feed.whenComputed(stock, &first, [&](const pqs::ChanFeed::Snapshot &) { atOnce = true; });
  EXPECT_TRUE(atOnce);
}

}  // namespace
