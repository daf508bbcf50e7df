// Hot lists, stock and futures search and stock profiles against the real
// stand-in on a frozen market clock, checked with the client's readers and
// against the same market model in process.
#include "data/models/service_records.h"
#include "server/market/market_model.h"
#include "server/market/market_universe.h"
#include "support/stand_in_harness.h"
#include "wire/models/futures.h"
#include "wire/models/kline_period.h"

#include <QSet>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using pqtest::SignedInSession;
using pqtest::StandInProcess;

constexpr quint64 kSeed = 7;
const QDateTime kMarketTime(QDate(2026, 12, 14), QTime(10, 30), Qt::UTC);

boost::json::string js(const QString &s) {
  return boost::json::string(s.toStdString());
}

QStringList frozenMarketArgs() {
  // The clock starts at `kMarketTime` and hardly advances at this speed, so the tests can ask the
  // model for that one moment however long the suite runs.
  return {"--seed",        QString::number(kSeed),
          "--market-time", kMarketTime.toString("yyyy-MM-ddTHH:mm:ss"),
          "--speed",       "0.000001",
          "--warmup-ms",   "0"};
}

// Every case only reads, so the suite shares one stand-in and one session.
class MarketCatalog : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    _server = new StandInProcess(frozenMarketArgs());
    _session = new SignedInSession;
    // The session can only open on a started server, and `&&` skips it when the start fails. The
    // outcome is kept so that `SetUp` can fail each test with the server's error output.
    _ready = _server->start() && _session->open(*_server);
  }
  static void TearDownTestSuite() {
    // The session goes first, while the server it is connected to still exists.
    delete _session;
    delete _server;
  }
  void SetUp() override { ASSERT_TRUE(_ready) << qPrintable(_server->stderrText()); }

  static pq::NetSocketMessage ask(const QString &action, boost::json::value body,
                                  std::optional<QString> code = std::nullopt) {
    // A request without a reply fails the test but returns an empty message, so the caller goes
    // on. A reply that refuses the request is not a failure here; callers check `success`
    // themselves.
    auto r = _session->control.request(action, std::move(body), std::move(code));
    EXPECT_TRUE(r) << qPrintable(action);
    return r ? *r : pq::NetSocketMessage{};
  }

  static StandInProcess *_server;
  static SignedInSession *_session;
  static bool _ready;
};
StandInProcess *MarketCatalog::_server = nullptr;
SignedInSession *MarketCatalog::_session = nullptr;
bool MarketCatalog::_ready = false;

QHash<QString, qint64> hotCounts(const boost::json::value &list) {
  QHash<QString, qint64> out;
  for (const auto &v : list.as_array()) {
    const pq::HotStock hot = pq::HotStock::fromJson(v.as_object());
    // Entries are keyed by code, so a duplicate would replace the earlier one. A map of the
    // expected size therefore also shows that the listed codes are distinct.
    out.insert(hot.code, hot.count);
  }
  return out;
}

