// The broadcast screen against the stand-in: the seeded broadcasts newest
// first and marked read, their pictures, the saved picture, a failed reload
// that keeps the list, a like that counts once, and an operator's broadcast
// that reaches the alert card and the screen.
#include "screens_fixture.h"

#include "data/broadcast/market_broadcast_notice_notifier.h"
#include "data/notifications/desktop_notification_preference_service.h"
#include "ui/market/full_screen_image_viewer.h"
#include "ui/market/market_broadcast_page.h"
#include "ui/market/timeline_card.h"
#include "ui/widgets/market_broadcast_alert_card.h"
#include "ui/widgets/page_screenshot.h"
#include "ui/widgets/pq_elided_text.h"
#include "ui/widgets/pq_network_image.h"

#include <QImageReader>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

using pq::MarketBroadcastPage;
using pqtest::spinUntil;

// Fixture for the broadcast screen inside the running application. Tests start the shell and sign
// in before openScreen(). The server keeps its data from test to test, so broadcasts and likes
// made by one are visible to the others, and checks are written relative to what is already there.
class BroadcastEndToEnd : public pqtest::ScreensEndToEnd {
 protected:
  // The chooser is set for the whole process and a test's one captures its locals by reference.
  // Resetting it here also covers a test that left early on a failed assertion.
  void TearDown() override {
    pq::setScreenshotPathChooser({});
    ScreensEndToEnd::TearDown();
  }
  // Null means either that no screen was opened or that it was still loading after ten seconds. A
  // failed load is not null: the page comes back with its errorText() set.
  MarketBroadcastPage *openScreen() {
    auto *page = MarketBroadcastPage::show(app->window());
    if (!page || !spinUntil([&] { return !page->isLoading(); }, 10000)) return nullptr;
    return page;
  }
  // Needs user info to be present; only a missing id inside it is turned into 0.
  std::int64_t personId() { return user().state().userInfo()->personId.value_or(0); }
  // The id up to which this user has read, straight from storage, or 0 when nothing was stored.
  std::int64_t lastRead() {
    return pq::StorageService::get<std::int64_t>(
               pq::MarketBroadcastNoticeNotifier::lastReadStorageKey(personId()))
        .value_or(0);
  }
  // Runs the server's own admin command as a separate process on the same data directory, so the
  // broadcast arrives from outside the application. The result is the exit code, or -1 if the
  // command has not finished in 20 seconds.
  static int publish(const QString &content) {
    QProcess p;
    p.start(QStringLiteral(PELLOQ_SERVER_BINARY),
            {QStringLiteral("admin"), QStringLiteral("broadcast"), QStringLiteral("--data-dir"),
             server->dataDir(), QStringLiteral("--content"), content});
    return p.waitForFinished(20000) ? p.exitCode() : -1;
  }
};

