#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <boost/json/error.hpp>
#include <boost/json/storage_ptr.hpp>
#include <boost/json/string_view.hpp>
#include <boost/json/value.hpp>

#include <string>

namespace pq {

// Deepest nesting the wire reader accepts; bounds the parser's work on hostile input.
inline constexpr std::size_t kMaxJsonDepth = 64;

// Parses UTF-8 JSON text. Invalid UTF-8 sequences read as U+FFFD instead of
// failing, as the server's texts are not always clean. The result's memory
// comes from `sp` (the default resource when empty).
boost::json::value parseJsonLenient(QByteArrayView bytes, boost::json::error_code &ec,
                                    boost::json::storage_ptr sp = {});

// The bytes with every invalid UTF-8 sequence replaced by U+FFFD.
QByteArray repairUtf8(QByteArrayView bytes);

QString jsonToQString(boost::json::string_view s);

// Compact JSON (no blanks); characters outside ASCII are written as themselves.
std::string serializeJsonCompact(const boost::json::value &v);

// The plain text rendering of a value: a text is itself, a list "[1, 2]", an
// object "{key: value, key: value}" with texts unquoted, integral reals "2.0".
// It is meant for people and logs, and is not JSON.
QString jsonPlainText(const boost::json::value &v);

// The shortest text that reads back as `d`, written as the server's clients
// expect: "1.0", "0.001", "1e-7", "1e+21".
QString formatJsonReal(double d);

}  // namespace pq
