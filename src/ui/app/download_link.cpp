/*
 * Picks the link of an update announcement and turns it into a URL only if its form, host and
 * scheme pass.
 */
#include "ui/app/download_link.h"

namespace pq {

QString chosenDownloadLink(const AppUpdateInfo &info) {
  if (info.downloadUrlWindows && !info.downloadUrlWindows->trimmed().isEmpty())
    return info.downloadUrlWindows->trimmed();
  return info.downloadUrl.value_or(QString()).trimmed();
}

std::optional<QUrl> openableDownloadUrl(const QString &link) {
  if (link.isEmpty()) return std::nullopt;
  const QUrl url(link, QUrl::StrictMode);
  if (!url.isValid() || url.isRelative() || url.host().isEmpty()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) return std::nullopt;
  return url;
}

}  // namespace pq
