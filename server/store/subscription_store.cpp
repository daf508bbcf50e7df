/*
 * Keeps the codes an account follows, and their order, in the "subscriptions" table. Positions are
 * relative: adding goes one above the highest number, moving to the front one below the lowest,
 * and setOrder numbers from 1, so gaps and negative numbers are normal. Pinning is a separate flag
 * that outranks the position when listing.
 */
#include "server/store/subscription_store.h"

#include "server/store/server_database.h"

#include <QSqlQuery>

namespace pqs {

// added_at settles equal positions, which arise when setOrder gets a partial list: ordering just B
// gives it 1 while A may still hold 1.
QList<SubscriptionStore::Entry> SubscriptionStore::list(qint64 personId) const {
  auto q = _db.query(QStringLiteral("SELECT code, kind, added_at, sort_order, pinned FROM "
                                    "subscriptions WHERE person_id = ? ORDER BY pinned DESC, "
                                    "sort_order, added_at"),
                     {personId});
  QList<Entry> out;
  while (q.next())
    out.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toLongLong(),
                   q.value(3).toInt(), q.value(4).toBool()});
  return out;
}

// A code already present is ignored: its row keeps kind, time and position, and the result is
// false. COALESCE covers the first entry, where MAX is NULL, giving position 1; after a highest of
// 5 the next gets 6.
bool SubscriptionStore::add(qint64 personId, const QString &code, const QString &kind,
                            qint64 addedAt) {
  auto q = _db.query(
      QStringLiteral("INSERT OR IGNORE INTO subscriptions (person_id, code, kind, added_at, "
                     "sort_order) VALUES (?, ?, ?, ?, (SELECT COALESCE(MAX(sort_order), 0) + 1 "
                     "FROM subscriptions WHERE person_id = ?))"),
      {personId, code, kind, addedAt, personId});
  return q.isActive() && q.numRowsAffected() == 1;
}

bool SubscriptionStore::remove(qint64 personId, const QString &code) {
  auto q = _db.query(QStringLiteral("DELETE FROM subscriptions WHERE person_id = ? AND code = ?"),
                     {personId, code});
  return q.isActive() && q.numRowsAffected() == 1;
}

int SubscriptionStore::count(qint64 personId) const {
  auto q = _db.query(QStringLiteral("SELECT COUNT(*) FROM subscriptions WHERE person_id = ?"),
                     {personId});
  return q.next() ? q.value(0).toInt() : 0;
}

// All or nothing: one failed update rolls the whole order back. For B, A the positions become 1
// and 2. A code the account does not have matches no row and is no error; if a code is repeated,
// its last place wins.
bool SubscriptionStore::setOrder(qint64 personId, const QStringList &codes) {
  _db.db().transaction();
  for (int i = 0; i < codes.size(); ++i) {
    if (!_db.exec(QStringLiteral("UPDATE subscriptions SET sort_order = ? WHERE person_id = ? "
                                 "AND code = ?"),
                  {i + 1, personId, codes[i]})) {
      _db.db().rollback();
      return false;
    }
  }
  return _db.db().commit();
}

// Leaves sort_order alone, so an unpinned code falls back to its former place.
bool SubscriptionStore::setPinned(qint64 personId, const QString &code, bool pinned) {
  auto q = _db.query(
      QStringLiteral("UPDATE subscriptions SET pinned = ? WHERE person_id = ? AND code = ?"),
      {pinned ? 1 : 0, personId, code});
  return q.isActive() && q.numRowsAffected() == 1;
}

// With positions 1 to 3 the code gets 0, and the next one moved gets -1, so no other row is
// rewritten. Pinned codes still list ahead of an unpinned one moved here.
bool SubscriptionStore::moveToFront(qint64 personId, const QString &code) {
  auto q = _db.query(
      QStringLiteral("UPDATE subscriptions SET sort_order = (SELECT MIN(sort_order) - 1 FROM "
                     "subscriptions WHERE person_id = ?) WHERE person_id = ? AND code = ?"),
      {personId, personId, code});
  return q.isActive() && q.numRowsAffected() == 1;
}

}  // namespace pqs
