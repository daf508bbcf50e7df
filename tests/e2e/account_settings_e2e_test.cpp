// The account settings sheet against the stand-in: the nickname is kept,
// the new password signs in, and a deleted account leaves nothing signed in.
#include "screens_fixture.h"

#include "data/socket/socket_connection_notifier.h"
#include "ui/app/shell_dialog.h"
#include "ui/auth/login_page.h"
#include "ui/settings/account_settings_dialog.h"
#include "ui/widgets/pq_primary_button.h"
#include "ui/widgets/pq_text_field.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using pq::AccountSettingsDialog;
using pqtest::spinUntil;

// Works the account settings sheet through its widgets, then checks the outcome on both sides: in
// the client's session and stored data, and by a separate serverLogin(). Each test starts the
// shell and signs in before openSheet(), which needs the window and the signed-in user. Messages
// are split by where they appear: sheetToasts records those on the sheet, while the fixture's
// toasts receives the success message that outlives it.
class AccountSettingsEndToEnd : public pqtest::ScreensEndToEnd {
 protected:
  AccountSettingsDialog *openSheet() {
    sheet = AccountSettingsDialog::show(app->window(), user(), registry->api());
    // A new log for each sheet, since it is bound to the widget it watches.
    sheetToasts = std::make_unique<pqtest::ToastLog>(sheet);
    QTest::qWait(20);
    return sheet;
  }
  // A closed sheet may be hidden or already deleted; the QPointer turns null in the second case,
  // so it is tested before use.
  bool sheetClosed() const { return !sheet || !sheet->isVisible(); }

  QPointer<AccountSettingsDialog> sheet;
  std::unique_ptr<pqtest::ToastLog> sheetToasts;
};

TEST_F(AccountSettingsEndToEnd, ANewNicknameIsKeptByTheServerAndTheSession) {
  startShell();
  ASSERT_TRUE(signIn()) << qPrintable(lastError);
  const QString name = QStringLiteral("缠论老手");
  openSheet();
  // Inserts at the cursor as typing does, so the exact match below also needs the field to open
  // empty or with its text selected.
  sheet->nicknameField()->lineEdit()->insert(name);
  QTest::mouseClick(sheet->saveNicknameButton(), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return sheetClosed(); }, 10000)) << qPrintable(sheetToasts->last());
  EXPECT_EQ(toasts->last(), QStringLiteral("修改成功"));
  EXPECT_EQ(user().state().userInfo()->account, name);
  // The stored copy is checked apart from the live state, because a later start reads the user
  // from storage.
  const auto stored = pq::StorageService::getJson(pq::StorageService::userInfoKey);
  ASSERT_TRUE(stored);
  EXPECT_EQ(pq::UserInfo::fromJson(*stored).account, name);
  // A fresh login returns the server's own record, which shows that the name did not change on the
  // client alone.
  const auto again = serverLogin(QStringLiteral("13800000000"), server->demoPassword());
  ASSERT_TRUE(again) << qPrintable(lastError);
  EXPECT_EQ(pq::UserInfo::fromJson(*again).account, name);
}

