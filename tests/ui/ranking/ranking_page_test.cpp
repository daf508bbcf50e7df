// The invitation ranking screen without a server: its rules, the invite
// code that follows the session, a failed load, copying and the picture.
#include "support/toast_log.h"
#include "ui/app/app_fake_navigator.h"
#include "ui/app/app_shell_fixture.h"

#include "ui/ranking/ranking_page.h"
#include "ui/widgets/page_screenshot.h"
#include "ui/widgets/pq_app_bar.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

using pq::RankingPage;

// Positions count from zero. The first three have a colour each, while 3 and 11 expect the same
// one, so the table covers both the start of the shared range and a place well inside it.
TEST(RankingRules, MedalColoursByPosition) {
  const std::pair<int, QRgb> cases[] = {
      {0, 0xFFFFD700}, {1, 0xFFC0C0C0}, {2, 0xFFCD7F32}, {3, 0xFFE6C35C}, {11, 0xFFE6C35C}};
  for (const auto &[position, rgb] : cases)
    EXPECT_EQ(pq::rankingMedalColor(position).rgba(), rgb) << position;
}

// 19 and 20 are the two sides of the switch: the twentieth invitation already gets the second
// text.
TEST(RankingRules, UpgradeNoteChangesAtTwentyInvitations) {
  const QString before =
      QStringLiteral("邀请满20个用户后，可以联系我们，审核后可能会为您免费升级。");
  const QString after =
      QStringLiteral("您已邀请满20个用户，可以联系我们，审核后可能会为您免费升级。");
  EXPECT_EQ(pq::rankingUpgradeNote(0), before);
  EXPECT_EQ(pq::rankingUpgradeNote(19), before);
  EXPECT_EQ(pq::rankingUpgradeNote(20), after);
  EXPECT_EQ(pq::rankingUpgradeNote(35), after);
}

class RankingPageTest : public pqtest::ShellFixture {
 protected:
  // The registry has to exist before open(), which takes the client from it.
  void SetUp() override {
    ShellFixture::SetUp();
    makeRegistry(QStringLiteral("/"), {QStringLiteral("/"), QStringLiteral("/login")});
  }
  // The path chooser outlives a test, and the one set below captures local variables by reference,
  // so it is cleared before another test can call it. The page goes before the base class is torn
  // down because it was built on the registry's client and the session.
  void TearDown() override {
    pq::setScreenshotPathChooser({});
    page.reset();
    ShellFixture::TearDown();
  }
  // The screen over a client that cannot reach its server, loaded once.
  RankingPage &open(std::optional<std::int64_t> personId) {
    pq::UserInfo info = pqtest::demoUser();
    info.personId = personId;
    user().setUser(info);
    page = std::make_unique<RankingPage>(registry->api(), user());
    page->resize(1280, 800);
    // Attached before show() and before any event is handled, so the toast of the failed load is
    // recorded too.
    toastLog = std::make_unique<pqtest::ToastLog>(page.get());
    page->show();
    return *page;
  }
  // Handles events until the load has ended, for at most three seconds; callers assert the result,
  // so a load that hangs fails the test.
  bool loaded() {
    return pqtest::spinUntil([&] { return !page->isLoading(); }, 3000);
  }

  pqtest::FakeNavigator navigator;
  std::unique_ptr<RankingPage> page;
  std::unique_ptr<pqtest::ToastLog> toastLog;
};

TEST_F(RankingPageTest, AFailedLoadIsToldAndTheScreenStillShowsTheUsersOwnPart) {
  open(std::nullopt);
  // No event has run since open(), so the load is still under way here and the screenshot button
  // has to wait for it.
  EXPECT_TRUE(page->isLoading());
  EXPECT_FALSE(page->screenshotButton()->isEnabled());
  ASSERT_TRUE(loaded());
  // Comparing the whole list also checks that the failure is told once.
  EXPECT_EQ(toastLog->texts, QStringList{QStringLiteral("加载排行榜失败")});
  EXPECT_TRUE(page->screenshotButton()->isEnabled());
  EXPECT_EQ(page->inviteCodeLabel()->text(), QStringLiteral("----"));
  EXPECT_FALSE(page->copyButton()->isEnabled());
  // The bracket before the zero pins the whole number: a count of 10 would read ">10</b>" and not
  // match.
  EXPECT_TRUE(page->inviteCountLabel()->text().contains(QStringLiteral(">0</b>")));
  EXPECT_EQ(page->upgradeNoteLabel()->text(), pq::rankingUpgradeNote(0));
  EXPECT_TRUE(page->rows().isEmpty());
  EXPECT_EQ(page->windowTitle(), RankingPage::title);
}

