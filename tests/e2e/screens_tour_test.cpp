// Pictures of the account, document, ranking, video and broadcast screens
// against the stand-in, in both themes at the window's default and minimum
// sizes, for a person to look at: written only when PELLOQ_SHOT_DIR names a
// folder.
#include "screens_fixture.h"

#include "ui/app/shell_dialog.h"
#include "ui/home/home_menu.h"
#include "ui/home/index_page.h"
#include "ui/market/full_screen_image_viewer.h"
#include "ui/market/market_broadcast_page.h"
#include "ui/market/timeline_card.h"
#include "ui/message/message_page.h"
#include "ui/notifications/notification_settings_dialog.h"
#include "ui/ranking/ranking_page.h"
#include "ui/settings/account_access_dialog.h"
#include "ui/settings/account_settings_dialog.h"
#include "ui/video/video_list_page.h"
#include "ui/video/video_player_page.h"
#include "ui/video/video_tile.h"
#include "ui/widgets/market_broadcast_alert_card.h"
#include "ui/widgets/page_screenshot.h"
#include "ui/widgets/pq_network_image.h"

#include <QDir>
#include <QPainter>
#include <QTest>

namespace {

// Drives the signed-in shell through its screens and saves a PNG of each state. A test starts the
// shell, signs in, then for each look calls apply to set theme and size and shoot to write the
// picture into dir. Screens that load data are waited on first, so that pictures show content and
// not a spinner. Dialogs and pages opened in a pass are closed before the next one, since shoot
// draws every visible dialog it finds.
class ScreensTour : public pqtest::ScreensEndToEnd {
 protected:
  void SetUp() override {
    dir = qEnvironmentVariable("PELLOQ_SHOT_DIR");
    // The skip returns from SetUp at once, so the base SetUp does not run and no client or storage
    // is made. TearDown still runs and copes with the empty pointers.
    if (dir.isEmpty()) GTEST_SKIP() << "set PELLOQ_SHOT_DIR to write the pictures";
    QDir().mkpath(dir);
    ScreensEndToEnd::SetUp();
  }

  struct Look {
    bool light;
    QSize size;
    // Keeps the pictures of one screen apart: a light look of 960 by 640 gives "-light-960x640".
    QString suffix() const {
      return QStringLiteral("-%1-%2x%3")
          .arg(light ? QStringLiteral("light") : QStringLiteral("dark"))
          .arg(size.width())
          .arg(size.height());
    }
  };
  // The first look, dark at 1280x800, doubles as the one that Videos returns to through
  // looks().front().
  static std::vector<Look> looks() {
    return {{false, {1280, 800}}, {true, {1280, 800}}, {false, {960, 640}}, {true, {960, 640}}};
  }
  // Needs a running shell, since it resizes the app's window. The short wait runs the event loop,
  // so that layout and repainting catch up before a picture is taken.
  void apply(const Look &look) {
    useTheme(look.light);
    app->window()->resize(look.size);
    QTest::qWait(60);
  }

  // The window with every visible top-level dialog of the application drawn
  // where it stands over it.
  void shoot(const QString &name, int settleMs = 150) {
    // No control under the pointer: hover is not what the picture is about.
    QCursor::setPos(5000, 5000);
    QTest::qWait(settleMs);
    QWidget *window = app->window();
    // grab renders only this widget and its children. Dialogs are windows of their own and have to
    // be painted on top afterwards.
    QImage image = window->grab().toImage();
    QPainter p(&image);
    for (QWidget *w : QApplication::topLevelWidgets()) {
      // Leaves out the main window, already drawn, along with hidden windows and those that are
      // not dialogs.
      if (w == window || !w->isVisible() || !qobject_cast<QDialog *>(w)) continue;
      // Screen positions become positions in the picture: a dialog at (400, 300) over a window at
      // (100, 50) is drawn at (300, 250).
      p.drawPixmap(w->geometry().topLeft() - window->geometry().topLeft(), w->grab());
    }
    p.end();
    // A failed save marks the test as failed but returns only from shoot, so the caller goes on to
    // its next picture.
    ASSERT_TRUE(image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
  }

  // The shown top-level window of type T, or nullptr.
  template <typename T>
  static T *shownWindow() {
    // The visibility test matters because a closed dialog can stay in this list until it is
    // deleted.
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *t = qobject_cast<T *>(w); t && t->isVisible()) return t;
    return nullptr;
  }

