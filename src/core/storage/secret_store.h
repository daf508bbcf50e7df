#pragma once

#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

namespace pq {

// Outcome of one credential-store operation. NotFound is an answer, Failed
// means the store could not be reached or refused.
struct SecretResult {
  enum class Status { Ok, NotFound, Failed };
  Status status = Status::Failed;
  QString value;  // the secret, for a successful read
  QString error;  // what went wrong, never containing the secret

  static SecretResult ok(QString value = {}) { return {Status::Ok, std::move(value), {}}; }
  static SecretResult notFound() { return {Status::NotFound, {}, {}}; }
  static SecretResult failed(QString error) { return {Status::Failed, {}, std::move(error)}; }
  bool isOk() const { return status == Status::Ok; }
};

// A place for secrets that must not sit in the plain preference file.
class SecretStore {
 public:
  virtual ~SecretStore() = default;
  virtual QCoro::Task<SecretResult> read(QString key) = 0;
  virtual QCoro::Task<SecretResult> write(QString key, QString value) = 0;
  // Removing a missing key succeeds.
  virtual QCoro::Task<SecretResult> remove(QString key) = 0;
};

// Keeps secrets in memory only; tests use it, optionally failing every call
// the way an absent system keyring does.
class MemorySecretStore : public SecretStore {
 public:
  QCoro::Task<SecretResult> read(QString key) override;
  QCoro::Task<SecretResult> write(QString key, QString value) override;
  QCoro::Task<SecretResult> remove(QString key) override;

  void setFailing(const QString &error) { _failure = error; }
  const QHash<QString, QString> &entries() const { return _entries; }
  QHash<QString, QString> &entries() { return _entries; }
  int calls() const { return _calls; }

 private:
  QHash<QString, QString> _entries;
  QString _failure;
  int _calls = 0;
};

}  // namespace pq
