/*
 * Turns JSON values into indented text and writes lines to the two standard streams. The recursive
 * writer appends everything to one string, lays out objects and arrays itself and leaves other
 * values but reals to Boost's serializer.
 */
#include "cli/cli_output.h"

#include "wire/json_text.h"

#include <boost/json/serialize.hpp>

#include <cstdio>

namespace pq::cli {
namespace {

// Writes no indent before the value and no newline after it; the caller has already placed both.
// The two indents grow with depth: at depth 1 the entries get 4 spaces and the closing bracket 2.
void write(QString &out, const boost::json::value &v, int depth) {
  const QString indent(2 * (depth + 1), QLatin1Char(' '));
  const QString closing(2 * depth, QLatin1Char(' '));
  switch (v.kind()) {
    case boost::json::kind::double_:
      out += formatJsonReal(v.get_double());
      return;
    case boost::json::kind::object: {
      const auto &o = v.get_object();
      if (o.empty()) {
        out += QLatin1String("{}");
        return;
      }
      out += QLatin1String("{\n");
      bool first = true;
      for (const auto &entry : o) {
        if (!first) out += QLatin1String(",\n");
        first = false;
        // Serializing the key adds its quotes and escapes.
        out += indent + QString::fromStdString(boost::json::serialize(entry.key())) +
               QLatin1String(": ");
        write(out, entry.value(), depth + 1);
      }
      out += QLatin1Char('\n') + closing + QLatin1Char('}');
      return;
    }
    case boost::json::kind::array: {
      const auto &a = v.get_array();
      if (a.empty()) {
        out += QLatin1String("[]");
        return;
      }
      out += QLatin1String("[\n");
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (i) out += QLatin1String(",\n");
        out += indent;
        write(out, a[i], depth + 1);
      }
      out += QLatin1Char('\n') + closing + QLatin1Char(']');
      return;
    }
    default:
      out += QString::fromStdString(boost::json::serialize(v));
  }
}

void printTo(FILE *stream, const QString &line) {
  std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stream);
  // Output to a pipe is normally held in a buffer; the flush lets a reader see each line of a long
  // watch at once.
  std::fflush(stream);
}

}  // namespace

QString prettyJson(const boost::json::value &value) {
  QString out;
  write(out, value, 0);
  return out;
}

void printOut(const QString &line) {
  printTo(stdout, line);
}

void printErr(const QString &line) {
  printTo(stderr, line);
}

}  // namespace pq::cli
