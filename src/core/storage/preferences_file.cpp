/*
 * Turns raw bytes into a JSON object, checking the size first so that oversized input is refused
 * before any parsing.
 */
#include "core/storage/preferences_file.h"

#include <boost/json/parse.hpp>

namespace pq {

std::optional<boost::json::object> parsePreferences(QByteArrayView bytes) {
  if (bytes.size() > kMaxPreferencesBytes) return std::nullopt;
  boost::system::error_code ec;
  auto doc = boost::json::parse(std::string_view(bytes.data(), size_t(bytes.size())), ec);
  if (ec || !doc.is_object()) return std::nullopt;
  return std::move(doc.as_object());
}

}  // namespace pq
