// Tutorial videos without a server: the layout and time rules, the player's
// refusals and failures (never showing or logging a signed address's
// query), and the list's failed load and play checks.
#include "support/toast_log.h"
#include "ui/app/app_fake_navigator.h"
#include "ui/app/app_shell_fixture.h"

#include "data/upload/picture_address.h"
#include "ui/app/shell_dialog.h"
#include "ui/settings/account_access_dialog.h"
#include "ui/video/video_list_page.h"
#include "ui/video/video_player_page.h"
#include "ui/video/video_rules.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

namespace {

using pq::VideoListLayout;
using pq::VideoPlayerPage;

// The limits belong to the narrower layout at 1200 and 600 and to the wider one at 900: 1201 gives
// four columns and 1200 three, 900 three and 899 two, 601 two and 600 one. The flag is set for the
// single column alone.
TEST(VideoRules, ColumnsFollowTheWindowWidth) {
  const std::pair<int, VideoListLayout> cases[] = {
      {1300, {4, false}}, {1201, {4, false}}, {1200, {3, false}}, {1000, {3, false}},
      {900, {3, false}},  {899, {2, false}},  {700, {2, false}},  {601, {2, false}},
      {600, {1, true}},   {500, {1, true}},
  };
  for (const auto &[width, layout] : cases)
    EXPECT_EQ(pq::videoListLayoutFor(width), layout) << width;
}

// Part seconds are cut off, so 59,999 ms is still 00:59. 3,725,000 ms is 1 hour, 2 minutes and 5
// seconds, and the hour is dropped to give 02:05. A negative time counts as zero.
TEST(VideoRules, TimesAreMinutesWithinTheHourAndSeconds) {
  const std::pair<qint64, const char *> cases[] = {
      {0, "00:00"}, {59'999, "00:59"}, {61'000, "01:01"}, {3'725'000, "02:05"}, {-5, "00:00"}};
  for (const auto &[ms, text] : cases) EXPECT_EQ(pq::formatVideoTime(ms), QString::fromUtf8(text));
}

// The first address is 26 + 74 = 100 characters, so it is cut to 80 and marked with dots. The
// second has 29 left once its query is gone, which is short enough to need no dots.
TEST(VideoRules, ErrorAddressIsCutToEightyAndNeverShowsTheQuery) {
  const QString path = QStringLiteral("https://media.example.com/") + QString(74, QLatin1Char('v'));
  ASSERT_EQ(path.size(), 100);
  EXPECT_EQ(pq::videoErrorAddress(path), path.left(80) + QStringLiteral("..."));
  EXPECT_EQ(pq::videoErrorAddress(QStringLiteral("https://cdn.example.com/a.mp4?Signature=abc")),
            QStringLiteral("https://cdn.example.com/a.mp4"));
}

TEST(WebAddress, OnlyHttpAndHttpsWithAHostAreOpened) {
  const std::pair<const char *, bool> cases[] = {
      {"https://cdn.example.com/v.mp4", true},
      {"http://127.0.0.1:8080/p.png?x=1", true},
      {"  HTTPS://cdn.example.com/a  ", true},
      {"file:///etc/passwd", false},
      {"ftp://example.com/v.mp4", false},
      {"javascript:alert(1)", false},
      {"/media/v.mp4", false},
      {"https:///v.mp4", false},
      {"\\\\server\\share\\v.mp4", false},
      {"", false},
  };
  for (const auto &[text, ok] : cases)
    EXPECT_EQ(!pq::webAddress(QString::fromUtf8(text)).isEmpty(), ok) << text;
}

// The player page needs neither a client nor a session here, just a parent window, so the plain UI
// fixture is enough. The log is captured from before the page is created, which lets the tests
// check its first lines.
class VideoPlayerTest : public pqtest::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    window.resize(1280, 800);
    window.show();
  }
  // The failure arrives through the event loop, so this handles events until the phase changes. It
  // returns false after ten seconds, and callers assert on that.
  bool failed(VideoPlayerPage *player) {
    return pqtest::spinUntil([&] { return player->phase() == VideoPlayerPage::Phase::failed; },
                             10000);
  }

  pqtest::LogCapture log;
  QWidget window;
};

