/*
 * Keeps one UserState in step with storage and with the client's sign-in replies. Construction
 * loads the saved user and token, registers the re-sign-in listener and then starts a restore if a
 * token was found. The listener is restoreFromServer, which builds a fresh user and hands it to
 * setUser; login ends there too. After the first load, state changes go through _setState, which
 * emits the signal, and the new state is in place before storage is written.
 */
#include "data/session/user_notifier.h"

#include "core/storage/storage_service.h"
#include "data/socket/socket_client.h"
#include "data/socket/user_facing_error.h"
#include "wire/log.h"

#include <QPointer>

namespace pq {

namespace {

QString storedText(const QString &key) {
  // A missing key and blank text both come out empty, so callers need only isEmpty().
  return StorageService::get<QString>(key).value_or(QString()).trimmed();
}

}  // namespace

UserNotifier::UserNotifier(SocketClient &client, QObject *parent)
    : QObject(parent), _client(client) {
  qRegisterMetaType<pq::UserState>();
  _restoreFromStorage();
  // Registered before the restore starts, so that the reply to that very sign-in reaches the
  // listener.
  _removeReLoginListener =
      _client.addReLoginListener([this](const ReLoginInfo &info) { restoreFromServer(info); });
  // The task is not awaited: the attempt goes on by itself after the constructor returns.
  if (_state.sessionStatus() == UserSessionStatus::restoring) retrySessionRestore();
}

UserNotifier::~UserNotifier() {
  dispose();
}

void UserNotifier::dispose() {
  // A restore attempt that is still waiting checks this flag when it resumes and then leaves the
  // state alone.
  _disposed = true;
  _removeReLoginListener.remove();
}

QString UserNotifier::_storedToken() {
  return storedText(StorageService::tokenKey);
}

void UserNotifier::_restoreFromStorage() {
  const QString storedToken = _storedToken();
  std::optional<UserInfo> user;
  if (const auto json = StorageService::getJson(StorageService::userInfoKey)) {
    try {
      user = UserInfo::fromJson(*json);
    } catch (const std::exception &e) {
      // A damaged record must not keep the application from starting; the
      // token alone can still bring the session back.
      logLine(QStringLiteral("[App] stored user_info unreadable: ") + errorText(e));
    }
    if (user && user->token.isEmpty() && !storedToken.isEmpty()) user->token = storedToken;
  }
  // The token under its own key wins over the one inside the user record. With neither, the
  // session starts unauthenticated even if a user was read.
  const QString sessionToken =
      !storedToken.isEmpty() ? storedToken : (user ? user->token.trimmed() : QString());
  _state = UserState(std::move(user), sessionToken.isEmpty() ? UserSessionStatus::unauthenticated
                                                             : UserSessionStatus::restoring);
}

void UserNotifier::_setState(UserState next) {
  if (next == _state) return;
  // The member is replaced before the signal, so a slot that calls state() already sees the new
  // value.
  UserState previous = std::exchange(_state, std::move(next));
  Q_EMIT stateChanged(previous, _state);
}

QCoro::Task<bool> UserNotifier::retrySessionRestore() {
  if (_disposed) co_return false;
  QString token = _storedToken();
  if (token.isEmpty() && _state.userInfo()) token = _state.userInfo()->token.trimmed();
  if (token.isEmpty()) {
    _setState(_state.copyWith(UserSessionStatus::unauthenticated));
    co_return false;
  }
  _setState(_state.copyWith(UserSessionStatus::restoring));

  // The notifier may be destroyed during the wait. The pointer has to be tested before _disposed,
  // which is itself a member.
  QPointer<UserNotifier> self(this);
  bool ok = false;
  try {
    ok = co_await _client.ensureLoggedIn();
  } catch (const std::exception &e) {
    logLine(QStringLiteral("[App] session restore failed: ") + errorText(e));
  }
  if (!self || _disposed) co_return false;
  // While this waited, the listener may have set authenticated or logout may have cleared the
  // session; the result must not overwrite either.
  if (_state.sessionStatus() == UserSessionStatus::restoring) {
    // A client that was already signed in re-signs in no more, so no reply
    // comes to the listener: the session is back with the user it had.
    _setState(
        _state.copyWith(ok ? UserSessionStatus::authenticated : UserSessionStatus::restoreFailed));
  }
  co_return ok;
}

void UserNotifier::restoreFromServer(const ReLoginInfo &info) {
  if (_disposed) return;
  const auto &current = _state.userInfo();
  UserInfo u;
  u.daysLeft = info.days;
  const MembershipLevel level = inferLevel(info.days);
  u.level = level.level;
  u.levelLabel = level.label;
  // Phone, expiry, person id and account fall back to the current user when the reply leaves them
  // out.
  u.phone = info.phone ? *info.phone : (current ? current->phone : QString());
  u.expireAt = info.closeDate ? info.closeDate : (current ? current->expireAt : std::nullopt);
  // The token is carried over from the current user or from storage, because setUser writes it
  // back under the token key.
  u.token = current ? current->token : _storedToken();
  u.personId = info.personId ? info.personId : (current ? current->personId : std::nullopt);
  u.account = info.account ? info.account : (current ? current->account : std::nullopt);
  u.maxCodeCount = info.count;
  u.codeCount = 0;
  u.yaoqin = info.yaoqin;
  u.vipLevel = info.vip;
  setUser(u);
}

QCoro::Task<void> UserNotifier::login(QString phone, QString password, QString captcha) {
  QPointer<UserNotifier> self(this);
  // If this throws, nothing below runs, so a failed sign-in leaves both the state and the stored
  // session as they were.
  const LoginResponseBody reply = co_await _client.login(phone, password, captcha);
  if (!self) co_return;
  UserInfo u;
  u.phone = reply.phone ? *reply.phone : phone;
  u.daysLeft = reply.days;
  const MembershipLevel level = inferLevel(reply.days);
  u.level = level.level;
  u.levelLabel = level.label;
  u.expireAt = reply.closeDate;
  u.token = reply.reloadtoken;
  u.codeCount = 0;
  u.maxCodeCount = reply.count;
  u.personId = reply.personId;
  u.account = reply.account;
  u.yaoqin = reply.yaoqin;
  u.vipLevel = reply.vip;
  setUser(u);
}

void UserNotifier::setUser(const UserInfo &userInfo) {
  _setState(UserState(userInfo, UserSessionStatus::authenticated));
  _persist(userInfo);
}

void UserNotifier::_persist(const UserInfo &userInfo) {
  // Not awaited: StorageService serves the new values from memory at once
  // and logs a failed write itself.
  StorageService::set(StorageService::userInfoKey, userInfo.toJson());
  // Also written under its own key, which _storedToken reads and which a later restore prefers.
  StorageService::set(StorageService::tokenKey, userInfo.token);
}

void UserNotifier::updateAccount(const QString &account) {
  if (!_state.userInfo()) return;
  const UserInfo u = _state.userInfo()->copyWith(account);
  // The empty status keeps the present one; only the user is replaced.
  _setState(_state.copyWith(std::nullopt, u));
  StorageService::set(StorageService::userInfoKey, u.toJson());
}

void UserNotifier::logout() {
  // Disconnecting first also empties the merger's queue, so no waiting chart push can land in the
  // store once it is cleared.
  _client.disconnect();
  _client.store().clearAll();
  _setState(UserState());
  StorageService::remove(StorageService::userInfoKey);
  StorageService::remove(StorageService::tokenKey);
}

MembershipLevel UserNotifier::inferLevel(std::int64_t days) {
  // Upper bounds are inclusive: 0 or less is free, 1 to 90 basic, 91 to 365 pro, and 366 upwards
  // ultimate.
  if (days < 1) return {QStringLiteral("free"), QStringLiteral("免费用户")};
  if (days <= 90) return {QStringLiteral("basic"), QStringLiteral("基础会员")};
  if (days <= 365) return {QStringLiteral("pro"), QStringLiteral("高级会员")};
  return {QStringLiteral("ultimate"), QStringLiteral("至尊会员")};
}

}  // namespace pq
