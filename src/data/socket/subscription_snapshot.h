#pragma once

#include <QHash>
#include <QString>

#include <boost/json/object.hpp>

namespace pq {

// What the last Login or ReLogin reply said the account has subscribed.
struct ServerSubscriptionSnapshot {
  QString serverCodes;                             // codes separated by ","
  QHash<QString, QString> serverStockNames;        // lower-case code -> name
  QHash<QString, qint64> serverSubscriptionTimes;  // lower-case code -> time > 0
  bool hasServerSubscriptionSnapshot = false;

  void clear() { *this = {}; }
  int codeCount() const;
  // Items compare trimmed and without regard to letter case.
  bool hasCode(const QString &code) const;
  // Appended with "," unless already there.
  void addCode(const QString &code);
  // Drops the code and every empty item.
  void removeCode(const QString &code);
};

// "stockNames": keys lower-cased, pairs with an empty key or name left out.
// Logs the count when the key holds an object.
QHash<QString, QString> parseStockNames(const boost::json::object &body);
// "subscriptionTimes": numbers truncated, decimal texts parsed; only keys
// that are not empty with values above 0 are kept.
QHash<QString, qint64> parseSubscriptionTimes(const boost::json::object &body);

}  // namespace pq
