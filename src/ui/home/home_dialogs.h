#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class QWidget;

namespace pq {

// A question over context's window with "取消" and `confirmText`; completes
// with true only when `confirmText` was chosen. A destructive confirmation
// reads in red.
QCoro::Task<bool> askConfirmation(QWidget *context, QString title, QString message,
                                  QString confirmText, bool destructive = false);

// The upgrade prompt: the title and message, "取消" and "我要升级", which
// closes it and runs `onUpgrade`. Completes when it closes.
QCoro::Task<void> showUpgradePrompt(QWidget *context, QString title, QString message,
                                    std::function<void()> onUpgrade);

// The prompt for an account whose membership has run out.
QCoro::Task<void> showAccessExpiredPrompt(QWidget *context, std::function<void()> onUpgrade);

}  // namespace pq
