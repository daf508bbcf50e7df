#pragma once

#include "core/storage/secret_store.h"

#include <QByteArrayView>

#include <optional>

namespace pq {

// Secrets in one JSON file that only the owner may read (mode 0600), for
// machines without a system keyring. Every write replaces the file whole, so
// a crash leaves either the old or the new content.
class FileSecretStore : public SecretStore {
 public:
  explicit FileSecretStore(QString path);

  QCoro::Task<SecretResult> read(QString key) override;
  QCoro::Task<SecretResult> write(QString key, QString value) override;
  QCoro::Task<SecretResult> remove(QString key) override;

  const QString &path() const { return _path; }

  // The file holds a token or two; anything larger is not ours.
  static constexpr qint64 kMaxFileBytes = 64 * 1024;
  // The file's bytes as read: its text entries (others are skipped), or
  // none when the bytes are too many or not a JSON object.
  static std::optional<QHash<QString, QString>> parseEntries(QByteArrayView bytes);

 private:
  struct Loaded {
    QHash<QString, QString> entries;
    QString error;  // non-empty when the file exists but cannot be used
  };
  Loaded _load() const;
  QString _save(const QHash<QString, QString> &entries) const;  // error text or empty

  QString _path;
};

}  // namespace pq
