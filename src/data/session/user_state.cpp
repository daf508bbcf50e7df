/*
 * Makes changed copies of the session state and checks the form of phone numbers.
 */
#include "data/session/user_state.h"

#include <QRegularExpression>

namespace pq {

UserState UserState::copyWith(std::optional<UserSessionStatus> sessionStatus,
                              std::optional<UserInfo> userInfo) const {
  return UserState(userInfo ? std::move(userInfo) : _userInfo,
                   sessionStatus.value_or(_sessionStatus));
}

QString UserState::inviteCode() const {
  return _userInfo ? _userInfo->inviteCode() : QString();
}

bool isValidPhone(const QString &phone) {
  // Compiled once and anchored at both ends, so a number with a "+86" prefix or a second digit of
  // 2 fails.
  static const QRegularExpression pattern(QStringLiteral("^1[3-9]\\d{9}$"));
  return pattern.match(phone).hasMatch();
}

}  // namespace pq
