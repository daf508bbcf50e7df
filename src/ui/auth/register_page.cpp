/*
 * Builds the registration form, with its own agreement row and check box, and runs the
 * registration as a coroutine. Whether an invitation code is required is asked of the gateway each
 * time rather than cached: at construction, whenever the page is shown and on submission.
 * Submitting checks the input in a fixed order, sends it, stores the phone for later screens and
 * returns to the previous screen. The busy button blocks repeated submissions, and a QPointer
 * guards the page's members after the request.
 */
#include "ui/auth/register_page.h"

#include "core/storage/storage_service.h"
#include "data/session/user_state.h"
#include "ui/auth/sms_code_row.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/pq_palette.h"
#include "ui/widgets/pq_primary_button.h"
#include "ui/widgets/pq_text_field.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace pq {
namespace {

// The agreement row: a click anywhere outside its links toggles the box.
class AgreementRow : public QWidget {
 public:
  // The row only borrows the box and toggles it through this pointer, so the box must live as long
  // as the row takes clicks.
  AgreementRow(QCheckBox *box, QWidget *parent) : QWidget(parent), _box(box) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent *event) override {
    // Acts on release, and only inside the row, so dragging out before letting go cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
      _box->toggle();
  }

 private:
  QCheckBox *_box;
};

// Accent with a tick when agreed, an empty outline otherwise, in both themes.
class AgreeCheckBox : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;
  QSize sizeHint() const override { return {22, 22}; }
  // Equal to the preferred size, so a narrow layout cannot squeeze the box below 22 x 22.
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  // The whole widget takes the click, including the 3-pixel margin around the drawn square,
  // instead of the area the style would choose.
  bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
    if (isChecked()) {
      p.setPen(Qt::NoPen);
      p.setBrush(PqColors::accent());
      p.drawRoundedRect(box, 3, 3);
      p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      // The points are fractions of the square, so the tick scales with it. At 22 x 22 the square
      // is 16 wide and starts at 3, which puts the first point at 3 + 16 * 0.22 = 6.52 across and
      // 3 + 16 * 0.52 = 11.32 down.
      const QPointF tick[] = {{box.left() + box.width() * 0.22, box.top() + box.height() * 0.52},
                              {box.left() + box.width() * 0.42, box.top() + box.height() * 0.72},
                              {box.left() + box.width() * 0.78, box.top() + box.height() * 0.3}};
      p.drawPolyline(tick, 3);
    } else {
      // With no style drawing the box, keyboard focus has to be shown here, through the outline
      // colour.
      p.setPen(QPen(hasFocus() ? PqColors::accent() : PqColors::textMuted(), 1.5));
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(box, 3, 3);
    }
  }
};

}  // namespace

RegisterPage::RegisterPage(UserNotifier &user, QWidget *parent)
    : RegisterPage(makeSessionAuthGateway(user), parent) {}

