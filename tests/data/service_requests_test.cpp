// The service requests of the control channel against a scriptable peer:
// what each sends, what it makes of the reply, and how it fails.
#include "data/quotes/exchange_time.h"
#include "socket_test_support.h"
#include "support/test_peer.h"

#include <boost/json.hpp>

#include <map>

using pq::NetSocketMessage;
using pqtest::makeMessage;
using pqtest::spinFor;
using pqtest::spinUntil;

namespace {

namespace bj = boost::json;

using Call = std::function<QCoro::Task<bj::value>(pq::SocketClient &)>;

// Turns a list of records into one JSON array, so results of different record types can be
// compared as text in a single table.
template <typename Record>
bj::value listJson(const std::vector<Record> &records) {
  bj::array out;
  for (const auto &r : records) out.push_back(r.toJson());
  return out;
}

bj::value parse(const char *text) {
  return bj::parse(text);
}

// The body the peer must see: a JSON text body is a string holding exactly
// that text, an object body the object itself (compared in key order).
bj::value textBody(const char *text) {
  return bj::string(text);
}

// A scripted answer, looked up by action name in the fixture's replies. Success is optional so
// that a case can also script a reply without it.
struct Reply {
  bj::value body;
  std::optional<bool> success = true;
  std::optional<QString> code;  // sent in the reply instead of the request's
};

// Joins a real client to a scripted peer. A test fills replies before it calls the client; the
// peer's handler looks the action up there and answers. ReLogin is answered without an entry. The
// client is declared after log, storage and peer, so it is destroyed before them.
class ServiceRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peer.start());
    // Building the client opens no connection; GuardsWhileDisconnected relies on this when it
    // counts zero connections.
    client =
        std::make_unique<pq::SocketClient>(pq::SocketClientOptions{peer.url(), peer.caPath(), {}});
    peer.onMessage = [this](QWebSocket *s, const NetSocketMessage &m) {
      // The socket that carries the sign-in is remembered because AIPushTest sends its unsolicited
      // messages over it. A later sign-in replaces it.
      if (m.doAction == QLatin1String("ReLogin")) {
        control = s;
        peer.reply(s, m, "{}");
        return;
      }
      const auto it = replies.find(m.doAction);
      // An action without an entry gets no answer from this handler, so a missing entry shows up
      // as a request that never completes normally, not as an empty reply.
      if (it == replies.end()) return;
      // The reply carries the request's clientRequestID, which ties it to its call, and echoes the
      // request's Code unless the entry sets its own.
      auto reply = makeMessage(m.doAction, it->second.body,
                               it->second.code ? it->second.code : m.code, m.clientRequestID);
      // Set after makeMessage so that the entry decides, including false for a refusal.
      reply.success = it->second.success;
      peer.send(s, reply);
    };
  }

  // Connected and signed in with a stored token.
  void signIn() {
    // The token has to be stored first, since signing in here means sending ReLogin with it.
    // waitFor runs the event loop until that exchange is over, after which control is set.
    storage.setToken(QStringLiteral("tok-1"));
    ASSERT_TRUE(QCoro::waitFor(client->ensureLoggedIn()));
  }

  // Runs `call` and gives the request the peer received for `action`.
  std::optional<NetSocketMessage> sentFor(const QString &action, std::size_t before) {
    // The call itself has already been run by the test; before is the number of requests with this
    // action counted ahead of it. Two cases use SearchFutures, so for the second one before is 1
    // and a second request must have arrived; without the count the first case's request would be
    // returned as if it were new.
    const auto all = peer.receivedWithAction(action);
    if (all.size() <= before) return std::nullopt;
    return all.back();
  }

  pqtest::LogCapture log;
  pqtest::SocketStorage storage;
  pqtest::TestPeer peer;
  std::unique_ptr<pq::SocketClient> client;
  std::map<QString, Reply> replies;
  QWebSocket *control = nullptr;  // the signed-in control connection
};

// One row describes a full exchange: the call, the request it must put on the wire, the scripted
// answer and the value the caller must get.
struct WireCase {
  const char *name;
  Call call;
  const char *action;
  std::optional<QString> code;  // nullopt: "Code" must be absent
  bj::value body;               // what the peer must receive
  bj::value replyBody;
  const char *result;  // the operation's result as JSON
};

