#include "server/services/request_body.h"

namespace pqs {

boost::json::object bodyObject(const pq::NetSocketMessage &m) {
  const boost::json::value v = m.parsedBody();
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

std::optional<QString> fieldSecret(const boost::json::object &o, std::string_view key) {
  const auto *v = o.if_contains(key);
  if (!v || !v->is_string()) return std::nullopt;
  const boost::json::string &s = v->get_string();
  if (std::string_view(s).find('\0') != std::string_view::npos) return std::nullopt;
  return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

}  // namespace pqs
