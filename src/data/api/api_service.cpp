#include "data/api/api_service.h"

#include "data/socket/user_facing_error.h"
#include "wire/json_error.h"
#include "wire/log.h"
#include "wire/models/json_read.h"

namespace pq {
namespace {

void logFailure(const char *operation, const std::exception &e) {
  logLine(QStringLiteral("[api] %1 error: ").arg(QLatin1String(operation)) + errorText(e));
}

// The task's result; its error logged under `operation` and passed on.
template <typename T>
QCoro::Task<T> logged(const char *operation, QCoro::Task<T> task) {
  try {
    co_return co_await task;
  } catch (const std::exception &e) {
    logFailure(operation, e);
    throw;
  }
}

QCoro::Task<void> logged(const char *operation, QCoro::Task<void> task) {
  try {
    co_await task;
  } catch (const std::exception &e) {
    logFailure(operation, e);
    throw;
  }
}

template <typename Record>
std::vector<Record> readRecords(const boost::json::array &list) {
  std::vector<Record> out;
  out.reserve(list.size());
  for (const auto &item : list) {
    if (!item.is_object()) throw JsonTypeError("list element is not an object");
    out.push_back(Record::fromJson(item.get_object()));
  }
  return out;
}

}  // namespace

QCoro::Task<std::vector<MessageSummary>> ApiService::getMyMessages() {
  try {
    auto sent = _client.userGetMessages();
    const auto list = co_await sent;
    std::vector<MessageSummary> out;
    for (const auto &item : list) out.push_back(MessageSummary::fromJson(item));
    co_return out;
  } catch (const std::exception &e) {
    logFailure("getMyMessages", e);
    throw;
  }
}

QCoro::Task<MessageDetail> ApiService::getMessageDetail(std::int64_t questionsId) {
  try {
    auto sent = _client.userGetMessageDetail(questionsId);
    const auto detail = co_await sent;
    co_return MessageDetail::fromJson(detail);
  } catch (const std::exception &e) {
    logFailure("getMessageDetail", e);
    throw;
  }
}

QCoro::Task<bool> ApiService::sendMessage(QString content, QStringList imgs) {
  auto sent = logged("sendMessage", _client.userSendMessage(content, imgs));
  co_await sent;
  co_return true;
}

QCoro::Task<bool> ApiService::sendReply(std::int64_t questionsId, QString content,
                                        QStringList imgs) {
  auto sent = logged("sendReply", _client.userSendReply(questionsId, content, imgs));
  co_await sent;
  co_return true;
}

QCoro::Task<std::vector<VideoInfo>> ApiService::getVideos(int page) {
  try {
    auto sent = _client.userGetVideos(page);
    const auto body = co_await sent;
    const auto *list = json::optArray(body, "list");
    co_return list ? readRecords<VideoInfo>(*list) : std::vector<VideoInfo>{};
  } catch (const std::exception &e) {
    logFailure("getVideos", e);
    throw;
  }
}

QCoro::Task<std::optional<QString>> ApiService::getVideoUrl(QString videoId) {
  return logged("getVideoUrl", _client.userGetVideoUrl(videoId));
}

QCoro::Task<std::int64_t> ApiService::likeVideo(std::int64_t vid) {
  return logged("likeVideo", _client.userLikeVideo(vid));
}

QCoro::Task<bool> ApiService::likeBroadcast(std::int64_t quotesId) {
  return logged("likeBroadcast", _client.userLikeBroadcast(quotesId));
}

QCoro::Task<std::vector<FavoriteItem>> ApiService::getFavorites() {
  return logged("getFavorites", _client.getFavorites());
}

QCoro::Task<void> ApiService::setFavoriteOrder(QStringList codes) {
  return logged("setFavoriteOrder", _client.setFavoriteOrder(codes));
}

QCoro::Task<void> ApiService::setFavoritePinned(QString code, bool pinned) {
  return logged("setFavoritePinned", _client.setFavoritePinned(code, pinned));
}

QCoro::Task<std::vector<HotStock>> ApiService::getHotStocks(QString kind) {
  return logged("getHotStocks", _client.getHotStocks(kind));
}

QCoro::Task<RankingResult> ApiService::getRanking() {
  return logged("getRanking", _client.getRanking());
}

QCoro::Task<std::vector<StockSearchResult>> ApiService::searchStocks(QString keyword) {
  return logged("searchStocks", _client.searchStocks(keyword));
}

QCoro::Task<FuturesInstrumentPage> ApiService::searchFutures(QString keyword, int limit,
                                                             int offset) {
  return logged("searchFutures", _client.searchFutures(keyword, limit, offset));
}

QCoro::Task<boost::json::object> ApiService::getStockProfile(QString code) {
  return logged("getStockProfile", _client.getStockProfile(code));
}

QCoro::Task<void> ApiService::setFuturesSubscription(QString exchangeId, QString instrumentId,
                                                     bool subscribe, QStringList periods) {
  return logged("setFuturesSubscription",
                _client.setFuturesSubscription(exchangeId, instrumentId, subscribe, periods));
}

QCoro::Task<FuturesBarsPage> ApiService::getFuturesBars(QString exchangeId, QString instrumentId,
                                                        QString period, QDateTime from,
                                                        QDateTime to) {
  return logged("getFuturesBars",
                _client.getFuturesBars(exchangeId, instrumentId, period, from, to));
}

QCoro::Task<std::vector<MarketBroadcastItem>> ApiService::getMarketBroadcast() {
  return logged("getMarketBroadcast", _client.getMarketBroadcast());
}

QCoro::Task<std::vector<MarketBroadcastItem>> ApiService::getMarketBroadcastChecked() {
  return logged("getMarketBroadcast", _client.getMarketBroadcastChecked());
}

QCoro::Task<boost::json::object> ApiService::getOssUploadPolicy() {
  return logged("getOssUploadPolicy", _client.getOssUploadPolicy());
}

QCoro::Task<QString> ApiService::updateAccount(QString name) {
  return logged("updateAccount", _client.updateAccount(name));
}

QCoro::Task<bool> ApiService::deleteAccount() {
  return logged("deleteAccount", _client.deleteAccount());
}

QCoro::Task<void> ApiService::requestAIAnalysis(QString code) {
  return logged("requestAIAnalysis", _client.requestAIAnalysis(code));
}

QCoro::Task<std::optional<boost::json::object>> ApiService::fetchTodayAICache(QString code) {
  // Never fails: nothing to log here.
  return _client.fetchTodayAICache(code);
}

}  // namespace pq
