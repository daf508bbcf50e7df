/*
 * Parses address texts for two uses: strictly, for addresses to be opened, and leniently, for text
 * that is only shown.
 */
#include "data/util/web_address.h"

#include <QRegularExpression>

namespace pq {

std::optional<QUrl> webAddress(const QString &text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  // Strict mode makes a malformed address invalid, where the default mode would try to repair it.
  const QUrl url(trimmed, QUrl::StrictMode);
  if (!url.isValid() || url.isRelative() || url.host().isEmpty()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) return std::nullopt;
  return url;
}

QString displayAddress(const QString &text) {
  const QUrl url(text.trimmed());
  if (!url.isValid() || url.isRelative() || url.host().isEmpty()) {
    // Not an address: keep what precedes any query-like part.
    const int cut = text.indexOf(QRegularExpression(QStringLiteral("[?#@]")));
    // "pic/a.png?sig=1" is shown as "pic/a.png?…"; text without any of these marks is returned
    // unchanged.
    return cut < 0 ? text : text.left(cut) + QStringLiteral("?…");
  }
  // The mark is added only when something was removed, so a plain address is shown without it.
  const bool hidden = url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty();
  const QString shown =
      url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
  return hidden ? shown + QStringLiteral("?…") : shown;
}

}  // namespace pq
