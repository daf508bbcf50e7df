#pragma once

#include <QString>

#include <optional>

namespace pq {

// A newer application version announced by the server's "GetVersion" push.
struct AppUpdateInfo {
  std::optional<QString> appVersion;
  std::optional<QString> downloadUrl;
  std::optional<QString> downloadUrlWindows;
  std::optional<QString> updateMessage;
  bool forceUpdate = false;

  bool operator==(const AppUpdateInfo &) const = default;
};

}  // namespace pq
