#pragma once

#include "data/socket/app_update_info.h"

#include <QDialog>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;

namespace pq {

// A window-modal dialog of the shell: a title, a message and a row of
// buttons, each closing the dialog before its action runs. One that is not
// dismissible ignores Escape and the window's close button, so only its
// buttons close it. Deletes itself when closed.
class ShellDialog : public QDialog {
  Q_OBJECT
 public:
  struct Button {
    QString text;
    std::function<void()> action;  // may be empty
    bool primary = false;          // the default button (Enter)
    bool filled = false;           // an accent button instead of a text button
    bool destructive = false;      // red text, for actions that cannot be undone
  };

  ShellDialog(QWidget *parent, const QString &title, const QString &message,
              std::vector<Button> buttons, bool dismissible);

  bool isDismissible() const { return _dismissible; }
  QLabel *titleLabel() const { return _title; }
  QLabel *messageLabel() const { return _message; }
  QList<QPushButton *> buttons() const { return _buttons; }
  QPushButton *button(const QString &text) const;

  void reject() override;

 protected:
  void closeEvent(QCloseEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

 private:
  bool _dismissible;
  QLabel *_title;
  QLabel *_message;
  QList<QPushButton *> _buttons;
};

// "您的账户在另一台设备登录，当前已自动退出", not dismissible; "我知道了" runs
// `onAcknowledged`.
ShellDialog *showTwoLoginDialog(QWidget *parent, std::function<void()> onAcknowledged);

// The shell's plain message: "版本过低" with one "确定".
ShellDialog *showVersionDialog(QWidget *parent, const QString &message);

// The protocol message for a client version the server no longer accepts.
QString versionMismatchMessage(const QString &client, const QString &server);

// A newer version: "立即更新" runs `onUpdateNow`; "下次再说" only when the
// update is not forced, and a forced dialog is not dismissible.
ShellDialog *showAppUpdateDialog(QWidget *parent, const AppUpdateInfo &info,
                                 std::function<void()> onUpdateNow);
QString appUpdateDialogTitle(const AppUpdateInfo &info);
QString appUpdateDialogText(const AppUpdateInfo &info);

}  // namespace pq