TEST_F(BroadcastEndToEnd, ListsTheBroadcastsNewestFirstAndKeepsThemWhenAReloadFails) {
  startShell();
  ASSERT_TRUE(signIn()) << qPrintable(lastError);
  MarketBroadcastPage *page = openScreen();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(page->errorText().isEmpty());

  // The seeded five (and any operator broadcast since), newest first.
  const auto &items = page->items();
  // At least five, not exactly five, because other tests publish to the same server.
  ASSERT_GE(items.size(), 5u);
  // Strictly greater, so a broadcast listed twice fails as well. Starting at 1 keeps i - 1 in
  // range.
  for (std::size_t i = 1; i < items.size(); ++i)
    EXPECT_GT(items[i - 1].quotesId, items[i].quotesId);
  // Reduces the list to short openings. An operator's text such as "运营播报：…" also passes the filter
  // because of its colon, but it is newer and stands in front, so taking the last five leaves the
  // seeded ones.
  QStringList seeded;
  for (const auto &item : items)
    if (item.message.startsWith(QStringLiteral("盘")) ||
        item.message.contains(QStringLiteral("：")))
      seeded << item.message.left(4);
  EXPECT_EQ(seeded.mid(seeded.size() - 5),
            (QStringList{QStringLiteral("盘中快讯"), QStringLiteral("盘前提示"),
                         QStringLiteral("收盘播报"), QStringLiteral("午间点评"),
                         QStringLiteral("早盘综述")}));
  ASSERT_EQ(page->cards().size(), qsizetype(items.size()));
  EXPECT_TRUE(page->cards().last()->isLast());
  EXPECT_FALSE(page->cards().first()->isLast());
  EXPECT_EQ(page->brandLabel()->text(), QStringLiteral("Pelloq · 专业缠论分析平台"));
  // Loading marked them read.
  ASSERT_TRUE(spinUntil([&] { return lastRead() == items.front().quotesId; }, 3000));
  EXPECT_FALSE(registry->marketBroadcastNotice().state().hasUnread);

  // Pictures load, and one opens the viewer at its place.
  pq::TimelineCard *withTwo = nullptr;
  for (pq::TimelineCard *card : page->cards())
    if (card->thumbnails().size() == 2) withTwo = card;
  ASSERT_NE(withTwo, nullptr);
  for (pq::PqNetworkImage *thumb : withTwo->thumbnails())
    ASSERT_TRUE(
        spinUntil([&] { return thumb->state() == pq::PqNetworkImage::State::loaded; }, 10000))
        << qPrintable(thumb->failure());
  // Index 1 is the second picture, and the viewer counts from one: "2 / 2".
  QTest::mouseClick(withTwo->thumbnails().at(1), Qt::LeftButton);
  ASSERT_NE(page->viewer(), nullptr);
  EXPECT_EQ(page->viewer()->counterLabel()->text(), QStringLiteral("2 / 2"));
  ASSERT_TRUE(spinUntil(
      [&] { return page->viewer()->picture()->state() == pq::PqNetworkImage::State::loaded; },
      10000));
  page->viewer()->close();

  // The saved picture: the timeline at three times its size, no title bar.
  QString offered;
  const QString target = dataDir.filePath(QStringLiteral("shot.png"));
  // Takes the place of the save dialog: it records the suggested file name and answers with a path
  // in the test's own directory.
  pq::setScreenshotPathChooser([&](QWidget *, const QString &suggested) {
    offered = suggested;
    return target;
  });
  QTest::mouseClick(page->screenshotButton(), Qt::LeftButton);
  // The toast is awaited along with the name because the name is offered before the file is
  // written, and the file is read next.
  ASSERT_TRUE(spinUntil([&] { return !offered.isEmpty() && !toasts->texts.isEmpty(); }, 5000));
  EXPECT_EQ(toasts->last(), QStringLiteral("已保存到相册，可以立即去分享了"));
  EXPECT_TRUE(QFileInfo(offered).fileName().startsWith(QStringLiteral("market_broadcast_")));
  const QImage saved(target);
  ASSERT_FALSE(saved.isNull());
  // Fractional sizes round up, so no partly covered row or column is cut off. The size is compared
  // with the body alone, which is how the title bar is shown to be left out.
  EXPECT_EQ(saved.width(), qCeil(page->body()->width() * pq::kScreenshotScale));
  EXPECT_EQ(saved.height(), qCeil(page->body()->height() * pq::kScreenshotScale));

  // A reload that fails says so with a retry, keeps the list and marks
  // nothing read.
  QCoro::waitFor(pq::StorageService::set(
      pq::MarketBroadcastNoticeNotifier::lastReadStorageKey(personId()), std::int64_t(1)));
  const qsizetype shown = page->cards().size();
  // Cutting the connection makes the reload started by F5 fail without touching the server.
  client->disconnect();
  QTest::keyClick(page, Qt::Key_F5);
  ASSERT_TRUE(spinUntil([&] { return !page->isLoading(); }, 10000));
  EXPECT_EQ(page->errorText(), QStringLiteral("加载失败，请稍后重试"));
  EXPECT_TRUE(page->retryButton()->isVisible());
  EXPECT_EQ(page->cards().size(), shown);
  EXPECT_TRUE(page->cards().first()->isVisible());
  EXPECT_EQ(lastRead(), 1);
}

// Checks the count in three places: on the button after the first click, after a second click, and
// in the list loaded anew from the server.
TEST_F(BroadcastEndToEnd, ALikeCountsOnce) {
  startShell();
  ASSERT_TRUE(signIn()) << qPrintable(lastError);
  MarketBroadcastPage *page = openScreen();
  ASSERT_NE(page, nullptr);
  pq::TimelineCard *card = nullptr;
  // Likes stay on the server, so the test searches for a card not liked yet and takes the oldest
  // one it finds.
  for (pq::TimelineCard *c : page->cards())
    if (!c->item().hasLiked) card = c;
  ASSERT_NE(card, nullptr) << "every broadcast is liked already";
  // Reopening the screen creates new cards, so the broadcast is remembered by its id and not by
  // the card's pointer.
  const std::int64_t id = card->item().quotesId;
  const std::int64_t before = card->likeCount();
  QTest::mouseClick(card->likeButton(), Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return card->isLiked(); }, 10000));
  EXPECT_EQ(card->likeButton()->text(), QString::number(before + 1));
  // A send would begin with the click, so checking right after it is enough; the count is checked
  // once more after reopening.
  QTest::mouseClick(card->likeButton(), Qt::LeftButton);
  EXPECT_FALSE(card->isSending()) << "a like cannot be sent twice";
  page->close();
  // Gives the event loop time to finish closing the old page before a new one is opened.
  QTest::qWait(20);

  // Opened again: the server holds the like, counted once.
  page = openScreen();
  ASSERT_NE(page, nullptr);
  for (pq::TimelineCard *c : page->cards())
    if (c->item().quotesId == id) {
      EXPECT_TRUE(c->item().hasLiked);
      EXPECT_TRUE(c->isLiked());
      EXPECT_EQ(c->likeCount(), before + 1);
    }
}

