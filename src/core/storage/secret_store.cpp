/*
 * Answers from a hash in memory. Each call is counted first, and a configured failure text then
 * ends it before the entries are touched, so failing calls raise the count but change nothing.
 */
#include "core/storage/secret_store.h"

namespace pq {

QCoro::Task<SecretResult> MemorySecretStore::read(QString key) {
  ++_calls;
  if (!_failure.isEmpty()) co_return SecretResult::failed(_failure);
  const auto it = _entries.constFind(key);
  co_return it == _entries.cend() ? SecretResult::notFound() : SecretResult::ok(*it);
}

QCoro::Task<SecretResult> MemorySecretStore::write(QString key, QString value) {
  ++_calls;
  if (!_failure.isEmpty()) co_return SecretResult::failed(_failure);
  _entries.insert(key, value);
  co_return SecretResult::ok();
}

QCoro::Task<SecretResult> MemorySecretStore::remove(QString key) {
  ++_calls;
  if (!_failure.isEmpty()) co_return SecretResult::failed(_failure);
  _entries.remove(key);
  co_return SecretResult::ok();
}

}  // namespace pq