TEST_F(MarketCatalog, HotListsRankByTheDaysMoveAndKeepToTheirKind) {
  const pqs::MarketModel model(kSeed);
  // `size` is the number of entries expected, which is below `topN` when fewer instruments exist:
  // asking for 50 stocks yields 32, and asking for 15 contracts yields 8.
  const struct {
    const char *type;
    int topN;
    bool futures;
    std::size_t size;
  } cases[] = {
      {"gp", 15, false, 15},
      {"gp", 50, false, 32},  // the whole universe of stocks
      {"qh", 15, true, 8},    // tradable contracts only
  };
  for (const auto &c : cases) {
    const auto reply = ask("GetHotStocks", boost::json::object{{"topN", c.topN}, {"type", c.type}});
    ASSERT_TRUE(reply.parsedBody().is_array()) << c.type;
    // The value gets a name because `list` is a reference into it and must not outlive it.
    const boost::json::value listValue = reply.parsedBody();
    const auto &list = listValue.as_array();
    EXPECT_EQ(list.size(), c.size) << c.type;
    // Infinity lets the first entry pass the comparison, whatever its move.
    double previousMove = std::numeric_limits<double>::infinity();
    for (const auto &v : list) {
      const pq::HotStock hot = pq::HotStock::fromJson(v.as_object());
      EXPECT_EQ(pq::isFuturesCode(hot.code), c.futures) << qPrintable(hot.code);
      const pqs::Instrument *i = pqs::MarketUniverse::instance().find(hot.code);
      ASSERT_TRUE(i) << qPrintable(hot.code);
      EXPECT_EQ(hot.name, i->name);
      const pqs::DayQuote q = model.quote(*i, kMarketTime);
      // The size of the move counts and not its direction: from a previous close of 100, a last
      // price of 97 ranks level with 103, both at 0.03. The small tolerance below absorbs rounding
      // between near-equal moves.
      const double move = std::abs(q.last - q.prevClose) / q.prevClose;
      EXPECT_LE(move, previousMove + 1e-12) << c.type << " " << qPrintable(hot.code);
      previousMove = move;
    }
  }
}

TEST_F(MarketCatalog, HotListCountsFollowers) {
  // Asking for 50 covers all 32 stocks, so no code can drop out of the list between the two
  // counts.
  const boost::json::object all{{"topN", 50}, {"type", "gp"}};
  // The code is removed first so that following it below really adds a follower. If the account
  // already followed it, the count might not rise.
  ask("DeleteCode", js(""), QString("sz000001"));
  const auto before = hotCounts(ask("GetHotStocks", all).parsedBody());
  ASSERT_EQ(ask("InitCode", js("gp"), QString("sz000001")).success, true);
  const auto after = hotCounts(ask("GetHotStocks", all).parsedBody());
  ASSERT_EQ(after.size(), 32);
  // The whole list is compared, so following one stock must raise its own count by one and leave
  // the other 31 as they were.
  for (auto it = after.constBegin(); it != after.constEnd(); ++it)
    EXPECT_EQ(it.value(), before.value(it.key()) + (it.key() == "sz000001" ? 1 : 0))
        << qPrintable(it.key());

  // A fresh data folder's accounts already follow things: every stock and
  // contract listed has followers, the best-known stock the most.
  const auto futures = hotCounts(
      ask("GetHotStocks", boost::json::object{{"topN", 50}, {"type", "qh"}}).parsedBody());
  for (const auto *counts : {&before, &futures})
    for (auto it = counts->constBegin(); it != counts->constEnd(); ++it)
      EXPECT_GT(it.value(), 0) << qPrintable(it.key());
  for (auto it = before.constBegin(); it != before.constEnd(); ++it)
    EXPECT_LE(it.value(), before.value(QStringLiteral("sh600519"))) << qPrintable(it.key());
}

TEST_F(MarketCatalog, StockSearchFindsCodesNamesAndInitials) {
  const struct {
    const char *keyword;
    const char *first;       // expected first result, market + code
    const char *everyName;   // every result's name contains this ("" for any)
    const char *codePrefix;  // every result's code starts with this ("" for any)
    std::size_t minCount;
  } cases[] = {
      {"600519", "sh600519", "", "600519", 1},
      {"sz300", "sz300015", "", "300", 4},
      {"SH6013", "sh601318", "", "6013", 2},
      {"茅台", "sh600519", "茅台", "", 1},
      {"银行", "", "银行", "", 6},
      {"gzmt", "sh600519", "", "", 1},
      {"NDSD", "sz300750", "", "", 1},
      {"xyz9", "", "", "", 0},
      // The index and the bank share their digits; both are found, each
      // with its own market.
      {"000001", "sh000001", "", "000001", 2},
      {"上证", "sh000001", "上证", "", 1},
      {"cybz", "sz399006", "", "", 1},
  };
  for (const auto &c : cases) {
    const auto reply = ask("SearchStock", js(QString::fromUtf8(c.keyword)));
    ASSERT_TRUE(reply.parsedBody().is_array()) << c.keyword;
    const boost::json::value listValue = reply.parsedBody();
    const auto &list = listValue.as_array();
    EXPECT_GE(list.size(), c.minCount) << c.keyword;
    if (c.minCount == 0) {
      EXPECT_TRUE(list.empty()) << c.keyword;
    }
    for (std::size_t k = 0; k < list.size(); ++k) {
      const auto r = pq::StockSearchResult::fromJson(list[k].as_object());
      EXPECT_EQ(r.code.size(), 6) << c.keyword;
      EXPECT_TRUE(r.name.contains(QString::fromUtf8(c.everyName))) << c.keyword;
      EXPECT_TRUE(r.code.startsWith(QLatin1String(c.codePrefix))) << c.keyword;
      const pqs::Instrument *i = pqs::MarketUniverse::instance().find(r.market + r.code);
      ASSERT_TRUE(i) << c.keyword << " " << qPrintable(r.market + r.code);
      EXPECT_EQ(i->name, r.name);
      if (k == 0 && *c.first) {
        EXPECT_EQ(r.market + r.code, QLatin1String(c.first)) << c.keyword;
      }
    }
  }
}

