/*
 * Builds the sign-in form and runs the captcha fetch and the sign-in as coroutines. Each fetched
 * captcha is stored with the gateway's connection generation, and signing in goes ahead only while
 * that number is still current; otherwise the typed captcha is cleared and a new picture
 * requested. A failed sign-in also requests a new picture. Both coroutines hold the gateway
 * themselves and test a QPointer after suspending, since the page can be destroyed while they
 * wait.
 */
#include "ui/auth/login_page.h"

#include "core/storage/storage_service.h"
#include "data/session/user_state.h"
#include "ui/auth/captcha_box.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/pq_logo.h"
#include "ui/widgets/pq_primary_button.h"
#include "ui/widgets/pq_text_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace pq {

LoginPage::LoginPage(UserNotifier &user, QWidget *parent)
    : LoginPage(makeSessionAuthGateway(user), parent) {}

LoginPage::LoginPage(std::shared_ptr<AuthGateway> gateway, QWidget *parent)
    : AuthFormPage(std::move(gateway), {}, parent) {
  setWindowTitle(QStringLiteral("登录"));
  QVBoxLayout *f = form();
  f->addSpacing(24);
  f->addWidget(new PqLogo(this), 0, Qt::AlignHCenter);
  f->addSpacing(16);

  _phone = makePhoneField(this);
  _password = makePasswordField(QStringLiteral("密码"), QStringLiteral("请输入密码"), this);
  f->addWidget(_phone);
  f->addWidget(_password);

  auto *captchaColumn = new QVBoxLayout;
  captchaColumn->setSpacing(8);
  auto *captchaLabel = new QLabel(QStringLiteral("图形验证码"), this);
  captchaLabel->setProperty(kTextStyleProperty, "fieldLabel");
  captchaColumn->addWidget(captchaLabel);
  auto *captchaRow = new QHBoxLayout;
  captchaRow->setSpacing(12);
  _captchaBox = new CaptchaBox(this);
  PqTextFieldOptions o;
  o.hint = QStringLiteral("输入验证码");
  o.maxLength = 4;
  _captcha = new PqTextField(o, this);
  // The heading above the row serves both the picture and this input, so the field's own label
  // would be a duplicate.
  _captcha->label()->hide();
  captchaRow->addWidget(_captchaBox, 0, Qt::AlignVCenter);
  captchaRow->addWidget(_captcha, 1);
  captchaColumn->addLayout(captchaRow);
  f->addLayout(captchaColumn);
  f->addSpacing(8);

  _loginButton = new PqPrimaryButton(
      QStringLiteral("登录"), [this] { _onLogin(); }, this);
  f->addWidget(_loginButton);

  auto *links = new QHBoxLayout;
  _registerButton = makeTextButton(QStringLiteral("注册新账号"), this);
  _forgotButton = makeTextButton(QStringLiteral("忘记密码？"), this);
  links->addWidget(_registerButton);
  links->addStretch();
  links->addWidget(_forgotButton);
  f->addLayout(links);
  f->addStretch();

  auto *agree =
      makeLinkLabel(QStringLiteral("登录即代表您同意") +
                        linkHtml(QStringLiteral("/agreement"), QStringLiteral("《服务协议》")) +
                        QStringLiteral("与") +
                        linkHtml(QStringLiteral("/privacy"), QStringLiteral("《隐私政策》")),
                    this);
  agree->setAlignment(Qt::AlignHCenter);
  f->addWidget(agree);
  auto *version = new QLabel(versionLine, this);
  version->setProperty(kTextStyleProperty, "bodySmall");
  version->setAlignment(Qt::AlignHCenter);
  f->addWidget(version);

  connect(_captchaBox, &CaptchaBox::clicked, this, [this] { fetchCaptcha(); });
  connect(_registerButton, &QPushButton::clicked, this,
          [] { pushLocation(QStringLiteral("/register")); });
  connect(_forgotButton, &QPushButton::clicked, this,
          [] { pushLocation(QStringLiteral("/forgot-password")); });
  submitOnEnter({_phone, _password, _captcha}, [this] { _onLogin(); });

  // Keyboard order follows the form; the captcha box comes after its input.
  setTabOrder(_phone->lineEdit(), _password->lineEdit());
  setTabOrder(_password->lineEdit(), _captcha->lineEdit());
  setTabOrder(_captcha->lineEdit(), _captchaBox);
  setTabOrder(_captchaBox, _loginButton);
  setFocusProxy(_phone->lineEdit());
}

