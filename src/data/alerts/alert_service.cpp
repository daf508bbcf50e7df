#include "data/alerts/alert_service.h"

#include "core/storage/storage_service.h"
#include "wire/json_error.h"
#include "wire/log.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace pq {
namespace {

// One element of the stored list: the alert when it can be used, else the
// element exactly as read.
struct StoredEntry {
  std::optional<PriceAlert> alert;
  boost::json::value raw;
};

std::optional<PriceAlert> usableAlert(const boost::json::value &v) {
  if (!v.is_object()) return std::nullopt;
  try {
    auto alert = PriceAlert::fromJson(v.get_object());
    if (alert.code.isEmpty() || !std::isfinite(alert.price)) return std::nullopt;
    return alert;
  } catch (const JsonTypeError &) {
    return std::nullopt;
  }
}

std::vector<StoredEntry> readStored() {
  std::vector<StoredEntry> out;
  const auto list = StorageService::get<boost::json::array>(AlertService::storageKey);
  if (!list) return out;
  out.reserve(list->size());
  for (const auto &v : *list) out.push_back({usableAlert(v), v});
  return out;
}

// JSON text of a kept entry. The reader turns a number too large for a double
// into infinity, which Boost.JSON would write as "Infinity", text no JSON
// reader accepts: the whole list would then fail to load. Written as 1e999 it
// reads back as the same value.
void appendJson(QByteArray &out, const boost::json::value &v) {
  if (v.is_object()) {
    out += '{';
    bool first = true;
    for (const auto &kv : v.get_object()) {
      if (!first) out += ',';
      first = false;
      out += boost::json::serialize(boost::json::string(kv.key())).c_str();
      out += ':';
      appendJson(out, kv.value());
    }
    out += '}';
  } else if (v.is_array()) {
    out += '[';
    bool first = true;
    for (const auto &e : v.get_array()) {
      if (!first) out += ',';
      first = false;
      appendJson(out, e);
    }
    out += ']';
  } else if (v.is_double() && std::isinf(v.get_double())) {
    out += v.get_double() > 0 ? "1e999" : "-1e999";
  } else if (v.is_double() && std::isnan(v.get_double())) {
    out += "null";
  } else {
    out += boost::json::serialize(v).c_str();
  }
}

}  // namespace

AlertCheckOutcome checkAlerts(const std::vector<PriceAlert> &alerts, const AlertPriceMap &prices,
                              bool repeat, bool canNotify, std::int64_t nowMs) {
  AlertCheckOutcome out;
  out.alerts.reserve(alerts.size());
  for (const auto &alert : alerts) {
    const auto it = prices.constFind(alert.code);
    if (it == prices.cend() || !(it.value() > 0)) {
      out.alerts.push_back(alert);  // no quote: nothing is known
      continue;
    }
    if (!AlertService::isTriggered(alert, it.value())) {
      out.alerts.push_back(alert.copyWith(std::nullopt, 0));  // re-armed
      continue;
    }
    ++out.triggeredCount;
    const bool repeatDue = repeat && nowMs - alert.lastNotifiedAt > AlertService::kRepeatIntervalMs;
    if ((alert.lastNotifiedAt >= 1 && !repeatDue) || !canNotify) {
      out.alerts.push_back(alert);
      continue;
    }
    out.alerts.push_back(alert.copyWith(std::nullopt, nowMs));
    out.firedNow = true;
  }
  return out;
}

std::vector<PriceAlert> AlertService::loadAlerts() {
  std::vector<PriceAlert> out;
  int skipped = 0;
  for (auto &entry : readStored()) {
    if (entry.alert)
      out.push_back(std::move(*entry.alert));
    else
      ++skipped;
  }
  if (skipped > 0) {
    logLine(QStringLiteral("[alerts] %1 stored alert(s) left out: not an object, a key of the "
                           "wrong type, an empty code or a price that is not a finite number "
                           "(kept in storage)")
                .arg(skipped));
  }
  return out;
}

QCoro::Task<void> AlertService::saveAlerts(std::vector<PriceAlert> alerts) {
  QByteArray text = "[";
  bool first = true;
  const auto separate = [&] {
    if (!first) text += ',';
    first = false;
  };
  for (const auto &alert : alerts) {
    separate();
    text += boost::json::serialize(alert.toJson()).c_str();
  }
  for (const auto &entry : readStored()) {
    if (entry.alert) continue;
    separate();
    appendJson(text, entry.raw);
  }
  text += ']';
  co_await StorageService::set(storageKey, QString::fromUtf8(text));
}

std::vector<PriceAlert> AlertService::getAlertsForStock(const QString &code) {
  auto alerts = loadAlerts();
  std::erase_if(alerts, [&](const PriceAlert &a) { return a.code != code; });
  return alerts;
}

AlertThreshold AlertService::getThreshold(const QString &code) {
  AlertThreshold t;
  for (const auto &a : getAlertsForStock(code)) {
    if (a.type == QLatin1String("up") && !t.up) t.up = a.price;
    if (a.type == QLatin1String("down") && !t.down) t.down = a.price;
  }
  return t;
}

QCoro::Task<void> AlertService::setAlertThreshold(QString code, QString type,
                                                  std::optional<double> price) {
  // An infinite level would never fire usefully, and the list holding it
  // could not be read back.
  if (price && !std::isfinite(*price)) {
    logLine(
        QStringLiteral("[alerts] level for %1 %2 ignored: not a finite number").arg(code, type));
    co_return;
  }
  auto alerts = loadAlerts();
  std::erase_if(alerts, [&](const PriceAlert &a) { return a.code == code && a.type == type; });
  if (price && *price > 0) {
    PriceAlert a;
    a.id = generateId();
    a.code = code;
    a.type = type;
    a.price = *price;
    a.enabled = true;
    a.createdAt = a.id.toLongLong();
    a.lastNotifiedAt = 0;
    alerts.push_back(std::move(a));
  }
  auto saving = saveAlerts(std::move(alerts));
  co_await saving;
}

QCoro::Task<void> AlertService::removeAlert(QString id) {
  auto removing = removeAlerts(QStringList{id});
  co_await removing;
}

QCoro::Task<void> AlertService::removeAlerts(QStringList ids) {
  auto alerts = loadAlerts();
  std::erase_if(alerts, [&](const PriceAlert &a) { return ids.contains(a.id); });
  auto saving = saveAlerts(std::move(alerts));
  co_await saving;
}

QString AlertService::generateId() {
  static std::int64_t last = 0;
  last = std::max<std::int64_t>(QDateTime::currentMSecsSinceEpoch(), last + 1);
  return QString::number(last);
}

bool AlertService::isTriggered(const PriceAlert &alert, double price) {
  if (!alert.enabled || !(price > 0)) return false;
  return alert.isUp() ? price >= alert.price : price <= alert.price;
}

QCoro::Task<AlertCheckOutcome> AlertService::checkAndSave(AlertPriceMap prices, bool repeat,
                                                          bool canNotify, std::int64_t nowMs) {
  const auto alerts = loadAlerts();
  if (alerts.empty()) co_return AlertCheckOutcome{};
  auto outcome = checkAlerts(alerts, prices, repeat, canNotify, nowMs);
  co_await saveAlerts(outcome.alerts);
  co_return outcome;
}

}  // namespace pq
