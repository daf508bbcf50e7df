// The service requests of the control channel: one operation per server
// action, each with its guard, body form, reply limit and failure text.
#include "data/models/ai_price_level.h"
#include "data/quotes/exchange_time.h"
#include "data/socket/socket_client.h"
#include "data/socket/user_facing_error.h"
#include "data/store/code_forms.h"
#include "wire/json_error.h"
#include "wire/log.h"
#include "wire/models/json_read.h"
#include "wire/models/kline_period.h"

#include <boost/json/serialize.hpp>

// Calls whose arguments are objects are made before their co_await, never
// inside it: g++ 12 may destroy temporaries of a co_await expression twice.

namespace pq {
namespace {

// "Code" absent is nullopt; the empty text is sent as "".
NetSocketMessage serviceMessage(const char *action, std::optional<QString> code,
                                boost::json::value body) {
  NetSocketMessage m;
  m.doAction = QString::fromLatin1(action);
  m.code = std::move(code);
  m.body = std::move(body);
  return m;
}

// A body the server expects as text holding JSON, not as a nested object.
boost::json::value jsonText(const boost::json::object &object) {
  // An object {"vid":7} goes out as the text "{\"vid\":7}", so the receiver has to parse the body
  // a second time.
  return boost::json::string(boost::json::serialize(object));
}

boost::json::string js(const QString &s) {
  return json::toJsonString(s);
}

// Fails with the reply's body text, or `fallback` when that is empty.
void throwIfRefused(const NetSocketMessage &reply, const char *fallback) {
  if (!reply.isFailure()) return;
  const QString body = reply.bodyString();
  throw UserFacingError(body.isEmpty() ? QString::fromUtf8(fallback) : body);
}

// Called inside coroutines, so the exception is stored in the task and surfaces when the caller
// awaits it, not at the call itself.
void requireConnected(bool connected, const char *text) {
  if (!connected) throw NotConnectedError(QString::fromUtf8(text));
}

// A page the futures requests read from an object body; their failure text
// is the reply's own, as the server wrote it.
template <typename Page>
Page readPage(const NetSocketMessage &reply) {
  // Tested before parsing, so a refusal is never read as a page. Refusal, wrong form and failed
  // conversion all end in the same exception type with the same text.
  if (reply.isFailure()) throw UserFacingError(reply.bodyString());
  const auto parsed = reply.parsedBody();
  // No text of its own for an unreadable page: the reply's text stands in.
  if (!parsed.is_object()) throw UserFacingError(reply.bodyString());
  try {
    return Page::fromJson(parsed.get_object());
  } catch (const std::exception &) {
    throw UserFacingError(reply.bodyString());
  }
}

// The favourites need a signed-in session; a failed recovery fails the request.
QCoro::Task<void> recoverOrFail(SocketClient &client) {
  // The client is a plain reference and may be destroyed during the recovery. A normal return
  // means it still exists, which lets the callers go straight on to their request.
  QPointer<SocketClient> self(&client);
  const bool ready = co_await client.recoverConnection();
  if (!self || !ready) throw UserFacingError(QStringLiteral("控制通道或登录会话恢复失败"));
}

// A list, a text or null gives the same result as {}, so callers cannot tell an unusable body from
// an empty one.
boost::json::object objectOrEmpty(const boost::json::value &body) {
  return body.is_object() ? body.get_object() : boost::json::object();
}

// Each element read by its record; none when the body is not a list of
// readable objects.
template <typename Record>
std::optional<std::vector<Record>> readWholeList(const boost::json::value &body) {
  // All or nothing: [] gives an empty vector, while a valid record followed by the number 5 gives
  // nullopt, not a list of one.
  if (!body.is_array()) return std::nullopt;
  std::vector<Record> out;
  try {
    for (const auto &item : body.get_array()) {
      if (!item.is_object()) return std::nullopt;
      out.push_back(Record::fromJson(item.get_object()));
    }
  } catch (const std::exception &) {
    return std::nullopt;
  }
  return out;
}

// These lists fall back to empty rather than failing the screen.
template <typename Record>
std::vector<Record> readList(const boost::json::value &body) {
  // Because the read is all or nothing, one unreadable element empties the whole list here.
  return readWholeList<Record>(body).value_or(std::vector<Record>{});
}

}  // namespace

// ---------------------------------------------------------------- favourites

QCoro::Task<std::vector<FavoriteItem>> SocketClient::getFavorites() {
  // Recovery may take a while and comes before the request is built, so the reply limit below
  // covers only the request itself.
  auto recovering = recoverOrFail(*this);
  co_await recovering;
  // QString() sends the code as empty text; std::nullopt, as in the list requests further down,
  // leaves it out.
  auto sent = request(serviceMessage("GetFavorites", QString(), ""), 10000);
  const auto reply = co_await sent;
  throwIfRefused(reply, "收藏列表读取失败");
  std::vector<FavoriteItem> out;
  const auto body = reply.parsedBody();
  // Not a list is a failed read, not an empty list: the caller must keep the
  // watchlist it has rather than empty it.
  if (!body.is_array()) throw UserFacingError(QStringLiteral("收藏列表读取失败"));
  // Elements are judged one by one, unlike in readWholeList: of a good entry, a number and an
  // entry without a code, only the first is kept. A record that throws while being read still
  // fails the whole request.
  for (const auto &item : body.get_array()) {
    if (!item.is_object()) continue;
    auto favorite = FavoriteItem::fromJson(item.get_object());
    if (!favorite.code.isEmpty()) out.push_back(std::move(favorite));
  }
  co_return out;
}

QCoro::Task<void> SocketClient::setFavoriteOrder(QStringList codes) {
  auto recovering = recoverOrFail(*this);
  co_await recovering;
  boost::json::array serverCodes;
  // The position in the array carries the order, so the codes must be converted without sorting or
  // removing any.
  for (const auto &code : codes) serverCodes.push_back(js(ensureServerCode(code)));
  // Sent as a nested object; the requests that need text wrap their body in jsonText instead.
  const boost::json::object body{{"Codes", std::move(serverCodes)}};
  auto sent = request(serviceMessage("SetFavoriteOrder", QString(), body));
  const auto reply = co_await sent;
  throwIfRefused(reply, "收藏排序保存失败");
}

QCoro::Task<void> SocketClient::setFavoritePinned(QString code, bool pinned) {
  auto recovering = recoverOrFail(*this);
  co_await recovering;
  const QString serverCode = ensureServerCode(code);
  // The same server form goes into the body and into the message's own code, so the two cannot
  // disagree.
  const boost::json::object body{{"Code", js(serverCode)}, {"IsPinned", pinned}};
  auto sent = request(serviceMessage("SetFavoritePinned", serverCode, body));
  const auto reply = co_await sent;
  throwIfRefused(reply, "置顶操作失败");
}

// ---------------------------------------------------------------- lists and search

QCoro::Task<std::vector<HotStock>> SocketClient::getHotStocks(QString kind) {
  requireConnected(_connected, "未连接");
  const boost::json::object body{{"topN", 15}, {"type", js(kind)}};
  auto sent = request(serviceMessage("GetHotStocks", std::nullopt, body), 8000);
  // After this await only locals are used, which is why no QPointer guards the client here or in
  // the similar requests below. Add one before touching a member past this point.
  const auto reply = co_await sent;
  // The failure flag is not examined: a refusal whose body is not a readable list simply shows no
  // stocks.
  auto stocks = readList<HotStock>(ensureParsed(reply.body));
  const bool futures = kind == QLatin1String("qh");
  // Kind "qh" keeps only futures and any other kind keeps only the rest. If 15 entries arrive for
  // another kind and 2 are futures, 13 are returned, so the result can be shorter than topN.
  std::erase_if(stocks, [futures](const HotStock &s) { return isFuturesCode(s.code) != futures; });
  co_return stocks;
}

QCoro::Task<RankingResult> SocketClient::getRanking() {
  requireConnected(_connected, "未连接");
  // The body is the text "20", not a JSON number.
  auto sent = request(serviceMessage("GetRanking", std::nullopt, "20"), 8000);
  const auto reply = co_await sent;
  const auto body = ensureParsed(reply.body);
  // A refusal is not reported separately; without an object body it ends as an empty ranking too.
  if (!body.is_object()) co_return RankingResult{};
  try {
    co_return RankingResult::fromJson(body.get_object());
  } catch (const std::exception &) {
    co_return RankingResult{};  // an unreadable ranking shows as empty
  }
}

QCoro::Task<std::vector<StockSearchResult>> SocketClient::searchStocks(QString keyword) {
  requireConnected(_connected, "未连接");
  auto sent = request(serviceMessage("SearchStock", std::nullopt, js(keyword)), 8000);
  const auto reply = co_await sent;
  // Only a refusal fails the search. An accepted reply that cannot be read looks the same as no
  // matches.
  throwIfRefused(reply, "搜索失败");
  co_return readList<StockSearchResult>(ensureParsed(reply.body));
}

QCoro::Task<std::vector<MarketBroadcastItem>> SocketClient::getMarketBroadcast() {
  requireConnected(_connected, "未连接");
  // nullptr makes the body JSON null, which is different from the empty text other requests send.
  auto sent = request(serviceMessage("GetMarketBroadcast", std::nullopt, nullptr), 10000);
  const auto reply = co_await sent;
  // Refusals and unreadable bodies both become an empty list; getMarketBroadcastChecked is for
  // callers that must tell these apart from no news.
  co_return readList<MarketBroadcastItem>(ensureParsed(reply.body));
}

QCoro::Task<std::vector<MarketBroadcastItem>> SocketClient::getMarketBroadcastChecked() {
  requireConnected(_connected, "未连接");
  auto sent = request(serviceMessage("GetMarketBroadcast", std::nullopt, nullptr), 10000);
  const auto reply = co_await sent;
  throwIfRefused(reply, "播报加载失败");
  // Uses the optional form so that a true empty list is returned as such, while a damaged one
  // raises an error.
  auto items = readWholeList<MarketBroadcastItem>(ensureParsed(reply.body));
  if (!items) throw UserFacingError(QStringLiteral("播报数据无法读取"));
  co_return std::move(*items);
}

QCoro::Task<FuturesInstrumentPage> SocketClient::searchFutures(QString keyword, int limit,
                                                               int offset) {
  // A negative offset is raised to 0, so -5 asks for the first page; the limit is passed on
  // unchanged.
  const boost::json::object body{{"ContractVersion", 1},      {"Keyword", js(keyword)},
                                 {"OnlyTradable", true},      {"IncludeExpired", false},
                                 {"Offset", qMax(0, offset)}, {"Limit", limit}};
  auto sent = request(serviceMessage("SearchFutures", std::nullopt, body));
  const auto reply = co_await sent;
  // There is no fallback text: when the reply has no body text, the exception carries an empty
  // message.
  co_return readPage<FuturesInstrumentPage>(reply);
}

QCoro::Task<boost::json::object> SocketClient::getStockProfile(QString code) {
  requireConnected(_connected, "未连接服务器");
  // The code is sent as the caller gave it, without the conversion to server form used for
  // favourites and AI requests.
  const boost::json::object body{{"code", js(code)}};
  auto sent = request(serviceMessage("GetStockProfile", std::nullopt, jsonText(body)), 15000);
  const auto reply = co_await sent;
  throwIfRefused(reply, "股票详情获取失败");
  co_return objectOrEmpty(ensureParsed(reply.body));
}

// ---------------------------------------------------------------- futures

QCoro::Task<void> SocketClient::setFuturesSubscription(QString exchangeId, QString instrumentId,
                                                       bool subscribe, QStringList periods) {
  boost::json::array periodList;
  for (const auto &p : periods) periodList.push_back(js(p));
  // Subscribing and unsubscribing send the same body; only the action name chosen below differs.
  const boost::json::object body{
      {"ExchangeID", js(exchangeId)},     {"InstrumentID", js(instrumentId)},
      {"Periods", std::move(periodList)}, {"IncludeCurrent", true},
      {"SupportsChanBatch", true},        {"SupportsChanSignalsV2", true},
      {"SupportsChanStrategiesV1", true}};
  auto sent = request(
      serviceMessage(subscribe ? "SubscribeFutures" : "UnsubscribeFutures", std::nullopt, body));
  const auto reply = co_await sent;
  // The user thinks of a subscription as a favourite.
  if (reply.isFailure())
    throw UserFacingError(
        reply.bodyString().replace(QStringLiteral("订阅"), QStringLiteral("收藏")));
}

QCoro::Task<FuturesBarsPage> SocketClient::getFuturesBars(QString exchangeId, QString instrumentId,
                                                          QString period, QDateTime from,
                                                          QDateTime to) {
  // The server reads a time without a zone on the exchange's clock, which
  // need not be this computer's.
  const auto localIso = [](const QDateTime &t) {
    // The date and time are copied into a new QDateTime to drop the zone. Formatting the converted
    // value directly could append an offset, whereas this gives just 09:30:00.000 after the date
    // when the exchange clock reads 09:30.
    const QDateTime exchange = toExchangeTime(t);
    return js(QDateTime(exchange.date(), exchange.time()).toString(Qt::ISODateWithMs));
  };
  // Both ends of the range pass through the same conversion, so they stay comparable on one clock.
  const boost::json::object body{{"ExchangeID", js(exchangeId)}, {"InstrumentID", js(instrumentId)},
                                 {"Period", js(period)},         {"From", localIso(from)},
                                 {"To", localIso(to)},           {"Limit", 800}};
  auto sent = request(serviceMessage("GetFuturesBars", std::nullopt, body));
  const auto reply = co_await sent;
  co_return readPage<FuturesBarsPage>(reply);
}

// ---------------------------------------------------------------- messages and uploads

QCoro::Task<std::vector<boost::json::object>> SocketClient::userGetMessages() {
  requireConnected(_connected, "未连接");
  auto sent = request(serviceMessage("UserGetMessages", std::nullopt, ""));
  const auto reply = co_await sent;
  throwIfRefused(reply, "获取留言失败");
  std::vector<boost::json::object> out;
  const auto body = ensureParsed(reply.body);
  // A body that is not a list counts as no messages, and elements that are not objects are dropped
  // without affecting the others.
  if (!body.is_array()) co_return out;
  for (const auto &item : body.get_array())
    if (item.is_object()) out.push_back(item.get_object());
  co_return out;
}

QCoro::Task<boost::json::object> SocketClient::userGetMessageDetail(std::int64_t messageId) {
  requireConnected(_connected, "未连接");
  const boost::json::object body{{"questionsId", messageId}};
  auto sent = request(serviceMessage("UserGetMessageDetail", std::nullopt, jsonText(body)));
  const auto reply = co_await sent;
  throwIfRefused(reply, "获取详情失败");
  // The screen gets the raw object, so it must cope with missing fields, including all of them
  // when the body was not an object.
  co_return objectOrEmpty(ensureParsed(reply.body));
}

QCoro::Task<boost::json::object> SocketClient::userSendMessage(QString content,
                                                               QStringList pictures) {
  requireConnected(_connected, "未连接");
  // The pictures become one text: "a" and "b" are sent as "a,b", and no pictures as "". An entry
  // must therefore not contain a comma itself.
  const boost::json::object body{{"content", js(content)},
                                 {"imgs", js(pictures.join(QLatin1Char(',')))}};
  auto sent = request(serviceMessage("UserSendMessage", std::nullopt, jsonText(body)));
  const auto reply = co_await sent;
  throwIfRefused(reply, "发送失败");
  co_return objectOrEmpty(ensureParsed(reply.body));
}

QCoro::Task<boost::json::object> SocketClient::userSendReply(std::int64_t messageId,
                                                             QString content,
                                                             QStringList pictures) {
  requireConnected(_connected, "未连接");
  // Uses the same content and picture form as userSendMessage; questionsId ties the reply to its
  // message.
  const boost::json::object body{{"questionsId", messageId},
                                 {"content", js(content)},
                                 {"imgs", js(pictures.join(QLatin1Char(',')))}};
  auto sent = request(serviceMessage("UserSendReply", std::nullopt, jsonText(body)));
  const auto reply = co_await sent;
  throwIfRefused(reply, "回复失败");
  co_return objectOrEmpty(ensureParsed(reply.body));
}

QCoro::Task<boost::json::object> SocketClient::getOssUploadPolicy() {
  requireConnected(_connected, "未连接");
  auto sent = request(serviceMessage("GetOssUploadPolicy", std::nullopt, nullptr));
  const auto reply = co_await sent;
  throwIfRefused(reply, "获取策略失败");
  const auto body = ensureParsed(reply.body);
  // No empty object is returned here, because the caller could take it for a policy and start an
  // upload with it.
  if (!body.is_object()) throw UserFacingError(QStringLiteral("策略解析失败"));
  co_return body.get_object();
}

// ---------------------------------------------------------------- videos and likes

QCoro::Task<boost::json::object> SocketClient::userGetVideos(int page) {
  requireConnected(_connected, "未连接");
  // The page size is fixed at 20, so consecutive page numbers must be read with that step; the
  // page itself is not range-checked.
  const boost::json::object body{{"page", page}, {"pageSize", 20}};
  auto sent = request(serviceMessage("UserGetVideos", std::nullopt, jsonText(body)));
  const auto reply = co_await sent;
  throwIfRefused(reply, "获取视频列表失败");
  const auto parsed = ensureParsed(reply.body);
  // Callers can look for "list" when the server sends a bare array: [a, b] becomes {"list":[a,
  // b]}, and a text or null becomes {"list":[]}. An object is passed through as it came, with or
  // without that key.
  if (parsed.is_object()) co_return parsed.get_object();
  co_return boost::json::object{
      {"list", parsed.is_array() ? parsed.get_array() : boost::json::array()}};
}

QCoro::Task<std::optional<QString>> SocketClient::userGetVideoUrl(QString videoId) {
  requireConnected(_connected, "未连接");
  const boost::json::object body{{"videoId", js(videoId)}};
  auto sent = request(serviceMessage("UserGetVideoUrl", std::nullopt, jsonText(body)));
  const auto reply = co_await sent;
  throwIfRefused(reply, "获取播放地址失败");
  const auto parsed = ensureParsed(reply.body);
  // nullopt means the server accepted the request but gave no usable address; a refusal has
  // already been thrown above.
  if (!parsed.is_object()) co_return std::nullopt;
  const auto *url = parsed.get_object().if_contains("url");
  if (!url || !url->is_string()) co_return std::nullopt;
  co_return json::fromUtf8(url->get_string());
}

QCoro::Task<std::int64_t> SocketClient::userLikeVideo(std::int64_t vid) {
  requireConnected(_connected, "未连接");
  const boost::json::object body{{"vid", vid}};
  auto sent = request(serviceMessage("UserLikeVideo", std::nullopt, jsonText(body)));
  const auto reply = co_await sent;
  throwIfRefused(reply, "点赞失败");
  const auto parsed = ensureParsed(reply.body);
  // The like itself was accepted by this point, so a missing count is no error. "good":12 returns
  // 12, while "good":"12" or no such key returns 0, which means that 0 may also stand for an
  // unknown count.
  if (!parsed.is_object()) co_return 0;
  const auto *good = parsed.get_object().if_contains("good");
  if (good && good->is_int64()) co_return good->get_int64();
  co_return 0;
}

QCoro::Task<bool> SocketClient::userLikeBroadcast(std::int64_t quotesId) {
  requireConnected(_connected, "未连接");
  const boost::json::object body{{"quotesId", quotesId}};
  auto sent = request(serviceMessage("UserLikeBroadcast", std::nullopt, jsonText(body)));
  const auto reply = co_await sent;
  throwIfRefused(reply, "点赞失败");
  // Failures leave as exceptions, so a caller never receives false.
  co_return true;
}

// ---------------------------------------------------------------- account

QCoro::Task<QString> SocketClient::updateAccount(QString name) {
  requireConnected(_connected, "未连接");
  auto sent = request(serviceMessage("UpdateAccount", std::nullopt, js(name)));
  const auto reply = co_await sent;
  throwIfRefused(reply, "修改失败");
  // The name is taken from the reply's code field. The requested name stands in only when that
  // field is absent; a present but empty one is returned empty.
  co_return reply.code.value_or(name);
}

QCoro::Task<bool> SocketClient::deleteAccount() {
  requireConnected(_connected, "未连接");
  // This is the text "{}", not an empty JSON object.
  auto sent = request(serviceMessage("DeleteAccount", std::nullopt, "{}"));
  const auto reply = co_await sent;
  throwIfRefused(reply, "注销失败");
  co_return true;
}

// ---------------------------------------------------------------- AI analysis

QCoro::Task<void> SocketClient::requestAIAnalysis(QString code) {
  // Only places the order: the analysis comes later through _handleAIResultPush, so a screen
  // should register with onAIResult before calling this.
  requireConnected(_connected, "未连接服务器");
  const QString serverCode = ensureServerCode(code);
  logLine(QStringLiteral("[socket] requestAIAnalysis: ") + serverCode);
  auto sent = request(serviceMessage("RequestAIAnalysis", serverCode, nullptr), 30000);
  const auto reply = co_await sent;
  // A refusal (not signed in, membership expired, unknown code) brings no
  // result push: the screen must hear of it instead of waiting for ever.
  throwIfRefused(reply, "AI分析请求失败");
}

QCoro::Task<std::optional<boost::json::object>> SocketClient::fetchTodayAICache(QString code) {
  // Meant as an optional lookup: no connection, a refusal, an empty or unreadable body and a
  // timeout all give nullopt, and the caller needs no error handling for them.
  if (!_connected) co_return std::nullopt;
  // The request is awaited inside the try, so its failures are logged below along with parsing
  // errors.
  try {
    auto sent = request(serviceMessage("GetAIAnalysis", ensureServerCode(code), nullptr), 8000);
    const auto reply = co_await sent;
    if (reply.isFailure() || reply.bodyString().isEmpty()) co_return std::nullopt;
    const auto parsed = ensureParsed(reply.body);
    if (!parsed.is_object()) co_return std::nullopt;
    auto result = parsed.get_object();
    // Changes the object in place with the same step as the push path, so cached and pushed
    // results carry their price levels in one form.
    normalizeAIResultPriceLevels(result);
    co_return result;
  } catch (const std::exception &e) {
    logLine(QStringLiteral("[socket] fetchTodayAICache error: ") + errorText(e));
  }
  co_return std::nullopt;
}

// The returned remover is the handle for ending the registration. Handlers receive the result
// already normalised.
ListenerRemover SocketClient::onAIResult(std::function<void(const boost::json::object &)> handler) {
  return _aiResultListeners.add(std::move(handler));
}

// Parses and normalises the pushed body once, then hands the same object to every listener. A bad
// push is logged and dropped before any of them is called.
void SocketClient::_handleAIResultPush(const boost::json::value &body) {
  boost::json::object result;
  try {
    const auto parsed = ensureParsed(body);
    // Null is passed over without a log line; other non-objects are thrown so that the handler
    // below logs them.
    if (parsed.is_null()) return;
    if (!parsed.is_object()) throw JsonTypeError("AI result is not an object");
    result = parsed.get_object();
    const int count = normalizeAIResultPriceLevels(result);
    // A negative count produces no log line but the result is still delivered; a count of 0 is
    // logged.
    if (count >= 0) logLine(QStringLiteral("[socket] AI priceLevels 归一化: %1 个").arg(count));
  } catch (const std::exception &e) {
    logLine(QStringLiteral("[socket] handleAIResultPush异常: ") + errorText(e));
    return;
  }
  // Kept outside the try above, so that a listener's failure is logged as a callback error and not
  // mistaken for an unreadable push.
  _aiResultListeners.notifyContained(
      [](const char *error) {
        logLine(QStringLiteral("[socket] AI回调异常: ") + QString::fromUtf8(error));
      },
      result);
}

}  // namespace pq