TEST_F(ServiceRequestTest, EachOperationSendsItsActionCodeAndBodyAndReadsItsReply) {
  signIn();
  // The window goes out on the exchange's clock whatever this computer's zone.
  const QDateTime from(QDate(2026, 12, 14), QTime(9, 0), pq::exchangeTimeZone());
  const QDateTime to(QDate(2026, 12, 14), QTime(15, 0), pq::exchangeTimeZone());
  using C = pq::SocketClient;
  using Task = QCoro::Task<bj::value>;
  // Operations without a result return a null value, which prints as "null". A QString() in the
  // code column means that Code is sent but empty, which is not the same as nullopt.
  const std::vector<WireCase> cases = {
      {"getFavorites",
       [](C &c) -> Task {
         // The element with an empty code and the number 5 are skipped and the good one is kept.
         // The list as a whole must still be a list, as the refusal test shows.
         auto task = c.getFavorites();
         co_return listJson(co_await task);
       },
       "GetFavorites", QString(), "",
       parse(R"([{"Code":"sh600519","Name":"茅台","IsPinned":true},{"Code":""},5])"),
       R"([{"code":"sh600519","name":"茅台","addedAt":0,"isPinned":true}])"},
      {"setFavoriteOrder",
       [](C &c) -> Task {
         // Codes are normalised before sending: 600519 gains its market prefix and SZ000001 is
         // lowered.
         auto task = c.setFavoriteOrder({QStringLiteral("600519"), QStringLiteral("SZ000001")});
         co_await task;
         co_return bj::value();
       },
       "SetFavoriteOrder", QString(), parse(R"({"Codes":["sh600519","sz000001"]})"), "", "null"},
      {"setFavoritePinned",
       [](C &c) -> Task {
         // The normalised code travels twice, in Code and inside the body.
         auto task = c.setFavoritePinned(QStringLiteral("600519"), true);
         co_await task;
         co_return bj::value();
       },
       "SetFavoritePinned", QStringLiteral("sh600519"),
       parse(R"({"Code":"sh600519","IsPinned":true})"), "", "null"},
      {"getHotStocks",
       [](C &c) -> Task {
         // The defaults are 15 entries of kind "gp". The reply arrives as JSON inside a string,
         // and the futures entry is filtered out although its prefix is in upper case.
         auto task = c.getHotStocks();
         co_return listJson(co_await task);
       },
       "GetHotStocks", std::nullopt, parse(R"({"topN":15,"type":"gp"})"),
       textBody(R"([{"code":"sh600519","count":5},{"code":"QH:rb2505"}])"),
       R"([{"code":"sh600519","name":"","count":5}])"},
      {"getRanking",
       [](C &c) -> Task {
         // The list length goes out as the text "20", not as a number; a number would print
         // without quotes and fail the comparison.
         auto task = c.getRanking();
         co_return (co_await task).toJson();
       },
       "GetRanking", std::nullopt, "20", parse(R"({"myInviteCount":2,"ranking":[{"isMe":true}]})"),
       R"({"myInviteCount":2,"ranking":[{"name":"匿名用户","inviteCount":0,"isMe":true}]})"},
      {"searchStocks",
       [](C &c) -> Task {
         auto task = c.searchStocks(QStringLiteral("茅台"));
         co_return listJson(co_await task);
       },
       "SearchStock", std::nullopt, "茅台", parse(R"([{"Market":"SH","Code":"600519"}])"),
       R"([{"market":"sh","code":"600519","name":""}])"},
      {"searchFutures",
       [](C &c) -> Task {
         // Called without arguments, it asks for an empty keyword from offset 0 with a limit of
         // 50.
         auto task = c.searchFutures();
         co_return int((co_await task).instruments.size());
       },
       "SearchFutures", std::nullopt,
       parse(R"({"ContractVersion":1,"Keyword":"","OnlyTradable":true,"IncludeExpired":false,)"
             R"("Offset":0,"Limit":50})"),
       textBody(R"({"Data":[{"Code":"qh:rb2505","InstrumentID":"rb2505"}]})"), "1"},
      {"searchFutures asks for a later page and reads whether more follow",
       [](C &c) -> Task {
         // The arguments are limit first, then offset: 20 and 40 appear as "Limit":20 and
         // "Offset":40.
         auto task = c.searchFutures(QStringLiteral("rb"), 20, 40);
         const auto page = co_await task;
         // Two values in braces make a JSON array, here the number of instruments and the flag,
         // printed as [1,true].
         co_return bj::value{int(page.instruments.size()), page.hasMore};
       },
       "SearchFutures", std::nullopt,
       parse(R"({"ContractVersion":1,"Keyword":"rb","OnlyTradable":true,"IncludeExpired":false,)"
             R"("Offset":40,"Limit":20})"),
       textBody(R"({"Data":[{"Code":"qh:SHFE:rb2510"}],"Total":61,"HasMore":true})"), "[1,true]"},
      {"getStockProfile keeps the code as given",
       [](C &c) -> Task {
         // Unlike the favourites calls, this one sends 600519 without a market prefix.
         auto task = c.getStockProfile(QStringLiteral("600519"));
         co_return co_await task;
       },
       "GetStockProfile", std::nullopt, textBody(R"({"code":"600519"})"),
       textBody(R"({"name":"茅台"})"), R"({"name":"茅台"})"},
      {"setFuturesSubscription",
       [](C &c) -> Task {
         // Leaving the periods out subscribes to four of them, 15s, 1m, 5m and 30m.
         auto task =
             c.setFuturesSubscription(QStringLiteral("SHFE"), QStringLiteral("rb2505"), true);
         co_await task;
         co_return bj::value();
       },
       "SubscribeFutures", std::nullopt,
       parse(R"({"ExchangeID":"SHFE","InstrumentID":"rb2505","Periods":["15s","1m","5m","30m"],)"
             R"("IncludeCurrent":true,"SupportsChanBatch":true,"SupportsChanSignalsV2":true,)"
             R"("SupportsChanStrategiesV1":true})"),
       "", "null"},
      {"unsubscribe futures",
       [](C &c) -> Task {
         // An explicit list replaces the default periods, and false changes the action name while
         // the rest of the body keeps the same shape.
         auto task = c.setFuturesSubscription(QStringLiteral("SHFE"), QStringLiteral("rb2505"),
                                              false, {QStringLiteral("1m")});
         co_await task;
         co_return bj::value();
       },
       "UnsubscribeFutures", std::nullopt,
       parse(R"({"ExchangeID":"SHFE","InstrumentID":"rb2505","Periods":["1m"],)"
             R"("IncludeCurrent":true,"SupportsChanBatch":true,"SupportsChanSignalsV2":true,)"
             R"("SupportsChanStrategiesV1":true})"),
       "", "null"},
      {"getFuturesBars",
       [from, to](C &c) -> Task {
         // The window is captured in the closure, not copied into the coroutine, so the closure
         // must outlive the call; the cases table keeps it. The times go out as wall-clock text
         // without an offset, 09:00 as "2026-12-14T09:00:00.000".
         auto task = c.getFuturesBars(QStringLiteral("SHFE"), QStringLiteral("rb2505"),
                                      QStringLiteral("1m"), from, to);
         const auto page = co_await task;
         co_return int(page.bars.size());
       },
       "GetFuturesBars", std::nullopt,
       parse(R"({"ExchangeID":"SHFE","InstrumentID":"rb2505","Period":"1m",)"
             R"("From":"2026-12-14T09:00:00.000","To":"2026-12-14T15:00:00.000","Limit":800})"),
       parse(R"({"Data":[]})"), "0"},
      {"userGetMessages keeps objects",
       [](C &c) -> Task {
         // Elements that are not objects are dropped, so the 3 disappears and the message stays.
         auto task = c.userGetMessages();
         bj::array out;
         for (auto &m : co_await task) out.push_back(m);
         co_return out;
       },
       "UserGetMessages", std::nullopt, "", parse(R"([{"questionsId":1},3])"),
       R"([{"questionsId":1}])"},
      {"userGetMessageDetail",
       [](C &c) -> Task {
         // A successful reply that is a list, not an object, gives an empty object instead of an
         // error.
         auto task = c.userGetMessageDetail(42);
         co_return co_await task;
       },
       "UserGetMessageDetail", std::nullopt, textBody(R"({"questionsId":42})"), "[]", "{}"},
      {"userSendMessage joins pictures",
       [](C &c) -> Task {
         // The picture paths are joined with a comma into one text, the form that MessageReply's
         // imgList splits again.
         auto task = c.userSendMessage(QStringLiteral("升级"),
                                       {QStringLiteral("/a.png"), QStringLiteral("/b.png")});
         co_return co_await task;
       },
       "UserSendMessage", std::nullopt, textBody(R"({"content":"升级","imgs":"/a.png,/b.png"})"),
       parse(R"({"questionsId":3})"), R"({"questionsId":3})"},
      {"userSendReply",
       [](C &c) -> Task {
         // With no pictures, "imgs" is still sent as an empty text, and an empty reply body reads
         // as an empty object.
         auto task = c.userSendReply(42, QStringLiteral("more"), {});
         co_return co_await task;
       },
       "UserSendReply", std::nullopt, textBody(R"({"questionsId":42,"content":"more","imgs":""})"),
       "", "{}"},
      {"userGetVideos wraps a bare list",
       [](C &c) -> Task {
         // The page size is fixed at 20 by the call. A bare list is put under "list", so callers
         // see one shape whichever way the server answers.
         auto task = c.userGetVideos(2);
         co_return co_await task;
       },
       "UserGetVideos", std::nullopt, textBody(R"({"page":2,"pageSize":20})"),
       textBody(R"([{"vid":1}])"), R"({"list":[{"vid":1}]})"},
      {"userGetVideoUrl",
       [](C &c) -> Task {
         // The address is optional, so a missing one would show as null here and not as an empty
         // text.
         auto task = c.userGetVideoUrl(QStringLiteral("v-1"));
         const auto url = co_await task;
         co_return url ? bj::value(pq::json::toJsonString(*url)) : bj::value();
       },
       "UserGetVideoUrl", std::nullopt, textBody(R"({"videoId":"v-1"})"),
       parse(R"({"url":"https://media/v.mp4"})"), R"("https://media/v.mp4")"},
      {"userLikeVideo",
       [](C &c) -> Task {
         // The result is the new like count taken from "good" in the reply, not a plain yes or no.
         auto task = c.userLikeVideo(7);
         co_return co_await task;
       },
       "UserLikeVideo", std::nullopt, textBody(R"({"vid":7})"), textBody(R"({"good":12})"), "12"},
      {"getMarketBroadcast",
       [](C &c) -> Task {
         // The expected request body is JSON null, which differs from the empty text that other
         // calls send.
         auto task = c.getMarketBroadcast();
         co_return listJson(co_await task);
       },
       "GetMarketBroadcast", std::nullopt, nullptr, parse(R"([{"quotesId":5,"message":"m"}])"),
       R"([{"quotesId":5,"message":"m","imageUrls":[],"createTime":"","good":0,"hasLiked":false}])"},
      {"userLikeBroadcast",
       [](C &c) -> Task {
         // Acceptance alone gives true; the reply body is empty.
         auto task = c.userLikeBroadcast(9);
         co_return co_await task;
       },
       "UserLikeBroadcast", std::nullopt, textBody(R"({"quotesId":9})"), "", "true"},
      {"getOssUploadPolicy",
       [](C &c) -> Task {
         auto task = c.getOssUploadPolicy();
         co_return co_await task;
       },
       "GetOssUploadPolicy", std::nullopt, nullptr, textBody(R"({"key":"u/1/"})"),
       R"({"key":"u/1/"})"},
      {"updateAccount without a reply code",
       [](C &c) -> Task {
         // The request has no Code, so the echoed reply has none either, and the result falls back
         // to the name that was asked for. UpdateAccountPrefersTheReplyCode covers the other
         // branch.
         auto task = c.updateAccount(QStringLiteral("新名字"));
         const QString name = co_await task;
         co_return pq::json::toJsonString(name);
       },
       "UpdateAccount", std::nullopt, "新名字", "", R"("新名字")"},
      {"deleteAccount",
       [](C &c) -> Task {
         // The body is the two-character text "{}", not an empty object.
         auto task = c.deleteAccount();
         co_return co_await task;
       },
       "DeleteAccount", std::nullopt, "{}", "", "true"},
      {"requestAIAnalysis",
       [](C &c) -> Task {
         // The accepted reply's body is ignored; the analysis itself comes later as a push, which
         // AIPushTest covers.
         auto task = c.requestAIAnalysis(QStringLiteral("600519"));
         co_await task;
         co_return bj::value();
       },
       "RequestAIAnalysis", QStringLiteral("sh600519"), nullptr, "anything", "null"},
      {"fetchTodayAICache normalises levels",
       [](C &c) -> Task {
         // The action sent is GetAIAnalysis. The reply text starts with a space and must still
         // parse, and its level goes through the normaliser: Price 10 becomes 1E1 and Type 3
         // becomes SellPoint.
         auto task = c.fetchTodayAICache(QStringLiteral("600519"));
         const auto result = co_await task;
         co_return result ? bj::value(*result) : bj::value();
       },
       "GetAIAnalysis", QStringLiteral("sh600519"), nullptr,
       textBody(R"( {"code":"sh600519","priceLevels":[{"Price":10,"Type":3}]})"),
       R"({"code":"sh600519","priceLevels":[{"price":1E1,"type":"SellPoint","label":"","detail":""}]})"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QString action = QString::fromLatin1(c.action);
    // The answer must be in place before the call runs, because the peer looks it up when the
    // request arrives.
    replies[action] = Reply{c.replyBody, true, std::nullopt};
    const std::size_t before = peer.receivedWithAction(action).size();
    auto out = pqtest::runTask(c.call(*client));
    ASSERT_TRUE(out->value) << qPrintable(out->error);
    EXPECT_EQ(bj::serialize(*out->value), c.result);
    const auto sent = sentFor(action, before);
    ASSERT_TRUE(sent);
    // An absent optional is unequal to one holding an empty QString, so this tells "no Code" from
    // "empty Code".
    EXPECT_EQ(sent->code, c.code);
    // Comparing the printed text makes key order count; Boost.JSON's own equality of objects
    // ignores it.
    EXPECT_EQ(bj::serialize(sent->body), bj::serialize(c.body));
    EXPECT_EQ(sent->body.kind(), c.body.kind());
  }
  // The log shows the normalised code, although the call was given 600519.
  EXPECT_TRUE(log.contains(QStringLiteral("[socket] requestAIAnalysis: sh600519")));
}

// Each row gives a call, the body it is answered with and the exact error text the caller must
// see.
struct FailureCase {
  const char *name;
  Call call;
  const char *action;
  bj::value replyBody;
  QString error;
};

// Adapts an operation without a result to Call, so that it fits the same tables. The coroutine
// reads f from the closure, so the returned Call has to stay alive until its task has finished.
Call discard(std::function<QCoro::Task<void>(pq::SocketClient &)> f) {
  return [f](pq::SocketClient &c) -> QCoro::Task<bj::value> {
    auto task = f(c);
    co_await task;
    co_return bj::value();
  };
}

// Does the same for an operation with a result, which is thrown away because the failure tables
// look at the error alone. T has to be written out at each use: it cannot be deduced from a
// lambda.
template <typename T>
Call ignoreResult(std::function<QCoro::Task<T>(pq::SocketClient &)> f) {
  return [f](pq::SocketClient &c) -> QCoro::Task<bj::value> {
    auto task = f(c);
    co_await task;
    co_return bj::value();
  };
}

TEST_F(ServiceRequestTest, RefusalsFailWithTheServerTextElseTheFixedText) {
  signIn();
  using C = pq::SocketClient;
  const auto favorites =
      ignoreResult<std::vector<pq::FavoriteItem>>([](C &c) { return c.getFavorites(); });
  const auto order = discard([](C &c) { return c.setFavoriteOrder({QStringLiteral("600519")}); });
  const auto pin =
      discard([](C &c) { return c.setFavoritePinned(QStringLiteral("600519"), false); });
  const auto search = ignoreResult<std::vector<pq::StockSearchResult>>(
      [](C &c) { return c.searchStocks(QStringLiteral("x")); });
  const auto futures = ignoreResult<pq::FuturesInstrumentPage>(
      [](C &c) { return c.searchFutures(QStringLiteral("rb")); });
  // The window does not matter here, since the peer refuses the request whatever it holds.
  const auto bars = ignoreResult<pq::FuturesBarsPage>([](C &c) {
    return c.getFuturesBars(QStringLiteral("SHFE"), QStringLiteral("rb2505"), QStringLiteral("1m"),
                            QDateTime::currentDateTime(), QDateTime::currentDateTime());
  });
  const auto subscribe = discard([](C &c) {
    return c.setFuturesSubscription(QStringLiteral("SHFE"), QStringLiteral("rb2505"), true);
  });
  const auto profile =
      ignoreResult<bj::object>([](C &c) { return c.getStockProfile(QStringLiteral("600519")); });
  const auto messages =
      ignoreResult<std::vector<bj::object>>([](C &c) { return c.userGetMessages(); });
  const auto detail = ignoreResult<bj::object>([](C &c) { return c.userGetMessageDetail(1); });
  const auto send =
      ignoreResult<bj::object>([](C &c) { return c.userSendMessage(QStringLiteral("a"), {}); });
  const auto reply =
      ignoreResult<bj::object>([](C &c) { return c.userSendReply(1, QStringLiteral("a"), {}); });
  const auto videos = ignoreResult<bj::object>([](C &c) { return c.userGetVideos(1); });
  const auto url = ignoreResult<std::optional<QString>>(
      [](C &c) { return c.userGetVideoUrl(QStringLiteral("v")); });
  const auto likeVideo = ignoreResult<std::int64_t>([](C &c) { return c.userLikeVideo(1); });
  const auto likeBroadcast = ignoreResult<bool>([](C &c) { return c.userLikeBroadcast(1); });
  const auto policy = ignoreResult<bj::object>([](C &c) { return c.getOssUploadPolicy(); });
  const auto rename =
      ignoreResult<QString>([](C &c) { return c.updateAccount(QStringLiteral("n")); });
  const auto remove = ignoreResult<bool>([](C &c) { return c.deleteAccount(); });
  const auto analyse = discard([](C &c) { return c.requestAIAnalysis(QStringLiteral("600519")); });

  // The usual rule is that the server's text wins and an empty one is replaced by the operation's
  // fixed text. Futures calls differ: search passes the body on as it is, even when empty, and the
  // subscription rewrites the server's wording, so 订阅数量已满，请先取消订阅 comes back with 收藏 in both
  // places.
  const std::vector<FailureCase> cases = {
      {"favourites, empty body", favorites, "GetFavorites", "", "收藏列表读取失败"},
      {"favourites, server text", favorites, "GetFavorites", "会话已过期", "会话已过期"},
      {"order", order, "SetFavoriteOrder", "", "收藏排序保存失败"},
      {"pin", pin, "SetFavoritePinned", "", "置顶操作失败"},
      {"search, empty body", search, "SearchStock", "", "搜索失败"},
      {"search, server text", search, "SearchStock", "关键字过短", "关键字过短"},
      {"futures search keeps an empty text", futures, "SearchFutures", "", ""},
      {"futures search, body not an object", futures, "SearchFutures", "[]", "[]"},
      {"futures bars", bars, "GetFuturesBars", "no data", "no data"},
      {"subscription says favourite", subscribe, "SubscribeFutures", "订阅数量已满，请先取消订阅",
       "收藏数量已满，请先取消收藏"},
      {"profile", profile, "GetStockProfile", "", "股票详情获取失败"},
      {"messages", messages, "UserGetMessages", "", "获取留言失败"},
      {"detail", detail, "UserGetMessageDetail", "", "获取详情失败"},
      {"send", send, "UserSendMessage", "", "发送失败"},
      {"reply", reply, "UserSendReply", "", "回复失败"},
      {"videos", videos, "UserGetVideos", "", "获取视频列表失败"},
      {"video address", url, "UserGetVideoUrl", "", "获取播放地址失败"},
      {"like video", likeVideo, "UserLikeVideo", "", "点赞失败"},
      {"like broadcast", likeBroadcast, "UserLikeBroadcast", "", "点赞失败"},
      {"policy", policy, "GetOssUploadPolicy", "", "获取策略失败"},
      {"rename", rename, "UpdateAccount", "名称已被使用", "名称已被使用"},
      {"close account", remove, "DeleteAccount", "", "注销失败"},
      {"AI request, server text", analyse, "RequestAIAnalysis", "会员已过期", "会员已过期"},
      {"AI request, empty body", analyse, "RequestAIAnalysis", "", "AI分析请求失败"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QString action = QString::fromLatin1(c.action);
    // The case name decides how the peer answers: a name containing "not an object" gets a
    // successful reply with an unusable body, and the others are refused. Renaming such a case
    // therefore changes what it tests.
    const bool refusal = std::string_view(c.name).find("not an object") == std::string_view::npos;
    replies[action] = Reply{c.replyBody, !refusal, std::nullopt};
    auto out = pqtest::runTask(c.call(*client));
    // The task must have ended, and without a value; checking the value alone could not tell a
    // failure from a call that is still waiting.
    ASSERT_TRUE(out->done);
    EXPECT_FALSE(out->value);
    EXPECT_EQ(out->error, c.error);
  }

  // An accepted policy reply that is not an object is unreadable.
  replies[QStringLiteral("GetOssUploadPolicy")] = Reply{"[1]", true, std::nullopt};
  // The text "[1]" parses, but to a list. The error differs from 获取策略失败, the one for a refusal, so
  // the two causes stay distinguishable.
  EXPECT_EQ(pqtest::runTask(policy(*client))->error, "策略解析失败");

  // Accepted favourites that are not a list fail as well: read as an empty
  // list they would empty the user's watchlist.
  for (const bj::value &body :
       {bj::value(parse(R"({"Code":"sh600519"})")), bj::value("收藏"), bj::value(nullptr)}) {
    SCOPED_TRACE(bj::serialize(body));
    replies[QStringLiteral("GetFavorites")] = Reply{body, true, std::nullopt};
    // The caller sees the same text as for a refusal with an empty body, although the server
    // reported success.
    EXPECT_EQ(pqtest::runTask(favorites(*client))->error, "收藏列表读取失败");
  }
}

TEST_F(ServiceRequestTest, GuardsWhileDisconnected) {
  using C = pq::SocketClient;
  // There is no sign-in in this test, so each call meets its own connection check. The wording
  // varies by operation, and hot stocks fail here even though they turn a malformed reply into an
  // empty list.
  const struct {
    const char *name;
    Call call;
    QString error;
  } cases[] = {
      {"profile", ignoreResult<bj::object>([](C &c) { return c.getStockProfile("600519"); }),
       "未连接服务器"},
      {"AI request", discard([](C &c) { return c.requestAIAnalysis("600519"); }), "未连接服务器"},
      {"stock search",
       ignoreResult<std::vector<pq::StockSearchResult>>([](C &c) { return c.searchStocks("x"); }),
       "未连接"},
      {"hot stocks", ignoreResult<std::vector<pq::HotStock>>([](C &c) { return c.getHotStocks(); }),
       "未连接"},
      {"videos", ignoreResult<bj::object>([](C &c) { return c.userGetVideos(1); }), "未连接"},
      {"futures search",
       ignoreResult<pq::FuturesInstrumentPage>([](C &c) { return c.searchFutures(); }),
       "not connected"},
      {"subscription", discard([](C &c) { return c.setFuturesSubscription("SHFE", "rb", true); }),
       "not connected"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto out = pqtest::runTask(c.call(*client));
    EXPECT_FALSE(out->value);
    EXPECT_EQ(out->error, c.error);
  }
  // The cache lookup is the exception: without a connection it succeeds and reports that there is
  // no cached result.
  auto cache = pqtest::runTask(client->fetchTodayAICache(QStringLiteral("600519")));
  ASSERT_TRUE(cache->value);
  EXPECT_FALSE(*cache->value);
  // No guard above may try to connect before it fails.
  EXPECT_EQ(peer.connectionCount(), 0);

  // After a sign-out the favourites do not reconnect on their own.
  client->disconnect();
  auto favorites = pqtest::runTask(client->getFavorites());
  EXPECT_EQ(favorites->error, "控制通道或登录会话恢复失败");
  EXPECT_EQ(peer.connectionCount(), 0);
}

TEST_F(ServiceRequestTest, FavouritesRecoverTheSignInFirst) {
  // Just the token is stored and signIn is not called, so getFavorites has to connect and sign in
  // by itself.
  storage.setToken(QStringLiteral("tok-1"));
  replies[QStringLiteral("GetFavorites")] = Reply{"[]", true, std::nullopt};
  auto out = pqtest::runTask(client->getFavorites());
  ASSERT_TRUE(out->value) << qPrintable(out->error);
  const auto &received = peer.received();
  const auto relogin = std::find_if(received.begin(), received.end(), [](const auto &r) {
    return r.message.doAction == QLatin1String("ReLogin");
  });
  const auto favorites = std::find_if(received.begin(), received.end(), [](const auto &r) {
    return r.message.doAction == QLatin1String("GetFavorites");
  });
  // Both searches must have found something before the positions are compared, since the end
  // position would give a meaningless offset.
  ASSERT_NE(relogin, received.end());
  ASSERT_NE(favorites, received.end());
  // Arrival order at the peer is the point: a favourites request ahead of ReLogin would go out on
  // a connection that is not signed in.
  EXPECT_LT(relogin - received.begin(), favorites - received.begin());
}

TEST_F(ServiceRequestTest, ListsAndRankingFallBackToEmptyOnMalformedOrRefusedReplies) {
  signIn();
  using C = pq::SocketClient;
  // Builds a call for one kind of hot stock. The kind is copied into the closure, which the case's
  // Call keeps alive while the coroutine uses it.
  const auto hot = [](QString kind) {
    return Call([kind](C &c) -> QCoro::Task<bj::value> {
      auto task = c.getHotStocks(kind);
      co_return listJson(co_await task);
    });
  };
  const Call ranking = [](C &c) -> QCoro::Task<bj::value> {
    auto task = c.getRanking();
    co_return (co_await task).toJson();
  };
  const Call search = [](C &c) -> QCoro::Task<bj::value> {
    auto task = c.searchStocks(QStringLiteral("x"));
    co_return listJson(co_await task);
  };
  const Call broadcasts = [](C &c) -> QCoro::Task<bj::value> {
    auto task = c.getMarketBroadcast();
    co_return listJson(co_await task);
  };
  const Call videos = [](C &c) -> QCoro::Task<bj::value> {
    auto task = c.userGetVideos(1);
    co_return co_await task;
  };
  // Futures and stocks alternate, so either filter has to skip entries between its matches, and
  // the results show that the order is kept. One prefix is in upper case to check that case is
  // ignored.
  const char *mixed =
      R"([{"code":"qh:rb2505","name":"螺纹"},{"code":"sh600519"},{"code":"QH:au2506"},)"
      R"({"code":"sz000001"}])";
  // Success is part of the row because several of these reads ignore it: a reply marked false is
  // still read if its body is usable.
  const struct {
    const char *name;
    Call call;
    const char *action;
    bj::value replyBody;
    std::optional<bool> success;
    const char *result;
  } cases[] = {
      {"qh keeps futures in order", hot("qh"), "GetHotStocks", textBody(mixed), true,
       R"([{"code":"qh:rb2505","name":"螺纹","count":0},{"code":"QH:au2506","name":"","count":0}])"},
      {"gp keeps stocks in order", hot("gp"), "GetHotStocks", textBody(mixed), true,
       R"([{"code":"sh600519","name":"","count":0},{"code":"sz000001","name":"","count":0}])"},
      {"hot stocks ignore Success", hot("gp"), "GetHotStocks", parse(R"([{"code":"sh1"}])"), false,
       R"([{"code":"sh1","name":"","count":0}])"},
      {"hot stock element unreadable", hot("gp"), "GetHotStocks",
       parse(R"([{"code":"sh1"},{"count":"x"}])"), true, "[]"},
      {"hot stock element not an object", hot("gp"), "GetHotStocks", parse(R"([{"code":"sh1"},1])"),
       true, "[]"},
      {"hot stocks not a list", hot("gp"), "GetHotStocks", "热门", true, "[]"},
      {"ranking not an object", ranking, "GetRanking", "[]", true,
       R"({"myInviteCount":0,"ranking":[]})"},
      {"ranking unreadable", ranking, "GetRanking", parse(R"({"myInviteCount":"3"})"), true,
       R"({"myInviteCount":0,"ranking":[]})"},
      {"ranking ignores Success", ranking, "GetRanking", parse(R"({"myInviteCount":3})"), false,
       R"({"myInviteCount":3,"ranking":[]})"},
      {"search not a list", search, "SearchStock", parse(R"({"Code":"1"})"), true, "[]"},
      {"search unreadable", search, "SearchStock", parse(R"([{"Code":1}])"), true, "[]"},
      {"broadcasts unreadable", broadcasts, "GetMarketBroadcast", parse(R"([{"quotesId":"1"}])"),
       true, "[]"},
      {"broadcasts ignore Success", broadcasts, "GetMarketBroadcast", "oops", false, "[]"},
      {"videos neither object nor list", videos, "UserGetVideos", "7", true, R"({"list":[]})"},
      {"videos object kept", videos, "UserGetVideos", parse(R"({"list":[],"total":0})"), true,
       R"({"list":[],"total":0})"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    replies[QString::fromLatin1(c.action)] = Reply{c.replyBody, c.success, std::nullopt};
    auto out = pqtest::runTask(c.call(*client));
    // The fallback counts as a normal result. Unlike favourites, which skip a bad element, one
    // unreadable hot stock empties the list: sh1 is lost together with the entry whose count is
    // "x".
    ASSERT_TRUE(out->value) << qPrintable(out->error);
    EXPECT_EQ(bj::serialize(*out->value), c.result);
  }
}

// Sends the same scripted reply through both broadcast reads. The lenient one cannot tell trouble
// from an empty list; the checked one reports a refusal with the server's text or a fixed one, and
// an unreadable body with a separate text.
TEST_F(ServiceRequestTest, TheCheckedBroadcastReadFailsWhereTheLenientOneGivesNothing) {
  signIn();
  const struct {
    const char *name;
    bj::value replyBody;
    std::optional<bool> success;
    const char *error;  // nullptr: read
  } cases[] = {
      {"refused with a text", "没有权限", false, "没有权限"},
      {"refused without a text", "", false, "播报加载失败"},
      {"not a list", parse(R"({"quotesId":1})"), true, "播报数据无法读取"},
      {"an element of the wrong type", parse(R"([{"quotesId":"1"}])"), true, "播报数据无法读取"},
      {"an element that is not an object", parse(R"([{"quotesId":1},2])"), true,
       "播报数据无法读取"},
      {"an empty list", parse("[]"), true, nullptr},
      {"a list", parse(R"([{"quotesId":2,"message":"m"},{"quotesId":1}])"), true, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    replies[QStringLiteral("GetMarketBroadcast")] = Reply{c.replyBody, c.success, std::nullopt};
    auto checked = pqtest::runTask([](pq::SocketClient &cl) -> QCoro::Task<bj::value> {
      auto task = cl.getMarketBroadcastChecked();
      co_return listJson(co_await task);
    }(*client));
    auto lenient = pqtest::runTask([](pq::SocketClient &cl) -> QCoro::Task<bj::value> {
      auto task = cl.getMarketBroadcast();
      co_return listJson(co_await task);
    }(*client));
    // The lenient read must produce a value in every case, including the refused ones.
    ASSERT_TRUE(lenient->value) << qPrintable(lenient->error);
    if (c.error) {
      EXPECT_FALSE(checked->value);
      EXPECT_EQ(checked->error, QString::fromUtf8(c.error));
      EXPECT_EQ(bj::serialize(*lenient->value), "[]");
    } else {
      ASSERT_TRUE(checked->value) << qPrintable(checked->error);
      // Where the reply is readable, the two reads must agree on the content and its order.
      EXPECT_EQ(*checked->value, *lenient->value);
    }
  }
}

TEST_F(ServiceRequestTest, UpdateAccountPrefersTheReplyCode) {
  signIn();
  // The reply carries a Code of its own instead of the echoed one, standing for a name the server
  // changed; it must win over the name that was sent.
  replies[QStringLiteral("UpdateAccount")] = Reply{"", true, QStringLiteral("服务器名")};
  auto out = pqtest::runTask(client->updateAccount(QStringLiteral("新名字")));
  ASSERT_TRUE(out->value) << qPrintable(out->error);
  EXPECT_EQ(*out->value, "服务器名");
}

TEST_F(ServiceRequestTest, TodaysAICacheIsNoneForEmptyRefusedOrNonObjectBodies) {
  signIn();
  const struct {
    const char *name;
    bj::value body;
    std::optional<bool> success;
  } cases[] = {
      {"empty text", "", true},
      {"absent body", nullptr, true},
      {"refused", parse(R"({"code":"sh600519"})"), false},
      {"a list", "[1]", true},
      {"plain text", "no analysis today", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    replies[QStringLiteral("GetAIAnalysis")] = Reply{c.body, c.success, std::nullopt};
    // Marks where this case's messages start, since the peer's record also holds the sign-in and
    // earlier cases.
    const int before = int(peer.received().size());
    auto out = pqtest::runTask(client->fetchTodayAICache(QStringLiteral("sh600519")));
    ASSERT_TRUE(out->value) << qPrintable(out->error);
    // There are two layers: the call succeeded, and what it returned is an empty optional. Even a
    // refusal is reported this way and not as an error.
    EXPECT_FALSE(*out->value);
    // Gives a further request time to arrive, so that the count below would notice, for example, a
    // lookup that starts an analysis on finding nothing.
    spinFor(50);
    // Only the one request went out.
    int sent = 0;
    // Heart messages are left out of the count, as they are not part of the lookup.
    for (int i = before; i < int(peer.received().size()); ++i)
      if (peer.received()[i].message.doAction != QLatin1String("Heart")) ++sent;
    EXPECT_EQ(sent, 1);
  }
}

// Adds messages the client did not ask for. A test must call signIn first, because until then
// control is null.
class AIPushTest : public ServiceRequestTest {
 protected:
  void push(bj::value body) {
    peer.push(control, QStringLiteral("AIAnalysisResult"), std::move(body),
              QStringLiteral("sh600519"));
  }
};

TEST_F(AIPushTest, ListenersGetTheNormalisedResultInOrderAndSurviveAThrowingOne) {
  signIn();
  std::vector<std::string> calls;
  // The throwing listener is registered first on purpose: the second one is reached only if the
  // exception is caught for each listener separately.
  auto first = client->onAIResult([&](const bj::object &o) {
    calls.push_back("first " + bj::serialize(o));
    throw std::runtime_error("boom");
  });
  auto second = client->onAIResult(
      [&](const bj::object &o) { calls.push_back("second " + bj::serialize(o)); });
  std::vector<QString> pushed;
  // The general push listener must also see the message, in addition to the listeners for the
  // analysis result.
  auto pushes = client->onPush([&](const NetSocketMessage &m) { pushed.push_back(m.doAction); });

  // The body is JSON inside a string, and its two levels mix both key spellings with a numeric and
  // a text type. They come out as Support, from type 0, and Resistance, which is kept.
  push(textBody(R"({"code":"sh600519","summary":"s","priceLevels":[{"price":1,"type":0},)"
                R"({"Price":2.5,"Type":"Resistance","Label":"压力"}]})"));
  // Delivery depends on the event loop, so the test spins until both listeners have run, for at
  // most 3 seconds.
  ASSERT_TRUE(spinUntil([&] { return calls.size() == 2; }, 3000));
  // Searching backwards from position 0 can match only at the start, so this is a prefix check;
  // the second listener's text is checked in full.
  EXPECT_EQ(calls[0].rfind("first {\"code\":\"sh600519\",\"summary\":\"s\"", 0), 0u);
  EXPECT_EQ(calls[1], R"(second {"code":"sh600519","summary":"s","priceLevels":)"
                      R"([{"price":1E0,"type":"Support","label":"","detail":""},)"
                      R"({"price":2.5E0,"type":"Resistance","label":"压力","detail":""}]})");
  EXPECT_TRUE(log.contains(QStringLiteral("[socket] AI分析结果推送: Code=sh600519")));
  // The 2 in the log is the number of normalised levels.
  EXPECT_TRUE(log.contains(QStringLiteral("[socket] AI priceLevels 归一化: 2 个")));
  EXPECT_TRUE(log.contains(QStringLiteral("[socket] AI回调异常: boom")));
  ASSERT_TRUE(spinUntil([&] { return !pushed.empty(); }, 5000));
  EXPECT_EQ(pushed.front(), "AIAnalysisResult");

  // A removed listener is not called again; the other still is.
  first.remove();
  // Cleared after the removal, so anything recorded from here on comes from the second push.
  calls.clear();
  push(parse(R"({"code":"sh600519","error":"失败"})"));
  ASSERT_TRUE(spinUntil([&] { return !calls.empty(); }, 3000));
  // The extra wait leaves room for a late call to the removed listener before the count is
  // checked.
  spinFor(50);
  ASSERT_EQ(calls.size(), 1u);
  // This push has no priceLevels, and normalising must not add an empty list to it.
  EXPECT_EQ(calls[0], R"(second {"code":"sh600519","error":"失败"})");
}

TEST_F(AIPushTest, MalformedResultsReachNoListener) {
  signIn();
  int calls = 0;
  auto listener = client->onAIResult([&](const bj::object &) { ++calls; });
  const struct {
    const char *name;
    bj::value body;
    // Says whether dropping the message must leave an error in the log. A missing body is dropped
    // without one; an unusable body is reported.
    bool logged;
  } cases[] = {
      {"a list", "[1,2]", true},
      {"a level that is not an object", parse(R"({"priceLevels":[3]})"), true},
      {"no body", nullptr, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The arrival line is the same for each case, so an old one left in the log would end the wait
    // below too early.
    log.clear();
    push(c.body);
    // Waiting for the arrival line proves that the client received the push; otherwise the zero
    // count at the end could simply mean that nothing had come in yet.
    ASSERT_TRUE(spinUntil(
        [&] { return log.contains(QStringLiteral("[socket] AI分析结果推送: Code=sh600519")); },
        3000));
    spinFor(30);
    EXPECT_EQ(log.contains(QStringLiteral("[socket] handleAIResultPush异常: ")), c.logged);
  }
  // Checked once after the loop, so it covers all three cases together.
  EXPECT_EQ(calls, 0);
}

}  // namespace
