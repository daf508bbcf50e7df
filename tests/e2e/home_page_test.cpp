// The home screen against the stand-in: the watchlist kept with the server's
// favourites through search, pin, drag and delete; price alerts firing from
// the polled quotes; the operator's broadcasts announced once; and a code
// typed on the screen opening its K-line screen.
#include "content_screen_fixture.h"

#include "core/storage/storage_service.h"
#include "data/alerts/alert_service.h"
#include "data/notifications/desktop_notification_preference_service.h"
#include "data/session/user_notifier.h"
#include "data/watchlist/watchlist_notifier.h"
#include "support/index_page_test_peer.h"
#include "ui/alerts/alert_management_dialog.h"
#include "ui/app/app_fake_navigator.h"
#include "ui/app/app_registry.h"
#include "ui/app/app_routes.h"
#include "ui/app/shell_dialog.h"
#include "ui/home/index_page.h"
#include "ui/home/search_stock_dialog.h"
#include "ui/home/search_tile.h"
#include "ui/home/stock_tile.h"
#include "ui/home/watchlist_view.h"
#include "ui/market/market_broadcast_page.h"
#include "ui/widgets/code_finder.h"
#include "ui/widgets/market_broadcast_alert_card.h"
#include "ui/widgets/pq_app_bar.h"
#include "ui/widgets/pq_elided_text.h"
#include "ui/widgets/pq_empty_state.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

using pq::IndexPage;
using pq::IndexPageTestPeer;
using pqtest::spinUntil;

// 24 * 3600 * 1000 milliseconds, the unit of the epoch clock that the page's `now` option returns.
constexpr std::int64_t kDayMs = 86400000;

// Drives a task to its end from plain test code and tells whether it succeeded. False covers two
// outcomes: the task threw, or it was not done within `ms`. Only the first one fills `error`, so
// an empty error text after a failure points to the timeout.
bool waitDone(QCoro::Task<void> task, QString *error = nullptr, int ms = 15000) {
  bool done = false, ok = false;
  // The wrapper coroutine takes everything as parameters and captures nothing. Parameters are
  // moved or copied into the coroutine frame, while captures would live in the lambda object, a
  // temporary that is gone after this statement although the task may still be suspended.
  [](QCoro::Task<void> t, bool *done, bool *ok, QString *error) -> QCoro::Task<void> {
    try {
      co_await t;
      *ok = true;
    } catch (const std::exception &e) {
      // `ok` stays false on this path; `done` is still set below, so a task that throws ends the
      // wait at once instead of using up the timeout.
      if (error) *error = pq::errorText(e);
    }
    *done = true;
  }(std::move(task), &done, &ok, error);
  spinUntil([&] { return done; }, ms);
  return ok;
}

// Fixture for the home screen: a registry built around the base fixture's client, one page on top
// of it, and logs of what the page shows and plays. A test signs in first, then calls open(),
// which returns after the first pass; later passes run through refresh(). Tests compare the page's
// own state with what the server answers over the same client.
class HomeScreen : public pqtest::ContentScreenTest {
 protected:
  // The base comes first because it provides the server and the client used here. The quote
  // address is put into the settings before the registry is built, and the other settings keep
  // their values because the current ones are read, changed and set again.
  void SetUp() override {
    ContentScreenTest::SetUp();
    pq::ClientSettings settings = pq::clientSettings();
    settings.quoteUrl = server->quoteUrl();
    pq::setClientSettings(settings);
    // The registry gets the fixture's client as a raw pointer, so it does not own it and the
    // client has to outlive it. Sharing that client also means that the sign-in done through the
    // registry counts for the direct requests the tests make.
    registry = std::make_unique<pq::AppRegistry>(
        pq::buildAppRouteTable, pq::AppRegistryOverrides{client.get(), nullptr, {}});
  }
  // Taken down in the reverse order of building: the page was constructed with a reference to the
  // registry, and the registry holds a pointer to the base fixture's client.
  void TearDown() override {
    page.reset();
    registry.reset();
    ContentScreenTest::TearDown();
  }

