#pragma once

#include <QByteArrayView>

#include <boost/json/object.hpp>

#include <optional>

namespace pq {

// The preference file holds settings, the watchlist and the alerts: a few
// hundred kilobytes at most. A larger one is damaged or planted, and reading
// it whole would hold the start.
inline constexpr qint64 kMaxPreferencesBytes = 16LL << 20;

// The preference file's bytes as the client reads them at start: the stored
// entries, or none when the bytes are too many or not a JSON object.
std::optional<boost::json::object> parsePreferences(QByteArrayView bytes);

}  // namespace pq
