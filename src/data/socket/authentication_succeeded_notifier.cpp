/*
 * Passes the person id to the registered handlers and logs the error text of one that throws.
 */
#include "data/socket/authentication_succeeded_notifier.h"

#include "wire/log.h"

namespace pq {

void AuthenticationSucceededNotifier::notify(std::optional<std::int64_t> personId) const {
  _handlers.notifyContained(
      [](const char *error) {
        logLine(QStringLiteral("[socket] 认证成功监听器异常: ") + QString::fromUtf8(error));
      },
      personId);
}

}  // namespace pq
