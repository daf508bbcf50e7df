#pragma once

#include "data/models/service_records.h"

#include <cstdint>
#include <optional>

namespace pq {

// Whether the signed-in user has market broadcasts newer than the last one
// read, as of the last refresh.
struct MarketBroadcastNoticeState {
  bool hasUnread = false;
  std::int64_t latestQuotesId = 0;                // the largest broadcast id known
  std::int64_t personId = 0;                      // whose state this is; 0 for none
  std::optional<MarketBroadcastItem> latestItem;  // the broadcast with the largest id

  bool operator==(const MarketBroadcastNoticeState &) const = default;
};

}  // namespace pq
