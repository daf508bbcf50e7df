#pragma once

#include "data/socket/app_update_info.h"

#include <QUrl>

#include <optional>

namespace pq {

// The link of an update announcement: the Windows link when given, else the
// general one (empty when neither is).
QString chosenDownloadLink(const AppUpdateInfo &info);

// The link as an address a browser may open: only an absolute http or https
// address with a host. Anything else (file:, UNC paths, other schemes,
// relative text) gives none, so a hostile announcement cannot make the
// desktop open a local file or hand a link to another program.
std::optional<QUrl> openableDownloadUrl(const QString &link);

}  // namespace pq
