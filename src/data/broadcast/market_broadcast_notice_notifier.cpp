#include "data/broadcast/market_broadcast_notice_notifier.h"

#include "core/storage/storage_service.h"
#include "data/socket/socket_client.h"
#include "data/socket/user_facing_error.h"
#include "wire/log.h"

namespace pq {

MarketBroadcastNoticeNotifier::MarketBroadcastNoticeNotifier() = default;

MarketBroadcastNoticeNotifier::~MarketBroadcastNoticeNotifier() = default;

QString MarketBroadcastNoticeNotifier::lastReadStorageKey(std::int64_t personId) {
  return QStringLiteral("last_market_broadcast_") + QString::number(personId);
}

QCoro::Task<void> MarketBroadcastNoticeNotifier::refresh(SocketClient &client,
                                                         std::int64_t personId, bool force) {
  return _refresh(
      client.connected(), [&client] { return client.getMarketBroadcast(); }, personId, force);
}

QCoro::Task<void> MarketBroadcastNoticeNotifier::_refresh(bool connected, Loader load,
                                                          std::int64_t personId, bool force) {
  if (personId <= 0 || !connected || (!force && personId == _state.personId)) co_return;
  _setState({false, 0, personId, std::nullopt});
  const auto generation = ++_refreshGeneration;
  const std::weak_ptr<bool> alive = _alive;

  std::vector<MarketBroadcastItem> items;
  bool failed = false;
  try {
    auto loading = load();
    items = co_await loading;
  } catch (const std::exception &e) {
    failed = true;
    logLine(QStringLiteral("[broadcast] refresh failed: ") + errorText(e));
  }
  if (alive.expired() || generation != _refreshGeneration) co_return;
  if (failed) {
    _setState({});
    co_return;
  }

  const MarketBroadcastItem *latest = nullptr;
  for (const auto &item : items)
    if (!latest || item.quotesId > latest->quotesId) latest = &item;
  const std::int64_t latestId = latest ? latest->quotesId : 0;
  const auto lastRead = StorageService::get<std::int64_t>(lastReadStorageKey(personId)).value_or(0);
  _setState(
      {lastRead < latestId, latestId, personId, latest ? std::optional(*latest) : std::nullopt});
}

QCoro::Task<void> MarketBroadcastNoticeNotifier::markRead(std::int64_t personId,
                                                          std::vector<MarketBroadcastItem> items) {
  if (personId <= 0) co_return;
  std::int64_t latestId = _state.latestQuotesId;
  for (const auto &item : items) latestId = std::max(latestId, item.quotesId);
  const MarketBroadcastNoticeState next{false, latestId, personId, std::nullopt};
  if (latestId <= 0) {
    _setState(next);
    co_return;
  }
  // The store's memory holds the mark before this first wait, so the state
  // and a refresh started meanwhile already agree with it.
  auto write = StorageService::set(lastReadStorageKey(personId), latestId);
  _setState(next);
  co_await write;
}

void MarketBroadcastNoticeNotifier::_setState(MarketBroadcastNoticeState next) {
  if (next == _state) return;
  _state = std::move(next);
  _listeners.notifyContained(
      [](const char *error) {
        logLine(QStringLiteral("[broadcast] listener failed: ") + QString::fromUtf8(error));
      },
      _state);
}

}  // namespace pq
