#pragma once

#include "core/storage/secret_store.h"
#include "core/storage/storage_value.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace pq {

// The application's preferences: one JSON file in the data directory, read
// whole at init and served from memory. Every key is stored under the prefix
// "skelda_". The session token ("token") never goes into that file: it lives
// in a SecretStore (the system keyring, else an owner-only file), and the
// "token" field of a stored "user_info" is always written empty.
//
// Writes change memory before they wait, so a read right after an unawaited
// set() sees the new value; writes made in one turn of the event loop reach
// the file together. No operation throws: failures are logged and give the
// default (reads) or complete normally (writes).
class StorageService {
 public:
  static inline const QString prefix = QStringLiteral("skelda_");
  static inline const QString tokenKey = QStringLiteral("token");
  static inline const QString userInfoKey = QStringLiteral("user_info");
  static inline const QString preferencesFileName = QStringLiteral("preferences.json");
  static inline const QString tokenFileName = QStringLiteral("session_token.json");

  // Opens the store once; later calls wait for the first one and do nothing.
  // An empty dataDir means clientSettings().dataDir. Without a secret store
  // the system keyring is used, falling back to tokenFileName in dataDir.
  static QCoro::Task<void> init(QString dataDir = {}, std::unique_ptr<SecretStore> secrets = {});
  static bool isInitialized();
  // The folder the preferences and session live in; empty before `init`.
  static QString dataDirectory();

  template <typename T>
  static std::optional<T> get(const QString &key, std::optional<T> defaultValue = std::nullopt) {
    using C = storage_detail::Codec<T>;
    const boost::json::value *stored = _lookup(key, "get");
    if (!stored) return defaultValue;
    if (auto v = C::exact(*stored)) return v;
    if (C::isText || !stored->is_string()) return defaultValue;
    const auto decoded = _decode(stored->as_string(), "get");
    if (!decoded) return defaultValue;
    if (auto v = C::fromDecoded(*decoded)) return v;
    _logError("get", QStringLiteral("stored value of \"%1\" is not of the asked type").arg(key));
    return defaultValue;
  }

  // The stored text decoded as a JSON object; none when missing or empty.
  static std::optional<boost::json::object> getJson(const QString &key);

  template <typename T>
  static QCoro::Task<void> set(const QString &key, const T &value) {
    return _store(key, storage_detail::Codec<T>::encode(value));
  }
  static QCoro::Task<void> set(const QString &key, const char *value) {
    return set(key, QString::fromUtf8(value));
  }

  static QCoro::Task<void> remove(QString key);

  // Writes pending changes now (also done when the application quits).
  static void flush();
  // Flushes and forgets everything, so init() opens afresh. For tests and the
  // end of the process: writes still waiting on the secret store are dropped.
  static void close();

  // Private to the implementation; public only for the templates above.
  static const boost::json::value *_lookup(const QString &key, const char *op);
  static std::optional<boost::json::value> _decode(const boost::json::string &text, const char *op);
  static void _logError(const char *op, const QString &error);
  static QCoro::Task<void> _store(QString key, boost::json::value stored);
};

}  // namespace pq
