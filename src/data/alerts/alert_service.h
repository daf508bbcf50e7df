#pragma once

#include "wire/models/price_alert.h"

#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace pq {

// Code -> latest price; a price that is not above 0 counts as no quote.
using AlertPriceMap = QHash<QString, double>;
// Code -> display name.
using AlertNameMap = QHash<QString, QString>;

// The "up" and "down" level of one stock, each when set.
struct AlertThreshold {
  std::optional<double> up;
  std::optional<double> down;
  bool operator==(const AlertThreshold &) const = default;
};

// What one pass of the firing rule made of the alert list.
struct AlertCheckOutcome {
  std::vector<PriceAlert> alerts;  // every alert in order, re-armed or marked notified
  int triggeredCount = 0;          // enabled alerts whose condition holds now
  bool firedNow = false;           // at least one alert notifies in this pass
};

// The firing rule, for one pass over every alert. `repeat`: continuous
// reminders (a triggered alert notifies again more than 180 s after its last
// notification). `canNotify`: a pop-up or a sound is on; without either a
// triggered alert is counted but never marked notified.
AlertCheckOutcome checkAlerts(const std::vector<PriceAlert> &alerts, const AlertPriceMap &prices,
                              bool repeat, bool canNotify, std::int64_t nowMs);

// The price alerts of this device: one JSON list under "alerts" in the
// preference store. Every change loads the whole list, edits it and writes
// the whole list back; nothing is cached.
//
// A stored entry that cannot be used (not an object, a key of the wrong type,
// an empty code or a price that is not a finite number) is left out of every
// list handed out, logged once per load, and written back unchanged by every
// save, so an alert the user cannot see is never lost or fired.
class AlertService {
 public:
  static inline const QString storageKey = QStringLiteral("alerts");
  // Between two notifications of an alert that stays triggered.
  static constexpr std::int64_t kRepeatIntervalMs = 180000;

  static std::vector<PriceAlert> loadAlerts();
  // Replaces the stored list with `alerts` (unusable stored entries kept).
  static QCoro::Task<void> saveAlerts(std::vector<PriceAlert> alerts);

  static std::vector<PriceAlert> getAlertsForStock(const QString &code);
  // The price of the code's first "up" and first "down" alert.
  static AlertThreshold getThreshold(const QString &code);
  // Replaces the code's alert of that type by one at `price`; none or a price
  // not above 0 deletes the level. A price that is not finite changes nothing.
  static QCoro::Task<void> setAlertThreshold(QString code, QString type,
                                             std::optional<double> price);
  static QCoro::Task<void> removeAlert(QString id);
  static QCoro::Task<void> removeAlerts(QStringList ids);

  // The current time in ms as decimal digits; never the same text twice in
  // one process, so two alerts made within a millisecond keep distinct ids.
  static QString generateId();
  static bool isTriggered(const PriceAlert &alert, double price);

  // The home screen's alert check: loads, applies checkAlerts and saves the
  // whole list. With no alerts stored nothing is written.
  static QCoro::Task<AlertCheckOutcome> checkAndSave(AlertPriceMap prices, bool repeat,
                                                     bool canNotify, std::int64_t nowMs);
};

}  // namespace pq
