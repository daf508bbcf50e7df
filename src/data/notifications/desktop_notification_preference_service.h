#pragma once

#include "data/notifications/desktop_notification_preferences.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>

namespace pq {

// Reads and writes the notification preferences; no state of its own.
class DesktopNotificationPreferenceService {
 public:
  static inline const QString storageKey = QStringLiteral("desktop_notification_preferences");
  // Longest broadcast summary, in characters (code points).
  static constexpr int kSummaryLength = 100;

  // The stored preferences, read afresh each time; the defaults when nothing
  // is stored. An unreadable stored object is logged and gives the defaults,
  // so a damaged preference never silences alerts.
  static DesktopNotificationPreferences load();
  static QCoro::Task<void> save(DesktopNotificationPreferences preferences);

  // "last_market_broadcast_prompt_" and the person id.
  static QString marketPromptStorageKey(std::int64_t personId);

  // A broadcast's text as one short line: tags and the common entities
  // removed, blanks collapsed, at most 100 characters then "……".
  static QString summarizeBroadcast(const QString &text);
};

}  // namespace pq
