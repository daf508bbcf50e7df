// The sign-in, registration and password reset screens against a scripted
// gateway.
#include "ui/app/app_fake_navigator.h"
#include "ui/auth/auth_fakes.h"
#include "ui/ui_fixture.h"

#include "core/storage/storage_service.h"
#include "ui/auth/captcha_box.h"
#include "ui/auth/forgot_password_page.h"
#include "ui/auth/login_page.h"
#include "ui/auth/register_page.h"
#include "ui/auth/sms_code_row.h"
#include "ui/widgets/pq_primary_button.h"
#include "ui/widgets/pq_text_field.h"
#include "ui/widgets/pq_toast.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <functional>

using pqtest::FakeAuthGateway;

namespace {

const QString kPhone = QStringLiteral("13800000000");

// Runs the event loop for 15 ms so that clicks, the page's coroutines and their toasts take effect
// before the checks. The fake answers without delay unless loginGate holds it, so this short turn
// is enough.
void pump() {
  QTest::qWait(15);
}

// Each test opens a page on the shared fake gateway, drives its widgets, and checks three things:
// the last toast, the gateway's records and the navigator's calls. The gateway is handed over when
// a page is opened, so a test that replaces it must do so before calling open.
class AuthPagesTest : public pqtest::UiFixture {
 public:
  template <typename Page>
  std::unique_ptr<Page> open() {
    auto page = std::make_unique<Page>(gateway);
    page->resize(1280, 800);
    page->show();
    // Replaces the log of the page opened before, so toasts follows only the newest page and
    // starts afresh with it.
    toasts = std::make_unique<pqtest::ToastLog>(page.get());
    return page;
  }
  static void click(QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton); }

  std::shared_ptr<FakeAuthGateway> gateway = std::make_shared<FakeAuthGateway>();
  pqtest::FakeNavigator navigator;
  std::unique_ptr<pqtest::ToastLog> toasts;
};

// ---- sign-in ----

TEST_F(AuthPagesTest, SignInChecksItsFieldsInOrderBeforeAskingTheServer) {
  struct Case {
    const char *phone, *password, *captcha;
    const char *toast;
  };
  // Each row fails one check while the fields before it are valid, which pins the order phone,
  // password, captcha. The phones fail by length (10 digits) and by prefix (12). Five spaces and a
  // 1 make six characters, so that password passes and the blank captcha is what gets reported.
  const Case cases[] = {
      {"1380000000", "secret1", "ab12", "请输入正确的11位手机号"},
      {"12800000000", "secret1", "ab12", "请输入正确的11位手机号"},
      {"13800000000", "12345", "ab12", "密码至少6位"},
      {"13800000000", "     1", "  ", "请输入图形验证码"},  // the password is not trimmed
  };
  auto page = open<pq::LoginPage>();
  // Fetches a captcha first, so the refusals below come from the fields and not from a missing
  // picture.
  click(page->captchaBox());
  pump();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.toast);
    page->phoneField()->setText(QString::fromUtf8(c.phone));
    page->passwordField()->setText(QString::fromUtf8(c.password));
    page->captchaField()->setText(QString::fromUtf8(c.captcha));
    click(page->loginButton());
    pump();
    EXPECT_EQ(toasts->last(), QString::fromUtf8(c.toast));
  }
  EXPECT_TRUE(gateway->logins.empty());
  // A refused form must not leave its phone behind for later screens.
  EXPECT_FALSE(pq::StorageService::get<QString>(QStringLiteral("last_phone")));
}

TEST_F(AuthPagesTest, SignInSucceedsOnceAndGoesHome) {
  auto page = open<pq::LoginPage>();
  EXPECT_EQ(gateway->imageFetches, 0) << "no captcha before the user asks";
  EXPECT_TRUE(page->phoneField()->text().isEmpty());
  click(page->captchaBox());
  pump();
  EXPECT_TRUE(page->captchaBox()->hasImage());

  // Holds the sign-in open, so the busy state and a second submit can be observed before the
  // answer.
  gateway->loginGate.emplace();
  page->phoneField()->setText(kPhone);
  page->passwordField()->setText(QStringLiteral("secret1"));
  page->captchaField()->setText(QStringLiteral("ab12"));
  QTest::keyClick(page->captchaField()->lineEdit(), Qt::Key_Return);
  pump();
  EXPECT_TRUE(page->loginButton()->isBusy());
  QTest::keyClick(page->passwordField()->lineEdit(), Qt::Key_Return);
  pump();
  EXPECT_EQ(gateway->logins.size(), 1u) << "a second Enter while signing in starts nothing";
  // The gate is still closed here, so the phone is stored without waiting for the server's answer.
  EXPECT_EQ(pq::StorageService::get<QString>(QStringLiteral("last_phone")), kPhone);

  // Lets the waiting sign-in finish; the toast and the move to the home screen follow from it.
  gateway->loginGate->complete(true);
  pump();
  ASSERT_EQ(gateway->logins.size(), 1u);
  EXPECT_EQ(gateway->logins.front(), (QStringList{kPhone, "secret1", "ab12"}));
  EXPECT_FALSE(page->loginButton()->isBusy());
  EXPECT_EQ(toasts->last(), "登录成功");
  EXPECT_EQ(navigator.calls, QStringList{"go /"});
}