void LoginPage::showEvent(QShowEvent *event) {
  // Only an empty field is filled, so a number already typed survives hiding and showing the page.
  // With nothing stored the field stays empty.
  if (_phone->text().isEmpty())
    _phone->setText(StorageService::get<QString>(QStringLiteral("last_phone")).value_or(QString()));
  AuthFormPage::showEvent(event);
}

QCoro::Task<void> LoginPage::fetchCaptcha() {
  // Further clicks during a fetch are dropped, so two replies cannot compete over the picture and
  // its generation. Success and a caught error both fall through to the reset at the end; the
  // early returns skip it only because the page is gone.
  if (_fetchingCaptcha) co_return;
  _fetchingCaptcha = true;
  QPointer<LoginPage> self(this);
  const auto keep = gatewayRef();
  AuthGateway &gw = *keep;
  try {
    if (!gw.connected()) co_await gw.connect();
    auto fetched = gw.getImageCode();
    const QString image = co_await fetched;
    if (!self) co_return;
    _captchaBox->setImageBase64(image);
    // Recorded together with the picture for _login to compare. When a fetch throws, this line is
    // skipped and the earlier number stays.
    _captchaGeneration = gw.connectGeneration();
  } catch (const std::exception &e) {
    if (!self) co_return;
    toast(QStringLiteral("获取验证码失败: ") + authErrorText(e));
  }
  _fetchingCaptcha = false;
}

// Checks the input without touching the network and hands trimmed copies to _login. The password
// alone is not trimmed, since spaces may belong to it. Exactly 6 characters pass.
QCoro::Task<void> LoginPage::_onLogin() {
  if (_loginButton->isBusy()) co_return;
  const QString phone = _phone->text().trimmed();
  const QString password = _password->text();
  const QString captcha = _captcha->text().trimmed();
  if (!isValidPhone(phone)) {
    toast(QStringLiteral("请输入正确的11位手机号"));
    co_return;
  }
  if (password.size() < 6) {
    toast(QStringLiteral("密码至少6位"));
    co_return;
  }
  if (captcha.isEmpty()) {
    toast(QStringLiteral("请输入图形验证码"));
    co_return;
  }
  co_await _login(phone, password, captcha);
}

// The strings are taken by value so that the coroutine frame owns them: edits to the fields, or
// the end of the page, cannot change them while the connection opens.
QCoro::Task<void> LoginPage::_login(QString phone, QString password, QString captcha) {
  QPointer<LoginPage> self(this);
  const auto keep = gatewayRef();
  AuthGateway &gw = *keep;
  // Busy from here on, so a second Enter cannot start a second sign-in while
  // the connection opens.
  _loginButton->setBusy(true);
  if (!gw.connected()) {
    try {
      co_await gw.connect();
    } catch (const std::exception &) {
      // A connection that did not open shows up as a new generation below.
    }
    if (!self) co_return;
  }
  // With a picture from generation 3 and a connection reopened as 4, the typed captcha is useless
  // and sign-in stops here. An empty optional is unequal to every int, so signing in before the
  // first picture was fetched takes this path too.
  if (_captchaGeneration != gw.connectGeneration()) {
    _loginButton->setBusy(false);
    toast(QStringLiteral("连接已重连，验证码已刷新，请重新输入"));
    _captcha->setText({});
    // Not awaited: the fetch runs on by itself and reports its own errors.
    fetchCaptcha();
    co_return;
  }

  // Stored before the attempt, so the phone is remembered even if the sign-in fails.
  StorageService::set(QStringLiteral("last_phone"), phone);
  try {
    auto signedIn = gw.login(phone, password, captcha);
    co_await signedIn;
    if (!self) co_return;
    _loginButton->setBusy(false);
    toast(QStringLiteral("登录成功"));
    goLocation(QStringLiteral("/"));
  } catch (const std::exception &e) {
    if (!self) co_return;
    _loginButton->setBusy(false);
    toast(authErrorText(e));
    // The next attempt gets a new picture, whatever the reason for the failure. The button is
    // released first, so it does not wait for the fetch.
    fetchCaptcha();
  }
}

}  // namespace pq
