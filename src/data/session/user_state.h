#pragma once

#include "data/models/login.h"

#include <QMetaType>
#include <QString>

#include <optional>

namespace pq {

enum class UserSessionStatus {
  unauthenticated,  // no session
  restoring,        // a saved token exists and the session is being re-established
  authenticated,    // signed in
  restoreFailed,    // re-establishing failed; the user chooses what to do
};

// The session as screens see it: the signed-in user (if any) and its status.
class UserState {
 public:
  UserState() = default;
  UserState(std::optional<UserInfo> userInfo, UserSessionStatus sessionStatus)
      : _userInfo(std::move(userInfo)), _sessionStatus(sessionStatus) {}

  const std::optional<UserInfo> &userInfo() const { return _userInfo; }
  UserSessionStatus sessionStatus() const { return _sessionStatus; }
  bool isAuthenticated() const { return _sessionStatus == UserSessionStatus::authenticated; }

  // Replaces what is given; the user can be replaced but not cleared.
  UserState copyWith(std::optional<UserSessionStatus> sessionStatus = std::nullopt,
                     std::optional<UserInfo> userInfo = std::nullopt) const;

  // The user's invite code ("" without a user or without a person id).
  QString inviteCode() const;

  bool operator==(const UserState &) const = default;

 private:
  std::optional<UserInfo> _userInfo;
  UserSessionStatus _sessionStatus = UserSessionStatus::unauthenticated;
};

// A phone number the server accepts: 11 digits, "1" then 3-9.
bool isValidPhone(const QString &phone);

}  // namespace pq

Q_DECLARE_METATYPE(pq::UserState)
