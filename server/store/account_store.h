#pragma once

#include <QDate>
#include <QString>

#include <optional>

namespace pqs {

class ServerDatabase;

// One account of the stand-in.
struct Account {
  qint64 personId = 0;
  QString phone;
  QString account;  // display name
  QDate closeDate;  // membership end
  int vip = 0;
  int yaoqin = 0;  // 1: may invite
  int maxCodes = 20;
  qint64 invitedBy = 0;

  int daysLeft(const QDate &today) const;
};

// Accounts, their salted password hashes and their one reload token.
class AccountStore {
 public:
  explicit AccountStore(ServerDatabase &db) : _db(db) {}

  std::optional<Account> findByPhone(const QString &phone) const;
  std::optional<Account> findById(qint64 personId) const;

  // Creates an account; 0 when the phone is taken.
  qint64 create(const QString &phone, const QString &password, const QDate &closeDate,
                qint64 invitedBy = 0);
  // An account no password opens (seeded ones); 0 when the phone is taken.
  qint64 createLocked(const QString &phone, const QString &name, const QDate &closeDate,
                      qint64 invitedBy = 0);
  bool checkPassword(const QString &phone, const QString &password) const;
  bool setPassword(const QString &phone, const QString &password);
  bool setMembership(qint64 personId, const QDate &closeDate, int vip);
  bool setDisplayName(qint64 personId, const QString &name);
  bool setInviteRole(qint64 personId, int yaoqin);
  bool remove(qint64 personId);

  // A fresh random token replaces the previous one (one device at a time).
  QString issueReloadToken(qint64 personId);
  std::optional<Account> findByReloadToken(const QString &token) const;

  // Password hashes are "pbkdf2-sha256$ITER$SALT$HASH" (base64 parts).
  static QString hashPassword(const QString &password, int iterations = kIterations);
  static bool verifyPassword(const QString &password, const QString &stored);
  static constexpr int kIterations = 100000;

 private:
  ServerDatabase &_db;
};

}  // namespace pqs