RegisterPage::RegisterPage(std::shared_ptr<AuthGateway> gateway, QWidget *parent)
    : AuthFormPage(std::move(gateway), QStringLiteral("注册账号"), parent) {
  QVBoxLayout *f = form();
  _phone = makePhoneField(this);
  // Filled once, at construction, with the phone last stored; a missing entry leaves the field
  // empty.
  _phone->setText(StorageService::get<QString>(QStringLiteral("last_phone")).value_or(QString()));
  _password = makePasswordField(QStringLiteral("设置密码"), QStringLiteral("至少6位密码"), this);
  _confirm = makePasswordField(QStringLiteral("确认密码"), QStringLiteral("再次输入密码"), this);
  // The phone is read through the callback at the moment a code is requested, so later edits
  // count.
  _sms = new SmsCodeRow(
      this->gateway(), [this] { return _phone->text(); }, this);
  PqTextFieldOptions o;
  o.label = QStringLiteral("邀请码（选填）");  // the rule is applied below
  o.keyboard = PqKeyboardKind::number;
  o.maxLength = 4;
  _invite = new PqTextField(o, this);
  f->addWidget(_phone);
  f->addWidget(_password);
  f->addWidget(_confirm);
  f->addWidget(_sms);
  f->addWidget(_invite);

  _agree = new AgreeCheckBox(this);
  _agree->setCursor(Qt::PointingHandCursor);
  auto *row = new AgreementRow(_agree, this);
  auto *rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(0, 0, 0, 0);
  rowLayout->setSpacing(6);
  auto *terms =
      makeLinkLabel(QStringLiteral("我已阅读并同意 ") +
                        linkHtml(QStringLiteral("/agreement"), QStringLiteral("《服务协议》")) +
                        QStringLiteral("、") +
                        linkHtml(QStringLiteral("/privacy"), QStringLiteral("《隐私政策》")),
                    row);
  terms->setWordWrap(true);
  // Makes the box a child of the row that toggles it, so the two are destroyed together.
  _agree->setParent(row);
  rowLayout->addWidget(_agree, 0, Qt::AlignVCenter);
  rowLayout->addWidget(terms, 1);
  f->addWidget(row);

  _registerButton = new PqPrimaryButton(
      QStringLiteral("立即注册"), [this] { _onRegister(); }, this);
  f->addWidget(_registerButton);

  auto *back = new QHBoxLayout;
  auto *have = new QLabel(QStringLiteral("已有账号？"), this);
  have->setProperty(kTextStyleProperty, "bodyMedium");
  auto *toLogin = makeTextButton(QStringLiteral("去登录"), this);
  connect(toLogin, &QPushButton::clicked, this, [] { popLocation(); });
  back->addStretch();
  back->addWidget(have);
  back->addWidget(toLogin);
  back->addStretch();
  f->addLayout(back);
  f->addStretch();

  submitOnEnter({_phone, _password, _confirm, _sms->field(), _invite}, [this] { _onRegister(); });
  setTabOrder(_phone->lineEdit(), _password->lineEdit());
  setTabOrder(_password->lineEdit(), _confirm->lineEdit());
  setTabOrder(_confirm->lineEdit(), _sms->field()->lineEdit());
  setTabOrder(_sms->field()->lineEdit(), _sms->button());
  setTabOrder(_sms->button(), _invite->lineEdit());
  setTabOrder(_invite->lineEdit(), _agree);
  setTabOrder(_agree, _registerButton);
  setFocusProxy(_phone->lineEdit());
  // Replaces the provisional label and sets the hint; it has to come after _invite is created.
  _refreshInviteRule();
}

void RegisterPage::showEvent(QShowEvent *event) {
  // The requirement may have changed while the page was hidden.
  _refreshInviteRule();
  AuthFormPage::showEvent(event);
}

void RegisterPage::_refreshInviteRule() {
  const bool required = gateway().requireInviteCode();
  _invite->label()->setText(required ? QStringLiteral("邀请码（必填）")
                                     : QStringLiteral("邀请码（选填）"));
  _invite->lineEdit()->setPlaceholderText(required ? QStringLiteral("请输入邀请码")
                                                   : QStringLiteral("输入邀请码（选填）"));
}

QCoro::Task<void> RegisterPage::_onRegister() {
  if (_registerButton->isBusy()) co_return;
  // Brings the label up to date before the check below asks the gateway the same question, so a
  // refusal for a missing code matches what the field says.
  _refreshInviteRule();
  const QString phone = _phone->text().trimmed();
  const QString password = _password->text();
  const QString smsCode = _sms->field()->text().trimmed();
  const QString invite = _invite->text().trimmed();
  QString refusal;
  // The first failure decides the message, with consent ahead of the fields. An empty invitation
  // code is refused only while the gateway requires one; a code typed when it is optional is still
  // sent.
  if (!_agree->isChecked())
    refusal = QStringLiteral("请先同意用户协议");
  else if (!isValidPhone(phone))
    refusal = QStringLiteral("手机号不合法");
  else if (password.size() < 6)
    refusal = QStringLiteral("密码至少6位");
  else if (_confirm->text() != password)
    refusal = QStringLiteral("两次密码不一致");
  else if (smsCode.isEmpty())
    refusal = QStringLiteral("请输入验证码");
  else if (gateway().requireInviteCode() && invite.isEmpty())
    refusal = QStringLiteral("请填写邀请码");
  if (!refusal.isEmpty()) {
    toast(refusal);
    co_return;
  }

  _registerButton->setBusy(true);
  QPointer<RegisterPage> self(this);
  // The coroutine's own share of the gateway keeps it alive if the page is destroyed before the
  // reply.
  const auto keep = gatewayRef();
  try {
    auto registered = keep->registerAccount(phone, password, smsCode, invite);
    co_await registered;
    // The next sign-in screen is filled from this even if the user left.
    StorageService::set(QStringLiteral("last_phone"), phone);
    // Everything below touches the page or moves between screens, so it is skipped once the user
    // has left; the account exists by then all the same.
    if (!self) co_return;
    _registerButton->setBusy(false);
    toast(QStringLiteral("注册成功"));
    popLocation();
  } catch (const std::exception &e) {
    if (!self) co_return;
    _registerButton->setBusy(false);
    toast(authErrorText(e));
  }
}

}  // namespace pq
