/*
 * Keeps the subscribed codes as one comma-separated text that is split again for each query or
 * edit, with items trimmed and empty ones skipped. The two parsers turn maps in a reply body into
 * hashes keyed by lower-case code, leaving out entries they cannot use instead of failing. Codes
 * in the text keep their letter case, so looking one up in the hashes needs a lower-cased key.
 */
#include "data/socket/subscription_snapshot.h"

#include "wire/log.h"
#include "wire/models/json_read.h"

#include <cmath>
#include <optional>

namespace pq {
namespace {

// Zero, negative and unreadable values give nullopt. For example 3.9 becomes 3, 0.5 becomes 0 and
// is rejected, the text " 42 " gives 42 and the text "4.2" gives nothing.
std::optional<qint64> asPositiveInteger(const boost::json::value &v) {
  std::optional<qint64> n;
  if (v.is_int64()) {
    n = v.as_int64();
  } else if (v.is_uint64()) {
    // Values too large for qint64 are capped at its maximum; a plain cast could make them
    // negative.
    n = v.as_uint64() > quint64(INT64_MAX) ? INT64_MAX : qint64(v.as_uint64());
  } else if (v.is_double()) {
    const double d = std::trunc(v.as_double());
    // Casting a double outside the qint64 range is undefined, so the limits stay just below 2^63,
    // about 9.22e18.
    if (std::isfinite(d) && d < 9.2e18 && d > -9.2e18) n = qint64(d);
  } else if (v.is_string()) {
    bool ok = false;
    const qint64 parsed = json::fromUtf8(v.as_string()).trimmed().toLongLong(&ok, 10);
    if (ok) n = parsed;
  }
  if (n && *n > 0) return n;
  return std::nullopt;
}

}  // namespace

// "a, ,b," counts as 2. An empty text splits into one empty part and so counts as 0.
int ServerSubscriptionSnapshot::codeCount() const {
  int n = 0;
  for (const auto &part : serverCodes.split(QLatin1Char(',')))
    if (!part.trimmed().isEmpty()) ++n;
  return n;
}

bool ServerSubscriptionSnapshot::hasCode(const QString &code) const {
  const QString wanted = code.trimmed();
  for (const auto &part : serverCodes.split(QLatin1Char(','))) {
    const QString item = part.trimmed();
    if (!item.isEmpty() && item.compare(wanted, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

void ServerSubscriptionSnapshot::addCode(const QString &code) {
  const QString item = code.trimmed();
  if (item.isEmpty() || hasCode(item)) return;
  serverCodes = serverCodes.isEmpty() ? item : serverCodes + QLatin1Char(',') + item;
}

// Rebuilds the whole text, so repeated entries go too: removing "a" from "A, b,,a" leaves "b".
void ServerSubscriptionSnapshot::removeCode(const QString &code) {
  const QString unwanted = code.trimmed();
  QStringList kept;
  for (const auto &part : serverCodes.split(QLatin1Char(','))) {
    const QString item = part.trimmed();
    if (!item.isEmpty() && item.compare(unwanted, Qt::CaseInsensitive) != 0) kept << item;
  }
  serverCodes = kept.join(QLatin1Char(','));
}

QHash<QString, QString> parseStockNames(const boost::json::object &body) {
  QHash<QString, QString> names;
  const auto *raw = body.if_contains("stockNames");
  if (!raw || !raw->is_object()) return names;
  for (const auto &entry : raw->as_object()) {
    // Keys that differ only in letter case fall together, and the later entry wins.
    const QString code = json::fromUtf8(entry.key()).toLower();
    const QString name = entry.value().is_null() ? QString() : json::valueToText(entry.value());
    if (!code.isEmpty() && !name.isEmpty()) names.insert(code, name);
  }
  logLine(QStringLiteral("[socket] stockNames: 解析到 %1 个股票名称").arg(names.size()));
  return names;
}

QHash<QString, qint64> parseSubscriptionTimes(const boost::json::object &body) {
  QHash<QString, qint64> times;
  const auto *raw = body.if_contains("subscriptionTimes");
  if (!raw || !raw->is_object()) return times;
  for (const auto &entry : raw->as_object()) {
    const QString code = json::fromUtf8(entry.key()).toLower();
    const auto time = asPositiveInteger(entry.value());
    if (!code.isEmpty() && time) times.insert(code, *time);
  }
  return times;
}

}  // namespace pq
