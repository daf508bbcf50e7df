/*
 * Parses JSON text that may contain broken UTF-8, and renders values and numbers as text.
 * parseJsonLenient() tries the bytes as they are and repairs them only if that fails.
 * jsonPlainText() walks a value recursively through appendPlainText(), which leaves reals to
 * formatJsonReal(). The functions share no state.
 */
#include "wire/json_text.h"

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <charconv>
#include <cmath>

namespace pq {

namespace json = boost::json;

namespace {

json::value parseStrict(QByteArrayView bytes, json::error_code &ec, json::storage_ptr sp) {
  json::parse_options opts;
  opts.max_depth = kMaxJsonDepth;
  return json::parse(json::string_view(bytes.data(), size_t(bytes.size())), ec, std::move(sp),
                     opts);
}

// Recurses once per nesting level; kMaxJsonDepth bounds that for parsed values, but not for values
// built in code.
void appendPlainText(QString &out, const json::value &v) {
  switch (v.kind()) {
    case json::kind::null:
      out += QLatin1String("null");
      break;
    case json::kind::bool_:
      out += v.get_bool() ? QLatin1String("true") : QLatin1String("false");
      break;
    case json::kind::int64:
      out += QString::number(v.get_int64());
      break;
    case json::kind::uint64:
      out += QString::number(v.get_uint64());
      break;
    case json::kind::double_:
      out += formatJsonReal(v.get_double());
      break;
    case json::kind::string:
      out += jsonToQString(v.get_string());
      break;
    case json::kind::array: {
      out += QLatin1Char('[');
      bool first = true;
      for (const json::value &e : v.get_array()) {
        if (!first) out += QLatin1String(", ");
        first = false;
        appendPlainText(out, e);
      }
      out += QLatin1Char(']');
      break;
    }
    case json::kind::object: {
      out += QLatin1Char('{');
      bool first = true;
      for (const json::key_value_pair &kv : v.get_object()) {
        if (!first) out += QLatin1String(", ");
        first = false;
        out += jsonToQString(kv.key());
        out += QLatin1String(": ");
        appendPlainText(out, kv.value());
      }
      out += QLatin1Char('}');
      break;
    }
  }
}

}  // namespace

json::value parseJsonLenient(QByteArrayView bytes, json::error_code &ec, json::storage_ptr sp) {
  // Clean text is the rule, so validate only after a failed parse.
  json::value v = parseStrict(bytes, ec, sp);
  // If the text is valid UTF-8, the error lies in the JSON itself and repairing cannot help, so
  // `ec` stays set for the caller. The first try got a copy of `sp`, which leaves it usable for
  // the second.
  if (!ec || bytes.isValidUtf8()) return v;
  const QByteArray repaired = repairUtf8(bytes);
  ec = {};
  return parseStrict(repaired, ec, std::move(sp));
}

QByteArray repairUtf8(QByteArrayView bytes) {
  if (bytes.isValidUtf8()) return bytes.toByteArray();
  return QString::fromUtf8(bytes).toUtf8();
}

QString jsonToQString(json::string_view s) {
  return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::string serializeJsonCompact(const json::value &v) {
  return json::serialize(v);
}

QString jsonPlainText(const json::value &v) {
  if (v.is_string()) return jsonToQString(v.get_string());
  QString out;
  appendPlainText(out, v);
  return out;
}

QString formatJsonReal(double d) {
  if (std::isnan(d)) return QStringLiteral("NaN");
  if (std::isinf(d)) return d < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
  QString out;
  // signbit() also catches negative zero, which a test for d < 0 would miss; it comes out as
  // "-0.0".
  if (std::signbit(d)) {
    out += QLatin1Char('-');
    d = -d;
  }
  if (d == 0) return out + QLatin1String("0.0");

  // Shortest round-trip digits, then placed the way script runtimes print numbers.
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  const std::string_view sci(buf, size_t(res.ptr - buf));
  const size_t ePos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, ePos))
    if (c != '.') digits += c;
  int exp10 = 0;
  // from_chars() accepts a minus but not a plus, so a plus is skipped.
  std::from_chars(sci.data() + ePos + 1 + (sci[ePos + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                  exp10);
  const int k = int(digits.size());
  const int n = exp10 + 1;

  std::string text;
  if (k <= n && n <= 21) {
    // 1500 has digits 15 and n = 4, so two zeros are added: "1500.0". 1e20 (n = 21) is the last
    // power of ten written this way.
    text = digits + std::string(size_t(n - k), '0') + ".0";
  } else if (0 < n && n <= 21) {
    // More digits than integer places: 1234.5 splits after four digits, and the fraction is never
    // empty.
    text = digits.substr(0, size_t(n)) + "." + digits.substr(size_t(n));
  } else if (-6 < n && n <= 0) {
    // 0.001 has n = -2, so two zeros go before the 1. 1e-6 (n = -5) still lands here, 1e-7 does
    // not.
    text = "0." + std::string(size_t(-n), '0') + digits;
  } else {
    // One digit stays before the point: 1.5e-7 has digits 15 and n = -6, giving e = -7.
    const int e = n - 1;
    text = digits.substr(0, 1);
    if (k > 1) text += "." + digits.substr(1);
    text += (e < 0 ? "e-" : "e+") + std::to_string(std::abs(e));
  }
  return out + QString::fromLatin1(text.data(), qsizetype(text.size()));
}

}  // namespace pq
