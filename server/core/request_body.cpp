/*
 * Reads request bodies leniently, so handlers need not check JSON kinds: the number 7 and the
 * string " 7 " both come out as "7". A missing field, null, an array or a nested object gives
 * empty text.
 */
#include "core/request_body.h"

namespace pqs {

boost::json::object bodyObject(const pq::NetSocketMessage &m) {
  const boost::json::value v = m.parsedBody();
  // Returned as a copy, since v ends with this function.
  if (const auto *o = v.if_object()) return *o;
  return {};
}

QString fieldText(const boost::json::object &o, std::string_view key) {
  const auto *v = o.if_contains(key);
  if (!v) return {};
  switch (v->kind()) {
    case boost::json::kind::string:
      return QString::fromUtf8(v->get_string().data(), qsizetype(v->get_string().size())).trimmed();
    case boost::json::kind::int64:
      return QString::number(v->get_int64());
    case boost::json::kind::uint64:
      return QString::number(v->get_uint64());
    case boost::json::kind::double_:
      return QString::number(v->get_double());
    case boost::json::kind::bool_:
      return v->get_bool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
      return {};
  }
}

}  // namespace pqs
