/*
 * Builds the shell's message dialogs and the texts they show. The show functions put together a
 * button list, create a ShellDialog and open it without blocking, handing back a pointer that is
 * good only until the dialog closes. A click closes through done() and then runs the button's
 * action, while Escape and the window's close button are filtered by reject() and closeEvent()
 * according to _dismissible.
 */
#include "ui/app/shell_dialog.h"

#include "ui/theme/app_theme.h"
#include "ui/theme/pq_palette.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace pq {

ShellDialog::ShellDialog(QWidget *parent, const QString &title, const QString &message,
                         std::vector<Button> buttons, bool dismissible)
    : QDialog(parent),
      _dismissible(dismissible),
      _title(new QLabel(title, this)),
      _message(new QLabel(message, this)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowModality(Qt::WindowModal);
  setWindowTitle(title);
  // CustomizeWindowHint turns off the default title bar hints, so the title has to be asked for
  // again and the close button can be left out.
  if (!dismissible) {
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
                   ~Qt::WindowCloseButtonHint);
  }
  setMinimumWidth(360);
  setMaximumWidth(480);

  _title->setProperty(kTextStyleProperty, "titleLarge");
  _message->setProperty(kTextStyleProperty, "bodyLarge");
  _message->setWordWrap(true);
  _message->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto *row = new QHBoxLayout;
  row->addStretch(1);
  for (auto &b : buttons) {
    auto *button = new QPushButton(b.text, this);
    button->setProperty("pqRole", "text");
    button->setCursor(Qt::PointingHandCursor);
    // A button marked both filled and destructive gets the filled look.
    if (b.filled) {
      button->setStyleSheet(
          QStringLiteral(
              "QPushButton { background: %1; color: #ffffff; border: none; border-radius: 8px;"
              " padding: 8px 18px; } QPushButton:hover { background: %2; }")
              .arg(PqColors::accent().name(), PqColors::accent().lighter(110).name()));
    } else if (b.destructive) {
      button->setStyleSheet(
          QStringLiteral("QPushButton { color: %1; }").arg(PqColors::error().name()));
    }
    // Buttons inside a QDialog are auto-default unless told otherwise, which would let Enter press
    // a focused secondary button.
    button->setAutoDefault(b.primary);
    button->setDefault(b.primary);
    // Closing only schedules the deletion, so the dialog, this connection and the captured action
    // still exist when the action runs after done().
    connect(button, &QPushButton::clicked, this, [this, action = std::move(b.action)] {
      // Closed first: the action may navigate or show another dialog.
      done(QDialog::Accepted);
      if (action) action();
    });
    row->addWidget(button);
    _buttons << button;
  }

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 16, 12);
  layout->setSpacing(16);
  layout->addWidget(_title);
  layout->addWidget(_message);
  layout->addLayout(row);
}

// Compares the whole text and returns the first match, or null when no button has it.
QPushButton *ShellDialog::button(const QString &text) const {
  for (auto *b : _buttons)
    if (b->text() == text) return b;
  return nullptr;
}

void ShellDialog::reject() {
  if (_dismissible) QDialog::reject();
}

void ShellDialog::closeEvent(QCloseEvent *event) {
  // done() records Accepted before the dialog closes, so a close event that follows a button click
  // passes even when the dialog is not dismissible.
  if (_dismissible || result() == QDialog::Accepted)
    QDialog::closeEvent(event);
  else
    event->ignore();
}

void ShellDialog::paintEvent(QPaintEvent *) {
  // A surface over the screen background, read at paint time so an open
  // dialog follows a theme change.
  QPainter p(this);
  p.fillRect(rect(), PqColors::bgContainer());
  p.setPen(PqColors::border());
  // A one-pixel outline is drawn on the far edges of its rectangle: at width 360 the pixels run
  // from 0 to 359, and an unadjusted rect() would put the right edge at 360, outside the dialog.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

namespace {
ShellDialog *openDialog(ShellDialog *dialog) {
  dialog->open();
  return dialog;
}
}  // namespace

ShellDialog *showTwoLoginDialog(QWidget *parent, std::function<void()> onAcknowledged) {
  return openDialog(new ShellDialog(parent, QStringLiteral("账号提醒"),
                                    QStringLiteral("您的账户在另一台设备登录，当前已自动退出"),
                                    {{QStringLiteral("我知道了"), std::move(onAcknowledged), true}},
                                    false));
}

ShellDialog *showVersionDialog(QWidget *parent, const QString &message) {
  return openDialog(new ShellDialog(parent, QStringLiteral("版本过低"), message,
                                    {{QStringLiteral("确定"), {}, true}}, true));
}

QString versionMismatchMessage(const QString &client, const QString &server) {
  return QStringLiteral("当前协议版本[") + client + QStringLiteral("]过低，服务端要求[") + server +
         QStringLiteral("]，请更新到最新版本");
}

QString appUpdateDialogTitle(const AppUpdateInfo &info) {
  return info.forceUpdate ? QStringLiteral("版本过低，需要更新") : QStringLiteral("发现新版本");
}

QString appUpdateDialogText(const AppUpdateInfo &info) {
  // An absent and an empty message are treated alike and give way to the version line, which ends
  // after its label when no version is known.
  if (info.updateMessage && !info.updateMessage->isEmpty()) return *info.updateMessage;
  return QStringLiteral("最新版本: ") + info.appVersion.value_or(QString());
}

ShellDialog *showAppUpdateDialog(QWidget *parent, const AppUpdateInfo &info,
                                 std::function<void()> onUpdateNow) {
  std::vector<ShellDialog::Button> buttons;
  // A forced update offers a single button; otherwise the postponing one comes first, to the left,
  // with no action beyond closing.
  if (!info.forceUpdate) buttons.push_back({QStringLiteral("下次再说"), {}, false});
  buttons.push_back({QStringLiteral("立即更新"), std::move(onUpdateNow), true});
  return openDialog(new ShellDialog(parent, appUpdateDialogTitle(info), appUpdateDialogText(info),
                                    std::move(buttons), !info.forceUpdate));
}

}  // namespace pq
