/*
 * Turns picture paths and address texts into URLs that may be opened, and strips addresses down to
 * what may be logged. Every URL that pictureAddress and webAddress return has passed the same test
 * for http or https and a host; whatever fails gives an empty QUrl.
 */
#include "data/upload/picture_address.h"

#include <QRegularExpression>

namespace pq {
namespace {

bool isWebAddress(const QUrl &url) {
  const QString scheme = url.scheme();
  return url.isValid() && !url.host().isEmpty() &&
         (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

}  // namespace

QUrl pictureAddress(const QString &path, const QString &storeBase) {
  const QString p = path.trimmed();
  if (p.isEmpty()) return {};
  if (p.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
      p.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
    const QUrl url(p);
    return isWebAddress(url) ? url : QUrl();
  }
  // Anything else that names a scheme is never opened.
  static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
  // Also refuses a relative name with a colon in its first segment, such as "a:b.png"; "/a:b.png"
  // passes because it starts with a slash.
  if (scheme.match(p).hasMatch()) return {};

  const QUrl base(storeBase.trimmed());
  if (base.scheme() != QLatin1String("https") || base.host().isEmpty()) return {};
  // Trailing slashes are cut and exactly one is put back when the path has none, so a base path
  // "/media/" with "a.png" gives "/media/a.png".
  QString joined = base.toString(QUrl::RemoveQuery | QUrl::RemoveFragment);
  while (joined.endsWith(QLatin1Char('/'))) joined.chop(1);
  if (!p.startsWith(QLatin1Char('/'))) joined += QLatin1Char('/');
  const QUrl url(joined + p);
  // The path may not move the address off the store ("//elsewhere/x" stays a path).
  return isWebAddress(url) && url.host() == base.host() && url.port() == base.port() ? url : QUrl();
}

QUrl webAddress(const QString &text) {
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  return isWebAddress(url) ? url : QUrl();
}

QString redactedAddress(const QUrl &url) {
  return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

QString redactAddressIn(QString text, const QUrl &url) {
  const QString safe = redactedAddress(url);
  // QUrl can write one address in several ways, for example a space as itself or as %20, and a
  // quoted text may hold any of them. Whole addresses go before the query alone: once the query
  // was replaced, the full spelling would no longer match and its user info would stay.
  for (const QString &spelling :
       {url.toString(), url.toString(QUrl::FullyEncoded), url.toDisplayString()}) {
    if (!spelling.isEmpty() && spelling != safe) text.replace(spelling, safe);
  }
  // Whatever spelling was quoted, no query of this address survives.
  if (url.hasQuery()) {
    for (const QString &q : {url.query(QUrl::FullyEncoded), url.query(QUrl::PrettyDecoded)})
      if (!q.isEmpty()) text.replace(q, QStringLiteral("…"));
  }
  return text;
}

}  // namespace pq