  // Signs in through the session holder, as the sign-in screen does.
  void signInUser(const QString &phone = QStringLiteral("13800000000"), QString password = {}) {
    // An empty password stands for the demo account's, which is known only once the server exists
    // and so cannot be a default argument.
    if (password.isEmpty()) password = server->demoPassword();
    QString image, error;
    // The image code has to be requested before it can be read. The picture itself is not looked
    // at; the code is taken from the server on the next line.
    ASSERT_TRUE(pqtest::waitTask(client->getImageCode(), &image));
    const QString code = server->waitForCode(QStringLiteral("image"));
    // Logging in on the client alone would leave the registry's user state without a user, and
    // personId() and the page depend on that state.
    ASSERT_TRUE(waitDone(registry->user().login(phone, password, code), &error))
        << qPrintable(error);
    ASSERT_TRUE(registry->user().state().isAuthenticated());
  }
  // The stand-in runs for the whole suite: each test starts from no favourites.
  void clearServerFavorites() {
    // The list is fetched once and then emptied entry by entry, waiting for each removal before
    // the next, so no removal is still under way when the page opens.
    std::vector<pq::FavoriteItem> items;
    ASSERT_TRUE(pqtest::waitTask(client->getFavorites(), &items));
    for (const auto &f : items)
      ASSERT_TRUE(waitDone([](pq::SocketClient &c, QString code) -> QCoro::Task<void> {
        // The client comes in as a reference parameter and the code as a copy, so the coroutine
        // has its own string for as long as it runs.
        co_await c.unsubscribe(code);
      }(*client, f.code)));
  }
  // Needs a signed-in user: neither the user info nor its id is checked before it is dereferenced.
  std::int64_t personId() const { return *registry->user().state().userInfo()->personId; }

  // Builds and shows the page with test-friendly options, and returns once the favourites have
  // been synced and the first quote pass has ended. Options a test sets itself survive for `now`
  // and `tradingHours`; the poll intervals, the search debounce and the sound are overwritten.
  IndexPage &open(pq::IndexPageOptions options = {}) {
    // Without this the outcome would depend on the hour at which the suite runs.
    if (!options.tradingHours) options.tradingHours = [] { return true; };
    // Passes run when a test asks for them, after the first.
    options.tradingPollInterval = options.idlePollInterval = std::chrono::hours(1);
    // Kept short so that each search in addThroughSearch() starts soon after the text is set.
    options.search.debounce = std::chrono::milliseconds(30);
    // Counts instead of playing, and reports success, so tests can tell exactly how often an alert
    // sounded.
    options.playSound = [this]() -> QCoro::Task<bool> {
      ++sounds;
      co_return true;
    };
    page = std::make_unique<IndexPage>(*registry, options);
    page->resize(1280, 744);
    page->show();
    // Attached before the wait below, so toasts from the first pass are recorded as well.
    toasts = std::make_unique<pqtest::ToastLog>(page.get());
    // Both conditions are needed: the list may be synced while its quotes are still on their way,
    // and tests read prices straight after open().
    EXPECT_TRUE(spinUntil([&] { return page->watchlistSynced() && !page->isRefreshing(); }, 15000));
    return *page;
  }
  // Runs one pass on demand; with `syncFavorites` it also takes the list from the server again.
  // The poll timers are set to an hour, so tests decide when prices and alerts are evaluated.
  void refresh(bool syncFavorites = false) {
    ASSERT_TRUE(waitDone(IndexPageTestPeer::refresh(*page, syncFavorites)));
    // Folded into a pass already running, it ends with that pass.
    ASSERT_TRUE(spinUntil([&] { return !page->isRefreshing(); }, 15000));
  }
  const std::vector<pq::WatchStock> &stocks() {
    return registry->watchlistProvider().state().stocks;
  }
  QStringList codes() { return registry->watchlistProvider().state().codes(); }
  // The server's favourites, in its order, pinned ones marked with "*".
  QStringList serverFavorites() {
    std::vector<pq::FavoriteItem> items;
    EXPECT_TRUE(pqtest::waitTask(client->getFavorites(), &items));
    QStringList out;
    // A pinned sh601318 becomes "*sh601318", which lets one list comparison check both the order
    // and the pin.
    for (const auto &f : items) out << (f.isPinned ? QStringLiteral("*") : QString()) + f.code;
    return out;
  }
  // The dialog of that object name once it is on screen.
  template <typename T = pq::ShellDialog>
  T *waitDialog(const QString &name = {}) {
    // An empty name accepts any visible dialog of type T. Hidden ones are skipped, so a dialog
    // that was closed but still exists is not picked up. The result is null after ten seconds,
    // which callers must check.
    T *found = nullptr;
    spinUntil(
        [&] {
          for (auto *d : page->window()->findChildren<T *>())
            if (d->isVisible() && (name.isEmpty() || d->objectName() == name)) found = d;
          return found != nullptr;
        },
        10000);
    return found;
  }
  // Looks through everything logged so far, not just what is on screen. Where the same text may
  // have appeared earlier, the log has to be cleared before the action.
  bool toasted(const QString &text) {
    return spinUntil([&] { return toasts->texts.contains(text); }, 10000);
  }