TEST_F(VideoPlayerTest, AFailedSignedAddressNeverShowsOrLogsItsQuery) {
  const QString secret = QStringLiteral("Signature=TOPSECRET");
  // Nothing listens on port 1: the transfer fails at once.
  auto *player = new VideoPlayerPage(QStringLiteral("https://127.0.0.1:1/clip.mp4?") + secret,
                                     QStringLiteral("第1讲"), &window);
  player->open();
  ASSERT_TRUE(failed(player));
  // A failed page holds no player any more; it keeps the error text and the address without its
  // query.
  EXPECT_EQ(player->player(), nullptr);
  EXPECT_TRUE(player->errorLabel()->text().startsWith(QStringLiteral("错误: ")));
  EXPECT_EQ(player->errorAddressLabel()->text(),
            QStringLiteral("URL: https://127.0.0.1:1/clip.mp4"));
  EXPECT_TRUE(
      log.contains(QStringLiteral("[VideoPlayer] videoUrl = https://127.0.0.1:1/clip.mp4")));
  EXPECT_TRUE(log.contains(QStringLiteral("[VideoPlayer] 初始化失败: ")));
  // These are the places where the address could surface: the error text, both labels and every
  // captured log line. The media error text is included because it could quote the full address.
  for (const QString &text : {player->errorText(), player->errorLabel()->text(),
                              player->errorAddressLabel()->text(), log.lines().join('\n')})
    EXPECT_FALSE(text.contains(QStringLiteral("TOPSECRET"))) << qPrintable(text);

  // Retry releases and prepares again, and fails the same way.
  log.clear();
  QTest::mouseClick(player->retryButton(), Qt::LeftButton);
  // The click goes back to preparing at once, before the new attempt has had time to fail.
  EXPECT_EQ(player->phase(), VideoPlayerPage::Phase::preparing);
  ASSERT_TRUE(failed(player));
  EXPECT_TRUE(log.contains(QStringLiteral("[VideoPlayer] videoUrl = ")));
  player->close();
}

// The refusal ends in the same failed phase as a broken transfer, but with its own text and
// without a player being kept. A local file and a streaming scheme stand for everything outside
// http and https.
TEST_F(VideoPlayerTest, AnAddressThatIsNotHttpIsNeverOpened) {
  for (const QString &address :
       {QStringLiteral("file:///etc/passwd"), QStringLiteral("rtsp://127.0.0.1/live")}) {
    auto *player = new VideoPlayerPage(address, QStringLiteral("x"), &window);
    player->open();
    ASSERT_TRUE(failed(player)) << qPrintable(address);
    EXPECT_TRUE(player->errorText().startsWith(QStringLiteral("不支持的地址")));
    EXPECT_EQ(player->player(), nullptr);
    player->close();
  }
}

TEST_F(VideoPlayerTest, ControlsWaitForAReadyPlayer) {
  auto *player = new VideoPlayerPage(QStringLiteral("https://127.0.0.1:1/a.mp4"),
                                     QStringLiteral("x"), &window);
  player->open();
  // Read straight after open(), while the page is still preparing.
  EXPECT_FALSE(player->playButton()->isEnabled());
  EXPECT_FALSE(player->seekBar()->isEnabled());
  // Called directly, since the disabled controls would swallow a click. Both calls have to cope
  // with there being no player and must not create one.
  player->togglePlaying();  // nothing to play yet
  player->seekToSecond(3);
  EXPECT_EQ(player->player(), nullptr);
  ASSERT_TRUE(failed(player));
  player->close();
}

class VideoListTest : public pqtest::ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    makeRegistry(QStringLiteral("/"), {QStringLiteral("/"), QStringLiteral("/login")});
  }
  // Without a user the session is left untouched. The toast log is attached before the page is
  // shown, so that it also hears what the first load reports.
  pq::VideoListPage &open(std::optional<pq::UserInfo> info) {
    if (info) user().setUser(*info);
    page = std::make_unique<pq::VideoListPage>(registry->api(), user(), registry->pictures());
    page->resize(1280, 800);
    toastLog = std::make_unique<pqtest::ToastLog>(page.get());
    page->show();
    return *page;
  }
  // The page uses the registry's client and pictures, so it goes before the base class takes them
  // down.
  void TearDown() override {
    page.reset();
    ShellFixture::TearDown();
  }

  pqtest::FakeNavigator navigator;
  std::unique_ptr<pq::VideoListPage> page;
  std::unique_ptr<pqtest::ToastLog> toastLog;
};

