#pragma once

#include "core/storage/secret_store.h"

#include <chrono>

namespace pq {

// The operating system's credential store (Secret Service or KWallet on
// Linux, the Credential Manager on Windows) through qtkeychain. A store that
// does not answer within the time-out counts as failed.
class KeychainSecretStore : public SecretStore {
 public:
  explicit KeychainSecretStore(QString service,
                               std::chrono::milliseconds timeout = std::chrono::seconds(30));

  QCoro::Task<SecretResult> read(QString key) override;
  QCoro::Task<SecretResult> write(QString key, QString value) override;
  QCoro::Task<SecretResult> remove(QString key) override;

 private:
  QString _service;
  std::chrono::milliseconds _timeout;
};

}  // namespace pq
