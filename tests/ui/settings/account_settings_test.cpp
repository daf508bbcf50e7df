// The account settings sheet's own checks and the upgrade prompts, over a
// client that is not connected: whatever passes the checks fails with the
// client's "not connected" text, which shows what reached the request.
#include "support/toast_log.h"
#include "ui/app/app_fake_navigator.h"
#include "ui/app/app_shell_fixture.h"

#include "ui/app/shell_dialog.h"
#include "ui/settings/account_access_dialog.h"
#include "ui/settings/account_settings_dialog.h"
#include "ui/widgets/pq_primary_button.h"
#include "ui/widgets/pq_text_field.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

using pq::AccountSettingsDialog;

// The host widget stands in for the application window that the sheet opens over. Checks made by
// the sheet itself raise their toast during the click, so it can be read at once; anything sent to
// the client needs spinUntil(), since its failure arrives later.
class AccountSettingsTest : public pqtest::ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    makeRegistry(QStringLiteral("/login"), {QStringLiteral("/login"), QStringLiteral("/")});
    host.resize(1280, 800);
    // A child widget counts as visible just while its window is shown, and the tests ask the sheet
    // for isVisible().
    host.show();
  }
  // The session is filled in before the sheet is built on it. Each call also starts a new toast
  // log, so the counts in a test begin at zero for that sheet.
  AccountSettingsDialog *open(const pq::UserInfo &info) {
    user().setUser(info);
    sheet = AccountSettingsDialog::show(&host, user(), registry->api());
    sheetToasts = std::make_unique<pqtest::ToastLog>(sheet);
    return sheet;
  }
  // insert() adds at the cursor, so the old text has to be cleared first. The field's own length
  // limit applies to what is inserted.
  void type(pq::PqTextField *field, const QString &text) {
    field->lineEdit()->clear();
    field->lineEdit()->insert(text);
  }
  // Gives queued work, such as layout and deferred deletion, a moment to run.
  static void pump() { QTest::qWait(20); }

  QWidget host;
  pqtest::FakeNavigator navigator;
  // Becomes null if the sheet is deleted after closing, where a plain pointer would dangle.
  QPointer<AccountSettingsDialog> sheet;
  std::unique_ptr<pqtest::ToastLog> sheetToasts;
};

TEST_F(AccountSettingsTest, OpensOnTheNicknameTabAtTheBottomOfTheWindowAndSwitchesTabs) {
  pq::UserInfo info = pqtest::demoUser();
  info.account = QStringLiteral("老王");
  open(info);
  pump();
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(sheet->selectedTab(), AccountSettingsDialog::nicknameTab);
  EXPECT_EQ(sheet->currentNicknameLabel()->text(), QStringLiteral("当前昵称：老王"));
  EXPECT_EQ(sheet->geometry().bottom(), host.geometry().bottom());
  // The sheet starts on tab 0, so going 2, 1, 0 makes each click a real change. The inner loop
  // checks that the other two buttons are released as well.
  for (int tab : {2, 1, 0}) {
    QTest::mouseClick(sheet->tabButton(tab), Qt::LeftButton);
    EXPECT_EQ(sheet->selectedTab(), tab);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(sheet->tabButton(i)->isChecked(), i == tab);
  }
  // The first three and last four digits stay readable and the middle four are masked.
  EXPECT_EQ(sheet->phoneLabel()->text(), QStringLiteral("手机号：138****0000"));
}

TEST_F(AccountSettingsTest, NicknameIsTrimmedLimitedToSixteenAndRequired) {
  open(pqtest::demoUser());
  const QString seventeen = QStringLiteral("一二三四五六七八九十一二三四五六七");
  type(sheet->nicknameField(), seventeen);
  // The seventeenth character is dropped by the field while editing, before any check on saving.
  EXPECT_EQ(sheet->nicknameField()->text(), seventeen.left(16));

  // Four spaces are not an empty field, but nothing is left of them once trimmed, so the name
  // counts as missing.
  type(sheet->nicknameField(), QStringLiteral("    "));
  QTest::mouseClick(sheet->saveNicknameButton(), Qt::LeftButton);
  EXPECT_EQ(sheetToasts->last(), QStringLiteral("请输入新昵称"));

  // Sixteen characters pass the checks and go to the server.
  type(sheet->nicknameField(), seventeen.left(16));
  QTest::mouseClick(sheet->saveNicknameButton(), Qt::LeftButton);
  // The log still holds the toast of the refused name, so the answer to the request is the second
  // one.
  ASSERT_TRUE(pqtest::spinUntil([&] { return sheetToasts->texts.size() == 2; }, 3000));
  EXPECT_EQ(sheetToasts->last(), QStringLiteral("未连接"));
  // After a failed request the button is free again and the sheet stays open, so the user can try
  // once more.
  EXPECT_FALSE(sheet->saveNicknameButton()->isBusy());
  EXPECT_TRUE(sheet->isVisible());
}

