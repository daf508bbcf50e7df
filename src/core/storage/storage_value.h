/*
 * Converts C++ values to and from the JSON forms held in the preference store, with the conversion
 * picked at compile time by the value's type. StorageService::set stores what encode returns.
 * StorageService::get tries exact on the stored value first; if that fails, the type is not text
 * and the stored value is a string, it parses that string as JSON and passes the result to
 * fromDecoded. Readers report a mismatch as nullopt, which makes get return its default.
 */
#pragma once

#include <QString>
#include <QStringList>

#include <boost/json.hpp>

#include <concepts>
#include <limits>
#include <optional>
#include <type_traits>

namespace pq::storage_detail {

// How one C++ type is written to and read back from the preference store.
// Stored forms: a JSON string for text, an integer, an array of strings for a
// text list, and the JSON text (as a string) of anything else.
//   exact       - the stored value already is of this type
//   fromDecoded - the value JSON-decoded from stored text, as this type
template <typename T>
struct Codec;

inline QString toQString(const boost::json::string &s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
inline boost::json::string toJsonString(const QString &s) {
  // Held in a named local because the view below points into it until the JSON string has copied
  // the bytes.
  const QByteArray utf8 = s.toUtf8();
  return boost::json::string(std::string_view(utf8.constData(), utf8.size()));
}
// Wraps the serialised form in a JSON string, so the boolean true is stored as the four-letter
// text true.
inline boost::json::value asJsonText(const boost::json::value &v) {
  return boost::json::string(boost::json::serialize(v));
}

template <>
struct Codec<QString> {
  // Stops get from parsing stored text, so the text 12 is read back as the string 12 and not as a
  // number.
  static constexpr bool isText = true;
  static boost::json::value encode(const QString &v) { return toJsonString(v); }
  static std::optional<QString> exact(const boost::json::value &v) {
    if (v.is_string()) return toQString(v.as_string());
    return std::nullopt;
  }
  static std::optional<QString> fromDecoded(const boost::json::value &) { return std::nullopt; }
};

template <typename I>
requires(std::integral<I> && !std::same_as<I, bool> &&
         sizeof(I) <= sizeof(std::int64_t)) struct Codec<I> {
  static_assert(!(std::is_unsigned_v<I> && sizeof(I) == sizeof(std::int64_t)),
                "64-bit unsigned values do not fit the stored integer");
  static constexpr bool isText = false;
  static boost::json::value encode(I v) { return static_cast<std::int64_t>(v); }
  // Works in 64 bits and then checks the range of I, so a stored 300 read as an 8-bit unsigned
  // type gives nullopt rather than wrapping to 44. Doubles are refused, even whole ones such as
  // 12.0.
  static std::optional<I> fromNumber(const boost::json::value &v) {
    std::int64_t n;
    if (v.is_int64()) {
      n = v.as_int64();
    } else if (v.is_uint64() && v.as_uint64() <= static_cast<std::uint64_t>(
                                                     std::numeric_limits<std::int64_t>::max())) {
      n = static_cast<std::int64_t>(v.as_uint64());
    } else {
      return std::nullopt;
    }
    if (n < static_cast<std::int64_t>(std::numeric_limits<I>::min()) ||
        n > static_cast<std::int64_t>(std::numeric_limits<I>::max()))
      return std::nullopt;
    return static_cast<I>(n);
  }
  static std::optional<I> exact(const boost::json::value &v) { return fromNumber(v); }
  static std::optional<I> fromDecoded(const boost::json::value &v) { return fromNumber(v); }
};

template <>
struct Codec<bool> {
  static constexpr bool isText = false;
  // Stored as text, so reading back a value written here goes through fromDecoded; exact matches
  // only a bare JSON boolean.
  static boost::json::value encode(bool v) { return asJsonText(v); }
  static std::optional<bool> exact(const boost::json::value &v) {
    if (v.is_bool()) return v.as_bool();
    return std::nullopt;
  }
  static std::optional<bool> fromDecoded(const boost::json::value &v) { return exact(v); }
};

template <>
struct Codec<double> {
  static constexpr bool isText = false;
  static boost::json::value encode(double v) { return asJsonText(v); }
  // A bare integer 12 in the store matches neither path: it is not a double here, and get parses
  // only strings, so the default is returned.
  static std::optional<double> exact(const boost::json::value &v) {
    if (v.is_double()) return v.as_double();
    return std::nullopt;
  }
  // Text such as "12" decodes to an integer; it is still a number.
  static std::optional<double> fromDecoded(const boost::json::value &v) {
    if (v.is_number()) return v.to_number<double>();
    return std::nullopt;
  }
};

template <>
struct Codec<QStringList> {
  static constexpr bool isText = false;
  static boost::json::value encode(const QStringList &v) {
    boost::json::array a;
    a.reserve(v.size());
    for (const auto &s : v) a.emplace_back(toJsonString(s));
    return a;
  }
  static std::optional<QStringList> exact(const boost::json::value &v) {
    if (!v.is_array()) return std::nullopt;
    QStringList out;
    for (const auto &e : v.as_array()) {
      // One element that is not text rejects the whole list, so a caller does not get a silently
      // shortened one.
      if (!e.is_string()) return std::nullopt;
      out << toQString(e.as_string());
    }
    return out;
  }
  static std::optional<QStringList> fromDecoded(const boost::json::value &v) { return exact(v); }
};

template <>
struct Codec<boost::json::object> {
  static constexpr bool isText = false;
  // Storing text rather than a nested object matters to getJson, which rejects a stored value that
  // is not a string.
  static boost::json::value encode(const boost::json::object &v) { return asJsonText(v); }
  static std::optional<boost::json::object> exact(const boost::json::value &v) {
    if (v.is_object()) return v.as_object();
    return std::nullopt;
  }
  static std::optional<boost::json::object> fromDecoded(const boost::json::value &v) {
    return exact(v);
  }
};

template <>
struct Codec<boost::json::array> {
  static constexpr bool isText = false;
  static boost::json::value encode(const boost::json::array &v) { return asJsonText(v); }
  // A stored text list is a bare JSON array, so it can also be read through this codec.
  static std::optional<boost::json::array> exact(const boost::json::value &v) {
    if (v.is_array()) return v.as_array();
    return std::nullopt;
  }
  static std::optional<boost::json::array> fromDecoded(const boost::json::value &v) {
    return exact(v);
  }
};

// Any JSON value: text and integers keep their own forms, the rest is stored
// as JSON text. Reading decodes stored text, so use QString for plain text.
template <>
struct Codec<boost::json::value> {
  static constexpr bool isText = false;
  static boost::json::value encode(const boost::json::value &v) {
    if (v.is_string() || v.is_int64()) return v;
    // An unsigned value that fits is stored as a signed integer, the form the integer codec
    // writes; a larger one, from 2^63 up, becomes text.
    if (v.is_uint64() &&
        v.as_uint64() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return static_cast<std::int64_t>(v.as_uint64());
    return asJsonText(v);
  }
  static std::optional<boost::json::value> exact(const boost::json::value &v) {
    // Refusing strings sends them to the parsing step in get. Accepting them would return the JSON
    // text of a boolean or an object instead of the value itself. It also means that a string
    // holding 12 comes back as the integer 12.
    if (v.is_string()) return std::nullopt;
    return v;
  }
  static std::optional<boost::json::value> fromDecoded(const boost::json::value &v) { return v; }
};

}  // namespace pq::storage_detail
