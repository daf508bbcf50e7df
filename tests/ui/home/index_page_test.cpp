// What the home screen shows and where its taps lead, by the signed-in
// user's membership: the invite row and ranking entry, and tiles and the
// index strip's cards that open the K-line screen or, for an expired
// account, the upgrade prompt.
#include "ui/app/app_shell_fixture.h"

#include "data/watchlist/watchlist_notifier.h"
#include "ui/app/app_fake_navigator.h"
#include "ui/app/route_location.h"
#include "ui/app/shell_dialog.h"
#include "ui/home/home_menu.h"
#include "ui/home/index_page.h"
#include "ui/home/index_quote_card.h"
#include "ui/home/index_strip.h"
#include "ui/home/profile_card.h"
#include "ui/home/stock_tile.h"
#include "ui/home/watchlist_view.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QWidgetAction>

namespace {

using pq::IndexPage;
using pqtest::spinUntil;

class IndexPageTest : public pqtest::ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    makeRegistry();
    pq::WatchStock s;
    s.code = QStringLiteral("sh600519");
    s.name = QStringLiteral("贵州 茅台");
    registry->watchlistProvider().add(s);
  }
  void TearDown() override {
    page.reset();
    ShellFixture::TearDown();
  }
  IndexPage &open(std::int64_t yaoqin, std::int64_t daysLeft) {
    pq::UserInfo u = pqtest::demoUser();
    u.yaoqin = yaoqin;
    u.daysLeft = daysLeft;
    u.maxCodeCount = 20;
    user().setUser(u);
    // Not shown: the background work stays idle.
    page = std::make_unique<IndexPage>(*registry);
    return *page;
  }
  // The screen shown at `size` (the background work stays idle), and where
  // a child of it lies on it.
  IndexPage &shownAt(QSize size) {
    open(0, 30);
    page->resize(size);
    page->show();
    QCoreApplication::processEvents();
    return *page;
  }
  QRect onPage(const QWidget *w) const {
    return QRect(w->mapTo(page.get(), QPoint(0, 0)), w->size());
  }
  pq::ShellDialog *shownDialog() {
    for (auto *d : page->findChildren<pq::ShellDialog *>())
      if (d->isVisible()) return d;
    return nullptr;
  }

  pqtest::FakeNavigator nav;
  std::unique_ptr<IndexPage> page;
};

TEST_F(IndexPageTest, InviteRowAndRankingEntryOnlyForUsersWhoMayInvite) {
  struct Case {
    std::int64_t yaoqin;
    bool invites;
  };
  for (const Case c : {Case{1, true}, Case{0, false}, Case{2, false}}) {
    SCOPED_TRACE(c.yaoqin);
    open(c.yaoqin, 30);
    EXPECT_EQ(page->profileCard()->inviteRow()->isVisibleTo(page.get()), c.invites);
    EXPECT_EQ(page->menu()->shownKeys().contains(QStringLiteral("ranking")), c.invites);
    EXPECT_EQ(page->menu()->shownKeys().size(), c.invites ? 7 : 6);
    page.reset();
  }
}

// The menu's rows are made when it first opens: the entries hidden and the
// new-reply alert set before then must hold in them.
TEST_F(IndexPageTest, MenuOpenedLateShowsWhatWasSetBefore) {
  for (const bool invites : {true, false}) {
    SCOPED_TRACE(invites);
    open(invites ? 1 : 0, 30);
    pq::HomeMenu *menu = page->menu();
    menu->setNewReply(true);
    menu->popup(QPoint(0, 0));
    ASSERT_TRUE(spinUntil([&] { return menu->isVisible(); }, 2000));
    const auto row = [&](const char *key) {
      auto *action = qobject_cast<QWidgetAction *>(menu->item(QString::fromLatin1(key)));
      return action ? action->defaultWidget() : nullptr;
    };
    ASSERT_TRUE(row("ranking") && row("message"));
    EXPECT_EQ(row("ranking")->isVisible(), invites);
    EXPECT_TRUE(row("video")->isVisible());
    auto *badge = row("message")->findChild<QLabel *>(QStringLiteral("menuNewBadge"));
    ASSERT_TRUE(badge);
    EXPECT_TRUE(badge->isVisible());
    EXPECT_FALSE(row("video")->findChild<QLabel *>(QStringLiteral("menuNewBadge"))->isVisible());
    menu->close();
    page.reset();
  }
}

