// Tutorial videos against the stand-in: pages of the seeded library, a like
// that counts once, and a video fetched and played to its end (with the
// GStreamer plugins; on the offscreen platform only the player's state and
// position are looked at).
#include "screens_fixture.h"

#include "ui/app/shell_dialog.h"
#include "ui/settings/account_access_dialog.h"
#include "ui/video/video_frame_view.h"
#include "ui/video/video_list_page.h"
#include "ui/video/video_player_page.h"
#include "ui/video/video_tile.h"
#include "ui/widgets/pq_network_image.h"

#include <QAudioOutput>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QToolButton>

namespace {

using pq::VideoPlayerPage;
using pqtest::spinUntil;

// Exercises the video list and its player in the signed-in shell: paging and columns, likes,
// playback, and the prompt shown when membership has run out. Each test begins with openList, then
// acts through real widgets and waits on the state of the page or player. The server is shared by
// the suite while the client is new for each test, so changes such as a like outlast the test that
// made them.
class VideoEndToEnd : public pqtest::ScreensEndToEnd {
 protected:
  // Returns a page whose first load has ended, or nullptr if any step fails. lastError is filled
  // only when the login itself fails; after a failed connection or a load longer than 10 seconds
  // it stays empty.
  pq::VideoListPage *openList() {
    startShell();
    if (!signIn()) return nullptr;
    router().push(QStringLiteral("/video"));
    auto *page = qobject_cast<pq::VideoListPage *>(router().currentPage());
    if (!page || !spinUntil([&] { return !page->isLoading(); }, 10000)) return nullptr;
    return page;
  }
};

TEST_F(VideoEndToEnd, PagesThroughTheLibraryAndAdaptsTheColumnsToTheWindow) {
  pq::VideoListPage *page = openList();
  ASSERT_NE(page, nullptr) << qPrintable(lastError);
  // 26 seeded videos: a full first page, then the rest.
  ASSERT_EQ(page->videos().size(), 20u) << qPrintable(page->errorText());
  EXPECT_TRUE(page->hasMore());
  EXPECT_EQ(page->tiles().size(), 20);
  EXPECT_EQ(page->listLayout(), (pq::VideoListLayout{4, false}));
  EXPECT_TRUE(spinUntil(
      [&] { return page->tiles().first()->cover()->state() == pq::PqNetworkImage::State::loaded; },
      10000));

  QScrollBar *bar = page->scrollArea()->verticalScrollBar();
  // Without a scroll range the jump to the end would change nothing and no second page would be
  // requested.
  ASSERT_GT(bar->maximum(), 0);
  bar->setValue(bar->maximum());
  // Waits for the loading flag as well as the count, so that the checks below read a settled page.
  ASSERT_TRUE(
      spinUntil([&] { return page->videos().size() == 26u && !page->isLoadingMore(); }, 10000));
  EXPECT_EQ(page->lastPage(), 2);
  EXPECT_FALSE(page->hasMore());
  EXPECT_EQ(page->tiles().size(), 26);
  // No more pages: reaching the end again asks for nothing.
  bar->setValue(0);
  // A scroll bar signals only a changed value, so the trip to the top makes this a real arrival at
  // the end.
  bar->setValue(bar->maximum());
  // A request that must not happen gives no event to wait for, hence the fixed pause.
  QTest::qWait(200);
  EXPECT_EQ(page->lastPage(), 2);

  // The widths go down and then up again, so the layout has to change in both directions.
  const std::pair<int, pq::VideoListLayout> widths[] = {
      {1000, {3, false}}, {700, {2, false}}, {500, {1, true}}, {1300, {4, false}}};
  for (const auto &[width, layout] : widths) {
    page->resize(width, 700);
    EXPECT_EQ(page->listLayout(), layout) << width;
    EXPECT_EQ(page->tiles().size(), 26);
    EXPECT_EQ(page->tiles().first()->isWide(), layout.wideRows) << width;
  }
}

TEST_F(VideoEndToEnd, ALikeCountsOnce) {
  pq::VideoListPage *page = openList();
  ASSERT_NE(page, nullptr) << qPrintable(lastError);
  pq::VideoTile *tile = page->tiles().at(2);
  // Compared with the count found here and not with a fixed number, as the server's counts can
  // outlive a test.
  const std::int64_t before = tile->video().good;
  QTest::mouseClick(tile->likeButton(), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return tile->video().good == before + 1; }, 10000));
  EXPECT_EQ(tile->likeButton()->text(), QString::number(before + 1));
  QTest::mouseClick(tile->likeButton(), Qt::LeftButton);
  // Gives a wrongly sent second like time to be answered before the counts are read. The tile and
  // the page's list are both checked, because they must agree.
  QTest::qWait(500);
  EXPECT_EQ(tile->video().good, before + 1);
  EXPECT_EQ(page->videos().at(2).good, before + 1);
}