// Each of the first five rows breaks one rule and keeps the others, so its toast names the check
// that stopped it. In the third row the password has 11 characters as typed but 5 once trimmed,
// which shows that the length is measured after trimming. The last row passes every check and
// reaches the client.
TEST_F(AccountSettingsTest, PasswordChecksRunInOrderAndTrimTheInputs) {
  struct Case {
    const char *phone, *code, *password, *confirmation;
    const char *toast;
  };
  const Case cases[] = {
      {"", "123456", "secret1", "secret1", "未获取到手机号"},
      {"13800000000", "123456", "abc12", "abc12", "密码至少6位"},
      {"13800000000", "123456", "   abc12   ", "abc12", "密码至少6位"},
      {"13800000000", "123456", "secret1", "secret2", "两次密码不一致"},
      {"13800000000", "  ", "secret1", "secret1", "请输入验证码"},
      // Six letters surrounded by spaces: long enough, equal once trimmed,
      // so the request is made (and fails on the closed channel).
      {"13800000000", "123456", "  abcdef  ", "abcdef", "not connected"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.toast);
    pq::UserInfo info = pqtest::demoUser();
    info.phone = QString::fromUtf8(c.phone);
    open(info);
    sheet->selectTab(AccountSettingsDialog::passwordTab);
    // isVisibleTo() asks whether the label itself is hidden within the sheet. Without a phone
    // number there is nothing to show, so it must be.
    EXPECT_EQ(sheet->phoneLabel()->isVisibleTo(sheet), !info.phone.isEmpty());
    sheet->smsCodeField()->setText(QString::fromUtf8(c.code));
    sheet->newPasswordField()->setText(QString::fromUtf8(c.password));
    sheet->confirmPasswordField()->setText(QString::fromUtf8(c.confirmation));
    QTest::mouseClick(sheet->changePasswordButton(), Qt::LeftButton);
    ASSERT_TRUE(pqtest::spinUntil([&] { return !sheetToasts->texts.isEmpty(); }, 3000));
    EXPECT_EQ(sheetToasts->last(), QString::fromUtf8(c.toast));
    // The next row opens a new sheet over the same host, so this one is closed and given time to
    // go first.
    sheet->close();
    pump();
  }
}

// Without a phone the click is refused on the spot. With one the request is made and fails; the
// test does not fix the wording of that failure, just that it is not the success text. The
// countdown must stay at zero, so that the button remains usable for another try.
TEST_F(AccountSettingsTest, SendingACodeNeedsThePhoneOfTheSessionAndAFailureStartsNoCountdown) {
  pq::UserInfo info = pqtest::demoUser();
  info.phone.clear();
  open(info);
  sheet->selectTab(AccountSettingsDialog::passwordTab);
  QTest::mouseClick(sheet->sendCodeButton(), Qt::LeftButton);
  EXPECT_EQ(sheetToasts->last(), QStringLiteral("未获取到手机号"));
  sheet->close();
  pump();

  open(pqtest::demoUser());
  sheet->selectTab(AccountSettingsDialog::passwordTab);
  QTest::mouseClick(sheet->sendCodeButton(), Qt::LeftButton);
  ASSERT_TRUE(pqtest::spinUntil([&] { return !sheetToasts->texts.isEmpty(); }, 3000));
  EXPECT_NE(sheetToasts->last(), QStringLiteral("验证码已发送"));
  EXPECT_EQ(sheet->countdown(), 0);
  EXPECT_EQ(sheet->sendCodeButton()->text(), AccountSettingsDialog::sendCodeText);
  EXPECT_TRUE(sheet->sendCodeButton()->isEnabled());
}

