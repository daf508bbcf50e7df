#include "data/alerts/alert_status.h"

#include <algorithm>

namespace pq {

std::vector<AlertStatus> AlertStatus::rowsFor(const std::vector<PriceAlert> &alerts,
                                              const AlertNameMap &names,
                                              const AlertPriceMap &prices) {
  std::vector<AlertStatus> rows;
  rows.reserve(alerts.size());
  for (const auto &alert : alerts) {
    const QString name = names.value(alert.code);
    const double quoted = prices.value(alert.code, 0);
    const double price = quoted > 0 ? quoted : 0;
    rows.push_back({alert, name.isEmpty() ? alert.code : name, price,
                    AlertService::isTriggered(alert, price)});
  }
  std::stable_partition(rows.begin(), rows.end(), [](const AlertStatus &r) { return r.triggered; });
  return rows;
}

}  // namespace pq
