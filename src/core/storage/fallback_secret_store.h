#pragma once

#include "core/storage/secret_store.h"

#include <memory>

namespace pq {

// The protected store first; once it fails (no keyring answers, as on a
// headless machine) the owner-only file takes over for the rest of the
// process, announced by one log line. A secret left in the file by an earlier
// run without a keyring is moved into the keyring when it answers again.
class FallbackSecretStore : public SecretStore {
 public:
  FallbackSecretStore(std::unique_ptr<SecretStore> primary, std::unique_ptr<SecretStore> fallback);

  QCoro::Task<SecretResult> read(QString key) override;
  QCoro::Task<SecretResult> write(QString key, QString value) override;
  QCoro::Task<SecretResult> remove(QString key) override;

  bool usingFallback() const { return _usingFallback; }

 private:
  void _switchToFallback(const QString &why);

  std::unique_ptr<SecretStore> _primary;
  std::unique_ptr<SecretStore> _fallback;
  bool _usingFallback = false;
};

}  // namespace pq
