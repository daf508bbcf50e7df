#pragma once

#include "data/watchlist/watch_stock.h"

#include <QStringList>

#include <vector>

namespace pq {

// The watchlist in the user's order; pinned entries form a block at the top
// after every pin and reorder.
struct WatchlistState {
  std::vector<WatchStock> stocks;

  QStringList codes() const {
    QStringList out;
    out.reserve(qsizetype(stocks.size()));
    for (const auto &s : stocks) out << s.code;
    return out;
  }
  bool operator==(const WatchlistState &) const = default;
};

}  // namespace pq