TEST_F(IndexPageTest, ATileOpensItsKLineScreenUnlessTheAccountExpired) {
  open(0, 30);
  EXPECT_EQ(page->watchlistView()->tile(QStringLiteral("sh600519"))->priceText(),
            QStringLiteral("暂无行情"));
  EXPECT_TRUE(page->watchlistView()->tile(QStringLiteral("sh600519"))->changeText().isEmpty());
  Q_EMIT page->watchlistView()->tileTapped(QStringLiteral("sh600519"));
  EXPECT_EQ(nav.calls,
            QStringList{QStringLiteral(
                "push /kline?code=sh600519&name=%E8%B4%B5%E5%B7%9E%20%E8%8C%85%E5%8F%B0")});
  page.reset();

  nav.calls.clear();
  open(0, 0);
  EXPECT_TRUE(page->profileCard()->summaryLabel()->text().endsWith(QStringLiteral("只 · 已到期")));
  Q_EMIT page->watchlistView()->tileTapped(QStringLiteral("sh600519"));
  pq::ShellDialog *prompt = nullptr;
  ASSERT_TRUE(spinUntil([&] { return (prompt = shownDialog()) != nullptr; }, 2000));
  EXPECT_EQ(prompt->windowTitle(), QStringLiteral("需要升级"));
  EXPECT_TRUE(nav.calls.isEmpty());
  // Its upgrade action leads to the messages screen.
  prompt->button(QStringLiteral("我要升级"))->click();
  ASSERT_TRUE(spinUntil([&] { return !nav.calls.isEmpty(); }, 2000));
  EXPECT_EQ(nav.calls, QStringList{QStringLiteral("push /message")});
}

TEST_F(IndexPageTest, AnIndexOfTheStripOpensItsChartUnlessTheAccountExpired) {
  open(0, 30);
  pq::IndexQuoteCard *card = page->indexStrip()->card(QStringLiteral("sh000001"));
  ASSERT_TRUE(card);
  EXPECT_EQ(card->name(), QStringLiteral("上证指数"));
  EXPECT_EQ(card->valueText(), QStringLiteral("--")) << "no quote yet";
  QTest::mouseClick(card, Qt::LeftButton);
  EXPECT_EQ(nav.calls,
            QStringList{QStringLiteral("push ") +
                        pq::klineLocation(QStringLiteral("sh000001"), QStringLiteral("上证指数"))});
  EXPECT_TRUE(nav.calls.front().contains(QLatin1String("code=sh000001&")))
      << "not the bank sz000001";
  page.reset();

  nav.calls.clear();
  open(0, 0);
  QTest::mouseClick(page->indexStrip()->card(QStringLiteral("sz399006")), Qt::LeftButton);
  pq::ShellDialog *prompt = nullptr;
  ASSERT_TRUE(spinUntil([&] { return (prompt = shownDialog()) != nullptr; }, 2000));
  EXPECT_EQ(prompt->windowTitle(), QStringLiteral("需要升级"));
  EXPECT_TRUE(nav.calls.isEmpty());
}

TEST_F(IndexPageTest, TheIndexStripSitsAboveTheListInItsColumn) {
  for (const QSize size : {QSize(960, 640), QSize(1280, 800), QSize(1600, 900)}) {
    SCOPED_TRACE(size.width());
    shownAt(size);
    pq::WatchlistView *list = page->watchlistView();
    const QRect tileOnPage = onPage(list->tile(QStringLiteral("sh600519")));
    QRect cards;
    for (const auto &index : pq::IndexStrip::indexes()) {
      const QWidget *card = page->indexStrip()->card(index.code);
      EXPECT_GE(card->width(), card->minimumSizeHint().width()) << qPrintable(index.code);
      cards |= onPage(card);
    }
    EXPECT_LT(cards.bottom(), list->mapTo(page.get(), QPoint(0, 0)).y());
    // The watchlist's column, with its scroll bar shown (at 960 x 640) or not.
    EXPECT_EQ(cards.left(), tileOnPage.left());
    EXPECT_EQ(cards.width(), tileOnPage.width());
    page.reset();
  }
}

TEST_F(IndexPageTest, TheListUsesTheWidthAndItsLastTileScrollsClearOfTheAddButton) {
  for (int i = 0; i < 12; ++i) {
    pq::WatchStock s;
    s.code = QStringLiteral("sz0000%1").arg(i + 10);
    registry->watchlistProvider().add(s);
  }
  for (const QSize size : {QSize(960, 640), QSize(1280, 800), QSize(1600, 900)}) {
    SCOPED_TRACE(size.width());
    shownAt(size);
    pq::WatchlistView *list = page->watchlistView();
    const QRect tile = onPage(list->tile(QStringLiteral("sh600519")));
    EXPECT_EQ(tile.width(),
              std::min(pq::WatchlistView::kMaxContentWidth, list->viewport()->width() - 32));
    EXPECT_NEAR(tile.left(), list->viewport()->width() - tile.right() - 1, 1)
        << "centred: as much room on the right as on the left";

    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    const QRect add = page->findChild<QWidget *>(QStringLiteral("watchlistAdd"))->geometry();
    EXPECT_LT(onPage(list->tile(QStringLiteral("sz000021"))).bottom(), add.top())
        << "the last price can be read";
    page.reset();
  }
}

}  // namespace
