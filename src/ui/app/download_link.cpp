#include "ui/app/download_link.h"

#include "data/util/web_address.h"

namespace pq {

QString chosenDownloadLink(const AppUpdateInfo &info) {
  if (info.downloadUrlWindows && !info.downloadUrlWindows->trimmed().isEmpty())
    return info.downloadUrlWindows->trimmed();
  return info.downloadUrl.value_or(QString()).trimmed();
}

std::optional<QUrl> openableDownloadUrl(const QString &link) {
  return webAddress(link);
}

}  // namespace pq