TEST_F(AuthPagesTest, FailedSignInShowsTheServerTextAndFetchesANewCaptcha) {
  // The leading "Exception: " is there to be stripped: the toast below shows only the text after
  // it.
  gateway->loginError = QStringLiteral("Exception: 验证码错误");
  auto page = open<pq::LoginPage>();
  click(page->captchaBox());
  pump();
  page->phoneField()->setText(kPhone);
  page->passwordField()->setText(QStringLiteral("secret1"));
  page->captchaField()->setText(QStringLiteral("ab12"));
  click(page->loginButton());
  pump();
  EXPECT_EQ(toasts->last(), "验证码错误");
  // One fetch from the click on the box and one made by the page after the failure.
  EXPECT_EQ(gateway->imageFetches, 2);
  EXPECT_FALSE(page->loginButton()->isBusy());
  EXPECT_TRUE(navigator.calls.isEmpty());
}

TEST_F(AuthPagesTest, CaptchaIsOnlyAcceptedOnTheConnectionThatIssuedIt) {
  struct Case {
    const char *name;
    std::function<void(FakeAuthGateway &)> between;  // after the fetch, before signing in
    bool fetchFirst;
  };
  // Three ways to hold no valid captcha. The first raises the generation from 1 to 2 while still
  // connected. The second only drops the connection; submitting calls the fake's connect, which
  // raises the generation itself. The third has no picture at all, so its fetch count starts from
  // 0.
  const Case cases[] = {
      {"reconnected meanwhile", [](FakeAuthGateway &g) { ++g.generation; }, true},
      {"connection dropped, reopened on submit", [](FakeAuthGateway &g) { g.isConnected = false; },
       true},
      {"never fetched", [](FakeAuthGateway &) {}, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // A new gateway for each row resets the generation and the records, and it has to exist before
    // the page is opened.
    gateway = std::make_shared<FakeAuthGateway>();
    auto page = open<pq::LoginPage>();
    if (c.fetchFirst) click(page->captchaBox());
    pump();
    const int fetched = gateway->imageFetches;
    c.between(*gateway);
    page->phoneField()->setText(kPhone);
    page->passwordField()->setText(QStringLiteral("secret1"));
    page->captchaField()->setText(QStringLiteral("ab12"));
    click(page->loginButton());
    pump();
    EXPECT_EQ(toasts->last(), "连接已重连，验证码已刷新，请重新输入");
    // The old code is cleared along with the picture, so the user cannot send it against the new
    // one.
    EXPECT_TRUE(page->captchaField()->text().isEmpty());
    EXPECT_EQ(gateway->imageFetches, fetched + 1);
    // The stale code is stopped in the page and never reaches the server.
    EXPECT_TRUE(gateway->logins.empty());
    EXPECT_FALSE(page->loginButton()->isBusy());

    // The new captcha is good on the connection it came from.
    page->captchaField()->setText(QStringLiteral("cd34"));
    click(page->loginButton());
    pump();
    // Exactly one sign-in: the first submit was held back and this one went through without
    // another refresh.
    EXPECT_EQ(gateway->logins.size(), 1u);
  }
}

TEST_F(AuthPagesTest, CaptchaBoxShowsThePlaceholderWithoutAPicture) {
  struct Case {
    const char *name;
    std::optional<QString> error;
    QString image;
    bool hasImage;
    QString toast;
  };
  // The picture is accepted as bare base64 and with a data URL prefix. Text that does not load as
  // a picture leaves the placeholder without a toast, while a failed request also reports why.
  const Case cases[] = {
      {"picture", std::nullopt, pqtest::captchaBase64(), true, {}},
      {"data url", std::nullopt, "data:image/png;base64," + pqtest::captchaBase64(), true, {}},
      {"not a picture", std::nullopt, QStringLiteral("bm90IGFuIGltYWdl"), false, {}},
      {"request failed",
       QStringLiteral("Exception: 请求超时"),
       {},
       false,
       QStringLiteral("获取验证码失败: 请求超时")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    gateway->imageError = c.error;
    gateway->image = c.image;
    auto page = open<pq::LoginPage>();
    // Dropped only after the page is open, so the connect counted below comes from the click on
    // the box.
    gateway->isConnected = false;
    click(page->captchaBox());
    pump();
    EXPECT_EQ(gateway->connects, 1) << "the client is connected first";
    // The same gateway serves all the rows, so the counter starts again for the next one.
    gateway->connects = 0;
    EXPECT_EQ(page->captchaBox()->hasImage(), c.hasImage);
    // Each page has its own toast log, so an empty text here means this page showed none.
    EXPECT_EQ(toasts->last(), c.toast);
  }
}

TEST_F(AuthPagesTest, SignInLinksOpenTheirScreens) {
  auto page = open<pq::LoginPage>();
  click(page->registerButton());
  click(page->forgotButton());
  EXPECT_EQ(navigator.calls, (QStringList{"push /register", "push /forgot-password"}));
}

// ---- registration ----

struct FormCase {
  const char *name;
  const char *phone, *password, *confirm, *sms;
  const char *toast;  // "" when the request is sent
};

// The fields the registration and password reset screens share.
template <typename Page>
void fill(Page &page, const FormCase &c) {
  page.phoneField()->setText(QString::fromUtf8(c.phone));
  page.passwordField()->setText(QString::fromUtf8(c.password));
  page.confirmField()->setText(QString::fromUtf8(c.confirm));
  page.smsRow()->field()->setText(QString::fromUtf8(c.sms));
}

TEST_F(AuthPagesTest, RegistrationChecksItsFieldsInOrder) {
  const QString longPassword(100, QLatin1Char('x'));
  // As in the sign-in table, each row breaks one rule and keeps the earlier fields valid, giving
  // the order phone, password length, confirmation, code. A code of two spaces counts as missing.
  const FormCase cases[] = {
      {"bad phone", "1380000000", "secret1", "secret1", "123456", "手机号不合法"},
      {"short password", "13800000000", "12345", "12345", "123456", "密码至少6位"},
      {"different confirmation", "13800000000", "secret1", "secret2", "123456", "两次密码不一致"},
      {"no code", "13800000000", "secret1", "secret1", "  ", "请输入验证码"},
  };
  auto page = open<pq::RegisterPage>();
  click(page->registerButton());
  pump();
  // The fields are still empty at this point, so this toast shows that the agreement is checked
  // before any of them.
  EXPECT_EQ(toasts->last(), "请先同意用户协议");
  page->agreeBox()->setChecked(true);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    fill(*page, c);
    click(page->registerButton());
    pump();
    EXPECT_EQ(toasts->last(), QString::fromUtf8(c.toast));
  }
  EXPECT_TRUE(gateway->registrations.empty());

  // Any length up to the field's 100 characters is accepted here.
  page->passwordField()->setText(longPassword);
  // The phone is still the valid one from the last row and the box is still ticked, so only the
  // passwords and the code need new values.
  page->confirmField()->setText(longPassword);
  page->smsRow()->field()->setText(QStringLiteral("654321"));
  click(page->registerButton());
  pump();
  ASSERT_EQ(gateway->registrations.size(), 1u);
  EXPECT_EQ(gateway->registrations.front().password, longPassword);
  EXPECT_EQ(gateway->registrations.front().smsCode, "654321");
}

TEST_F(AuthPagesTest, InvitationCodeFollowsTheServersRule) {
  struct Case {
    bool required;
    const char *invite;
    const char *label;
    const char *toast;
    int sent;
  };
  // A blank code is refused only when the server requires one. In the last row 0042 must arrive
  // with its leading zeros, so the code has to be handled as text and not as a number.
  const Case cases[] = {
      {false, "", "邀请码（选填）", "注册成功", 1},
      {true, " ", "邀请码（必填）", "请填写邀请码", 0},
      {true, "0042", "邀请码（必填）", "注册成功", 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.label);
    gateway = std::make_shared<FakeAuthGateway>();
    // Set before the page is opened, because the label is read straight after.
    gateway->inviteRequired = c.required;
    auto page = open<pq::RegisterPage>();
    EXPECT_EQ(page->inviteField()->label()->text(), QString::fromUtf8(c.label));
    page->phoneField()->setText(kPhone);
    page->passwordField()->setText(QStringLiteral("secret1"));
    page->confirmField()->setText(QStringLiteral("secret1"));
    page->smsRow()->field()->setText(QStringLiteral("123456"));
    page->inviteField()->setText(QString::fromUtf8(c.invite));
    page->agreeBox()->setChecked(true);
    click(page->registerButton());
    pump();
    EXPECT_EQ(toasts->last(), QString::fromUtf8(c.toast));
    // Stops the test on a wrong count, so front() below is never called on an empty list.
    ASSERT_EQ(int(gateway->registrations.size()), c.sent);
    if (c.sent) {
      EXPECT_EQ(gateway->registrations.front().inviteCode, QString::fromUtf8(c.invite));
    }
  }
}

TEST_F(AuthPagesTest, RegistrationSuccessRemembersThePhoneAndGoesBack) {
  // Built while no phone is stored and kept alive, so its field can only be filled later by being
  // shown again. Opening the registration page moves toasts over to that page.
  auto login = open<pq::LoginPage>();
  EXPECT_TRUE(login->phoneField()->text().isEmpty());
  login->hide();  // covered by the registration screen, as in the router's stack
  auto page = open<pq::RegisterPage>();
  EXPECT_TRUE(page->phoneField()->text().isEmpty());
  page->phoneField()->setText(QStringLiteral("13900000001"));
  page->passwordField()->setText(QStringLiteral("secret1"));
  page->confirmField()->setText(QStringLiteral("secret1"));
  page->smsRow()->field()->setText(QStringLiteral("123456"));
  page->agreeBox()->setChecked(true);
  click(page->registerButton());
  pump();
  EXPECT_EQ(toasts->last(), "注册成功");
  EXPECT_EQ(navigator.calls, QStringList{"pop"});
  EXPECT_EQ(pq::StorageService::get<QString>(QStringLiteral("last_phone")), "13900000001");
  login->show();  // revealed by the pop
  // The page was not rebuilt, so it reads the stored phone when shown and not only when
  // constructed.
  EXPECT_EQ(login->phoneField()->text(), "13900000001");

  // The fake navigator only records the pop, so the page is still here and can be submitted again
  // to see a refusal.
  gateway->registerError = QStringLiteral("Exception: 该手机号已注册");
  click(page->registerButton());
  pump();
  EXPECT_EQ(toasts->last(), "该手机号已注册");
  EXPECT_FALSE(page->registerButton()->isBusy());
  // Still the single pop of the first submit: a refused registration stays on its screen.
  EXPECT_EQ(navigator.calls, QStringList{"pop"});

  // Every later sign-in or registration screen starts from it.
  EXPECT_EQ(open<pq::RegisterPage>()->phoneField()->text(), "13900000001");
  EXPECT_EQ(open<pq::LoginPage>()->phoneField()->text(), "13900000001");
}

TEST_F(AuthPagesTest, AgreementRowTogglesOutsideItsLinks) {
  auto page = open<pq::RegisterPage>();
  QWidget *row = page->agreeBox()->parentWidget();
  // Two pixels in from the right edge at mid height, which hits the row itself and not the box or
  // a link.
  QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 2, row->height() / 2));
  EXPECT_TRUE(page->agreeBox()->isChecked());
  // A click on the box must toggle it once. If the row reacted to the same click too, the box
  // would end up checked again.
  click(page->agreeBox());
  EXPECT_FALSE(page->agreeBox()->isChecked());
}

