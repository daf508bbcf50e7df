#pragma once

#include "server/net/client_connection.h"

#include <QDateTime>
#include <QString>

#include <boost/json.hpp>

namespace pqs::market {

// Small pieces the market services share when answering requests.

boost::json::string text(const QString &s);

// True when the connection has a signed-in account; otherwise refuses with
// "请先登录" and gives false.
bool requireSignedIn(ClientConnection &c, const pq::NetSocketMessage &m);

// A market time (held as UTC, read as China local time) as the text the
// client reads as local time: ISO 8601 without a zone, whole seconds.
QString localText(const QDateTime &marketTime);

// A price rounded to the instrument's tick, without binary noise.
double roundPrice(double price, double tick);

}  // namespace pqs::market
