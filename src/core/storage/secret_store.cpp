#include "core/storage/secret_store.h"

namespace pq {

QCoro::Task<SecretResult> MemorySecretStore::read(QString key) {
  ++calls_;
  if (!failure_.isEmpty()) co_return SecretResult::failed(failure_);
  const auto it = entries_.constFind(key);
  co_return it == entries_.cend() ? SecretResult::notFound() : SecretResult::ok(*it);
}

QCoro::Task<SecretResult> MemorySecretStore::write(QString key, QString value) {
  ++calls_;
  if (!failure_.isEmpty()) co_return SecretResult::failed(failure_);
  entries_.insert(key, value);
  co_return SecretResult::ok();
}

QCoro::Task<SecretResult> MemorySecretStore::remove(QString key) {
  ++calls_;
  if (!failure_.isEmpty()) co_return SecretResult::failed(failure_);
  entries_.remove(key);
  co_return SecretResult::ok();
}

}  // namespace pq
