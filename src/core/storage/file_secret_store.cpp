/*
 * Keeps a map of keys to secrets as one JSON object on disk. Nothing is cached between calls: each
 * operation loads the whole file through _load, and write and remove change that copy and pass it
 * to _save, which replaces the file. Problems travel as text, where an empty string means success,
 * until the public methods turn them into a SecretResult. The coroutines contain no co_await, so
 * load, change and save run without suspending in between.
 */
#include "core/storage/file_secret_store.h"

#include "core/storage/atomic_file.h"
#include "core/storage/private_files.h"

#include <QFile>

#include <boost/json.hpp>

#include <algorithm>

namespace pq {
namespace {

QString toQString(const boost::json::string &s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

FileSecretStore::FileSecretStore(QString path) : _path(std::move(path)) {}

FileSecretStore::Loaded FileSecretStore::_load() const {
  Loaded loaded;
  QFile file(_path);
  // A missing file and a symbolic link both give no entries and no error, so read answers NotFound
  // rather than Failed.
  if (!file.exists() || isPlantedLink(_path)) return loaded;
  if (!file.open(QIODevice::ReadOnly)) {
    loaded.error = file.errorString();
    return loaded;
  }
  // One byte past the limit tells a file that is too large from one that fits.
  auto entries = parseEntries(file.read(kMaxFileBytes + 1));
  if (!entries) {
    loaded.error = QStringLiteral("unreadable credential file");
    return loaded;
  }
  loaded.entries = std::move(*entries);
  return loaded;
}

std::optional<QHash<QString, QString>> FileSecretStore::parseEntries(QByteArrayView bytes) {
  if (bytes.size() > kMaxFileBytes) return std::nullopt;
  boost::system::error_code ec;
  const auto doc = boost::json::parse(std::string_view(bytes.data(), size_t(bytes.size())), ec);
  if (ec || !doc.is_object()) return std::nullopt;
  QHash<QString, QString> entries;
  for (const auto &[k, v] : doc.as_object()) {
    // An entry skipped here is also gone from the file after the next _save, which writes only
    // what was loaded.
    if (v.is_string())
      entries.insert(QString::fromUtf8(k.data(), static_cast<qsizetype>(k.size())),
                     toQString(v.as_string()));
  }
  return entries;
}

QString FileSecretStore::_save(const QHash<QString, QString> &entries) const {
  // With no entries left the file is deleted instead of being written as an empty object; one
  // already absent counts as success.
  if (entries.isEmpty()) {
    if (QFile::exists(_path) && !QFile::remove(_path))
      return QStringLiteral("cannot remove the credential file");
    return {};
  }
  QStringList keys = entries.keys();
  // QHash has no fixed order, so sorting makes equal entries give equal bytes.
  std::sort(keys.begin(), keys.end());
  boost::json::object obj;
  for (const auto &k : keys) obj[k.toStdString()] = entries.value(k).toStdString();
  return writeFileAtomically(_path, boost::json::serialize(obj), kOwnerOnlyFile);
}

QCoro::Task<SecretResult> FileSecretStore::read(QString key) {
  const auto loaded = _load();
  if (!loaded.error.isEmpty()) co_return SecretResult::failed(loaded.error);
  const auto it = loaded.entries.constFind(key);
  co_return it == loaded.entries.cend() ? SecretResult::notFound() : SecretResult::ok(*it);
}

QCoro::Task<SecretResult> FileSecretStore::write(QString key, QString value) {
  auto loaded = _load();
  // An unreadable file is replaced: what it held cannot be recovered anyway,
  // and keeping it would block every later sign-in.
  loaded.entries.insert(key, value);
  const QString error = _save(loaded.entries);
  co_return error.isEmpty() ? SecretResult::ok() : SecretResult::failed(error);
}

QCoro::Task<SecretResult> FileSecretStore::remove(QString key) {
  auto loaded = _load();
  // An unreadable file does not take this exit: its entries are empty, so _save deletes it.
  if (loaded.error.isEmpty() && !loaded.entries.contains(key)) co_return SecretResult::ok();
  loaded.entries.remove(key);
  const QString error = _save(loaded.entries);
  co_return error.isEmpty() ? SecretResult::ok() : SecretResult::failed(error);
}

}  // namespace pq
