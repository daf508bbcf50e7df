#pragma once

#include "data/models/message_records.h"
#include "data/models/service_records.h"
#include "data/socket/socket_client.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace pq {

// The request facade screens use: each operation forwards to one service
// request of the client, logs "[api] <operation> error: " on failure and
// passes the error on unchanged.
class ApiService {
 public:
  explicit ApiService(SocketClient &client) : _client(client) {}
  ApiService(const ApiService &) = delete;
  ApiService &operator=(const ApiService &) = delete;

  SocketClient &client() { return _client; }

  // Messages, videos and broadcast likes, read into their records.
  QCoro::Task<std::vector<MessageSummary>> getMyMessages();
  QCoro::Task<MessageDetail> getMessageDetail(std::int64_t questionsId);
  QCoro::Task<bool> sendMessage(QString content, QStringList imgs);
  QCoro::Task<bool> sendReply(std::int64_t questionsId, QString content, QStringList imgs);
  QCoro::Task<std::vector<VideoInfo>> getVideos(int page);
  QCoro::Task<std::optional<QString>> getVideoUrl(QString videoId);
  QCoro::Task<std::int64_t> likeVideo(std::int64_t vid);
  QCoro::Task<bool> likeBroadcast(std::int64_t quotesId);

  // The remaining requests, forwarded as the client gives them.
  QCoro::Task<std::vector<FavoriteItem>> getFavorites();
  QCoro::Task<void> setFavoriteOrder(QStringList codes);
  QCoro::Task<void> setFavoritePinned(QString code, bool pinned);
  QCoro::Task<std::vector<HotStock>> getHotStocks(QString kind = QStringLiteral("gp"));
  QCoro::Task<RankingResult> getRanking();
  QCoro::Task<std::vector<StockSearchResult>> searchStocks(QString keyword);
  // `offset`: how many matches to skip (the next page starts after those shown).
  QCoro::Task<FuturesInstrumentPage> searchFutures(QString keyword = {}, int limit = 50,
                                                   int offset = 0);
  QCoro::Task<boost::json::object> getStockProfile(QString code);
  QCoro::Task<void> setFuturesSubscription(QString exchangeId, QString instrumentId, bool subscribe,
                                           QStringList periods);
  QCoro::Task<FuturesBarsPage> getFuturesBars(QString exchangeId, QString instrumentId,
                                              QString period, QDateTime from, QDateTime to);
  QCoro::Task<std::vector<MarketBroadcastItem>> getMarketBroadcast();
  QCoro::Task<std::vector<MarketBroadcastItem>> getMarketBroadcastChecked();
  QCoro::Task<boost::json::object> getOssUploadPolicy();
  QCoro::Task<QString> updateAccount(QString name);
  QCoro::Task<bool> deleteAccount();
  QCoro::Task<void> requestAIAnalysis(QString code);
  QCoro::Task<std::optional<boost::json::object>> fetchTodayAICache(QString code);

 private:
  SocketClient &_client;
};

}  // namespace pq
