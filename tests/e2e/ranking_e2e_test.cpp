// The invitation ranking against the stand-in's seeded invitations.
#include "screens_fixture.h"

#include "ui/ranking/ranking_page.h"
#include "ui/widgets/pq_elided_text.h"

#include <QLabel>

namespace {

using pqtest::spinUntil;

// Signs in the demo account, pushes /ranking and compares the rows drawn there with the seeded
// order, then compares the summary labels with the page's own result. The fixture's shared server
// supplies the data. startShell has to come before signIn, which signs in through the registry
// that startShell creates.
class RankingEndToEnd : public pqtest::ScreensEndToEnd {};

TEST_F(RankingEndToEnd, ShowsTheSeededInvitersInTheServersOrderWithTheUsersOwnRow) {
  startShell();
  ASSERT_TRUE(signIn()) << qPrintable(lastError);
  router().push(QStringLiteral("/ranking"));
  auto *page = qobject_cast<pq::RankingPage *>(router().currentPage());
  ASSERT_NE(page, nullptr) << router().currentLocation().toStdString();
  // The end of loading alone does not prove success, so the failure toast is checked next.
  ASSERT_TRUE(spinUntil([&] { return !page->isLoading(); }, 10000));
  EXPECT_FALSE(toasts->texts.contains(QStringLiteral("加载排行榜失败")));

  // Three seeded inviters and the demo account, most invitations first.
  struct Row {
    QString name;
    QString count;
    bool me;
  };
  std::vector<Row> shown;
  for (QWidget *row : page->rows())
    shown.push_back({row->findChild<pq::PqElidedText *>(QStringLiteral("rankingName"))->text(),
                     row->findChild<QLabel *>(QStringLiteral("rankingCount"))->text(),
                     row->findChild<QLabel *>(QStringLiteral("meChip")) != nullptr});
  // Fatal, because the lines below index rows 0 to 3.
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].name, QStringLiteral("趋势猎手"));
  EXPECT_EQ(shown[0].count, QStringLiteral("邀请 6 人"));
  EXPECT_TRUE(shown[1].me);
  EXPECT_EQ(shown[1].count, QStringLiteral("邀请 4 人"));
  EXPECT_EQ(shown[2].name, QStringLiteral("缠中说禅粉"));
  EXPECT_EQ(shown[3].name, QStringLiteral("价值老张"));
  for (const Row &r : {shown[0], shown[2], shown[3]}) EXPECT_FALSE(r.me) << qPrintable(r.name);

  EXPECT_EQ(page->result().myInviteCount, 4);
  // The label holds markup. Matching the bracket before the digit keeps 14 from passing as 4.
  EXPECT_TRUE(page->inviteCountLabel()->text().contains(QStringLiteral(">4</b>")));
  EXPECT_EQ(page->inviteCodeLabel()->text(), user().state().inviteCode());
  EXPECT_EQ(page->upgradeNoteLabel()->text(), pq::rankingUpgradeNote(4));
}

}  // namespace
