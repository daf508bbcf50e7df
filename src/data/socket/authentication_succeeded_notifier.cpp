#include "data/socket/authentication_succeeded_notifier.h"

#include "data/socket/user_facing_error.h"
#include "wire/log.h"

namespace pq {

void AuthenticationSucceededNotifier::notify(std::optional<std::int64_t> personId) const {
  for (const auto &handler : _handlers.snapshot()) {
    try {
      handler(personId);
    } catch (const std::exception &e) {
      logLine(QStringLiteral("[socket] 认证成功监听器异常: ") + errorText(e));
    } catch (...) {
      logLine(QStringLiteral("[socket] 认证成功监听器异常: unknown error"));
    }
  }
}

}  // namespace pq
