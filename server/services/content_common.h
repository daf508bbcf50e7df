#pragma once

#include "server/net/client_connection.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <boost/json.hpp>

#include <optional>

namespace pqs {

class ServerDatabase;

// Small pieces shared by the account and content services.
boost::json::string jsonText(const QString &s);

// Date-times the client reads as local time: ISO 8601 without a zone.
// Times are written as the exchanges' clock reads them (China Standard Time),
// without a zone, whatever zone the machine is in.
const QTimeZone &exchangeZone();
QString exchangeTimeText(const QDateTime &t,
                         const QString &format = QStringLiteral("yyyy-MM-ddTHH:mm:ss"));

// True when the connection has a signed-in account; otherwise answers
// "请先登录" and gives false.
bool requireSignedIn(ClientConnection &c, const pq::NetSocketMessage &m);

void refuse(ClientConnection &c, const pq::NetSocketMessage &m, const QString &message);

// A whole number under `key`, given as a number or as a text holding one.
std::optional<qint64> fieldInteger(const boost::json::object &o, std::string_view key);

// A text under `key` as it was sent (not trimmed); empty when not a text.
QString fieldRawText(const boost::json::object &o, std::string_view key);

// The tables of messages, broadcasts, videos, likes and operator events; the
// operator commands open them too.
bool ensureContentSchema(ServerDatabase &db, QString *error = nullptr);

}  // namespace pqs
