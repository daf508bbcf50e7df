/*
 * Keeps the notification switches as one JSON object under a single storage key, and turns a
 * broadcast's marked-up text into a short plain line. Loading gives the defaults both when nothing
 * is stored and when a stored value has the wrong type. The summary runs in fixed steps: tags,
 * entities, blanks, then the length cut.
 */
#include "data/notifications/desktop_notification_preference_service.h"

#include "core/storage/storage_service.h"
#include "wire/json_error.h"
#include "wire/log.h"

#include <QRegularExpression>

namespace pq {

DesktopNotificationPreferences DesktopNotificationPreferenceService::load() {
  const auto stored = StorageService::getJson(storageKey);
  if (!stored) return {};
  try {
    return DesktopNotificationPreferences::fromJson(*stored);
  } catch (const JsonTypeError &e) {
    logLine(QStringLiteral("[notify] stored notification preferences unreadable, defaults used: ") +
            QString::fromUtf8(e.what()));
    return {};
  }
}

QCoro::Task<void> DesktopNotificationPreferenceService::save(
    DesktopNotificationPreferences preferences) {
  co_await StorageService::set(storageKey, preferences.toJson());
}

QString DesktopNotificationPreferenceService::marketPromptStorageKey(std::int64_t personId) {
  return QStringLiteral("last_market_broadcast_prompt_") + QString::number(personId);
}

QString DesktopNotificationPreferenceService::summarizeBroadcast(const QString &text) {
  static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
  static const QRegularExpression blanks(QStringLiteral("\\s+"),
                                         QRegularExpression::UseUnicodePropertiesOption);
  QString s = text;
  // Tags go before the entities are decoded, so angle brackets written as entities stay as text.
  // The space put in keeps the words on both sides of a tag apart.
  s.replace(tag, QStringLiteral(" "));
  // In this order: "&amp;lt;" ends as "<".
  s.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
  s.replace(QLatin1String("&amp;"), QLatin1String("&"));
  s.replace(QLatin1String("&lt;"), QLatin1String("<"));
  s.replace(QLatin1String("&gt;"), QLatin1String(">"));
  s.replace(QLatin1String("&quot;"), QLatin1String("\""));
  s.replace(QLatin1String("&#39;"), QLatin1String("'"));
  // Comes after the steps above because they add spaces of their own; text made of tags alone ends
  // up empty here.
  s = s.replace(blanks, QStringLiteral(" ")).trimmed();
  if (s.isEmpty()) return s;

  // Counted in code points, so a character outside the BMP is never split.
  qsizetype end = 0;
  int count = 0;
  // Each turn steps over one code point: 100 characters outside the BMP take 200 UTF-16 units. A
  // lone surrogate counts as one.
  while (end < s.size() && count < kSummaryLength) {
    end += (s.at(end).isHighSurrogate() && end + 1 < s.size() && s.at(end + 1).isLowSurrogate())
               ? 2
               : 1;
    ++count;
  }
  // A text of exactly 100 characters is returned whole, without the dots.
  if (end >= s.size()) return s;
  return s.left(end) + QStringLiteral("……");
}

}  // namespace pq
