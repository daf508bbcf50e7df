#pragma once

#include "data/broadcast/market_broadcast_notice_state.h"
#include "wire/util/listener_list.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace pq {

class SocketClient;

// Holds the unread state of the market broadcasts for the signed-in user and
// the per-person last-read mark ("last_market_broadcast_" + person id).
// Listeners are told after every change of the state.
class MarketBroadcastNoticeNotifier {
 public:
  MarketBroadcastNoticeNotifier();
  ~MarketBroadcastNoticeNotifier();
  MarketBroadcastNoticeNotifier(const MarketBroadcastNoticeNotifier &) = delete;
  MarketBroadcastNoticeNotifier &operator=(const MarketBroadcastNoticeNotifier &) = delete;

  static QString lastReadStorageKey(std::int64_t personId);

  const MarketBroadcastNoticeState &state() const { return _state; }
  [[nodiscard]] ListenerRemover addListener(
      std::function<void(const MarketBroadcastNoticeState &)> listener) {
    return _listeners.add(std::move(listener));
  }

  // Reloads the broadcast list and compares its largest id with the person's
  // last-read mark. Runs only for a person above 0 on a connected client, and
  // unless forced only once per person. A failed load leaves the initial
  // state, so that the next unforced refresh tries again. When refreshes
  // overlap, the one started last decides the state.
  QCoro::Task<void> refresh(SocketClient &client, std::int64_t personId, bool force = false);

  // Called once the broadcast screen has loaded `items`: stores the largest
  // id known as the person's last-read mark. Nothing for person 0.
  QCoro::Task<void> markRead(std::int64_t personId, std::vector<MarketBroadcastItem> items);

 private:
  friend class MarketBroadcastNoticeNotifierTestPeer;
  using Loader = std::function<QCoro::Task<std::vector<MarketBroadcastItem>>()>;

  QCoro::Task<void> _refresh(bool connected, Loader load, std::int64_t personId, bool force);
  void _setState(MarketBroadcastNoticeState next);

  MarketBroadcastNoticeState _state;
  ListenerList<const MarketBroadcastNoticeState &> _listeners;
  std::uint64_t _refreshGeneration = 0;
  // Expires with the notifier; refreshes still waiting check it.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace pq
