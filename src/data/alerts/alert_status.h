#pragma once

#include "data/alerts/alert_service.h"

#include <vector>

namespace pq {

// One row of the alert dialog: the alert as seen at the current price.
struct AlertStatus {
  PriceAlert alert;
  QString name;      // the stock's name, or its code when the name is unknown
  double price = 0;  // current price; 0 when there is no quote
  bool triggered = false;

  // The rows for `alerts`, triggered rows first, each group in list order.
  static std::vector<AlertStatus> rowsFor(const std::vector<PriceAlert> &alerts,
                                          const AlertNameMap &names, const AlertPriceMap &prices);
};

}  // namespace pq