// ---- password reset ----

TEST_F(AuthPagesTest, PasswordResetChecksLengthSixToTwenty) {
  // The limits are tried from both sides: 5 and 21 characters are refused and 20 is accepted. The
  // accepted row comes last because it is the only one that sends a request and starts the delayed
  // close.
  const FormCase cases[] = {
      {"bad phone", "2380000000", "secret1", "secret1", "123456", "手机号不合法"},
      {"five", "13800000000", "12345", "12345", "123456", "密码需6-20位"},
      {"twenty-one", "13800000000", "abcdefghij0123456789x", "abcdefghij0123456789x", "123456",
       "密码需6-20位"},
      {"different confirmation", "13800000000", "secret1", "secret", "123456", "两次密码不一致"},
      {"no code", "13800000000", "secret1", "secret1", "", "请输入验证码"},
      {"twenty", "13800000000", "abcdefghij0123456789", "abcdefghij0123456789", "123456",
       "密码重置成功"},
  };
  auto page = open<pq::ForgotPasswordPage>();
  // Much longer than the 15 ms of pump, so the check that nothing has been popped yet is not a
  // race, and still well inside the 1000 ms wait at the end.
  page->setCloseDelay(std::chrono::milliseconds(300));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    fill(*page, c);
    click(page->submitButton());
    pump();
    EXPECT_EQ(toasts->last(), QString::fromUtf8(c.toast));
  }
  // One request for six rows: the five refused ones never reached the gateway.
  ASSERT_EQ(gateway->registrations.size(), 1u);
  EXPECT_EQ(gateway->registrations.front().password, "abcdefghij0123456789");
  EXPECT_EQ(pq::StorageService::get<QString>(QStringLiteral("last_phone")), "13800000000")
      << "the sign-in screen it returns to is filled from it";
  // The reset goes through the same registerAccount call as a registration, with the invitation
  // code left empty.
  EXPECT_TRUE(gateway->registrations.front().inviteCode.isEmpty());
  EXPECT_TRUE(navigator.calls.isEmpty()) << "the success message stays a moment";
  EXPECT_TRUE(QTest::qWaitFor([&] { return navigator.calls == QStringList{"pop"}; }, 1000));
}

