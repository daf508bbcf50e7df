// The broadcast screen's parts without a server: the like count, the
// timeline's marker and pictures (a non-web address is never fetched), the
// picture viewer's paging, zoom and counter, the alert card's texts, and the
// screen's failed load (a retry, nothing marked read).
#include "support/toast_log.h"
#include "ui/app/app_fake_navigator.h"
#include "ui/app/app_shell_fixture.h"

#include "data/api/api_service.h"
#include "data/broadcast/market_broadcast_notice_notifier.h"
#include "data/upload/picture_loader.h"
#include "ui/market/full_screen_image_viewer.h"
#include "ui/market/market_broadcast_page.h"
#include "ui/market/timeline_card.h"
#include "ui/widgets/market_broadcast_alert_card.h"
#include "ui/widgets/pq_elided_text.h"
#include "ui/widgets/pq_network_image.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

namespace {

using pq::MarketBroadcastItem;
using pqtest::spinUntil;

// Drives the broadcast widgets with mouse and key events and reads back their labels, states and
// pixels. Items are built by one helper that puts the id into the message and into the last digit
// of the minute, so ids must stay within 0 to 9. Cards and the viewer share the registry's picture
// loader, whose download counter shows whether an address was requested at all. Failures are
// followed through two channels, the toasts seen on the window and the lines in the log. The
// screen fixture has to build its registry before a card, viewer or page is made.
MarketBroadcastItem item(std::int64_t id, std::int64_t good, bool hasLiked,
                         QStringList pictures = {}) {
  MarketBroadcastItem i;
  i.quotesId = id;
  i.message = QStringLiteral("盘中快讯 %1").arg(id);
  i.createTime = QStringLiteral("2026-12-14 10:0%1").arg(id);
  i.good = good;
  i.hasLiked = hasLiked;
  i.imageUrls = std::move(pictures);
  return i;
}

TEST(BroadcastLikeCount, TheUsersOwnLikeCountsOnce) {
  const struct {
    std::int64_t good;
    bool hasLiked;
    bool liked;
    std::int64_t shown;
  } cases[] = {
      {5, true, true, 5},    // liked before: the server's count holds it
      {5, false, false, 5},  // not liked
      {5, false, true, 6},   // liked now
      {0, false, true, 1},
  };
  // One is added only when the user likes it now and the server's count did not yet include that:
  // good 5 with hasLiked false and liked true shows 6, but with hasLiked true it stays 5.
  for (const auto &c : cases)
    EXPECT_EQ(pq::broadcastLikeCount(item(1, c.good, c.hasLiked), c.liked), c.shown)
        << c.good << ' ' << c.hasLiked << ' ' << c.liked;
}

class AlertCardTest : public pqtest::UiFixture {};

TEST_F(AlertCardTest, SaysHowManyBroadcastsAndPicturesAndRunsItsActions) {
  // Declared before the card because its callbacks hold references to both counters.
  int opened = 0, dismissed = 0;
  pq::MarketBroadcastAlertCard card(
      QString(), 1, 0, [&] { ++opened; }, [&] { ++dismissed; });
  card.resize(420, 200);
  // Needed for the checks below: isVisible() is false for a child whose window is not shown.
  card.show();
  const struct {
    const char *message;
    int count;
    int images;
    const char *headline;
    const char *imageText;  // "" when hidden
  } cases[] = {
      {"", 1, 0, "新的大盘播报", ""},
      {"沪指放量突破", 0, 2, "新的大盘播报", "该播报包含2张图片"},
      {"沪指放量突破", 3, 1, "收到3条新的大盘播报", "该播报包含1张图片"},
  };
  // One card serves all rows, so each setContent() must also undo the row before: the message and
  // the picture line are hidden in the first row and have to come back in the second. A count of 0
  // gives the same headline as 1; only the row with 3 puts the number in.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.headline);
    card.setContent(QString::fromUtf8(c.message), c.count, c.images);
    EXPECT_EQ(card.headlineLabel()->text(), QString::fromUtf8(c.headline));
    EXPECT_EQ(card.messageText()->isVisible(), *c.message != '\0');
    EXPECT_EQ(card.imageCountLabel()->isVisible(), *c.imageText != '\0');
    if (*c.imageText) {
      EXPECT_EQ(card.imageCountLabel()->text(), QString::fromUtf8(c.imageText));
    }
  }
  // A long message is cut at three lines.
  card.setContent(QString(400, QChar(0x6CAA)), 1, 0);
  // Lets pending layout and paint events run before the shown lines are read.
  QTest::qWait(10);
  EXPECT_TRUE(card.messageText()->isElided());
  EXPECT_EQ(card.messageText()->shownLines().size(), 3);

