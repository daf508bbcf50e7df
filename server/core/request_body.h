#pragma once

#include "wire/net_socket_message.h"

#include <QString>

#include <boost/json.hpp>

namespace pqs {

// The request's body as an object (a text holding an object counts); empty
// when it is anything else.
boost::json::object bodyObject(const pq::NetSocketMessage &m);

// A field as trimmed text: strings as they are, numbers and booleans written
// out, anything else empty.
QString fieldText(const boost::json::object &o, std::string_view key);

}  // namespace pqs
