#include "ui/auth/session_restore_page.h"

#include "data/session/user_notifier.h"
#include "ui/auth/auth_form_page.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/pq_palette.h"
#include "ui/widgets/pq_primary_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace pq {
namespace {

constexpr int kMaxWidth = 360;

// An accent arc that turns while it is shown.
class Spinner : public QWidget {
 public:
  explicit Spinner(QWidget *parent) : QWidget(parent), _spin(new QVariantAnimation(this)) {
    setFixedSize(36, 36);
    _spin->setStartValue(0.0);
    _spin->setEndValue(360.0);
    _spin->setDuration(1000);
    _spin->setLoopCount(-1);
    connect(_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
      _angle = v.toReal();
      update();
    });
  }

 protected:
  void showEvent(QShowEvent *) override { _spin->start(); }
  void hideEvent(QHideEvent *) override { _spin->stop(); }
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(PqColors::accent(), 3.5, Qt::SolidLine, Qt::RoundCap));
    const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
    p.drawArc(r, int(-_angle * 16), 270 * 16);
  }

 private:
  QVariantAnimation *_spin;
  qreal _angle = 0;
};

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
  r->addWidget(new Spinner(_restoring), 0, Qt::AlignHCenter);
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

  connect(&_user, &UserNotifier::stateChanged, this,
          [this](const UserState &, const UserState &next) { _show(next); });
  _show(_user.state());
}

bool SessionRestorePage::showsFailure() const {
  return !_failed->isHidden();
}

void SessionRestorePage::_show(const UserState &state) {
  const bool failed = state.sessionStatus() == UserSessionStatus::restoreFailed;
  _restoring->setHidden(failed);
  _failed->setHidden(!failed);
  if (failed) _retry->setFocus();
}

}  // namespace pq