  // The add flow: "+", the search sheet, the entry named `name`, confirm.
  void addThroughSearch(const QString &typed, const QString &name) {
    // Several adds in a row show the same success text; without clearing, the second call would be
    // satisfied by the first one's toast.
    toasts->texts.clear();
    page->addButton()->click();
    auto *sheet = waitDialog<pq::SearchStockDialog>();
    ASSERT_NE(sheet, nullptr);
    sheet->searchField()->setText(typed);
    pq::SearchTile *tile = nullptr;
    ASSERT_TRUE(spinUntil(
        [&] {
          // Tiles are examined only when a search has completed and none is running, so a
          // half-finished result is not clicked. The title has to match exactly, since a typed
          // code may bring up more than one entry.
          if (!sheet->hasSearched() || sheet->isSearching()) return false;
          for (auto *t : sheet->tiles())
            if (t->content().title == name) tile = t;
          return tile != nullptr;
        },
        10000))
        << qPrintable(typed);
    QTest::mouseClick(tile, Qt::LeftButton);
    auto *confirm = waitDialog(QStringLiteral("confirmDialog"));
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->windowTitle(), QStringLiteral("确认收藏"));
    // The success toast, not the click, marks the end of the flow; callers compare with the
    // server's list right after it.
    confirm->button(QStringLiteral("确认收藏"))->click();
    ASSERT_TRUE(toasted(QStringLiteral("收藏成功"))) << toasts->texts.join(' ').toStdString();
  }

  std::unique_ptr<pq::AppRegistry> registry;
  std::unique_ptr<IndexPage> page;
  std::unique_ptr<pqtest::ToastLog> toasts;
  pqtest::FakeNavigator nav;
  int sounds = 0;
};

