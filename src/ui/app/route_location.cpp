/*
 * Translates between location texts and route parameters, in both directions. parseRouteLocation
 * splits and decodes a text, and the argument functions pick their values from the result;
 * klineLocation and aiLocation build texts that parse back to the same values.
 */
#include "ui/app/route_location.h"

#include <QUrl>
#include <QUrlQuery>

namespace pq {

std::optional<QString> RouteLocation::queryValue(const QString &key) const {
  for (const auto &[k, v] : query)
    if (k == key) return v;
  return std::nullopt;
}

RouteLocation parseRouteLocation(const QString &location) {
  RouteLocation out;
  out.location = location;
  // For example "/kline/?code=sh600519&name=A+B#x" gives the path "/kline" and the values
  // "sh600519" and "A B".
  const qsizetype mark = location.indexOf(QLatin1Char('?'));
  QString path = mark < 0 ? location : location.left(mark);
  if (const qsizetype hash = path.indexOf(QLatin1Char('#')); hash >= 0) path.truncate(hash);
  // Decoded only after the split, so an encoded "%3F" or "%23" stays part of the path instead of
  // starting a query or fragment.
  path = QUrl::fromPercentEncoding(path.toUtf8());
  // "/kline/" and "/kline" are one route, as are "" and "/".
  while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
  out.path = path.isEmpty() ? QStringLiteral("/") : path;
  if (mark >= 0) {
    QString queryText = location.mid(mark + 1);
    if (const qsizetype hash = queryText.indexOf(QLatin1Char('#')); hash >= 0)
      queryText.truncate(hash);
    // '+' is a space in a query, as browsers and the server's links write it.
    queryText.replace(QLatin1Char('+'), QStringLiteral("%20"));
    const QUrlQuery query(queryText);
    for (const auto &[k, v] : query.queryItems(QUrl::FullyDecoded)) out.query.emplace_back(k, v);
  }
  return out;
}

KLineRouteArgs klineRouteArgs(const RouteLocation &location) {
  return {location.queryValue(QStringLiteral("code")).value_or(QString()),
          location.queryValue(QStringLiteral("name"))};
}

namespace {

// Encoded as URI components: what one keeps as it is besides letters and
// digits.
QString encodedQueryValue(const QString &v) {
  // A name "A&B" becomes "A%26B", and a plus sign becomes "%2B", so parsing does not turn it into
  // a space. The encoded bytes are plain ASCII, so Latin-1 loses nothing.
  return QString::fromLatin1(QUrl::toPercentEncoding(v, QByteArrayLiteral("!'()*")));
}

}  // namespace

QString klineLocation(const QString &code, const std::optional<QString> &name) {
  const auto encoded = encodedQueryValue;
  QString out = QStringLiteral("/kline?code=") + encoded(code);
  // No name leaves the key out, while an empty name writes "&name=" and reads back as present but
  // empty.
  if (name) out += QStringLiteral("&name=") + encoded(*name);
  return out;
}

QString aiLocation(const QString &code, const QString &name) {
  return QStringLiteral("/ai?code=") + encodedQueryValue(code) + QStringLiteral("&name=") +
         encodedQueryValue(name);
}

AiRouteArgs aiRouteArgs(const RouteLocation &location) {
  return {location.queryValue(QStringLiteral("code")), location.queryValue(QStringLiteral("name"))};
}

}  // namespace pq