TEST_F(AccountSettingsTest, DeletionAsksFirstAndCancellingKeepsEverything) {
  open(pqtest::demoUser());
  sheet->selectTab(AccountSettingsDialog::deleteTab);
  QTest::mouseClick(sheet->deleteButton(), Qt::LeftButton);
  pump();
  // The confirmation is a child of the sheet and is found by its object name.
  auto *confirm = sheet->findChild<pq::ShellDialog *>(QStringLiteral("deleteConfirmation"));
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->titleLabel()->text(), QStringLiteral("确认注销"));
  ASSERT_NE(confirm->button(QStringLiteral("确认注销")), nullptr);
  QTest::mouseClick(confirm->button(QStringLiteral("取消")), Qt::LeftButton);
  pump();
  EXPECT_FALSE(sheet->deleteButton()->isBusy());
  // Cancelling leaves no trace: no request error, no busy button, and the session and the sheet as
  // they were.
  EXPECT_TRUE(sheetToasts->texts.isEmpty());
  EXPECT_TRUE(user().state().isAuthenticated());
  EXPECT_TRUE(sheet->isVisible());

  // Confirmed while the server cannot be reached: the error, still signed in.
  QTest::mouseClick(sheet->deleteButton(), Qt::LeftButton);
  pump();
  // Looked up afresh, because the pointer from the first round belongs to the dialog that was
  // cancelled.
  confirm = sheet->findChild<pq::ShellDialog *>(QStringLiteral("deleteConfirmation"));
  ASSERT_NE(confirm, nullptr);
  QTest::mouseClick(confirm->button(QStringLiteral("确认注销")), Qt::LeftButton);
  ASSERT_TRUE(pqtest::spinUntil([&] { return !sheetToasts->texts.isEmpty(); }, 3000));
  EXPECT_EQ(sheetToasts->last(), QStringLiteral("未连接"));
  EXPECT_TRUE(user().state().isAuthenticated());
  EXPECT_FALSE(sheet->deleteButton()->isBusy());
}

TEST_F(AccountSettingsTest, TheSheetClosesWhenTheSessionEndsElsewhere) {
  open(pqtest::demoUser());
  pump();
  ASSERT_TRUE(sheet->isVisible());
  user().logout();
  pump();
  // The sheet may be gone or just hidden by now. The null check comes first because the second
  // half would follow the pointer.
  EXPECT_TRUE(!sheet || !sheet->isVisible());
}

TEST_F(AccountSettingsTest, UpgradePromptRunsItsActionOnlyAfterClosing) {
  struct Case {
    QString button;
    bool upgrades;
  };
  for (const Case &c : {Case{QStringLiteral("取消"), false}, Case{pq::kUpgradeButtonText, true}}) {
    SCOPED_TRACE(c.button.toStdString());
    // wasOpenWhenRun starts as true, so it turns false just when the action has run and found no
    // open prompt.
    bool upgraded = false, wasOpenWhenRun = true, done = false;
    // The coroutine reaches its captures through this lambda object, so the lambda has to stay
    // alive until the prompt has been answered; a temporary would leave them dangling.
    auto prompt = [&]() -> QCoro::Task<void> {
      auto shown = pq::showAccountAccessExpiredDialog(&host, [&] {
        upgraded = true;
        wasOpenWhenRun = pq::openUpgradePrompt(&host) != nullptr;
      });
      co_await shown;
      done = true;
    };
    // The task starts at once and runs until it waits for the prompt; done tells when it has
    // resumed and finished.
    auto running = prompt();
    pump();
    pq::ShellDialog *dialog = pq::openUpgradePrompt(&host);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleLabel()->text(), pq::kAccessExpiredTitle);
    EXPECT_EQ(dialog->messageLabel()->text(), pq::kAccessExpiredMessage);
    QTest::mouseClick(dialog->button(c.button), Qt::LeftButton);
    ASSERT_TRUE(pqtest::spinUntil([&] { return done; }, 2000));
    EXPECT_EQ(upgraded, c.upgrades);
    // After cancelling, the action has not run and the flag still holds its starting value, which
    // says nothing.
    if (c.upgrades) {
      EXPECT_FALSE(wasOpenWhenRun);
    }
  }
}

// The call is given no navigator, yet the fixture's one records the push, so the action finds it
// through the application.
TEST_F(AccountSettingsTest, TheUsualUpgradeActionOpensTheMessages) {
  pq::openUpgradeMessages();
  EXPECT_EQ(navigator.calls, QStringList{QStringLiteral("push /message")});
}

}  // namespace