TEST_F(AuthPagesTest, PasswordResetFailureShowsTheServerText) {
  gateway->registerError = QStringLiteral("Exception: 验证码错误");
  auto page = open<pq::ForgotPasswordPage>();
  page->phoneField()->setText(kPhone);
  page->passwordField()->setText(QStringLiteral("secret1"));
  page->confirmField()->setText(QStringLiteral("secret1"));
  page->smsRow()->field()->setText(QStringLiteral("123456"));
  // Submits with Enter from the code field, where the test above uses the button.
  QTest::keyClick(page->smsRow()->field()->lineEdit(), Qt::Key_Return);
  pump();
  EXPECT_EQ(toasts->last(), "验证码错误");
  EXPECT_FALSE(page->submitButton()->isBusy());
  QTest::qWait(50);
  // After a failure the user stays on the form to correct it.
  EXPECT_TRUE(navigator.calls.isEmpty());
}

// ---- shared ----

TEST_F(AuthPagesTest, EnterSubmitsEveryForm) {
  struct Case {
    const char *name;
    // Returns the page as a plain QWidget so that one table can hold three page types; the fields
    // are then found by type and not through the page's own accessors.
    std::function<std::unique_ptr<QWidget>(AuthPagesTest &)> open;
    const char *toast;  // the first check of an empty form
  };
  const Case cases[] = {
      {"sign-in", [](AuthPagesTest &t) { return t.open<pq::LoginPage>(); },
       "请输入正确的11位手机号"},
      {"registration", [](AuthPagesTest &t) { return t.open<pq::RegisterPage>(); },
       "请先同意用户协议"},
      {"reset", [](AuthPagesTest &t) { return t.open<pq::ForgotPasswordPage>(); }, "手机号不合法"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto page = c.open(*this);
    const auto edits = page->findChildren<QLineEdit *>();
    ASSERT_GE(edits.size(), 3);
    // The second field found, not the last, so Enter has to submit from the middle of a form as
    // well. The assertion above keeps the index in range.
    QTest::keyClick(edits.at(1), Qt::Key_Return);
    pump();
    EXPECT_EQ(toasts->last(), QString::fromUtf8(c.toast));
  }
}

TEST_F(AuthPagesTest, SmsButtonCountsDownAfterASuccessfulSend) {
  auto page = open<pq::RegisterPage>();
  pq::SmsCodeRow *sms = page->smsRow();
  QPushButton *button = sms->button();
  EXPECT_EQ(button->text(), "获取验证码");

  click(button);
  pump();
  EXPECT_EQ(toasts->last(), "手机号不合法");
  // The phone is checked in the page, so an empty one costs no request.
  EXPECT_TRUE(gateway->smsPhones.isEmpty());

  struct Failure {
    std::optional<QString> error;
    bool result;
    const char *toast;
  };
  // A send can fail in two ways: the call throws, and its text is shown, or it answers false, and
  // a general text is shown. The true in the first row is never returned, because the fake throws
  // first.
  const Failure failures[] = {{QStringLiteral("Exception: 发送太频繁"), true, "发送太频繁"},
                              {std::nullopt, false, "发送失败"}};
  page->phoneField()->setText(kPhone);
  for (const auto &f : failures) {
    gateway->smsError = f.error;
    gateway->smsResult = f.result;
    click(button);
    pump();
    EXPECT_EQ(toasts->last(), QString::fromUtf8(f.toast));
    // A failed send starts no countdown, so the user can try again at once.
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), "获取验证码");
  }

  gateway->smsError.reset();
  gateway->smsResult = true;
  // Puts the focus on the button first, so finding it in the code field afterwards proves that the
  // send moved it.
  button->setFocus();
  click(button);
  pump();
  EXPECT_EQ(toasts->last(), "已发送");
  EXPECT_TRUE(sms->field()->lineEdit()->hasFocus()) << "the code goes in the field beside it";
  // The full count is still showing because pump lasts only 15 ms, far less than a real second.
  EXPECT_EQ(button->text(), "120s");
  EXPECT_FALSE(button->isEnabled());
  click(button);
  sms->sendCode();  // not even programmatically while counting down
  // Shortened seconds from here on.
  sms->setTickInterval(std::chrono::milliseconds(2));
  // Two failed sends and one good one, as the fake records a phone before it throws. The click
  // without a phone and the two tries during the countdown added nothing.
  EXPECT_EQ(gateway->smsPhones, (QStringList{kPhone, kPhone, kPhone}));
  // From 120 at 2 ms a tick the countdown takes about 240 ms, well within the 3000 allowed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return button->isEnabled(); }, 3000));
  EXPECT_EQ(button->text(), "获取验证码");
  EXPECT_EQ(sms->remainingSeconds(), 0);
}

