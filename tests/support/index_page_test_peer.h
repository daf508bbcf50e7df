#pragma once

#include "ui/home/index_page.h"

namespace pq {

// Reaches the home screen's background steps directly, so a test can run
// one pass or hand it a push of its own making.
class IndexPageTestPeer {
 public:
  static QCoro::Task<void> refresh(IndexPage &page, bool syncFavorites) {
    return page._refresh(syncFavorites);
  }
  static QCoro::Task<void> handleNewMarketBroadcast(IndexPage &page, NetSocketMessage message) {
    return page._handleNewMarketBroadcast(std::move(message));
  }
  static QCoro::Task<void> syncFuturesListSubscriptions(IndexPage &page) {
    return page._syncFuturesListSubscriptions();
  }
  static void handleFuturesListBar(IndexPage &page, const NetSocketMessage &message) {
    page._handleFuturesListBar(message);
  }
};

}  // namespace pq
