/*
 * Decides from the session status and the bare path whether a screen may stay or must move. A path
 * it returns yields no further redirect under the same status, so applying the answer again
 * settles at once.
 */
#include "ui/app/session_redirect.h"

namespace pq {

namespace {
bool isDocumentPath(const QString &path) {
  return path == routes::agreement || path == routes::privacy;
}
bool isOpenPath(const QString &path) {
  return path == routes::login || path == routes::registerAccount ||
         path == routes::forgotPassword || isDocumentPath(path);
}
}  // namespace

std::optional<QString> resolveUserSessionRedirect(UserSessionStatus status, const QString &path) {
  switch (status) {
    case UserSessionStatus::restoring:
    case UserSessionStatus::restoreFailed:
      if (isDocumentPath(path) || path == routes::startup) return std::nullopt;
      return routes::startup;
    case UserSessionStatus::unauthenticated:
      if (path == routes::startup) return routes::login;
      if (isOpenPath(path)) return std::nullopt;
      return routes::login;
    case UserSessionStatus::authenticated:
      // Other paths stay as they are, so an authenticated session may remain on the register
      // screen.
      if (path == routes::startup || path == routes::login) return routes::home;
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace pq
