#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <boost/json.hpp>

#include <cstdint>
#include <optional>
#include <string_view>

namespace pq::json {

// Readers of one key of a record's JSON object. "Absent" is a missing key or
// null; a present value of another kind throws pq::JsonTypeError naming the key.

[[noreturn]] void throwTypeError(std::string_view key, std::string_view expected);

// The key's value, or nullptr when absent.
const boost::json::value *present(const boost::json::object &obj, std::string_view key);

// Any JSON number as a double.
std::optional<double> optNumber(const boost::json::object &obj, std::string_view key);
double number(const boost::json::object &obj, std::string_view key, double fallback = 0);

// A number cut to an integer (2.9 -> 2, -2.9 -> -2), saturating at the int64 range.
std::optional<std::int64_t> optTruncated(const boost::json::object &obj, std::string_view key);
std::int64_t truncated(const boost::json::object &obj, std::string_view key,
                       std::int64_t fallback = 0);

// Only the integer kinds: a real (even 5.0) is a type error.
std::optional<std::int64_t> optInteger(const boost::json::object &obj, std::string_view key);
std::int64_t integer(const boost::json::object &obj, std::string_view key,
                     std::int64_t fallback = 0);

std::optional<bool> optBoolean(const boost::json::object &obj, std::string_view key);
bool boolean(const boost::json::object &obj, std::string_view key, bool fallback = false);

std::optional<QString> optText(const boost::json::object &obj, std::string_view key);
QString text(const boost::json::object &obj, std::string_view key, const QString &fallback = {});

// A text as `text`/`optText` read it, but short texts repeated across many
// records (stage flags, reason codes) share one copy instead of one each.
QString internedText(const boost::json::object &obj, std::string_view key);

// Any value as text; never fails. Absent gives nullopt / the fallback.
std::optional<QString> optAnyText(const boost::json::object &obj, std::string_view key);
QString anyText(const boost::json::object &obj, std::string_view key, const QString &fallback = {});

// Nested containers; nullptr when absent.
const boost::json::object *optObject(const boost::json::object &obj, std::string_view key);
const boost::json::array *optArray(const boost::json::object &obj, std::string_view key);

// Plain text of any value: strings as they are, 3 -> "3", true -> "true",
// 2.5 -> "2.5", null -> "null", containers as compact JSON.
QString valueToText(const boost::json::value &value);

// A double as short plain text: the shortest digits that read back to the
// same value, without an exponent unless the magnitude is extreme.
QString formatReal(double value);

// An ISO-8601 date, optionally with a time of day (separated by "T" or a
// blank), fraction and zone; without a zone it is local time. nullopt when
// the text is not such a date.
std::optional<QDateTime> parseIsoDateTime(const QString &text);
// ISO-8601 with milliseconds, and the zone when the value has one.
QString isoText(const QDateTime &value);

QString fromUtf8(boost::json::string_view s);
boost::json::string toJsonString(const QString &s);

}  // namespace pq::json