TEST_F(MarketCatalog, FuturesSearchPagesAndFilters) {
  auto search = [](const QString &keyword, qint64 offset, qint64 limit, bool onlyTradable,
                   bool includeExpired) {
    return ask("SearchFutures", boost::json::object{{"ContractVersion", 1},
                                                    {"Keyword", js(keyword)},
                                                    {"OnlyTradable", onlyTradable},
                                                    {"IncludeExpired", includeExpired},
                                                    {"Offset", offset},
                                                    {"Limit", limit}});
  };
  // Pages of three walk the eight tradable contracts once each.
  QSet<QString> seen;
  // The offsets are 0, 3 and 6, so the pages hold 3, 3 and 2 contracts. `HasMore` is true for the
  // first two and false for the last, since 6 + 2 reaches the total of 8, which stays the same on
  // each page.
  for (qint64 offset = 0; offset < 9; offset += 3) {
    const auto reply = search("", offset, 3, true, false);
    ASSERT_TRUE(reply.parsedBody().is_object());
    const boost::json::value bodyValue = reply.parsedBody();
    const auto &body = bodyValue.as_object();
    const auto page = pq::FuturesInstrumentPage::fromJson(body);
    EXPECT_EQ(body.at("Total").as_int64(), 8);
    EXPECT_EQ(page.instruments.size(), offset < 6 ? 3 : 2) << offset;
    EXPECT_EQ(body.at("HasMore").as_bool(), offset < 6) << offset;
    for (const auto &i : page.instruments) {
      EXPECT_EQ(i.code, "qh:" + i.exchangeID + ":" + i.instrumentID);
      EXPECT_FALSE(i.instrumentName.isEmpty());
      seen.insert(i.code);
    }
  }
  // The three pages deliver 3 + 3 + 2 = 8 entries, so eight distinct codes mean that none was
  // repeated or left out.
  EXPECT_EQ(seen.size(), 8);

  // The keyword may match the contract code in either case, the exchange or the Chinese name. The
  // second case admits the expired rb2601 as well. The code lists are compared in order, so rb2705
  // has to come before it.
  const struct {
    const char *keyword;
    bool onlyTradable, includeExpired;
    QStringList codes;
  } cases[] = {
      {"rb", true, false, {"qh:SHFE:rb2705"}},
      {"rb", false, true, {"qh:SHFE:rb2705", "qh:SHFE:rb2601"}},
      {"CZCE", true, false, {"qh:CZCE:SR705", "qh:CZCE:TA705"}},
      {"白糖", true, false, {"qh:CZCE:SR705"}},
      {"ta7", true, false, {"qh:CZCE:TA705"}},
      {"nothing", true, false, {}},
  };
  for (const auto &c : cases) {
    const auto reply =
        search(QString::fromUtf8(c.keyword), 0, 50, c.onlyTradable, c.includeExpired);
    const auto page = pq::FuturesInstrumentPage::fromJson(reply.parsedBody().as_object());
    QStringList codes;
    for (const auto &i : page.instruments) codes << i.code;
    EXPECT_EQ(codes, c.codes) << c.keyword;
  }
}

