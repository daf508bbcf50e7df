/*
 * Keeps secrets in a primary store and moves to a fallback store when the requested operation
 * fails there. That failure sets _usingFallback, which is not cleared again, so later calls skip
 * the primary for the life of the object. A secret left in the fallback by an earlier run is moved
 * back when a read finds the primary working but without the key.
 */
#include "core/storage/fallback_secret_store.h"

#include "wire/log.h"

namespace pq {

FallbackSecretStore::FallbackSecretStore(std::unique_ptr<SecretStore> primary,
                                         std::unique_ptr<SecretStore> fallback)
    : _primary(std::move(primary)), _fallback(std::move(fallback)) {}

void FallbackSecretStore::_switchToFallback(const QString &why) {
  if (_usingFallback) return;
  _usingFallback = true;
  logLine(QStringLiteral("[StorageService] system keyring unavailable (%1); the session token is "
                         "kept in an owner-only file instead")
              .arg(why));
}

QCoro::Task<SecretResult> FallbackSecretStore::read(QString key) {
  if (!_usingFallback) {
    auto result = co_await _primary->read(key);
    if (result.status != SecretResult::Status::Failed) {
      if (result.isOk()) co_return result;
      // Not in the keyring: perhaps an earlier run had none and used the file.
      auto left = co_await _fallback->read(key);
      if (!left.isOk()) co_return SecretResult::notFound();
      // The file's copy goes only once the keyring has the value; if that write fails, the value
      // is still returned and the file keeps it for the next read.
      if ((co_await _primary->write(key, left.value)).isOk()) co_await _fallback->remove(key);
      co_return left;
    }
    _switchToFallback(result.error);
  }
  co_return co_await _fallback->read(key);
}

QCoro::Task<SecretResult> FallbackSecretStore::write(QString key, QString value) {
  if (!_usingFallback) {
    auto result = co_await _primary->write(key, value);
    if (result.isOk()) co_return result;
    _switchToFallback(result.error);
  }
  co_return co_await _fallback->write(key, value);
}

QCoro::Task<SecretResult> FallbackSecretStore::remove(QString key) {
  // Both places: a copy must not outlive the sign-out in either.
  SecretResult first = SecretResult::ok();
  if (!_usingFallback) {
    first = co_await _primary->remove(key);
    if (first.status == SecretResult::Status::Failed) _switchToFallback(first.error);
  }
  auto second = co_await _fallback->remove(key);
  if (!second.isOk()) co_return second;
  // After a switch the file's result stands alone; otherwise the keyring's own result is given.
  co_return _usingFallback ? second : first;
}

}  // namespace pq
