/*
 * Stores accounts in the SQLite table "accounts" and checks their passwords and reload tokens. The
 * lookups that return an account share one column list and one row reader, which have to agree by
 * position. Passwords are kept as salted PBKDF2 strings that carry their own parameters, and a
 * token is kept only as a digest, so neither can be read back. Setting a password clears the
 * token, which ties the two ways of signing in together.
 */
#include "server/store/account_store.h"

#include "server/store/server_database.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSqlQuery>

namespace pqs {
namespace {

// Source of salts, tokens and locked markers, hence the system generator and not a seeded one. The
// buffer may start uninitialized because generate() fills all of it.
QByteArray randomBytes(int n) {
  QByteArray out(n, Qt::Uninitialized);
  QRandomGenerator::system()->generate(out.begin(), out.end());
  return out;
}

// Unsalted on purpose of lookup: the same token has to give the same digest for findByReloadToken
// to match it in SQL.
QString tokenHash(const QString &token) {
  // Tokens carry 256 random bits, so a plain digest is enough at rest.
  return QString::fromLatin1(
      QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Gathers the differences of all bytes before deciding, so the time taken does not show where the
// first mismatch is. Only a difference in length returns early.
bool constantTimeEqual(const QByteArray &a, const QByteArray &b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (qsizetype i = 0; i < a.size(); ++i) diff |= uchar(a[i] ^ b[i]);
  return diff == 0;
}

// readAccount reads these by index: a column added or moved here needs the same change there.
const char *const kColumns =
    "person_id, phone, account, close_date, vip, yaoqin, max_codes, invited_by";

// Takes the next row of the query. No row and a failed query both give nullopt, and a NULL
// invited_by reads as 0.
std::optional<Account> readAccount(QSqlQuery &q) {
  if (!q.next()) return std::nullopt;
  Account a;
  a.personId = q.value(0).toLongLong();
  a.phone = q.value(1).toString();
  a.account = q.value(2).toString();
  a.closeDate = QDate::fromString(q.value(3).toString(), Qt::ISODate);
  a.vip = q.value(4).toInt();
  a.yaoqin = q.value(5).toInt();
  a.maxCodes = q.value(6).toInt();
  a.invitedBy = q.value(7).toLongLong();
  return a;
}

}  // namespace

// Whole days until the end date, never negative: with an end on the 10th, the 7th gives 3, and the
// 10th and later give 0. An unreadable stored date is invalid and also gives 0.
int Account::daysLeft(const QDate &today) const {
  if (!closeDate.isValid()) return 0;
  return int(std::max<qint64>(0, today.daysTo(closeDate)));
}

// Each call draws a new salt, so equal passwords give different strings. The iteration count is
// stored alongside, so kIterations can change while older hashes still verify.
QString AccountStore::hashPassword(const QString &password, int iterations) {
  const QByteArray salt = randomBytes(16);
  const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(
      QCryptographicHash::Sha256, password.toUtf8(), salt, iterations, 32);
  return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
      .arg(iterations)
      .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
}

// Derives the key again with the count and salt found in `stored`. Base64 has no "$", so a
// well-formed string splits into exactly four parts.
bool AccountStore::verifyPassword(const QString &password, const QString &stored) {
  const auto parts = stored.split(QLatin1Char('$'));
  if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256")) return false;
  bool ok = false;
  const int iterations = parts[1].toInt(&ok);
  if (!ok || iterations < 1) return false;
  const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
  const QByteArray expected = QByteArray::fromBase64(parts[3].toLatin1());
  const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(
      QCryptographicHash::Sha256, password.toUtf8(), salt, iterations, expected.size());
  return constantTimeEqual(key, expected);
}

std::optional<Account> AccountStore::findByPhone(const QString &phone) const {
  auto q = _db.query(
      QStringLiteral("SELECT %1 FROM accounts WHERE phone = ?").arg(QLatin1String(kColumns)),
      {phone});
  return readAccount(q);
}

std::optional<Account> AccountStore::findById(qint64 personId) const {
  auto q = _db.query(
      QStringLiteral("SELECT %1 FROM accounts WHERE person_id = ?").arg(QLatin1String(kColumns)),
      {personId});
  return readAccount(q);
}

// Gives 0 for a taken phone and also for a failed insert. The lookup first spares the costly hash;
// the UNIQUE column still guards the phone.
qint64 AccountStore::create(const QString &phone, const QString &password, const QDate &closeDate,
                            qint64 invitedBy) {
  if (findByPhone(phone)) return 0;
  // A phone ending in 5678 gets the name "用户5678".
  const QString name = QStringLiteral("用户") + phone.right(4);
  // Without an inviter the column is NULL rather than 0; readAccount turns it back into 0.
  auto q = _db.query(
      QStringLiteral("INSERT INTO accounts (phone, password_hash, account, close_date, invited_by,"
                     " created_at) VALUES (?, ?, ?, ?, ?, ?)"),
      {phone, hashPassword(password), name, closeDate.toString(Qt::ISODate),
       invitedBy > 0 ? QVariant(invitedBy) : QVariant(), QDateTime::currentSecsSinceEpoch()});
  return q.isActive() ? q.lastInsertId().toLongLong() : 0;
}

// The marker splits at "$" into two parts, so verifyPassword rejects it on format before deriving
// a key. setPassword replaces the marker and thereby unlocks the account.
qint64 AccountStore::createLocked(const QString &phone, const QString &name, const QDate &closeDate,
                                  qint64 invitedBy) {
  if (findByPhone(phone)) return 0;
  // Not in the hash format, so verifyPassword never accepts anything.
  const QString locked = QStringLiteral("locked$") + QString::fromLatin1(randomBytes(16).toHex());
  auto q = _db.query(
      QStringLiteral("INSERT INTO accounts (phone, password_hash, account, close_date, invited_by,"
                     " created_at) VALUES (?, ?, ?, ?, ?, ?)"),
      {phone, locked, name, closeDate.toString(Qt::ISODate),
       invitedBy > 0 ? QVariant(invitedBy) : QVariant(), QDateTime::currentSecsSinceEpoch()});
  return q.isActive() ? q.lastInsertId().toLongLong() : 0;
}

bool AccountStore::checkPassword(const QString &phone, const QString &password) const {
  auto q = _db.query(QStringLiteral("SELECT password_hash FROM accounts WHERE phone = ?"), {phone});
  if (!q.next()) {
    // Spend the same time as a real check so phones cannot be probed by timing.
    static const QString dummy = hashPassword(QStringLiteral("x"));
    // The result is dropped, since even the password the dummy was made from must not sign in.
    verifyPassword(password, dummy);
    return false;
  }
  return verifyPassword(password, q.value(0).toString());
}

bool AccountStore::setPassword(const QString &phone, const QString &password) {
  // A new password also ends every signed-in device.
  auto q = _db.query(
      QStringLiteral("UPDATE accounts SET password_hash = ?, token_hash = NULL WHERE phone = ?"),
      {hashPassword(password), phone});
  // False for a failed statement and for an unknown phone alike. SQLite counts matched rows, so
  // writing an unchanged value still returns true.
  return q.isActive() && q.numRowsAffected() == 1;
}

// Overwrites both values; to change just one, the caller passes the other's current value.
bool AccountStore::setMembership(qint64 personId, const QDate &closeDate, int vip) {
  auto q =
      _db.query(QStringLiteral("UPDATE accounts SET close_date = ?, vip = ? WHERE person_id = ?"),
                {closeDate.toString(Qt::ISODate), vip, personId});
  return q.isActive() && q.numRowsAffected() == 1;
}

bool AccountStore::setDisplayName(qint64 personId, const QString &name) {
  auto q = _db.query(QStringLiteral("UPDATE accounts SET account = ? WHERE person_id = ?"),
                     {name, personId});
  return q.isActive() && q.numRowsAffected() == 1;
}

bool AccountStore::setInviteRole(qint64 personId, int yaoqin) {
  auto q = _db.query(QStringLiteral("UPDATE accounts SET yaoqin = ? WHERE person_id = ?"),
                     {yaoqin, personId});
  return q.isActive() && q.numRowsAffected() == 1;
}

// The subscriptions table declares no foreign key, so its rows do not vanish with the account and
// are deleted explicitly. The result speaks for the account row only.
bool AccountStore::remove(qint64 personId) {
  _db.exec(QStringLiteral("DELETE FROM subscriptions WHERE person_id = ?"), {personId});
  auto q = _db.query(QStringLiteral("DELETE FROM accounts WHERE person_id = ?"), {personId});
  return q.isActive() && q.numRowsAffected() == 1;
}

// 32 random bytes become 43 URL-safe characters once the padding is dropped. The clear token
// exists only in this return value, so a lost one can only be replaced.
QString AccountStore::issueReloadToken(qint64 personId) {
  const QString token = QString::fromLatin1(
      randomBytes(32).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
  _db.exec(QStringLiteral("UPDATE accounts SET token_hash = ? WHERE person_id = ?"),
           {tokenHash(token), personId});
  return token;
}

// Hashes the presented token the way issueReloadToken did and looks for an equal digest.
std::optional<Account> AccountStore::findByReloadToken(const QString &token) const {
  if (token.isEmpty()) return std::nullopt;
  auto q = _db.query(
      QStringLiteral("SELECT %1 FROM accounts WHERE token_hash = ?").arg(QLatin1String(kColumns)),
      {tokenHash(token)});
  return readAccount(q);
}

}  // namespace pqs
