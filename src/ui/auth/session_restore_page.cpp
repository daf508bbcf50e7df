/*
 * Shows one of two stacked panels, a spinner or a failure message with two buttons, according to
 * the session status. The buttons only call the notifier; the panels change when its stateChanged
 * signal brings a new state to _show. The notifier is held by reference and must outlive the page.
 */
#include "ui/auth/session_restore_page.h"

#include "data/session/user_notifier.h"
#include "ui/auth/auth_form_page.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/pq_palette.h"
#include "ui/widgets/pq_primary_button.h"
#include "ui/widgets/pq_spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pq {
namespace {

constexpr int kMaxWidth = 360;

QLabel *centredLabel(const QString &text, const char *style, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setProperty(kTextStyleProperty, style);
  label->setAlignment(Qt::AlignHCenter);
  label->setWordWrap(true);
  return label;
}

}  // namespace

SessionRestorePage::SessionRestorePage(UserNotifier &user, QWidget *parent)
    : QWidget(parent), _user(user) {
  setWindowTitle(QStringLiteral("恢复登录"));
  // Stretches rather than alignment, so the wrapped message gets the height
  // it needs at the column's width.
  auto *outer = new QVBoxLayout(this);
  auto *middle = new QHBoxLayout;
  auto *column = new QWidget(this);
  // The 24-pixel margins on both sides leave 360 - 48 = 312 pixels for the text to wrap in.
  column->setFixedWidth(kMaxWidth);
  auto *c = new QVBoxLayout(column);
  c->setContentsMargins(24, 24, 24, 24);
  c->setSpacing(16);
  middle->addStretch();
  middle->addWidget(column);
  middle->addStretch();
  outer->addStretch();
  outer->addLayout(middle);
  outer->addStretch();

  _restoring = new QWidget(column);
  auto *r = new QVBoxLayout(_restoring);
  r->setContentsMargins(0, 0, 0, 0);
  r->setSpacing(16);
  r->addWidget(new PqSpinner(36, _restoring), 0, Qt::AlignHCenter);
  r->addWidget(centredLabel(restoringText, "bodyMedium", _restoring));
  c->addWidget(_restoring);

  _failed = new QWidget(column);
  auto *f = new QVBoxLayout(_failed);
  f->setContentsMargins(0, 0, 0, 0);
  f->setSpacing(12);
  f->addWidget(centredLabel(failedTitle, "titleLarge", _failed));
  _message = centredLabel(failedText, "bodyMedium", _failed);
  f->addWidget(_message);
  f->addSpacing(12);
  _retry = new PqPrimaryButton(
      QStringLiteral("重新连接"), [this] { _user.retrySessionRestore(); }, _failed);
  f->addWidget(_retry);
  _signIn = makeTextButton(QStringLiteral("重新登录"), _failed);
  connect(_signIn, &QPushButton::clicked, this, [this] { _user.logout(); });
  f->addWidget(_signIn, 0, Qt::AlignHCenter);
  c->addWidget(_failed);

  // Passing this page as the context ends the connection when the page is destroyed.
  connect(&_user, &UserNotifier::stateChanged, this,
          [this](const UserState &, const UserState &next) { _show(next); });
  // The signal reports only later changes, so the current state is applied once by hand; otherwise
  // both panels would show at first.
  _show(_user.state());
}

bool SessionRestorePage::showsFailure() const {
  // isHidden reads the panel's own flag, so the answer holds even before the window is on screen,
  // when isVisible would be false.
  return !_failed->isHidden();
}

void SessionRestorePage::_show(const UserState &state) {
  // Every status other than restoreFailed shows the spinner, so a retry returns to it as soon as
  // the status changes.
  const bool failed = state.sessionStatus() == UserSessionStatus::restoreFailed;
  _restoring->setHidden(failed);
  _failed->setHidden(!failed);
  // Lets the keyboard trigger a retry at once.
  if (failed) _retry->setFocus();
}

}  // namespace pq
