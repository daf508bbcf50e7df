/*
 * Opens a two-button ShellDialog over a window and suspends the caller until it goes away. The
 * expired-account variant only supplies fixed texts to the same function. The object name given on
 * opening is the key by which a visible prompt is found again.
 */
#include "ui/settings/account_access_dialog.h"

#include "core/util/completer.h"
#include "ui/app/navigator.h"
#include "ui/app/session_redirect.h"
#include "ui/app/shell_dialog.h"

#include <QPointer>

namespace pq {

namespace {
constexpr char kPromptName[] = "upgradePrompt";
}

QCoro::Task<void> showUpgradePromptDialog(QWidget *context, QString message,
                                          std::function<void()> onUpgrade, QString title) {
  if (!context) co_return;
  auto *dialog = new ShellDialog(
      context->window(), title, message,
      {{QStringLiteral("取消"), {}}, {kUpgradeButtonText, std::move(onUpgrade), true, true}}, true);
  dialog->setObjectName(QLatin1String(kPromptName));
  Completer<bool> closed;
  // Both signals complete the same object: a dialog destroyed together with its window may never
  // finish, and the awaiting caller would stay suspended. After a normal close both can fire.
  QObject::connect(dialog, &QDialog::finished, [closed]() mutable { closed.complete(true); });
  QObject::connect(dialog, &QObject::destroyed, [closed]() mutable { closed.complete(true); });
  dialog->open();
  co_await closed;
}

QCoro::Task<void> showAccountAccessExpiredDialog(QWidget *context,
                                                 std::function<void()> onUpgrade) {
  return showUpgradePromptDialog(context, kAccessExpiredMessage, std::move(onUpgrade),
                                 kAccessExpiredTitle);
}

void openUpgradeMessages() {
  navigatePush(routes::message);
}

ShellDialog *openUpgradePrompt(QWidget *window) {
  for (auto *d : window->findChildren<ShellDialog *>(QLatin1String(kPromptName)))
    if (d->isVisible()) return d;
  return nullptr;
}

}  // namespace pq