// Every toast of these screens appears where it covers no control or text,
// from the minimum window size up.
TEST_F(AuthPagesTest, ToastsCoverNothingOfTheForm) {
  const QSize sizes[] = {{960, 640}, {1280, 800}, {1920, 1080}};
  const QString texts[] = {QStringLiteral("已发送"), QStringLiteral("图形验证码错误，请重新获取"),
                           QStringLiteral("密码重置成功"),
                           QStringLiteral("请输入正确的11位手机号")};
  const std::function<std::unique_ptr<QWidget>(AuthPagesTest &)> screens[] = {
      [](AuthPagesTest &t) { return t.open<pq::LoginPage>(); },
      [](AuthPagesTest &t) { return t.open<pq::RegisterPage>(); },
      [](AuthPagesTest &t) { return t.open<pq::ForgotPasswordPage>(); },
  };
  // Three screens at three sizes with four texts make 36 placements. The texts differ in length,
  // and so does the room the toast needs.
  for (const auto &openScreen : screens) {
    auto page = openScreen(*this);
    for (const QSize size : sizes) {
      // The pump after the resize lets the layout settle, or the positions compared below would
      // belong to the old size.
      page->resize(size);
      pump();
      for (const QString &text : texts) {
        SCOPED_TRACE(testing::Message() << page->metaObject()->className() << " " << size.width()
                                        << "x" << size.height() << " " << text.toStdString());
        // Held through a QPointer, which turns null if the toast is deleted, so the check below
        // fails cleanly instead of reading a dead widget.
        const QPointer<pq::PqToast> toast = pq::showToast(page.get(), text);
        ASSERT_TRUE(toast);
        const QRect shown = toast->geometry();
        for (QWidget *w : page->findChildren<QWidget *>()) {
          // Only labels, buttons and line edits count as content. Plain containers can span the
          // whole page and would overlap any toast.
          const bool content = qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w) ||
                               qobject_cast<QLineEdit *>(w);
          // The toast is a child of the page too and would otherwise be compared with itself;
          // hidden widgets cannot be covered.
          if (w == toast.data() || !content || !w->isVisible()) continue;
          // Nested widgets have positions relative to their own parents, so they are mapped to the
          // page before being compared with the toast's rectangle.
          const QRect at(w->mapTo(page.get(), QPoint(0, 0)), w->size());
          EXPECT_FALSE(shown.intersects(at))
              << w->metaObject()->className() << " " << w->objectName().toStdString();
        }
        // Closed before the next text, so each one is placed without the previous toast still up.
        toast->close();
      }
    }
  }
}

}  // namespace
