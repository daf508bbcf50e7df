#pragma once

#include "wire/net_socket_message.h"

#include <QString>

#include <optional>

#include <boost/json.hpp>

namespace pqs {

// The request's body as an object (a text holding an object counts); empty
// when it is anything else.
boost::json::object bodyObject(const pq::NetSocketMessage &m);

// A field as trimmed text: strings as they are, numbers and booleans written
// out, anything else empty.
QString fieldText(const boost::json::object &o, std::string_view key);

// A secret or identifier under `key`, whole and untrimmed; none when it is
// missing, not a text, or holds a NUL (which C strings and hashes fed from
// them would silently cut).
std::optional<QString> fieldSecret(const boost::json::object &o, std::string_view key);

}  // namespace pqs