// Each step changes the list through the widgets and then compares codes() with serverFavorites(),
// so a change that stays local or gets a different order on the server is caught. The steps build
// on each other: the drag expects the pinned entry on top, and the delete expects the order left
// by the drag.
TEST_F(HomeScreen, TheWatchlistFollowsTheServerThroughSearchPinDragAndDelete) {
  signInUser();
  clearServerFavorites();
  pq::IndexPageOptions options;
  // Six days on: the favourites added now may be removed.
  options.now = [] { return QDateTime::currentMSecsSinceEpoch() + 6 * kDayMs; };
  open(options);
  EXPECT_EQ(page->windowTitle(), QStringLiteral("首页"));
  EXPECT_TRUE(page->watchlistView()->emptyState()->isVisible());

  addThroughSearch(QStringLiteral("600519"), QStringLiteral("贵州茅台"));
  addThroughSearch(QStringLiteral("000001"), QStringLiteral("平安银行"));
  addThroughSearch(QStringLiteral("601318"), QStringLiteral("中国平安"));
  const QStringList added{"sh600519", "sz000001", "sh601318"};
  // New entries are appended in the order of adding, and the bare codes typed in the search come
  // back with their exchange prefix: 600519 as sh600519.
  EXPECT_EQ(codes(), added);
  EXPECT_EQ(serverFavorites(), added);
  EXPECT_EQ(page->watchlistView()->headerLabel()->text(), QStringLiteral("我的收藏 (3)"));

  // The quotes of the next pass reach every tile.
  refresh();
  for (const auto &s : stocks()) {
    EXPECT_GT(s.price, 0) << qPrintable(s.code);
    auto *tile = page->watchlistView()->tile(s.code);
    ASSERT_NE(tile, nullptr);
    EXPECT_NE(tile->priceText(), QStringLiteral("暂无行情"));
    EXPECT_FALSE(tile->changeText().isEmpty());
  }

  // Pinned, the last entry moves to the top, here and on the server.
  page->watchlistView()->editChip()->click();
  ASSERT_TRUE(page->editMode());
  page->watchlistView()->tile(QStringLiteral("sh601318"))->pinButton()->click();
  ASSERT_TRUE(toasted(QStringLiteral("已置顶")));
  EXPECT_EQ(codes(), (QStringList{"sh601318", "sh600519", "sz000001"}));
  EXPECT_EQ(serverFavorites(), (QStringList{"*sh601318", "sh600519", "sz000001"}));

  // Dragged by its handle one place up, the last entry swaps with the one
  // above it.
  pq::StockTile *last = page->watchlistView()->tile(QStringLiteral("sz000001"));
  // The drag starts at the middle of the handle. One pitch is a tile's height plus the gap, the
  // distance between equal points of two neighbouring tiles, so moving up by it lands on the
  // handle of the tile above.
  const QPointF grab = last->handleRect().center();
  const int pitch = pq::StockTile::kHeight + pq::WatchlistView::kSpacing;
  // The three mouse events are built by hand to control positions and button states. sendEvent()
  // delivers synchronously, so isDragging() can be checked right after the press.
  QMouseEvent press(QEvent::MouseButtonPress, grab, last->mapToGlobal(grab), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(last, &press);
  ASSERT_TRUE(page->watchlistView()->isDragging());
  const QPointF up = grab - QPointF(0, pitch);
  // A move reports no button of its own but the left one as held; the release below is the
  // opposite, naming the left button with none held any more. Widgets tell dragging from hovering
  // by that state.
  QMouseEvent move(QEvent::MouseMove, up, last->mapToGlobal(up), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(last, &move);
  QMouseEvent release(QEvent::MouseButtonRelease, up, last->mapToGlobal(up), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(last, &release);
  // The local order changes with the release, while the server hears of it later. That is why the
  // first comparison is immediate and the next one polls, asking the server again on each try.
  EXPECT_EQ(codes(), (QStringList{"sh601318", "sz000001", "sh600519"}));
  ASSERT_TRUE(spinUntil(
      [&] {
        return serverFavorites() == QStringList{"*sh601318", "sz000001", "sh600519"};
      },
      10000));

  // Removed after the confirmation, here and on the server.
  toasts->texts.clear();
  // The click only opens the confirmation; the entry goes after the button in that dialog is
  // pressed.
  page->watchlistView()->tile(QStringLiteral("sz000001"))->deleteButton()->click();
  auto *confirm = waitDialog(QStringLiteral("confirmDialog"));
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->windowTitle(), QStringLiteral("取消收藏"));
  confirm->button(QStringLiteral("确认"))->click();
  ASSERT_TRUE(toasted(QStringLiteral("已取消收藏")));
  EXPECT_EQ(codes(), (QStringList{"sh601318", "sh600519"}));
  EXPECT_EQ(serverFavorites(), (QStringList{"*sh601318", "sh600519"}));

  // Taken from the server's list again, nothing changes.
  refresh(true);
  EXPECT_EQ(codes(), (QStringList{"sh601318", "sh600519"}));
  EXPECT_TRUE(stocks().front().isPinned);
}

// The quote is left alone and the alert's threshold is moved around it, which makes the crossing
// predictable. With a price of 100, a threshold of 50 meets the "up" condition, 200 does not, and
// 50 meets it again: two sounds in all.
TEST_F(HomeScreen, AnAlertFiresOnceWithoutRepeatsAndAgainAfterItReArms) {
  signInUser();
  clearServerFavorites();
  QString error;
  // Subscribed directly on the client before the page exists, so the first sync already finds the
  // code and open() returns with its price.
  ASSERT_TRUE(waitDone(
      [](pq::SocketClient &c) -> QCoro::Task<void> {
        co_await c.subscribe(QStringLiteral("sh600519"), QStringLiteral("gp"));
      }(*client),
      &error))
      << qPrintable(error);
  pq::DesktopNotificationPreferences prefs;
  prefs.priceSoundEnabled = true;
  // With repeats off, an alert that has fired stays silent until its condition has stopped holding
  // once.
  prefs.priceContinuousEnabled = false;
  ASSERT_TRUE(waitDone(pq::DesktopNotificationPreferenceService::save(prefs)));
  std::int64_t now = QDateTime::currentMSecsSinceEpoch();
  pq::IndexPageOptions options;
  // Captured by reference: raising `now` later in the test moves the page's clock without
  // rebuilding the page.
  options.now = [&now] { return now; };
  open(options);
  ASSERT_EQ(codes(), QStringList{"sh600519"});
  const double price = stocks().front().price;
  ASSERT_GT(price, 0);
  EXPECT_EQ(sounds, 0);

  // Edits the stored alert in place, so its other fields, lastNotifiedAt among them, are carried
  // over. That keeps the re-arming the work of the pass and not of this helper.
  const auto setAlertPrice = [&](double p) {
    auto alerts = pq::AlertService::loadAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    alerts.front().price = p;
    ASSERT_TRUE(waitDone(pq::AlertService::saveAlerts(alerts)));
  };
  // Waits until the page itself considers the dialog closed; otherwise the next
  // isAlertDialogOpen() check could still see this one.
  const auto closeAlertDialog = [&] {
    auto *dialog = waitDialog<pq::AlertDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
    ASSERT_TRUE(spinUntil([&] { return !page->isAlertDialogOpen(); }, 5000));
  };

  // Set below the model's price: the next pass fires it with sound and the
  // dialog, and the bell counts it.
  ASSERT_TRUE(waitDone(pq::AlertService::setAlertThreshold(QStringLiteral("sh600519"),
                                                           QStringLiteral("up"), price * 0.5)));
  refresh();
  EXPECT_EQ(sounds, 1);
  EXPECT_TRUE(page->isAlertDialogOpen());
  EXPECT_EQ(page->triggeredAlertCount(), 1);
  EXPECT_TRUE(page->alertBadge()->isVisible());
  EXPECT_EQ(page->alertBadge()->text(), QStringLiteral("1"));
  closeAlertDialog();

  // Without repeats it stays quiet while the price holds, however long.
  now += 10 * 60 * 1000;
  refresh();
  EXPECT_EQ(sounds, 1);
  EXPECT_FALSE(page->isAlertDialogOpen());
  // The count is of alerts currently triggered, not of firings, so it stays at 1 through a silent
  // pass.
  EXPECT_EQ(page->triggeredAlertCount(), 1);

  // The price on the other side re-arms it; back on this side it fires again.
  setAlertPrice(price * 2);
  refresh();
  EXPECT_EQ(page->triggeredAlertCount(), 0);
  EXPECT_FALSE(page->alertBadge()->isVisible());
  // Re-arming is stored too: the time of the last notification goes back to 0 in the saved alert.
  EXPECT_EQ(pq::AlertService::loadAlerts().front().lastNotifiedAt, 0);
  setAlertPrice(price * 0.5);
  refresh();
  EXPECT_EQ(sounds, 2);
  EXPECT_TRUE(page->isAlertDialogOpen());
  closeAlertDialog();
}

// The watchlist is empty here, so the quote can only come from a poll that also asks for the codes
// that have alerts.
TEST_F(HomeScreen, AnAlertOnACodeOutsideTheWatchlistFiresAndIsListedWithItsNameAndPrice) {
  signInUser();
  clearServerFavorites();
  pq::DesktopNotificationPreferences prefs;
  prefs.priceSoundEnabled = true;
  prefs.priceContinuousEnabled = false;
  ASSERT_TRUE(waitDone(pq::DesktopNotificationPreferenceService::save(prefs)));
  open();
  ASSERT_TRUE(codes().isEmpty());
  // A threshold of 0.01 is met by any ordinary share price, so the first pass after it has to
  // fire.
  ASSERT_TRUE(waitDone(
      pq::AlertService::setAlertThreshold(QStringLiteral("sz000001"), QStringLiteral("up"), 0.01)));
  refresh();
  EXPECT_EQ(sounds, 1) << "priced by the poll though no tile shows it";
  auto *dialog = waitDialog<pq::AlertDialog>();
  ASSERT_NE(dialog, nullptr);
  // A label that is missing yields an empty string, so the comparison fails with a readable
  // message instead of a crash.
  const auto label = [&](const char *name) {
    auto *l = dialog->findChild<QLabel *>(QString::fromLatin1(name));
    return l ? l->text() : QString();
  };
  EXPECT_EQ(label("alertName"), QStringLiteral("平安银行"));
  EXPECT_TRUE(label("alertPrices").startsWith(QStringLiteral("预警价 0.01  ·  现价 ")));
  // The check above proves only the alert price; this one makes sure that a current price follows
  // it and not the "--" placeholder.
  EXPECT_FALSE(label("alertPrices").endsWith(QStringLiteral("--")))
      << qPrintable(label("alertPrices"));
  dialog->reject();
}

// Covers the ways a broadcast reaches the page: a real one published by the operator, the same id
// pushed again, again after the page is rebuilt, and an id that the server does not list. The
// stored id of the last announcement ties these together.
TEST_F(HomeScreen, AnOperatorsBroadcastIsAnnouncedOncePerUser) {
  signInUser();
  open();
  const QString key = pq::DesktopNotificationPreferenceService::marketPromptStorageKey(personId());
  // The id is stored under a key of its own for each user; 0 means nothing has been announced yet.
  const auto announced = [&] { return pq::StorageService::get<std::int64_t>(key).value_or(0); };
  // Markup and an escaped ampersand, to show that the prompt is plain text: the tags are dropped
  // and "&amp;" becomes "&".
  const QString content = QStringLiteral("<p>沪指&amp;深成指午后翻红</p>");
  ASSERT_EQ(admin({QStringLiteral("broadcast"), QStringLiteral("--content"), content}), 0);
  ASSERT_TRUE(spinUntil([&] { return page->broadcastPromptShown(); }, 15000));
  EXPECT_EQ(page->broadcastPromptCount(), 1);
  EXPECT_EQ(page->broadcastPromptText(), QStringLiteral("沪指&深成指午后翻红"));
  // The card at the window's top right under the app bar, saying what the
  // operator wrote.
  pq::MarketBroadcastAlertCard *card = page->broadcastCard();
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(card->isVisible());
  EXPECT_EQ(card->headlineLabel()->text(), QStringLiteral("新的大盘播报"));
  EXPECT_EQ(card->messageText()->text(), QStringLiteral("沪指&深成指午后翻红"));
  // QRect::right() is the last column inside the rectangle, x + width - 1. With a margin of 16 in
  // a window 1280 wide, that is column 1263.
  EXPECT_EQ(card->geometry().right(), page->window()->width() - 16 - 1);
  // bottom() is likewise the last row inside the bar, so 1 leads to the first row below it and 16
  // is the margin.
  EXPECT_EQ(card->geometry().top(), page->appBar()->geometry().bottom() + 1 + 16);
  const std::int64_t first = announced();
  ASSERT_GT(first, 0);
  // "查看全文" closes the card and opens the broadcast screen at the newest.
  QTest::mouseClick(card->openButton(), Qt::LeftButton);
  EXPECT_FALSE(page->broadcastPromptShown());
  auto *screen = page->window()->findChild<pq::MarketBroadcastPage *>();
  ASSERT_NE(screen, nullptr);
  ASSERT_TRUE(spinUntil([&] { return !screen->isLoading(); }, 10000));
  ASSERT_FALSE(screen->items().empty());
  EXPECT_EQ(screen->items().front().quotesId, first);
  screen->close();

  // Builds the message the socket would deliver. The body is left open because the tests below
  // pass the id both as an object with "quotesId" and as a bare number.
  const auto push = [](boost::json::value body) {
    pq::NetSocketMessage m;
    m.doAction = QStringLiteral("NewMarketBroadcastNotification");
    m.body = std::move(body);
    return m;
  };
  // The same broadcast pushed again is not announced again...
  ASSERT_TRUE(waitDone(IndexPageTestPeer::handleNewMarketBroadcast(
      *page, push(boost::json::object{{"quotesId", first}}))));
  EXPECT_FALSE(page->broadcastPromptShown());
  // ...nor after a restart of the screen.
  page.reset();
  // The new page shares the registry and the storage with the old one, so only the stored id can
  // keep it from announcing again.
  open();
  ASSERT_TRUE(waitDone(IndexPageTestPeer::handleNewMarketBroadcast(
      *page, push(boost::json::object{{"quotesId", first}}))));
  EXPECT_FALSE(page->broadcastPromptShown());

  // A pushed id the server's list does not hold is not taken as announced:
  // stored, it would silence the broadcasts that really come next.
  ASSERT_TRUE(waitDone(
      IndexPageTestPeer::handleNewMarketBroadcast(*page, push(boost::json::value(first + 1000)))));
  EXPECT_FALSE(page->broadcastPromptShown());
  EXPECT_EQ(announced(), first);
  ASSERT_EQ(admin({QStringLiteral("broadcast"), QStringLiteral("--content"),
                   QStringLiteral("尾盘资金回流权重股")}),
            0);
  ASSERT_TRUE(spinUntil([&] { return page->broadcastPromptShown(); }, 15000));
  EXPECT_EQ(page->broadcastPromptText(), QStringLiteral("尾盘资金回流权重股"));
  // A real broadcast does move the stored id forward, so ignoring the unknown one has not blocked
  // it.
  EXPECT_GT(announced(), first);
}

// The first digit goes to the watchlist and has to open the finder; the rest is typed into the
// finder's field.
TEST_F(HomeScreen, TypingACodeAnywhereOpensItsKLineScreen) {
  signInUser();
  open();
  page->activateWindow();
  page->watchlistView()->setFocus();
  QTest::keyClick(page->watchlistView(), Qt::Key_6);
  pq::CodeFinder *finder = page->codeFinder();
  ASSERT_TRUE(finder->isVisible());
  // The 6 has already been taken over by the finder, so five digits complete 600519. The route
  // below would show a wrong code if that first key were lost or doubled.
  QTest::keyClicks(finder->field(), QStringLiteral("00519"));
  QTest::keyClick(finder->field(), Qt::Key_Return);
  ASSERT_TRUE(spinUntil([&] { return !nav.calls.isEmpty(); }, 10000));
  // The name travels percent-encoded as UTF-8, three bytes for each of the four characters: the
  // first is %E8%B4%B5.
  EXPECT_EQ(nav.calls, QStringList{QStringLiteral(
                           "push /kline?code=sh600519&name=%E8%B4%B5%E5%B7%9E%E8%8C%85%E5%8F%B0")});
  EXPECT_FALSE(finder->isVisible());
}

}  // namespace