TEST_F(AccountSettingsEndToEnd, TheChangedPasswordSignsInTrimmedAndTheOldOneNoLonger) {
  // An account of its own, so the demo account's password stays usable.
  const QString phone = QStringLiteral("13900000101");
  startShell();
  ASSERT_TRUE(registerAccount(phone, QStringLiteral("oldpass1"))) << qPrintable(lastError);
  ASSERT_TRUE(signIn(phone, QStringLiteral("oldpass1"))) << qPrintable(lastError);
  openSheet();
  QTest::mouseClick(sheet->tabButton(AccountSettingsDialog::passwordTab), Qt::LeftButton);
  // The first three and last four digits stay visible.
  EXPECT_EQ(sheet->phoneLabel()->text(), QStringLiteral("手机号：139****0101"));
  QTest::mouseClick(sheet->sendCodeButton(), Qt::LeftButton);
  const QString code = server->waitForCode(QStringLiteral("sms"), 10000);
  ASSERT_FALSE(code.isEmpty());
  // The server can have issued the code before the sheet has handled the reply, so the countdown
  // is waited for separately.
  ASSERT_TRUE(spinUntil([&] { return sheet->countdown() > 0; }, 5000));
  EXPECT_EQ(sheetToasts->last(), QStringLiteral("验证码已发送"));
  EXPECT_TRUE(sheet->sendCodeButton()->text().endsWith(QLatin1Char('s')));
  EXPECT_FALSE(sheet->sendCodeButton()->isEnabled());

  sheet->smsCodeField()->setText(code);
  // Only this field has outer spaces. The two match only if they are trimmed before being
  // compared, and the login below shows that the trimmed form was stored.
  sheet->newPasswordField()->setText(QStringLiteral("  newpass9  "));
  sheet->confirmPasswordField()->setText(QStringLiteral("newpass9"));
  QTest::mouseClick(sheet->changePasswordButton(), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return sheetClosed(); }, 10000)) << qPrintable(sheetToasts->last());
  EXPECT_EQ(toasts->last(), QStringLiteral("密码修改成功"));
  EXPECT_TRUE(serverLogin(phone, QStringLiteral("newpass9"))) << qPrintable(lastError);
  EXPECT_FALSE(serverLogin(phone, QStringLiteral("oldpass1")));
  // Read directly after the refused login, as each failing call may replace lastError.
  EXPECT_EQ(lastError, QStringLiteral("手机号或密码错误"));
}

TEST_F(AccountSettingsEndToEnd, DeletingTheAccountLeavesNothingSignedInAndItCannotSignInAgain) {
  const QString phone = QStringLiteral("13900000102");
  const QString password = QStringLiteral("goodbye1");
  startShell();
  ASSERT_TRUE(registerAccount(phone, password)) << qPrintable(lastError);
  ASSERT_TRUE(signIn(phone, password)) << qPrintable(lastError);
  pq::SocketConnectionNotifier &connection = registry->socketConnection();
  ASSERT_TRUE(connection.state().connected);
  // Waits for the home page first, so that reaching the login page later is a real change of
  // location.
  ASSERT_TRUE(spinUntil([&] { return router().currentLocation() == QStringLiteral("/"); }, 5000));

  openSheet();
  sheet->selectTab(AccountSettingsDialog::deleteTab);
  QTest::mouseClick(sheet->deleteButton(), Qt::LeftButton);
  QTest::qWait(20);
  // The delete button only opens this confirmation; the account is deleted after its own button is
  // clicked.
  auto *confirm = sheet->findChild<pq::ShellDialog *>(QStringLiteral("deleteConfirmation"));
  ASSERT_NE(confirm, nullptr);
  QTest::mouseClick(confirm->button(QStringLiteral("确认注销")), Qt::LeftButton);
  ASSERT_TRUE(
      spinUntil([&] { return router().currentLocation() == QStringLiteral("/login"); }, 10000))
      << qPrintable(sheetToasts->last());

  EXPECT_TRUE(sheetClosed());
  EXPECT_NE(qobject_cast<pq::LoginPage *>(router().currentPage()), nullptr);
  EXPECT_EQ(toasts->last(), QStringLiteral("账号已注销"));
  // Compared with a default state, so any field left over from the session fails the test.
  EXPECT_EQ(user().state(), pq::UserState());
  EXPECT_EQ(connection.state(), pq::SocketConnectionState{});
  EXPECT_FALSE(client->connected());
  EXPECT_FALSE(client->loggedIn());
  EXPECT_FALSE(pq::StorageService::getJson(pq::StorageService::userInfoKey));
  // A missing token and an empty one both count as signed out.
  EXPECT_EQ(pq::StorageService::get<QString>(pq::StorageService::tokenKey).value_or(QString()),
            QString());
  EXPECT_FALSE(serverLogin(phone, password));
  // A deleted account gets the same answer as a wrong password.
  EXPECT_EQ(lastError, QStringLiteral("手机号或密码错误"));
}

}  // namespace