  EXPECT_EQ(card.closeButton()->toolTip(), QStringLiteral("关闭"));
  QTest::mouseClick(card.openButton(), Qt::LeftButton);
  QTest::mouseClick(card.closeButton(), Qt::LeftButton);
  // Each button runs its own callback once and leaves the other alone.
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(dismissed, 1);
}

// A registry over a client whose server never answers: every request fails.
class BroadcastScreenTest : public pqtest::ShellFixture {
 protected:
  // The order matters: the base set-up comes first, then the registry that pictures() reads, then
  // the window, which the toast log is attached to.
  void SetUp() override {
    ShellFixture::SetUp();
    makeRegistry(QStringLiteral("/"), {QStringLiteral("/"), QStringLiteral("/login")});
    window.resize(1280, 800);
    window.show();
    toasts = std::make_unique<pqtest::ToastLog>(&window);
  }
  // Valid only after SetUp() has made the registry, since the pointer is dereferenced unchecked.
  pq::PictureLoader &pictures() { return registry->pictures(); }

  pqtest::FakeNavigator navigator;
  QWidget window;
  // Declared after the window, so it is destroyed before the window it was given.
  std::unique_ptr<pqtest::ToastLog> toasts;
};

TEST_F(BroadcastScreenTest, TheLastCardHasNoConnectorAndOnlyWebPicturesAreFetched) {
  std::vector<int> tapped;
  // Two addresses with a scheme other than http or https, and a bare path with no host. All three
  // must end up refused.
  const QStringList refused = {QStringLiteral("file:///etc/passwd"),
                               QStringLiteral("javascript:alert(1)"),
                               QStringLiteral("/uploads/seed/a.png")};
  // The flag after the item marks the last card of the timeline. The callback receives the
  // position of the tapped picture, not its address.
  pq::TimelineCard last(
      item(1, 0, false, refused), true, registry->api(), pictures(),
      [&](int i) { tapped.push_back(i); }, &window);
  pq::TimelineCard middle(item(2, 0, false), false, registry->api(), pictures(), {}, &window);
  last.resize(700, 240);
  middle.resize(700, 240);
  last.show();
  middle.show();
  QTest::qWait(20);

  EXPECT_EQ(last.timeLabel()->text(), QStringLiteral("2026-12-14 10:01"));
  EXPECT_EQ(last.messageLabel()->text(), QStringLiteral("盘中快讯 1"));
  EXPECT_TRUE(last.messageLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
  // Below the dot, in the middle of the marker: the connector on the middle
  // card, the background (as at the marker's edge) on the last.
  const auto connectorShown = [](pq::TimelineCard &card) {
    // Found by object name, so renaming the marker makes this pointer null and the next line
    // crash.
    QWidget *marker = card.findChild<QWidget *>(QStringLiteral("timelineMarker"));
    const QImage image = marker->grab().toImage();
    const int y = image.height() - 10;
    // Compares two pixels of one row, ten above the bottom: the centre column, where the connector
    // runs, and column 1 near the edge. As no fixed colour is involved, the check holds in either
    // theme.
    return image.pixelColor(image.width() / 2, y) != image.pixelColor(1, y);
  };
  EXPECT_TRUE(connectorShown(middle));
  EXPECT_FALSE(connectorShown(last));

  ASSERT_EQ(last.thumbnails().size(), 3);
  for (pq::PqNetworkImage *thumb : last.thumbnails()) {
    // A refused picture keeps its 72 by 72 place, so the row does not shift.
    EXPECT_EQ(thumb->state(), pq::PqNetworkImage::State::failed) << qPrintable(thumb->address());
    EXPECT_EQ(thumb->size(), QSize(72, 72));
  }
  // The failed state alone could also come from a request that went wrong. A counter still at zero
  // shows that none was started.
  EXPECT_EQ(pictures().downloads(), 0);
  // A failed thumbnail still takes clicks; the third one reports index 2.
  QTest::mouseClick(last.thumbnails().at(2), Qt::LeftButton);
  EXPECT_EQ(tapped, std::vector<int>{2});
}

TEST_F(BroadcastScreenTest, AFailedLikeIsToldAndCanBeTriedAgain) {
  pq::TimelineCard card(item(3, 5, false), true, registry->api(), pictures(), {}, &window);
  card.show();
  EXPECT_EQ(card.likeButton()->text(), QStringLiteral("5"));
  // Not connected: the request fails at once.
  QTest::mouseClick(card.likeButton(), Qt::LeftButton);
  // Waits for the sending flag to clear. After a failure the heart, the count and the enabled
  // button must be as they were before the click.
  ASSERT_TRUE(spinUntil([&] { return !card.isSending(); }, 3000));
  EXPECT_FALSE(card.isLiked());
  EXPECT_TRUE(card.likeButton()->isEnabled());
  EXPECT_EQ(card.likeButton()->text(), QStringLiteral("5"));
  EXPECT_EQ(toasts->texts, QStringList{QStringLiteral("点赞失败，请稍后重试")});
  // One line for each attempt, which is how the second click below is shown to send a new request.
  EXPECT_EQ(log.lines().filter(QStringLiteral("[api] likeBroadcast error: ")).size(), 1);
  QTest::mouseClick(card.likeButton(), Qt::LeftButton);
  // Waits for the second toast rather than for the flag, so the attempt is known to have run to
  // its end before the log is counted.
  ASSERT_TRUE(spinUntil([&] { return toasts->texts.size() == 2; }, 3000));
  EXPECT_EQ(log.lines().filter(QStringLiteral("[api] likeBroadcast error: ")).size(), 2);

  // Liked before: the filled heart, the server's count, nothing sent.
  pq::TimelineCard liked(item(4, 5, true), true, registry->api(), pictures(), {}, &window);
  liked.show();
  EXPECT_EQ(liked.likeButton()->text(), QStringLiteral("5"));
  EXPECT_TRUE(liked.isLiked());
  QTest::mouseClick(liked.likeButton(), Qt::LeftButton);
  // Read straight after the click, with no event loop turn in which a request could have finished.
  EXPECT_FALSE(liked.isSending());
}

TEST_F(BroadcastScreenTest, TheViewerPagesZoomsAndCountsFromOne) {
  const QStringList three = {QStringLiteral("file:///a.png"), QStringLiteral("ftp://h/b.png"),
                             QStringLiteral("c.png")};
  // On the heap because closing the viewer removes it, as checked after the click on the close
  // button.
  auto *viewer = new pq::FullScreenImageViewer(three, 1, pictures(), &window);
  viewer->open();
  EXPECT_EQ(viewer->geometry(), window.rect());
  // The index passed in counts from zero and the label from one, so index 1 of three pictures
  // reads "2 / 3".
  EXPECT_EQ(viewer->counterLabel()->text(), QStringLiteral("2 / 3"));
  EXPECT_TRUE(viewer->counterLabel()->isVisible());
  // A refused address says so; nothing is fetched.
  EXPECT_EQ(viewer->picture()->state(), pq::PqNetworkImage::State::failed);
  EXPECT_EQ(pictures().downloads(), 0);
  QTest::keyClick(viewer, Qt::Key_Right);
  EXPECT_EQ(viewer->counterLabel()->text(), QStringLiteral("3 / 3"));
  QTest::keyClick(viewer, Qt::Key_Right);  // the last stays
  EXPECT_EQ(viewer->index(), 2);
  // Two steps back from index 2 reach index 0, which is where the drag below begins.
  QTest::keyClick(viewer, Qt::Key_Left);
  QTest::keyClick(viewer, Qt::Key_Left);
  EXPECT_EQ(viewer->counterLabel()->text(), QStringLiteral("1 / 3"));
  // A sideways drag turns the page.
  QWidget *surface = viewer->picture();
  // Positions are in the picture's own coordinates. Moving 150 pixels to the left goes forward,
  // from index 0 to index 1.
  const QPoint mid = surface->rect().center();
  QTest::mousePress(surface, Qt::LeftButton, {}, mid);
  QTest::mouseMove(surface, mid - QPoint(150, 0));
  QTest::mouseRelease(surface, Qt::LeftButton, {}, mid - QPoint(150, 0));
  EXPECT_EQ(viewer->index(), 1);

  // Twelve presses each way push the zoom against its limits: kMaxZoom at the top and 1.0, the
  // unzoomed picture, at the bottom.
  for (int i = 0; i < 12; ++i) QTest::keyClick(viewer, Qt::Key_Plus);
  EXPECT_DOUBLE_EQ(viewer->zoom(), pq::FullScreenImageViewer::kMaxZoom);
  for (int i = 0; i < 12; ++i) QTest::keyClick(viewer, Qt::Key_Minus);
  EXPECT_DOUBLE_EQ(viewer->zoom(), 1.0);
  QTest::mouseClick(viewer->closeButton(), Qt::LeftButton);
  // The removal may wait for the event loop, so it gets a turn before the window's children are
  // searched.
  QTest::qWait(10);
  EXPECT_TRUE(window.findChildren<pq::FullScreenImageViewer *>().isEmpty());

  // With a single picture there is nothing to page through, so the counter is hidden. This viewer
  // lives on the stack and ends with the test, so it is not closed by its button.
  pq::FullScreenImageViewer single({QStringLiteral("x.png")}, 0, pictures(), &window);
  single.open();
  EXPECT_FALSE(single.counterLabel()->isVisible());
}

TEST_F(BroadcastScreenTest, AFailedLoadOffersARetryAndMarksNothingRead) {
  // Signs in before the page opens. The same id, 7, is part of the storage key read at the end.
  user().setUser(pqtest::demoUser(7));
  auto *page = pq::MarketBroadcastPage::show(&window);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->windowTitle(), QStringLiteral("大盘播报"));
  // A second call returns the page already open instead of stacking another one over it.
  EXPECT_EQ(pq::MarketBroadcastPage::show(&window), page) << "one screen over a window";
  EXPECT_EQ(page->screenshotButton()->toolTip(), QStringLiteral("保存截图"));
  ASSERT_TRUE(spinUntil([&] { return !page->isLoading(); }, 3000));
  EXPECT_EQ(page->errorText(), QStringLiteral("加载失败，请稍后重试"));
  ASSERT_TRUE(page->retryButton()->isVisible());
  EXPECT_TRUE(page->cards().isEmpty());
  QTest::mouseClick(page->retryButton(), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return !page->isLoading(); }, 3000));
  // Two lines, one from the first load and one from the retry, so the button did send a new
  // request.
  EXPECT_EQ(log.lines().filter(QStringLiteral("[api] getMarketBroadcast error")).size(), 2);
  // Nothing may be stored under the key: a read mark written after a failed load would cover
  // broadcasts the user has not seen.
  EXPECT_FALSE(pq::StorageService::get<std::int64_t>(
      pq::MarketBroadcastNoticeNotifier::lastReadStorageKey(7)));

  // Signing out closes it: what it shows belongs to the user who left.
  QPointer<pq::MarketBroadcastPage> alive(page);
  // The QPointer becomes null only when the page is destroyed, so the wait below is not satisfied
  // by a page that is merely hidden.
  user().logout();
  ASSERT_TRUE(spinUntil([&] { return !alive; }, 2000));
}

}  // namespace