TEST_F(RankingPageTest, TheInviteCodeFollowsTheSessionAndIsCopied) {
  open(std::nullopt);
  ASSERT_TRUE(loaded());
  // The page is already loaded, so the label has to follow the session change by itself. 42 is
  // padded to four digits, and the same text must reach the clipboard and the toast.
  user().setUser(pqtest::demoUser(42));
  EXPECT_EQ(page->inviteCodeLabel()->text(), QStringLiteral("0042"));
  QTest::mouseClick(page->copyButton(), Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("0042"));
  EXPECT_EQ(toastLog->last(), QStringLiteral("邀请码 0042 已复制"));

  QTest::mouseClick(page->contactButton(), Qt::LeftButton);
  EXPECT_EQ(navigator.calls, QStringList{QStringLiteral("push /message")});
}

TEST_F(RankingPageTest, TheScreenshotHoldsTheBarAndTheWholeListAtThreeTimesTheSize) {
  open(7);
  ASSERT_TRUE(loaded());
  QTemporaryDir out;
  QString offered;
  QString path = out.filePath(QStringLiteral("shot.png"));
  // The chooser returns the local path by reference, so the later steps change the answer just by
  // assigning to it.
  pq::setScreenshotPathChooser([&](QWidget *, const QString &suggested) {
    offered = suggested;
    return path;
  });
  // A short window: the list is taller than what is in view.
  page->resize(960, 300);
  QTest::qWait(20);
  const QList<QWidget *> parts = page->screenshotParts();
  ASSERT_EQ(parts.size(), 2);
  const int height = parts[0]->height() + parts[1]->height();
  // Proves that the parts are taller than the 300 pixel window, so the height check on the saved
  // picture fails if just the visible area was drawn.
  ASSERT_GT(height, 300);

  QTest::mouseClick(page->screenshotButton(), Qt::LeftButton);
  // The first toast is the failed load; the second belongs to the screenshot.
  ASSERT_TRUE(pqtest::spinUntil([&] { return toastLog->texts.size() == 2; }, 3000));
  EXPECT_EQ(toastLog->last(), pq::kScreenshotSavedText);
  EXPECT_TRUE(QFileInfo(offered).fileName().startsWith(QStringLiteral("ranking_")));
  EXPECT_TRUE(offered.endsWith(QStringLiteral(".png")));
  QImage saved(path);
  ASSERT_FALSE(saved.isNull());
  // The width is 960 * 3 = 2880 pixels.
  EXPECT_EQ(saved.width(), qCeil(960 * 3.0));
  EXPECT_EQ(saved.height(), qCeil(height * 3.0));

  // A cancelled choice writes nothing and says nothing; a folder that cannot
  // be written says why.
  path.clear();
  QTest::mouseClick(page->screenshotButton(), Qt::LeftButton);
  // Nothing is expected to happen, so there is no condition to wait for, just time in which a
  // wrong toast could appear.
  QTest::qWait(400);
  EXPECT_EQ(toastLog->texts.size(), 2);
  // The folder "missing" was not created, so saving the picture there fails.
  path = out.filePath(QStringLiteral("missing/shot.png"));
  QTest::mouseClick(page->screenshotButton(), Qt::LeftButton);
  ASSERT_TRUE(pqtest::spinUntil([&] { return toastLog->texts.size() == 3; }, 3000));
  EXPECT_TRUE(toastLog->last().startsWith(QStringLiteral("截图失败: ")))
      << qPrintable(toastLog->last());
}

// At the full scale of 3, a page of 1280 x 40000 would become 3840 x 120000, or 460,800,000
// pixels. The scale has to shrink until both the area and the longer side are within their limits,
// while 1280 x 2000 keeps 3.
TEST(PageScreenshot, ALongPageIsRenderedSmallerRatherThanTooBig) {
  EXPECT_DOUBLE_EQ(pq::screenshotScaleFor(1280, 2000), 3.0);
  const qreal tall = pq::screenshotScaleFor(1280, 40000);
  EXPECT_LT(tall, 3.0);
  EXPECT_LE(qint64(1280 * tall) * qint64(40000 * tall), pq::kScreenshotMaxPixels);
  EXPECT_LE(40000 * tall, pq::kScreenshotMaxSide);
}

}  // namespace
