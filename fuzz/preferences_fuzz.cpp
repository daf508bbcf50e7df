// Reads arbitrary bytes as the preference file at start, then every entry
// the way the client's typed reads take it (text, numbers, flags, lists,
// records stored as JSON text), and as each record the start restores: the
// signed-in user, the watchlist, the alerts and the notification settings.
// Only the records' own type error may escape a reader; anything else is a
// finding.
#include "core/storage/preferences_file.h"
#include "core/storage/storage_service.h"
#include "data/models/login.h"
#include "data/notifications/desktop_notification_preferences.h"
#include "data/watchlist/watch_stock.h"
#include "wire/json_error.h"
#include "wire/log.h"
#include "wire/models/price_alert.h"

#include <boost/json.hpp>

#include <cstddef>
#include <cstdint>

namespace {

namespace json = boost::json;

// What StorageService::get<T> makes of a stored value.
template <typename T>
void typedRead(const json::value &stored) {
  using C = pq::storage_detail::Codec<T>;
  if (C::exact(stored) || C::isText || !stored.is_string()) return;
  if (const auto decoded = pq::StorageService::_decode(stored.get_string(), "get"))
    (void)C::fromDecoded(*decoded);
}

template <typename Record>
void readRecord(const json::object &o) {
  try {
    (void)Record::fromJson(o);
  } catch (const pq::JsonTypeError &) {
  }
}

// A record as getJson gives it: an object stored as JSON text.
void readRecords(const json::value &stored) {
  std::optional<json::value> decoded;
  if (stored.is_string()) decoded = pq::StorageService::_decode(stored.get_string(), "getJson");
  const json::value &v = decoded ? *decoded : stored;
  if (const auto *o = v.if_object()) {
    readRecord<pq::UserInfo>(*o);
    readRecord<pq::DesktopNotificationPreferences>(*o);
  }
  // Lists are stored as themselves.
  if (const auto *list = stored.if_array()) {
    for (const json::value &item : *list) {
      if (const auto *o = item.if_object()) {
        readRecord<pq::WatchStock>(*o);
        readRecord<pq::PriceAlert>(*o);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  pq::setLogSink([](const QString &) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const auto prefs =
      pq::parsePreferences(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
  if (!prefs) return 0;
  for (const auto &[key, stored] : *prefs) {
    (void)key;
    typedRead<QString>(stored);
    typedRead<std::int64_t>(stored);
    typedRead<int>(stored);
    typedRead<bool>(stored);
    typedRead<double>(stored);
    typedRead<QStringList>(stored);
    typedRead<json::object>(stored);
    typedRead<json::array>(stored);
    typedRead<json::value>(stored);
    readRecords(stored);
  }
  return 0;
}
