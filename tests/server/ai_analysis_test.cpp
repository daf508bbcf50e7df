// AI analyses: acknowledged at once, computed from the code's structures,
// pushed to the requester, and cached for the market day across restarts.
#include "data/models/ai_price_level.h"
#include "server/market/market_model.h"
#include "server/market/market_universe.h"
#include "support/stand_in_harness.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using pqtest::SignedInSession;
using pqtest::StandInProcess;

// The market all but stands at 11:00:00, so a test can recompute the server's price from the same
// seed, and a restarted server is still on the same market day.
QStringList frozenMarketArgs() {
  return {"--seed",  "3",        "--market-time", "2026-12-14T11:00:00",
          "--speed", "0.000001", "--warmup-ms",   "0"};
}

// A missing key and a value that is not a string both give an empty string, so one isEmpty check
// covers either case.
QString textOf(const boost::json::object &o, std::string_view key) {
  const auto *v = o.if_contains(key);
  return v && v->is_string() ? QString::fromUtf8(v->get_string().data(), v->get_string().size())
                             : QString();
}

TEST(AiAnalysis, RequestPushesFiveKindsOfLevelAndTodaysCacheKeepsIt) {
  // Declared before the servers and handed to both of them, so the directory outlives each process
  // and carries the cache from one to the next.
  QTemporaryDir dataDir;
  StandInProcess server(frozenMarketArgs(), dataDir.path());
  ASSERT_TRUE(server.start()) << qPrintable(server.stderrText());
  SignedInSession s;
  ASSERT_TRUE(s.open(server));

  // A known code without an analysis yet is answered with an empty body, not with a refusal.
  const auto before = s.control.request("GetAIAnalysis", boost::json::value(), QString("sh600519"));
  ASSERT_TRUE(before);
  EXPECT_NE(before->success, false);
  EXPECT_TRUE(before->bodyString().isEmpty());

  const auto ack =
      s.control.request("RequestAIAnalysis", boost::json::value(), QString("sh600519"));
  ASSERT_TRUE(ack);
  EXPECT_NE(ack->success, false);
  // The acknowledgement carries no result; the analysis follows as a separate message, given up to
  // ten seconds to arrive.
  const auto push = s.control.waitForAction("AIAnalysisResult", 10000);
  ASSERT_TRUE(push);
  boost::json::object result = push->parsedBody().as_object();
  EXPECT_EQ(textOf(result, "code"), "sh600519");
  EXPECT_FALSE(result.contains("error"));
  EXPECT_FALSE(textOf(result, "summary").isEmpty());
  EXPECT_TRUE(textOf(result, "summary").contains("贵州茅台"));
  EXPECT_FALSE(textOf(result, "analysisDate").isEmpty());

  // The levels as the client normalises them: one of each kind, placed
  // consistently around the price the analysis was made at.
  const boost::json::object pushed = result;
  // The call rewrites result, which is why pushed was copied first: the cache comparisons below
  // need the body as it was sent.
  EXPECT_EQ(pq::normalizeAIResultPriceLevels(result), 5);
  const double price = result.at("price").to_number<double>();
  // The seed must equal the one in frozenMarketArgs, and the time below its market time, or the
  // two prices differ.
  const pqs::MarketModel model(3);
  const auto &moutai = *pqs::MarketUniverse::instance().find("sh600519");
  EXPECT_DOUBLE_EQ(price,
                   model.quote(moutai, QDateTime(QDate(2026, 12, 14), QTime(11, 0), Qt::UTC)).last);
  QHash<QString, double> byType;
  for (const auto &v : result.at("priceLevels").as_array()) {
    const auto &level = v.as_object();
    const QString type = textOf(level, "type");
    // Checked before the insert, because inserting a repeated type would silently replace the
    // earlier price.
    EXPECT_FALSE(byType.contains(type)) << qPrintable(type);
    byType.insert(type, level.at("price").as_double());
    EXPECT_GT(level.at("price").as_double(), 0) << qPrintable(type);
    EXPECT_FALSE(textOf(level, "label").isEmpty()) << qPrintable(type);
    EXPECT_FALSE(textOf(level, "detail").isEmpty()) << qPrintable(type);
  }
  EXPECT_EQ(byType.keys().size(), 5);
  for (const char *kind : {"Support", "Resistance", "BuyPoint", "SellPoint", "StopLoss"})
    EXPECT_TRUE(byType.contains(kind)) << kind;
  EXPECT_LT(byType.value("Support"), price);
  EXPECT_GT(byType.value("Resistance"), price);
  EXPECT_LT(byType.value("StopLoss"), price);

  // Today's cache holds the same analysis, also after a restart.
  auto cachedBody = [](SignedInSession &session) {
    // The code is asked for in upper case here and in lower case above, so the cache has to find
    // it either way. No reply gives a null value, which fails the comparison instead of crashing.
    const auto cached =
        session.control.request("GetAIAnalysis", boost::json::value(), QString("SH600519"));
    return cached ? cached->parsedBody() : boost::json::value();
  };
  EXPECT_EQ(cachedBody(s), boost::json::value(pushed));
  s.control.close();
  s.data.close();
  ASSERT_EQ(server.stop(), 0);
  // Same arguments and same directory: the analysis can match only if it was written to disk.
  StandInProcess restarted(frozenMarketArgs(), dataDir.path());
  ASSERT_TRUE(restarted.start()) << qPrintable(restarted.stderrText());
  SignedInSession again;
  ASSERT_TRUE(again.open(restarted));
  EXPECT_EQ(cachedBody(again), boost::json::value(pushed));
}

TEST(AiAnalysis, AnUnknownCodeGetsAnErrorResult) {
  StandInProcess server(frozenMarketArgs());
  ASSERT_TRUE(server.start());
  SignedInSession s;
  ASSERT_TRUE(s.open(server));
  ASSERT_TRUE(s.control.request("RequestAIAnalysis", boost::json::value(), QString("sh999999")));
  const auto push = s.control.waitForAction("AIAnalysisResult", 10000);
  ASSERT_TRUE(push);
  // The value is kept in a variable because result is a reference into it.
  const boost::json::value resultValue = push->parsedBody();
  const auto &result = resultValue.as_object();
  EXPECT_EQ(textOf(result, "code"), "sh999999");
  EXPECT_FALSE(textOf(result, "error").isEmpty());
  // The failed analysis is not served from the cache, and an unknown code is refused, unlike the
  // empty answer for a known one.
  const auto cached = s.control.request("GetAIAnalysis", boost::json::value(), QString("sh999999"));
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->success, false);
}

}  // namespace
