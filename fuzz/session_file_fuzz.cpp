// Reads arbitrary bytes as the session file (the owner-only file that keeps
// the session token where no keyring answers), as the client does at start.
// A crash, a sanitizer report, or entries that do not read back the same
// once the store has written them is a finding.
#include "core/storage/file_secret_store.h"
#include "wire/log.h"

#include <boost/json.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// The file as the store writes it: the entries by key, as one JSON object.
std::string written(const QHash<QString, QString> &entries) {
  QStringList keys = entries.keys();
  std::sort(keys.begin(), keys.end());
  boost::json::object o;
  for (const QString &k : keys) o[k.toStdString()] = entries.value(k).toStdString();
  return boost::json::serialize(o);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  pq::setLogSink([](const QString &) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const auto entries = pq::FileSecretStore::parseEntries(
      QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
  if (!entries) return 0;
  (void)entries->value(QStringLiteral("skelda_token")).trimmed();
  // A file the store wrote is never one it cannot read back.
  const std::string again = written(*entries);
  if (qint64(again.size()) > pq::FileSecretStore::kMaxFileBytes) return 0;
  const auto back = pq::FileSecretStore::parseEntries(QByteArrayView(again));
  if (!back || *back != *entries) std::abort();
  return 0;
}
