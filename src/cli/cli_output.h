#pragma once

#include <QString>

#include <boost/json/value.hpp>

namespace pq::cli {

// Indented JSON for people: reals in plain digits ("12.5", not "1.25E1"),
// texts outside ASCII as themselves.
QString prettyJson(const boost::json::value &value);

// One line (a newline is added) to standard output or standard error, flushed.
void printOut(const QString &line);
void printErr(const QString &line);

}  // namespace pq::cli
