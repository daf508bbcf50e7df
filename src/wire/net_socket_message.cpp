/*
 * Reads the message envelope from parsed JSON and writes it back as an object, as wire text or as
 * a log line. Both fromJson overloads share one strict reader for the small fields and differ only
 * in whether the body is copied or moved. On the way out, toJson builds an object while the text
 * forms go through writeJson, so a change of keys or order has to be made in both.
 */
#include "wire/net_socket_message.h"

#include "wire/json_error.h"
#include "wire/json_text.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <limits>
#include <string>

namespace pq {

namespace json = boost::json;

namespace {

// Both integer kinds share one name, so an integer too large for qint64 is reported as an 'int'
// that does not fit 'int?'.
const char *kindName(json::kind k) {
  switch (k) {
    case json::kind::null:
      return "null";
    case json::kind::bool_:
      return "bool";
    case json::kind::int64:
    case json::kind::uint64:
      return "int";
    case json::kind::double_:
      return "double";
    case json::kind::string:
      return "String";
    case json::kind::array:
      return "List";
    case json::kind::object:
      return "Map";
  }
  return "unknown";
}

// Being noreturn is what lets optInt end in a call to this without a return statement.
[[noreturn]] void typeError(json::string_view key, const json::value &v, const char *expected) {
  throw JsonTypeError(std::string("type '") + kindName(v.kind()) + "' is not a subtype of type '" +
                      expected + "' of '" + std::string(key) + "'");
}

// The value under `key`, or nullptr when it is missing or null.
const json::value *present(const json::object &o, json::string_view key) {
  const json::value *v = o.if_contains(key);
  return v && !v->is_null() ? v : nullptr;
}

std::optional<QString> optText(const json::object &o, json::string_view key) {
  const json::value *v = present(o, key);
  if (!v) return std::nullopt;
  if (!v->is_string()) typeError(key, *v, "String?");
  return jsonToQString(v->get_string());
}

std::optional<qint64> optInt(const json::object &o, json::string_view key) {
  const json::value *v = present(o, key);
  if (!v) return std::nullopt;
  if (v->is_int64()) return v->get_int64();
  // The parser yields uint64 only for numbers above the int64 range, but a value built in code may
  // hold a small one. 9223372036854775807 is accepted and 9223372036854775808 throws; a double
  // throws too, even 1.0.
  if (v->is_uint64() && v->get_uint64() <= quint64(std::numeric_limits<qint64>::max()))
    return qint64(v->get_uint64());
  typeError(key, *v, "int?");
}

std::optional<bool> optBool(const json::object &o, json::string_view key) {
  const json::value *v = present(o, key);
  if (!v) return std::nullopt;
  if (!v->is_bool()) typeError(key, *v, "bool?");
  return v->get_bool();
}

// Leaves the body null for the caller to fill, since the two overloads obtain it differently.
NetSocketMessage readHead(const json::object &o) {
  NetSocketMessage m;
  m.doAction = optText(o, "DoAction").value_or(QString());
  m.code = optText(o, "Code");
  m.clientRequestID = optInt(o, "ClientRequestID");
  m.success = optBool(o, "Success");
  return m;
}

}  // namespace

NetSocketMessage NetSocketMessage::fromJson(const json::object &o) {
  NetSocketMessage m = readHead(o);
  // The assignment makes a deep copy in the message's own memory, so this message does not depend
  // on the source object.
  if (const json::value *b = o.if_contains("Body")) m.body = *b;
  return m;
}

NetSocketMessage NetSocketMessage::fromJson(json::object &&o) {
  // The head is read before the body is touched: if a field has the wrong type, the exception
  // leaves the caller's object intact.
  NetSocketMessage head = readHead(o);
  json::value *b = o.if_contains("Body");
  // Move-constructed in place so the body stays in the parsed package's
  // memory: assigning would copy it into the default resource.
  return NetSocketMessage{std::move(head.doAction), std::move(head.code),
                          b ? json::value(std::move(*b)) : json::value(), head.clientRequestID,
                          head.success};
}

json::object NetSocketMessage::toJson() const {
  json::object o;
  o.reserve(4);
  const QByteArray action = doAction.toUtf8();
  o.emplace("DoAction", json::string_view(action.constData(), size_t(action.size())));
  if (code) {
    const QByteArray c = code->toUtf8();
    o.emplace("Code", json::string_view(c.constData(), size_t(c.size())));
  }
  // Written even when null, so the key is present in every message, unlike the optional ones
  // around it.
  o.emplace("Body", body);
  if (clientRequestID) o.emplace("ClientRequestID", *clientRequestID);
  return o;
}

namespace {

// With action "Ping", no code, a null body and id 7 the result is
// {"DoAction":"Ping","Body":null,"ClientRequestID":7}.
QByteArray writeJson(const NetSocketMessage &m, bool withSuccess) {
  // Written piece by piece, in toJson's order, so a large body is not copied first.
  const auto quoted = [](const QString &s) {
    const QByteArray utf8 = s.toUtf8();
    // Going through the JSON serializer adds the quotes and escapes quotes, backslashes and
    // control characters in the text.
    return json::serialize(json::string(json::string_view(utf8.constData(), size_t(utf8.size()))));
  };
  std::string text = "{\"DoAction\":" + quoted(m.doAction);
  if (m.code) text += ",\"Code\":" + quoted(*m.code);
  text += ",\"Body\":" + json::serialize(m.body);
  if (m.clientRequestID) text += ",\"ClientRequestID\":" + std::to_string(*m.clientRequestID);
  // An unset flag is left out even in the server's form, so the receiver can still tell "not
  // stated" from false.
  if (withSuccess && m.success) text += *m.success ? ",\"Success\":true" : ",\"Success\":false";
  text += '}';
  return QByteArray(text.data(), qsizetype(text.size()));
}

}  // namespace

QByteArray NetSocketMessage::toJsonUtf8() const {
  return writeJson(*this, false);
}

QByteArray NetSocketMessage::toServerJsonUtf8() const {
  return writeJson(*this, true);
}

QString NetSocketMessage::toJsonString() const {
  return QString::fromUtf8(toJsonUtf8());
}

QString NetSocketMessage::bodyString() const {
  if (body.is_null()) return QString();
  return jsonPlainText(body);
}

// Only one level is unwrapped: the text {"a":1} becomes an object and the text 12 becomes a
// number, but a string found inside the text is not parsed again. On a parse error the original
// body is returned, so callers must be ready for a string.
json::value NetSocketMessage::parsedBody() const {
  if (!body.is_string()) return body;
  const json::string &text = body.get_string();
  json::error_code ec;
  json::value parsed = parseJsonLenient(QByteArrayView(text.data(), qsizetype(text.size())), ec);
  return ec ? body : parsed;
}

// Unset fields print as null, which keeps a missing Success distinct from false in the log.
QString NetSocketMessage::toString() const {
  const auto orNull = [](const std::optional<QString> &s) {
    return s ? *s : QStringLiteral("null");
  };
  return QStringLiteral("NetSocketMessage(DoAction=") + doAction + QStringLiteral(", Code=") +
         orNull(code) + QStringLiteral(", Success=") +
         (success ? (*success ? QStringLiteral("true") : QStringLiteral("false"))
                  : QStringLiteral("null")) +
         QStringLiteral(", ClientRequestID=") +
         (clientRequestID ? QString::number(*clientRequestID) : QStringLiteral("null")) +
         QLatin1Char(')');
}

}  // namespace pq
