/*
 * Shows questions over a window as coroutines: each prompt builds a ShellDialog, and runDialog
 * suspends the caller until that dialog finishes or is destroyed. A confirmation's answer travels
 * in a shared bool that the confirm button's callback sets, so it can be read after the dialog is
 * gone. A null context ends a prompt at once with nothing shown.
 */
#include "ui/home/home_dialogs.h"

#include "core/util/completer.h"
#include "ui/app/shell_dialog.h"
#include "ui/theme/pq_palette.h"

#include <QPushButton>

namespace pq {
namespace {

// Opens the dialog and completes with whether `chosen` was the button used.
QCoro::Task<bool> runDialog(ShellDialog *dialog, std::shared_ptr<bool> chosen) {
  Completer<bool> closed;
  QObject::connect(dialog, &QDialog::finished, [closed]() mutable { closed.complete(true); });
  // A dialog taken down with its window finishes nothing.
  QObject::connect(dialog, &QObject::destroyed, [closed]() mutable { closed.complete(true); });
  dialog->open();
  co_await closed;
  // Reads the shared flag and not the dialog, which may already be deleted; closing in another way
  // leaves it false.
  co_return *chosen;
}

}  // namespace

QCoro::Task<bool> askConfirmation(QWidget *context, QString title, QString message,
                                  QString confirmText, bool destructive) {
  if (!context) co_return false;
  auto chosen = std::make_shared<bool>(false);
  auto *dialog = new ShellDialog(
      context->window(), title, message,
      {{QStringLiteral("取消"), {}}, {confirmText, [chosen] { *chosen = true; }, true}}, true);
  dialog->setObjectName(QStringLiteral("confirmDialog"));
  // The button is found by its label, so this must be the same text that was given to the dialog
  // above.
  if (destructive)
    dialog->button(confirmText)
        ->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(PqColors::error().name()));
  co_return co_await runDialog(dialog, chosen);
}

QCoro::Task<void> showUpgradePrompt(QWidget *context, QString title, QString message,
                                    std::function<void()> onUpgrade) {
  if (!context) co_return;
  // Nothing sets this flag here: runDialog needs one, and its result is dropped because onUpgrade
  // carries the choice.
  auto chosen = std::make_shared<bool>(false);
  auto *dialog = new ShellDialog(
      context->window(), title, message,
      {{QStringLiteral("取消"), {}}, {QStringLiteral("我要升级"), std::move(onUpgrade), true}},
      true);
  dialog->setObjectName(QStringLiteral("upgradePrompt"));
  co_await runDialog(dialog, chosen);
}

QCoro::Task<void> showAccessExpiredPrompt(QWidget *context, std::function<void()> onUpgrade) {
  return showUpgradePrompt(
      context, QStringLiteral("需要升级"),
      QStringLiteral("当前账号服务已停止。升级VIP可申请延长使用期限、增加收藏数量并开通更多功能。"),
      std::move(onUpgrade));
}

}  // namespace pq