TEST_F(MarketCatalog, ProfilesAgreeWithTheModelAndRefuseUnknownCodes) {
  const pqs::MarketModel model(kSeed);
  // The same stock is asked for with and without its market prefix, and another with the prefix in
  // capitals. The reply must give the universe's own spelling of the code, not the one asked for.
  for (const char *asked : {"sh600519", "600519", "SZ300750"}) {
    // The body is a JSON string that itself holds JSON text, not an object as in the futures
    // search.
    const auto reply =
        ask("GetStockProfile", js(QStringLiteral("{\"code\":\"%1\"}").arg(QLatin1String(asked))));
    ASSERT_NE(reply.success, false) << asked;
    const boost::json::value pValue = reply.parsedBody();
    const auto &p = pValue.as_object();
    const pqs::Instrument *i = pqs::MarketUniverse::instance().find(asked);
    EXPECT_EQ(p.at("name"), boost::json::value(i->name.toStdString())) << asked;
    EXPECT_EQ(p.at("code"), boost::json::value(i->code.toStdString())) << asked;
    EXPECT_FALSE(p.at("industry").as_string().empty());
    EXPECT_FALSE(p.at("region").as_string().empty());
    EXPECT_FALSE(p.at("concepts").as_array().empty());
    EXPECT_FALSE(p.at("source").as_string().empty());
    // Both market values are checked as shares times the model's last price. The share counts come
    // from the reply itself, so this proves that its figures agree with each other and with the
    // model. The tolerance of 1 leaves room for rounding.
    const double price = model.quote(*i, kMarketTime).last;
    const double total = p.at("totalShares").to_number<double>();
    EXPECT_NEAR(p.at("totalMarketValue").to_number<double>(), total * price, 1) << asked;
    EXPECT_NEAR(p.at("floatMarketValue").to_number<double>(),
                p.at("floatShares").to_number<double>() * price, 1)
        << asked;
  }
  // A stock code not in the universe, a futures contract and an empty code must each be refused
  // with some message, whose wording is left open.
  for (const char *asked : {"sh999999", "qh:SHFE:rb2705", ""}) {
    const auto reply =
        ask("GetStockProfile", js(QStringLiteral("{\"code\":\"%1\"}").arg(QLatin1String(asked))));
    EXPECT_EQ(reply.success, false) << asked;
    EXPECT_FALSE(reply.bodyString().isEmpty()) << asked;
  }
}

TEST_F(MarketCatalog, MarketRequestsNeedASignedInConnection) {
  // This is a connection of its own, because the shared session is already signed in and would not
  // be refused.
  pqtest::WireClient anonymous;
  ASSERT_TRUE(anonymous.open(QUrl(_server->url().toString() + "/ws"), _server->caPath()));
  const struct {
    const char *action;
    const char *code;
  } cases[] = {
      {"GetHotStocks", nullptr},     {"SearchStock", nullptr},
      {"SearchFutures", nullptr},    {"GetStockProfile", nullptr},
      {"SubscribeFutures", nullptr}, {"UnsubscribeFutures", nullptr},
      {"GetFuturesBars", nullptr},   {"RequestAIAnalysis", "sh600519"},
      {"GetAIAnalysis", "sh600519"},
  };
  // Every action gets the same bare body and must give the same sign-in message. An action that
  // complained about missing fields first would fail here.
  for (const auto &c : cases) {
    const auto reply = anonymous.request(c.action, js("{}"),
                                         c.code ? std::optional<QString>(c.code) : std::nullopt);
    ASSERT_TRUE(reply) << c.action;
    EXPECT_EQ(reply->success, false) << c.action;
    EXPECT_EQ(reply->bodyString(), "请先登录") << c.action;
  }
}

}  // namespace