TEST_F(VideoListTest, AFailedFirstPageOffersARetry) {
  open(pqtest::demoUser());
  EXPECT_TRUE(page->isLoading());
  EXPECT_EQ(page->windowTitle(), QStringLiteral("查看视频"));
  ASSERT_TRUE(pqtest::spinUntil([&] { return !page->isLoading(); }, 3000));
  EXPECT_EQ(page->errorText(), QStringLiteral("加载失败，请稍后重试"));
  EXPECT_TRUE(page->retryButton()->isVisible());
  // Counts the failed requests in the log. The error text is the same before and after the retry,
  // so the count is what proves that a second request was made.
  const auto asked = [&] {
    return log.lines().filter(QStringLiteral("[api] getVideos error")).size();
  };
  ASSERT_EQ(asked(), 1);
  QTest::mouseClick(page->retryButton(), Qt::LeftButton);
  ASSERT_TRUE(pqtest::spinUntil([&] { return !page->isLoading(); }, 3000));
  EXPECT_EQ(asked(), 2);
  EXPECT_EQ(page->errorText(), QStringLiteral("加载失败，请稍后重试"));
  EXPECT_TRUE(page->videos().empty());
}

// The rows follow the order of the checks: the membership first, then the video's id, then the
// request. Zero days left counts as expired and brings up the prompt instead of a toast; a video
// without an id is refused with its own text; the rest get as far as the failing request.
TEST_F(VideoListTest, PlayingChecksTheMembershipAndTheVideoFirst) {
  pq::VideoInfo video;
  video.vid = 1;
  video.videoId = QStringLiteral("tutorial-01");
  pq::VideoInfo noId;
  noId.vid = 2;

  struct Case {
    const char *name;
    std::optional<std::int64_t> daysLeft;  // none: no user at all
    pq::VideoInfo video;
    bool expiredDialog;
    const char *toast;  // the last toast, "" for none
  };
  const Case cases[] = {
      {"expired member", 0, video, true, ""},
      {"active member, no video id", 30, noId, false, "视频信息无效"},
      // The request is made (and fails on the closed channel).
      {"active member", 30, video, false, "获取视频失败，请稍后重试"},
      {"no user information", std::nullopt, video, false, "获取视频失败，请稍后重试"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<pq::UserInfo> info;
    if (c.daysLeft) {
      info = pqtest::demoUser();
      info->daysLeft = *c.daysLeft;
    }
    // open() alone would build the new page before the old one is dropped, so the old one is
    // removed first.
    page.reset();
    open(info);
    ASSERT_TRUE(pqtest::spinUntil([&] { return !page->isLoading(); }, 3000));
    // Forgets whatever the failed list load reported, so that what follows comes from playVideo().
    toastLog->texts.clear();
    page->playVideo(c.video);
    // A fixed wait, because the expired row expects no toast and the others no prompt, and neither
    // absence can be waited for.
    QTest::qWait(50);
    pq::ShellDialog *dialog = pq::openUpgradePrompt(page.get());
    EXPECT_EQ(dialog != nullptr, c.expiredDialog);
    if (dialog) {
      // The prompt's button has to lead to the messages, which ties the page to the usual upgrade
      // action.
      QTest::mouseClick(dialog->button(pq::kUpgradeButtonText), Qt::LeftButton);
      EXPECT_EQ(navigator.calls.last(), QStringLiteral("push /message"));
    }
    if (*c.toast)
      EXPECT_EQ(toastLog->last(), QString::fromUtf8(c.toast));
    else
      EXPECT_TRUE(toastLog->texts.isEmpty()) << qPrintable(toastLog->texts.join('|'));
    // No row gets a playable address, so none may leave a player behind.
    EXPECT_EQ(page->player(), nullptr);
  }
}

}  // namespace
