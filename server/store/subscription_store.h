#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace pqs {

class ServerDatabase;

// The codes an account follows, in the server form ("sh600519", "qh:shfe:rb2705"),
// with when each was added.
class SubscriptionStore {
 public:
  struct Entry {
    QString code;
    QString kind;  // "gp" or "qh"
    qint64 addedAt = 0;
    int sortOrder = 0;
    bool pinned = false;
  };

  explicit SubscriptionStore(ServerDatabase &db) : _db(db) {}

  QList<Entry> list(qint64 personId) const;  // pinned first, then by order
  // False when the account already follows the code.
  bool add(qint64 personId, const QString &code, const QString &kind, qint64 addedAt);
  bool remove(qint64 personId, const QString &code);
  int count(qint64 personId) const;
  bool setOrder(qint64 personId, const QStringList &codes);
  bool setPinned(qint64 personId, const QString &code, bool pinned);
  // Puts the code before every other one of its block (pinned or not).
  bool moveToFront(qint64 personId, const QString &code);

 private:
  ServerDatabase &_db;
};

}  // namespace pqs
