// Every request the client can make after sign-in has an answer: none of
// them falls through to the stand-in's "unsupported request" refusal, and
// none is left to time out.
#include "support/stand_in_harness.h"

#include <gtest/gtest.h>

namespace {

// Signs in once, then sends a table of requests in order over that session's control connection
// and checks the reply to each. A reply passes when it repeats the action name and its body is not
// the one refusal text compared here; its success flag is not looked at. The rows share one
// account, so what one row changes is still there for the next, and the row that ends the account
// has to stay last.
boost::json::string js(const char *s) {
  return boost::json::string(s);
}

TEST(RequestTable, EveryClientRequestIsAnswered) {
  // This market time is also the To of the GetFuturesBars row below, so the bars asked for end at
  // the server's starting time; change the two together.
  pqtest::StandInProcess server({QStringLiteral("--market-time"),
                                 QStringLiteral("2026-12-14T10:00:00"), QStringLiteral("--speed"),
                                 QStringLiteral("0.000001"), QStringLiteral("--warmup-ms"),
                                 QStringLiteral("0")});
  ASSERT_TRUE(server.start()) << qPrintable(server.stderrText());
  pqtest::SignedInSession session;
  ASSERT_TRUE(session.open(server));

  struct Row {
    const char *action;
    boost::json::value body;
    // std::nullopt and QString() are different values here: the first means no code at all, the
    // second a code that is present but empty.
    std::optional<QString> code;
  };
  // Shared by the subscribe and unsubscribe rows, so the second names exactly what the first asked
  // for.
  const boost::json::object futures{{"ExchangeID", "SHFE"},
                                    {"InstrumentID", "rb2705"},
                                    {"Periods", boost::json::array{"1m"}},
                                    {"IncludeCurrent", true},
                                    {"SupportsChanBatch", true},
                                    {"SupportsChanSignalsV2", true},
                                    {"SupportsChanStrategiesV1", true}};
  // Bodies differ in form on purpose: js(R"({...})") sends a string that holds JSON text, while
  // boost::json::object sends a real object.
  const Row rows[] = {
      {"GetFavorites", js(""), QString()},
      {"SetFavoriteOrder", boost::json::object{{"Codes", boost::json::array{"sh600519"}}},
       QString()},
      {"SetFavoritePinned", boost::json::object{{"Code", "sh600519"}, {"IsPinned", true}},
       QStringLiteral("sh600519")},
      {"GetHotStocks", boost::json::object{{"topN", 15}, {"type", "gp"}}, std::nullopt},
      {"GetRanking", js("20"), std::nullopt},
      {"SearchStock", js("600"), std::nullopt},
      {"SearchFutures",
       boost::json::object{{"ContractVersion", 1},
                           {"Keyword", ""},
                           {"OnlyTradable", true},
                           {"IncludeExpired", false},
                           {"Offset", 0},
                           {"Limit", 50}},
       std::nullopt},
      {"GetStockProfile", js(R"({"code":"sh600519"})"), std::nullopt},
      {"SubscribeFutures", futures, std::nullopt},
      {"UnsubscribeFutures", futures, std::nullopt},
      {"GetFuturesBars",
       boost::json::object{{"ExchangeID", "SHFE"},
                           {"InstrumentID", "rb2705"},
                           {"Period", "1m"},
                           {"From", "2026-12-10T09:00:00"},
                           {"To", "2026-12-14T10:00:00"},
                           {"Limit", 800}},
       std::nullopt},
      {"UserGetMessages", js(""), std::nullopt},
      {"UserGetMessageDetail", js(R"({"questionsId":1})"), std::nullopt},
      {"UserSendMessage", js(R"({"content":"你好","imgs":""})"), std::nullopt},
      {"UserSendReply", js(R"({"questionsId":1,"content":"再问","imgs":""})"), std::nullopt},
      {"UserGetVideos", js(R"({"page":1,"pageSize":20})"), std::nullopt},
      {"UserGetVideoUrl", js(R"({"videoId":"1"})"), std::nullopt},
      {"UserLikeVideo", js(R"({"vid":1})"), std::nullopt},
      {"GetMarketBroadcast", nullptr, std::nullopt},
      {"UserLikeBroadcast", js(R"({"quotesId":1})"), std::nullopt},
      {"GetOssUploadPolicy", nullptr, std::nullopt},
      {"UpdateAccount", js("新昵称"), std::nullopt},
      {"RequestAIAnalysis", nullptr, QStringLiteral("sh600519")},
      {"GetAIAnalysis", nullptr, QStringLiteral("sh600519")},
      {"InitCode", js("gp"), QStringLiteral("sh600519")},
      {"DeleteCode", js(""), QStringLiteral("sh600519")},
      // Last: it ends the account.
      {"DeleteAccount", js("{}"), std::nullopt},
  };
  for (const auto &row : rows) {
    const QString action = QString::fromLatin1(row.action);
    const auto reply = session.control.request(action, row.body, row.code, 30000);
    // A missing reply ends the test here, since the next lines dereference it; the rows after it
    // are then not sent.
    ASSERT_TRUE(reply.has_value()) << row.action << " got no reply";
    EXPECT_EQ(reply->doAction, action);
    // Only this exact text fails, so a row whose made-up id finds nothing may still be answered
    // with some other refusal.
    EXPECT_NE(reply->bodyString(), QStringLiteral("不支持的请求")) << row.action;
  }
}

}  // namespace