  QString dir;
};

// The upgrade conversation and the two settings dialogs, opened as a user
// opens them: from the home screen's menu.
TEST_F(ScreensTour, HomeMenuEntries) {
  startShell();
  ASSERT_TRUE(signIn()) << qPrintable(lastError);
  router().go(QStringLiteral("/"));
  auto *home = qobject_cast<pq::IndexPage *>(router().currentPage());
  ASSERT_NE(home, nullptr);
  // An ASSERT in a lambda leaves only the lambda: after a missing item the test carries on and
  // stops at the next check of its own.
  auto choose = [&](const char *key) {
    QAction *item = home->menu()->item(QString::fromLatin1(key));
    ASSERT_NE(item, nullptr) << key;
    item->trigger();
  };
  for (const Look &look : looks()) {
    apply(look);
    choose("message");
    auto *upgrade = qobject_cast<pq::MessagePage *>(router().currentPage());
    ASSERT_NE(upgrade, nullptr);
    ASSERT_TRUE(pqtest::spinUntil([&] { return !upgrade->isLoading(); }, 10000));
    shoot(QStringLiteral("upgrade") + look.suffix(), 400);
    router().pop();

    choose("notification-settings");
    pq::NotificationSettingsDialog *notifications = nullptr;
    // The predicate stores what it finds, so the same call both waits for the dialog and fetches
    // the pointer to it.
    ASSERT_TRUE(pqtest::spinUntil(
        [&] { return (notifications = shownWindow<pq::NotificationSettingsDialog>()); }, 5000));
    shoot(QStringLiteral("notification-settings") + look.suffix());
    notifications->reject();
    // Without this wait the old dialog could be found again by the next search or be painted into
    // the next picture.
    ASSERT_TRUE(
        pqtest::spinUntil([&] { return !shownWindow<pq::NotificationSettingsDialog>(); }, 5000));

    choose("settings");
    pq::AccountSettingsDialog *account = nullptr;
    ASSERT_TRUE(pqtest::spinUntil(
        [&] { return (account = shownWindow<pq::AccountSettingsDialog>()); }, 5000));
    for (int tab = 0; tab < 3; ++tab) {
      account->selectTab(tab);
      shoot(QStringLiteral("account-settings-tab%1").arg(tab) + look.suffix());
    }
    account->close();
    ASSERT_TRUE(pqtest::spinUntil([&] { return !shownWindow<pq::AccountSettingsDialog>(); }, 5000));
  }
}

TEST_F(ScreensTour, DocumentsAndUpgradePrompt) {
  startShell();
  ASSERT_TRUE(signIn()) << qPrintable(lastError);
  for (const Look &look : looks()) {
    apply(look);
    for (const QString &path : {QStringLiteral("/agreement"), QStringLiteral("/privacy")}) {
      router().push(path);
      // mid(1) drops the leading slash, which would otherwise end up in the file name:
      // "/agreement" becomes "agreement-dark-1280x800".
      shoot(path.mid(1) + look.suffix());
      router().pop();
    }
    // The task starts running when called and opens the prompt, then stays pending until the
    // prompt is closed. It is awaited only after done(0); awaiting it sooner would block, with
    // nothing left to close the dialog.
    auto prompt = pq::showAccountAccessExpiredDialog(app->window(), [] {});
    shoot(QStringLiteral("upgrade-prompt") + look.suffix());
    if (auto *d = pq::openUpgradePrompt(app->window())) d->done(0);
    QCoro::waitFor(std::move(prompt));
  }
}

TEST_F(ScreensTour, Ranking) {
  startShell();
  ASSERT_TRUE(signIn()) << qPrintable(lastError);
  for (const Look &look : looks()) {
    apply(look);
    // Pushed anew for each look and popped at the end, so each pass loads the ranking again.
    router().push(QStringLiteral("/ranking"));
    auto *page = qobject_cast<pq::RankingPage *>(router().currentPage());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(pqtest::spinUntil([&] { return !page->isLoading(); }, 10000));
    shoot(QStringLiteral("ranking") + look.suffix());
    // The picture a user shares: the whole screen, bar included.
    if (!look.light && look.size.width() == 1280)
      pq::renderPageImage(page->screenshotParts())
          .save(dir + QStringLiteral("/ranking-shared-picture.png"));
    router().pop();
  }
}

TEST_F(ScreensTour, Videos) {
  startShell();
  ASSERT_TRUE(signIn()) << qPrintable(lastError);
  router().push(QStringLiteral("/video"));
  auto *page = qobject_cast<pq::VideoListPage *>(router().currentPage());
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(pqtest::spinUntil([&] { return !page->isLoading(); }, 10000));
  for (const Look &look : looks()) {
    apply(look);
    shoot(QStringLiteral("video-list") + look.suffix(), 600);
  }
  apply(looks().front());
  {
    // The window does not get narrower than 960: the one-column list is for
    // the screen alone.
    pq::VideoListPage narrow(registry->api(), user(), registry->pictures());
    // This page is a separate top-level widget outside the router, so the main window's minimum
    // width does not bind it. It loads its own list and needs its own wait.
    narrow.resize(520, 700);
    narrow.show();
    ASSERT_TRUE(pqtest::spinUntil([&] { return !narrow.isLoading(); }, 10000));
    QTest::qWait(600);
    narrow.grab().save(dir + QStringLiteral("/video-list-narrow.png"));
  }

  QTest::mouseClick(page->tiles().first(), Qt::LeftButton);
  ASSERT_TRUE(pqtest::spinUntil([&] { return page->player() != nullptr; }, 30000));
  pq::VideoPlayerPage *player = page->player();
  ASSERT_TRUE(pqtest::spinUntil(
      [&] { return player->phase() == pq::VideoPlayerPage::Phase::ready; }, 30000));
  // Lets 800 ms play first, so that the paused pictures come from inside the clip and not from its
  // very start.
  ASSERT_TRUE(pqtest::spinUntil([&] { return player->player()->position() >= 800; }, 10000));
  // One toggle pauses the running clip, and the four looks then show the same moment.
  player->togglePlaying();
  for (const Look &look : looks()) {
    apply(look);
    shoot(QStringLiteral("video-player-paused") + look.suffix(), 300);
  }
  apply(looks().front());
  player->close();

  // Loopback port 1 is expected to refuse the connection, which brings the player to its failed
  // phase. The window is the parent and owns the object.
  auto *failed = new pq::VideoPlayerPage(
      QStringLiteral("https://127.0.0.1:1/media/lesson-with-a-rather-long-name.mp4?Signature=x"),
      QStringLiteral("缠论第1讲：分型的识别与包含处理"), app->window());
  failed->open();
  ASSERT_TRUE(pqtest::spinUntil(
      [&] { return failed->phase() == pq::VideoPlayerPage::Phase::failed; }, 10000));
  shoot(QStringLiteral("video-player-error"));
  failed->close();
}

TEST_F(ScreensTour, Broadcasts) {
  startShell();
  ASSERT_TRUE(signIn()) << qPrintable(lastError);
  for (const Look &look : looks()) {
    apply(look);
    auto *page = pq::MarketBroadcastPage::show(app->window());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(pqtest::spinUntil([&] { return !page->isLoading(); }, 10000));
    // The wait's result is ignored on purpose: a picture that fails also leaves the loading state,
    // and one that hangs costs at most 5 seconds before the tour moves on.
    for (pq::TimelineCard *card : page->cards())
      for (pq::PqNetworkImage *thumb : card->thumbnails())
        pqtest::spinUntil([&] { return thumb->state() != pq::PqNetworkImage::State::loading; },
                          5000);
    shoot(QStringLiteral("broadcast") + look.suffix());
    if (!look.light && look.size.width() == 1280)
      pq::renderPageImage({page->body()})
          .save(dir + QStringLiteral("/broadcast-shared-picture.png"));

    // Index 1 is the second picture, so the card needs at least two. If no card has that many, the
    // viewer is never opened and the assertion below stops the test.
    for (pq::TimelineCard *card : page->cards())
      if (card->thumbnails().size() > 1) {
        page->openPictures(card->item().imageUrls, 1);
        break;
      }
    ASSERT_NE(page->viewer(), nullptr);
    pqtest::spinUntil(
        [&] { return page->viewer()->picture()->state() != pq::PqNetworkImage::State::loading; },
        5000);
    shoot(QStringLiteral("broadcast-viewer") + look.suffix());
    page->viewer()->close();
    page->close();

    // The home screen's announcement of a new broadcast, at its place.
    pq::MarketBroadcastAlertCard card(
        QStringLiteral("盘中快讯：沪指放量突破前高，5 分钟级别出现三买信号，注意量能配合。"
                       "创业板指同步走强，关注能否形成向上一笔。"),
        3, 2, [] {}, [] {}, app->window());
    // 452 is the 420 card plus a 16 margin on either side. A 1280 window puts the card at x = 1280
    // - 420 - 16 = 844; a window of 452 or less would get a card that fills it between the
    // margins.
    const int width = app->window()->width() > 452 ? 420 : app->window()->width() - 32;
    // heightForWidth gives -1 for a widget whose height does not depend on its width; the size
    // hint serves then.
    card.setGeometry(
        app->window()->width() - width - 16, 16, width,
        card.heightForWidth(width) > 0 ? card.heightForWidth(width) : card.sizeHint().height());
    // A child added to a window already shown stays hidden until show is called. The card lives on
    // the stack and leaves the window at the end of the pass, so later pictures do not contain it.
    card.show();
    card.raise();
    shoot(QStringLiteral("broadcast-alert-card") + look.suffix());
  }
}

}  // namespace
