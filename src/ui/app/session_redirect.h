#pragma once

#include "data/session/user_state.h"

#include <QString>

#include <optional>

namespace pq {

namespace routes {
inline const QString startup = QStringLiteral("/startup");
inline const QString login = QStringLiteral("/login");
inline const QString registerAccount = QStringLiteral("/register");
inline const QString forgotPassword = QStringLiteral("/forgot-password");
inline const QString home = QStringLiteral("/");
inline const QString kline = QStringLiteral("/kline");
inline const QString ai = QStringLiteral("/ai");
inline const QString ranking = QStringLiteral("/ranking");
inline const QString agreement = QStringLiteral("/agreement");
inline const QString privacy = QStringLiteral("/privacy");
inline const QString message = QStringLiteral("/message");
inline const QString video = QStringLiteral("/video");
}  // namespace routes

// Where a path must go for a session status, or none to stay. Only the path
// counts (no query).
std::optional<QString> resolveUserSessionRedirect(UserSessionStatus status, const QString &path);

}  // namespace pq
