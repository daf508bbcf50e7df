#include "core/storage/storage_service.h"

#include "core/client_settings.h"
#include "core/storage/atomic_file.h"
#include "core/storage/fallback_secret_store.h"
#include "core/storage/file_secret_store.h"
#include "core/storage/keychain_secret_store.h"
#include "core/storage/preferences_file.h"
#include "core/storage/private_files.h"
#include "wire/log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include <qcoro/qcorosignal.h>

namespace pq {
namespace {

using storage_detail::toJsonString;
using storage_detail::toQString;

const QString kNotInitialised =
    QStringLiteral("StorageService 未初始化, 请先调用 StorageService.init()");
const QString kKeychainService = QStringLiteral("Pelloq");

// Signals for the coroutines that wait on the store: the end of the first
// init, and each write of the preference file.
class StorageHub : public QObject {
  Q_OBJECT
 public:
  StorageHub() {
    flushTimer.setSingleShot(true);
    flushTimer.setInterval(0);
  }
  QTimer flushTimer;
 Q_SIGNALS:
  void opened();
  void flushed(bool ok, QString error);
};

struct State {
  enum class Phase { Closed, Opening, Open };
  Phase phase = Phase::Closed;
  QString preferencesPath;
  boost::json::object prefs;                // keys with their prefix
  std::optional<boost::json::value> token;  // the credential, only in memory and `secrets`
  std::unique_ptr<SecretStore> secrets;
  std::unique_ptr<StorageHub> hub;
  bool dirty = false;
  quint64 generation = 0;  // bumped by close(), so late resumptions leave the new state alone
};

State &state() {
  static State s;
  return s;
}

QString prefixed(const QString &key) {
  return StorageService::prefix + key;
}
std::string prefixedStd(const QString &key) {
  return prefixed(key).toStdString();
}

QString asText(const boost::json::value &v) {
  if (v.is_string()) return toQString(v.as_string());
  if (v.is_null()) return {};
  return QString::fromStdString(boost::json::serialize(v));
}

std::optional<boost::json::object> parseObject(const boost::json::value &stored) {
  if (stored.is_object()) return stored.as_object();
  if (!stored.is_string()) return std::nullopt;
  boost::system::error_code ec;
  auto v = boost::json::parse(stored.as_string(), ec);
  if (ec || !v.is_object()) return std::nullopt;
  return std::move(v.as_object());
}

// The "token" field of a user record, as text ("" when absent).
QString tokenInside(const boost::json::value &userInfo) {
  const auto obj = parseObject(userInfo);
  if (!obj) return {};
  const auto *t = obj->if_contains("token");
  return t ? asText(*t) : QString();
}

// The record with its "token" field emptied; anything that is not a record
// is kept as given.
boost::json::value withoutToken(const boost::json::value &userInfo) {
  auto obj = parseObject(userInfo);
  if (!obj || !obj->contains("token")) return userInfo;
  (*obj)["token"] = "";
  return boost::json::string(boost::json::serialize(*obj));
}

QString writePreferences(const State &st) {
  return writeFileAtomically(st.preferencesPath, boost::json::serialize(st.prefs), kOwnerOnlyFile);
}

void flushNow() {
  auto &st = state();
  if (!st.hub) return;
  st.hub->flushTimer.stop();
  if (!st.dirty) return;
  const QString error = writePreferences(st);
  // A failed write stays pending, so the next change tries again.
  st.dirty = !error.isEmpty();
  Q_EMIT st.hub->flushed(error.isEmpty(), error);
}

// Marks the file stale and waits for the write that carries this change.
QCoro::Task<void> persist(const char *op) {
  auto &st = state();
  st.dirty = true;
  auto written = qCoro(st.hub.get(), &StorageHub::flushed);
  if (!st.hub->flushTimer.isActive()) st.hub->flushTimer.start();
  const auto [ok, error] = co_await std::move(written);
  if (!ok) StorageService::_logError(op, error);
}

// Loads the preference file. A file that is too large or not a JSON object is moved aside
// rather than overwritten, so a damaged file can still be looked at.
void loadPreferences(State &st) {
  QFile file(st.preferencesPath);
  if (!file.exists() || isPlantedLink(st.preferencesPath)) return;
  if (!file.open(QIODevice::ReadOnly)) {
    StorageService::_logError("init", file.errorString());
    return;
  }
  // One byte past the limit tells a file that is too large from one that fits.
  const QByteArray bytes = file.read(kMaxPreferencesBytes + 1);
  file.close();
  if (auto prefs = parsePreferences(bytes)) {
    st.prefs = std::move(*prefs);
    return;
  }
  const QString aside = st.preferencesPath + QStringLiteral(".broken-") +
                        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
  QFile::rename(st.preferencesPath, aside);
  StorageService::_logError(
      "init", QStringLiteral("preference file unreadable, moved to %1; starting empty").arg(aside));
}

// Takes any token out of the plain entries; true when something changed.
bool scrubPlainToken(State &st) {
  bool changed = st.prefs.erase(prefixedStd(StorageService::tokenKey)) > 0;
  auto *userInfo = st.prefs.if_contains(prefixedStd(StorageService::userInfoKey));
  if (userInfo && !tokenInside(*userInfo).isEmpty()) {
    *userInfo = withoutToken(*userInfo);
    changed = true;
  }
  return changed;
}

// Moves a token that an earlier version left in the plain file (under
// "token" or inside "user_info") into the secret store. When that store
// cannot take it, the plain entries stay so the session can still restore.
QCoro::Task<void> migrateToken(quint64 generation) {
  auto &st = state();
  const auto *plainEntry = st.prefs.if_contains(prefixedStd(StorageService::tokenKey));
  const auto *userInfoEntry = st.prefs.if_contains(prefixedStd(StorageService::userInfoKey));
  const QString plainToken = plainEntry ? asText(*plainEntry) : QString();
  const QString userInfoToken = userInfoEntry ? tokenInside(*userInfoEntry) : QString();
  if (!plainEntry && userInfoToken.isEmpty()) co_return;

  // A plain "token" is what an earlier version wrote last; the copy inside
  // "user_info" only counts when no token is stored anywhere else.
  const bool haveProtected = st.token && !asText(*st.token).isEmpty();
  const QString moving =
      !plainToken.isEmpty() ? plainToken : (haveProtected ? QString() : userInfoToken);
  if (!moving.isEmpty()) {
    const auto written = co_await st.secrets->write(prefixed(StorageService::tokenKey), moving);
    if (generation != st.generation) co_return;
    st.token = toJsonString(moving);
    if (!written.isOk()) {
      StorageService::_logError("init", QStringLiteral("cannot move the session token out of "
                                                       "the preference file: %1")
                                            .arg(written.error));
      co_return;
    }
    logLine(QStringLiteral("[StorageService] moved the session token into protected storage"));
  }
  if (!scrubPlainToken(st)) co_return;
  st.dirty = true;
  flushNow();
  if (st.dirty) StorageService::_logError("init", QStringLiteral("cannot rewrite the preferences"));
}

}  // namespace

QCoro::Task<void> StorageService::init(QString dataDir, std::unique_ptr<SecretStore> secrets) {
  auto &st = state();
  if (st.phase == State::Phase::Open) co_return;
  if (st.phase == State::Phase::Opening) {
    co_await qCoro(st.hub.get(), &StorageHub::opened);
    co_return;
  }
  st.phase = State::Phase::Opening;
  const quint64 generation = st.generation;
  st.hub = std::make_unique<StorageHub>();
  QObject::connect(&st.hub->flushTimer, &QTimer::timeout, st.hub.get(), [] { flushNow(); });
  if (auto *app = QCoreApplication::instance())
    QObject::connect(app, &QCoreApplication::aboutToQuit, st.hub.get(), [] { flushNow(); });

  if (dataDir.isEmpty()) dataDir = clientSettings().dataDir;
  if (dataDir.isEmpty())  // settings not parsed (a tool): the client's default place
    dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
              QStringLiteral("/pelloq");
  if (!preparePrivateFolder(dataDir))
    _logError("init", QStringLiteral("cannot create the data directory %1").arg(dataDir));
  const QDir dir(dataDir);
  st.preferencesPath = dir.filePath(preferencesFileName);
  loadPreferences(st);

  if (!secrets) {
    secrets = std::make_unique<FallbackSecretStore>(
        std::make_unique<KeychainSecretStore>(kKeychainService),
        std::make_unique<FileSecretStore>(dir.filePath(tokenFileName)));
  }
  st.secrets = std::move(secrets);
  const auto stored = co_await st.secrets->read(prefixed(tokenKey));
  if (generation != st.generation) co_return;
  if (stored.isOk())
    st.token = toJsonString(stored.value);
  else if (stored.status == SecretResult::Status::Failed)
    _logError("init", QStringLiteral("cannot read the session token: %1").arg(stored.error));

  co_await migrateToken(generation);
  if (generation != st.generation) co_return;
  st.phase = State::Phase::Open;
  Q_EMIT st.hub->opened();
}

bool StorageService::isInitialized() {
  return state().phase == State::Phase::Open;
}

QString StorageService::dataDirectory() {
  const QString &preferences = state().preferencesPath;
  return preferences.isEmpty() ? QString() : QFileInfo(preferences).absolutePath();
}

const boost::json::value *StorageService::_lookup(const QString &key, const char *op) {
  auto &st = state();
  if (st.phase != State::Phase::Open) {
    _logError(op, kNotInitialised);
    return nullptr;
  }
  if (key == tokenKey) return st.token ? &*st.token : nullptr;
  return st.prefs.if_contains(prefixedStd(key));
}

std::optional<boost::json::value> StorageService::_decode(const boost::json::string &text,
                                                          const char *op) {
  boost::system::error_code ec;
  auto v = boost::json::parse(text, ec);
  if (ec) {
    _logError(op, QStringLiteral("FormatException: %1").arg(QString::fromStdString(ec.message())));
    return std::nullopt;
  }
  return v;
}

void StorageService::_logError(const char *op, const QString &error) {
  logLine(QStringLiteral("StorageService.%1 error: %2").arg(QLatin1String(op), error));
}

std::optional<boost::json::object> StorageService::getJson(const QString &key) {
  const boost::json::value *stored = _lookup(key, "getJson");
  if (!stored) return std::nullopt;
  if (!stored->is_string()) {
    _logError("getJson", QStringLiteral("stored value of \"%1\" is not text").arg(key));
    return std::nullopt;
  }
  if (stored->as_string().empty()) return std::nullopt;
  auto decoded = _decode(stored->as_string(), "getJson");
  if (!decoded) return std::nullopt;
  if (!decoded->is_object()) {
    _logError("getJson", QStringLiteral("stored value of \"%1\" is not a JSON object").arg(key));
    return std::nullopt;
  }
  return std::move(decoded->as_object());
}

QCoro::Task<void> StorageService::_store(QString key, boost::json::value stored) {
  auto &st = state();
  if (st.phase != State::Phase::Open) {
    _logError("set", kNotInitialised);
    co_return;
  }
  if (key == tokenKey) {
    const QString secret = asText(stored);
    st.token = std::move(stored);
    const quint64 generation = st.generation;
    const auto written = co_await st.secrets->write(prefixed(key), secret);
    if (generation != st.generation) co_return;
    if (!written.isOk()) {
      _logError("set", written.error);
      co_return;
    }
    // Remnants from a migration that could not finish go once the token is safe.
    if (scrubPlainToken(st)) co_await persist("set");
    co_return;
  }
  if (key == userInfoKey) stored = withoutToken(stored);
  st.prefs[prefixedStd(key)] = std::move(stored);
  co_await persist("set");
}

QCoro::Task<void> StorageService::remove(QString key) {
  auto &st = state();
  if (st.phase != State::Phase::Open) {
    _logError("remove", kNotInitialised);
    co_return;
  }
  if (key == tokenKey) {
    st.token.reset();
    const quint64 generation = st.generation;
    const auto removed = co_await st.secrets->remove(prefixed(tokenKey));
    if (generation != st.generation) co_return;
    if (!removed.isOk()) _logError("remove", removed.error);
    if (scrubPlainToken(st)) co_await persist("remove");
    co_return;
  }
  if (!st.prefs.erase(prefixedStd(key))) co_return;
  co_await persist("remove");
}

void StorageService::flush() {
  flushNow();
}

void StorageService::close() {
  auto &st = state();
  flushNow();
  const quint64 next = st.generation + 1;
  st = State{};
  st.generation = next;
}

}  // namespace pq

#include "storage_service.moc"