// Follows one broadcast from the operator's command through the push and the notice state to the
// card, and from the card's button to the screen that marks it read.
TEST_F(BroadcastEndToEnd, AnOperatorsBroadcastReachesTheAlertCardAndTheScreen) {
  startShell();
  ASSERT_TRUE(signIn()) << qPrintable(lastError);
  pq::MarketBroadcastNoticeNotifier &notice = registry->marketBroadcastNotice();
  // The state before publishing is the baseline: the seeded broadcasts make its latest id greater
  // than 0, and the new one has to exceed it.
  QCoro::waitFor(notice.refresh(*client, personId()));
  const std::int64_t before = notice.state().latestQuotesId;
  ASSERT_GT(before, 0);

  std::int64_t pushed = 0;
  // Other pushes may arrive on the same connection, so only this kind is counted.
  auto remover = client->onPush([&](const pq::NetSocketMessage &m) {
    if (m.doAction == QLatin1String("NewMarketBroadcastNotification")) ++pushed;
  });
  const QString text = QStringLiteral("运营播报：沪深300 日线级别第三类买点确认，关注量能。");
  ASSERT_EQ(publish(text), 0);
  ASSERT_TRUE(spinUntil([&] { return pushed > 0; }, 10000));
  // The counter proves that the push arrived; the notice is then refreshed explicitly, so the
  // checks below do not depend on who else handles the push.
  QCoro::waitFor(notice.refresh(*client, personId(), true));
  ASSERT_TRUE(notice.state().latestItem);
  EXPECT_GT(notice.state().latestQuotesId, before);
  EXPECT_EQ(notice.state().latestItem->message, text);
  EXPECT_TRUE(notice.state().hasUnread);

  // The card the home screen shows for it, and its "查看全文".
  MarketBroadcastPage *opened = nullptr;
  // Built directly, as the home screen is not open in this test. The first callback opens the
  // broadcast screen and keeps its pointer; the second does nothing. The card is a local with a
  // parent, which Qt permits because it is destroyed first and removes itself from that parent.
  pq::MarketBroadcastAlertCard card(
      pq::DesktopNotificationPreferenceService::summarizeBroadcast(text), 1,
      int(notice.state().latestItem->imageUrls.size()),
      [&] { opened = MarketBroadcastPage::show(app->window()); }, [] {}, app->window());
  // 436 is the card's width of 420 plus a right margin of 16: in a window 1280 wide it starts at
  // 844.
  card.setGeometry(app->window()->width() - 436, 16, 420, card.sizeHint().height());
  card.show();
  EXPECT_EQ(card.headlineLabel()->text(), QStringLiteral("新的大盘播报"));
  EXPECT_TRUE(card.messageText()->text().startsWith(QStringLiteral("运营播报")));
  QTest::mouseClick(card.openButton(), Qt::LeftButton);
  ASSERT_NE(opened, nullptr);
  ASSERT_TRUE(spinUntil([&] { return !opened->isLoading(); }, 10000));
  ASSERT_FALSE(opened->items().empty());
  EXPECT_EQ(opened->items().front().message, text);
  EXPECT_EQ(opened->cards().first()->messageLabel()->text(), text);
  // Opening the screen is what clears the unread flag that was set above.
  ASSERT_TRUE(spinUntil([&] { return !notice.state().hasUnread; }, 3000));
}

// The list can be loaded with a signed-in connection alone, but the read marker belongs to a user
// and must not be written without one.
TEST_F(BroadcastEndToEnd, WithNoSignedInUserNothingIsMarkedRead) {
  startShell();
  // Signed in on the channel only: the session holder has no user.
  ASSERT_TRUE(QCoro::waitFor(client->connect()));
  ASSERT_FALSE(pqtest::finish(client->getImageCode()));
  const QString code = server->waitForCode(QStringLiteral("image"));
  // Logging in on the client bypasses the session holder: the server accepts requests, yet
  // userInfo() stays empty, as asserted below.
  const pq::LoginResponseBody body =
      QCoro::waitFor(client->login(QStringLiteral("13800000000"), server->demoPassword(), code));
  ASSERT_GT(body.personId.value_or(0), 0);
  ASSERT_FALSE(user().state().userInfo());
  MarketBroadcastPage *page = openScreen();
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(page->items().empty()) << qPrintable(page->errorText());
  // Something that must not happen cannot be waited for, so a wrong write gets 100 ms to show
  // itself.
  QTest::qWait(100);
  EXPECT_EQ(registry->marketBroadcastNotice().state().personId, 0);
  EXPECT_FALSE(pq::StorageService::get<std::int64_t>(
      pq::MarketBroadcastNoticeNotifier::lastReadStorageKey(*body.personId)));
  // Key 0 is checked as well as the real id, since a missing user turned into 0 would leave its
  // marker there.
  EXPECT_FALSE(pq::StorageService::get<std::int64_t>(
      pq::MarketBroadcastNoticeNotifier::lastReadStorageKey(0)));
}

}  // namespace