TEST_F(VideoEndToEnd, AVideoIsFetchedAndPlaysToItsEnd) {
  pq::VideoListPage *page = openList();
  ASSERT_NE(page, nullptr) << qPrintable(lastError);
  QTest::mouseClick(page->tiles().first(), Qt::LeftButton);
  // Checked without a wait: the toast has to appear during the click itself.
  EXPECT_TRUE(toasts->texts.contains(QStringLiteral("正在获取视频...")));
  // The stand-in makes its clip with ffmpeg on the first request.
  ASSERT_TRUE(spinUntil([&] { return page->player() != nullptr; }, 30000))
      << qPrintable(toasts->texts.join('|'));
  VideoPlayerPage *player = page->player();
  // Waiting to leave preparing, and not for ready, lets a failed load show up at once with its
  // error text.
  ASSERT_TRUE(
      spinUntil([&] { return player->phase() != VideoPlayerPage::Phase::preparing; }, 30000));
  ASSERT_EQ(player->phase(), VideoPlayerPage::Phase::ready) << qPrintable(player->errorText());
  QMediaPlayer *media = player->player();
  ASSERT_NE(media, nullptr);
  ASSERT_TRUE(spinUntil([&] { return media->mediaStatus() == QMediaPlayer::EndOfMedia; }, 20000))
      << int(media->mediaStatus());
  EXPECT_EQ(media->playbackState(), QMediaPlayer::StoppedState);
  EXPECT_GT(media->duration(), 0);
  EXPECT_EQ(media->position(), media->duration());
  // The picture is drawn by the page itself, under its controls.
  EXPECT_FALSE(player->videoWidget()->frame().isNull());
  EXPECT_EQ(player->lengthLabel()->text(), pq::formatVideoTime(media->duration()));
  // The bar counts whole seconds and spans at least 1: a clip of 2500 ms gives 2, one of 400 ms
  // gives 1.
  EXPECT_EQ(player->seekBar()->maximum(), qMax<qint64>(1, media->duration() / 1000));
  EXPECT_FALSE(log.lines().join('\n').contains(QStringLiteral("Error")));

  // Playing again starts over; pause holds; a seek lands on the second.
  player->togglePlaying();
  ASSERT_TRUE(
      spinUntil([&] { return media->playbackState() == QMediaPlayer::PlayingState; }, 5000));
  player->togglePlaying();
  ASSERT_TRUE(spinUntil([&] { return media->playbackState() == QMediaPlayer::PausedState; }, 5000));
  player->seekToSecond(1);
  // An exact match is possible only because the player is paused and the position stands still
  // after the seek.
  ASSERT_TRUE(spinUntil([&] { return media->position() == 1000; }, 5000)) << media->position();

  // A click on the picture hides the controls and another shows them.
  ASSERT_TRUE(player->controlsShown());
  QTest::mouseClick(player->videoWidget(), Qt::LeftButton);
  EXPECT_FALSE(player->controlsShown());
  QTest::mouseClick(player->videoWidget(), Qt::LeftButton);
  EXPECT_TRUE(player->controlsShown());

  // The slider runs in hundredths of the output's volume, so 40 becomes 0.4.
  player->volumeSlider()->setValue(40);
  EXPECT_FLOAT_EQ(player->audioOutput()->volume(), 0.4f);
  player->close();
  ASSERT_TRUE(spinUntil([&] { return page->player() == nullptr; }, 2000));
}

TEST_F(VideoEndToEnd, AnExpiredMembershipGetsTheUpgradeInsteadOfAVideo) {
  pq::VideoListPage *page = openList();
  ASSERT_NE(page, nullptr) << qPrintable(lastError);
  // Works on a copy of the signed-in user, so all fields but daysLeft keep their values when it is
  // set again.
  pq::UserInfo expired = *user().state().userInfo();
  expired.daysLeft = 0;
  user().setUser(expired);
  QTest::mouseClick(page->tiles().first(), Qt::LeftButton);
  QTest::qWait(50);
  pq::ShellDialog *dialog = pq::openUpgradePrompt(app->window());
  ASSERT_NE(dialog, nullptr);
  QTest::mouseClick(dialog->button(pq::kUpgradeButtonText), Qt::LeftButton);
  EXPECT_TRUE(router().currentLocation() == QStringLiteral("/message"))
      << router().currentLocation().toStdString();
  EXPECT_EQ(page->player(), nullptr);
  // Together with the missing player, the absent toast shows that the click was stopped before any
  // fetch began.
  EXPECT_FALSE(toasts->texts.contains(QStringLiteral("正在获取视频...")));
}

}  // namespace
