/*
 * Reads single keys of a JSON object into C++ and Qt values, and converts texts, numbers and dates
 * in both directions. The readers all rest on present, which folds a missing key and null into one
 * case; the opt forms then check the kind and throw through throwTypeError, and the plain forms
 * add a fallback that applies only to an absent key. The "any text" readers go through valueToText
 * instead and accept every kind. The only state kept between calls is the per-thread text cache in
 * internedText.
 */
#include "wire/models/json_read.h"

#include "wire/json_error.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>

namespace pq::json {

void throwTypeError(std::string_view key, std::string_view expected) {
  throw JsonTypeError("JSON key \"" + std::string(key) + "\" is not " + std::string(expected));
}

// The pointer refers into obj, so it must not be used after obj is changed or destroyed. optObject
// and optArray hand out pointers with the same limit.
const boost::json::value *present(const boost::json::object &obj, std::string_view key) {
  const boost::json::value *v = obj.if_contains(key);
  return (v == nullptr || v->is_null()) ? nullptr : v;
}

std::optional<double> optNumber(const boost::json::object &obj, std::string_view key) {
  const boost::json::value *v = present(obj, key);
  if (v == nullptr) return std::nullopt;
  switch (v->kind()) {
    case boost::json::kind::double_:
      return v->get_double();
    case boost::json::kind::int64:
      return static_cast<double>(v->get_int64());
    case boost::json::kind::uint64:
      // Integers beyond 2^53 may be rounded here, since a double cannot hold them all:
      // 9007199254740993 becomes 9007199254740992.
      return static_cast<double>(v->get_uint64());
    default:
      throwTypeError(key, "a number");
  }
}

double number(const boost::json::object &obj, std::string_view key, double fallback) {
  return optNumber(obj, key).value_or(fallback);
}

std::optional<std::int64_t> optTruncated(const boost::json::object &obj, std::string_view key) {
  const boost::json::value *v = present(obj, key);
  if (v == nullptr) return std::nullopt;
  if (v->is_int64()) return v->get_int64();
  if (v->is_uint64()) {
    const std::uint64_t u = v->get_uint64();
    // The limit is compared as unsigned, before the cast, so 2^63 gives the int64 maximum and does
    // not wrap to a negative number.
    return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(u);
  }
  if (!v->is_double()) throwTypeError(key, "a number");
  const double d = std::trunc(v->get_double());
  // 2^63 is exactly representable; anything at or beyond it saturates.
  if (d >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  // Casting a double outside the int64 range is undefined, so values below it are caught first.
  // -2^63 itself is the minimum, so including it in the test changes nothing.
  if (d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

std::int64_t truncated(const boost::json::object &obj, std::string_view key,
                       std::int64_t fallback) {
  return optTruncated(obj, key).value_or(fallback);
}

std::optional<std::int64_t> optInteger(const boost::json::object &obj, std::string_view key) {
  const boost::json::value *v = present(obj, key);
  if (v == nullptr) return std::nullopt;
  if (v->is_int64()) return v->get_int64();
  // Unlike optTruncated this does not saturate: an unsigned value above the int64 maximum falls
  // through to the throw.
  if (v->is_uint64() &&
      v->get_uint64() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return static_cast<std::int64_t>(v->get_uint64());
  }
  throwTypeError(key, "an integer");
}

std::int64_t integer(const boost::json::object &obj, std::string_view key, std::int64_t fallback) {
  return optInteger(obj, key).value_or(fallback);
}

std::optional<bool> optBoolean(const boost::json::object &obj, std::string_view key) {
  const boost::json::value *v = present(obj, key);
  if (v == nullptr) return std::nullopt;
  // Nothing is coerced, so 0, 1 and "true" are type errors.
  if (!v->is_bool()) throwTypeError(key, "a boolean");
  return v->get_bool();
}

bool boolean(const boost::json::object &obj, std::string_view key, bool fallback) {
  return optBoolean(obj, key).value_or(fallback);
}

std::optional<QString> optText(const boost::json::object &obj, std::string_view key) {
  const boost::json::value *v = present(obj, key);
  if (v == nullptr) return std::nullopt;
  if (!v->is_string()) throwTypeError(key, "a text");
  return fromUtf8(v->get_string());
}

QString text(const boost::json::object &obj, std::string_view key, const QString &fallback) {
  std::optional<QString> t = optText(obj, key);
  // The fallback stands in for an absent key only; a present empty text is returned as it is.
  return t ? *t : fallback;
}

QString internedText(const boost::json::object &obj, std::string_view key) {
  const boost::json::value *v = present(obj, key);
  if (v == nullptr) return QString();
  if (!v->is_string()) throwTypeError(key, "a text");
  const boost::json::string &s = v->get_string();
  constexpr std::size_t kMaxInternedBytes = 48;
  constexpr std::size_t kMaxInterned = 4096;
  // Long texts bypass the cache to keep it small. The limit counts UTF-8 bytes, not characters, so
  // 16 Chinese characters of three bytes each just fit.
  if (s.empty() || s.size() > kMaxInternedBytes) return fromUtf8(s);
  // Per thread, so QStrings handed out are only shared through their own
  // (thread-safe) reference counts; bounded by dropping the lot when full.
  thread_local std::unordered_map<std::string, QString> cache;
  // The key needs its own copy of the bytes because the cache outlives the JSON object.
  std::string k(s.data(), s.size());
  const auto it = cache.find(k);
  if (it != cache.end()) return it->second;
  // Clearing before the insert keeps the cache at 4096 entries or fewer. Strings already handed
  // out stay valid, as each holds its own reference to the data.
  if (cache.size() >= kMaxInterned) cache.clear();
  QString text = fromUtf8(s);
  cache.emplace(std::move(k), text);
  return text;
}

std::optional<QString> optAnyText(const boost::json::object &obj, std::string_view key) {
  const boost::json::value *v = present(obj, key);
  if (v == nullptr) return std::nullopt;
  // No kind is rejected here: a number 3 comes back as "3" where optText would throw.
  return valueToText(*v);
}

QString anyText(const boost::json::object &obj, std::string_view key, const QString &fallback) {
  std::optional<QString> t = optAnyText(obj, key);
  return t ? *t : fallback;
}

const boost::json::object *optObject(const boost::json::object &obj, std::string_view key) {
  const boost::json::value *v = present(obj, key);
  if (v == nullptr) return nullptr;
  if (!v->is_object()) throwTypeError(key, "an object");
  return &v->get_object();
}

const boost::json::array *optArray(const boost::json::object &obj, std::string_view key) {
  const boost::json::value *v = present(obj, key);
  if (v == nullptr) return nullptr;
  if (!v->is_array()) throwTypeError(key, "a list");
  return &v->get_array();
}

QString formatReal(double value) {
  // NaN, the infinities and zero are settled first, so the magnitude test below sees only finite,
  // non-zero values.
  if (std::isnan(value)) return QStringLiteral("NaN");
  if (std::isinf(value))
    return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  if (value == 0) return QStringLiteral("0");  // also -0
  char buf[400];
  const double magnitude = std::fabs(value);
  // Plain digits in the usual range, the exponent form only where plain
  // digits would run to dozens of zeros.
  const auto fmt = (magnitude >= 1e21 || magnitude < 1e-7) ? std::chars_format::scientific
                                                           : std::chars_format::fixed;
  // Without a precision argument to_chars writes the shortest digits that read back exactly,
  // whatever the locale: 2.0 gives "2" and 1e21 gives "1e+21". The format limits keep the output
  // far shorter than the buffer.
  const auto res = std::to_chars(buf, buf + sizeof buf, value, fmt);
  return QString::fromLatin1(buf, static_cast<qsizetype>(res.ptr - buf));
}

QString valueToText(const boost::json::value &value) {
  switch (value.kind()) {
    case boost::json::kind::string:
      return fromUtf8(value.get_string());
    case boost::json::kind::int64:
      return QString::number(value.get_int64());
    case boost::json::kind::uint64:
      return QString::number(value.get_uint64());
    case boost::json::kind::double_:
      return formatReal(value.get_double());
    case boost::json::kind::bool_:
      return value.get_bool() ? QStringLiteral("true") : QStringLiteral("false");
    case boost::json::kind::null:
      return QStringLiteral("null");
    default:
      return QString::fromStdString(boost::json::serialize(value));
  }
}

std::optional<QDateTime> parseIsoDateTime(const QString &text) {
  QString s = text.trimmed();
  // Index 10 is the place right after a date such as 2024-05-06, where the separator stands. The
  // size test comes first so that a bare date is not indexed past its end.
  if (s.size() > 10 && s[10] == QLatin1Char(' ')) s[10] = QLatin1Char('T');
  QDateTime dt = QDateTime::fromString(s, Qt::ISODateWithMs);
  if (!dt.isValid() && s.size() == 10) {
    const QDate d = QDate::fromString(s, Qt::ISODate);
    // A bare date means the first moment of that local day, which is not midnight where a clock
    // change skips it.
    if (d.isValid()) dt = d.startOfDay();
  }
  if (!dt.isValid()) return std::nullopt;
  return dt;
}

QString isoText(const QDateTime &value) {
  return value.toString(Qt::ISODateWithMs);
}

QString fromUtf8(boost::json::string_view s) {
  // The length is passed along, so a zero character inside the text does not cut it short.
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

boost::json::string toJsonString(const QString &s) {
  // The byte array is a named variable because the view below points into it until the JSON string
  // has copied the bytes.
  const QByteArray utf8 = s.toUtf8();
  return boost::json::string(boost::json::string_view(utf8.constData(), utf8.size()));
}

}  // namespace pq::json
