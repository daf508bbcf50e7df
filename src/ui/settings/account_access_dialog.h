#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

namespace pq {

class ShellDialog;

inline const QString kUpgradeButtonText = QStringLiteral("我要升级");
inline const QString kAccessExpiredTitle = QStringLiteral("需要升级");
inline const QString kAccessExpiredMessage =
    QStringLiteral("当前账号服务已停止。升级VIP可申请延长使用期限、增加收藏数量并开通更多功能。");

// A dialog over context's window with the title and the message, "取消"
// that closes it and "我要升级" that closes it and then runs `onUpgrade`.
// Completes when the dialog closes (or its window goes away).
QCoro::Task<void> showUpgradePromptDialog(QWidget *context, QString message,
                                          std::function<void()> onUpgrade, QString title);

// The prompt for an account whose membership has run out.
QCoro::Task<void> showAccountAccessExpiredDialog(QWidget *context, std::function<void()> onUpgrade);

// The upgrade action callers pass: the messages screen, where upgrade
// requests are filed.
void openUpgradeMessages();

// The prompt dialog shown over `window`, if any (for tests and screenshots).
ShellDialog *openUpgradePrompt(QWidget *window);

}  // namespace pq
