// The alert management dialog: its rows at the given prices, selection by
// click, and deletion from storage and from the dialog's own list.
#include "ui/alerts/alert_management_dialog.h"
#include "ui/ui_fixture.h"

#include "ui/alerts/alert_fixtures.h"

#include "support/stand_in_harness.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

using pq::AlertService;
using pq::PriceAlert;

using pqtest::makeAlert;

// Keeps an open dialog's surroundings alive for the length of a test: the host it is a child of,
// the name and price maps, and the task that waits for it. Members are destroyed in reverse order,
// so the task goes first and the host last.
class AlertDialogTest : public pqtest::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    useTheme(false);
    host.resize(900, 700);
    host.show();
  }

  // Opens the dialog over the host; the task ends when it closes.
  pq::AlertDialog *open(const std::vector<PriceAlert> &list, bool autoTriggered = false) {
    // Storage gets the same alerts as the dialog is handed below, so a deletion can be checked in
    // both places. The wait blocks until the save has finished.
    QCoro::waitFor(AlertService::saveAlerts(list));
    // A QCoro task starts running at once, up to its first suspension, so the dialog is already a
    // child of the host when findChild looks for it. The fixture holds the task so that a test can
    // later ask whether the wait has ended.
    task.emplace(pq::showAlertDialog(&host, list, autoTriggered, names, prices));
    return host.findChild<pq::AlertDialog *>();
  }

  // Matches the dynamic property alertId, since the rows share one object name. Gives nullptr when
  // no row has the id, so callers that dereference the result must be sure that the row exists.
  static QWidget *row(pq::AlertDialog *d, const char *id) {
    for (auto *w : d->findChildren<QWidget *>(QStringLiteral("alertRow")))
      if (w->property("alertId").toString() == QLatin1String(id)) return w;
    return nullptr;
  }
  // The ids come in the order findChildren gives the row widgets, and the tests compare that with
  // the expected order of the list.
  static QStringList rowIds(pq::AlertDialog *d) {
    QStringList ids;
    for (auto *w : d->findChildren<QWidget *>(QStringLiteral("alertRow")))
      ids << w->property("alertId").toString();
    return ids;
  }
  // A missing label reads as an empty string, so the comparison in the test fails with a message
  // instead of crashing on a null pointer.
  static QString text(QWidget *w, const char *name) {
    auto *l = w->findChild<QLabel *>(QLatin1String(name));
    return l ? l->text() : QString();
  }
  static void clickRow(pq::AlertDialog *d, const char *id) {
    QWidget *r = row(d, id);
    // ASSERT_NE returns from this helper only; the test that called it goes on and fails at its
    // next check.
    ASSERT_NE(r, nullptr) << id;
    QTest::mouseClick(r, Qt::LeftButton, {}, QPoint(80, r->height() / 2));
  }
  static QPushButton *button(pq::AlertDialog *d, const char *name) {
    return d->findChild<QPushButton *>(QLatin1String(name));
  }

  QWidget host;
  // sz000002 and sz000003 are in neither map, which is how the tests reach the fallbacks: the code
  // in place of the name and "--" in place of the price.
  pq::AlertNameMap names{{QStringLiteral("sh600519"), QStringLiteral("贵州茅台")},
                         {QStringLiteral("sz000001"), QStringLiteral("平安银行")}};
  pq::AlertPriceMap prices{{QStringLiteral("sh600519"), 1680.5},
                           {QStringLiteral("sz000001"), 10.0}};
  // Empty until open() fills it, so only tests that have opened a dialog may dereference it.
  std::optional<QCoro::Task<void>> task;
};

TEST_F(AlertDialogTest, RowsShowEachAlertAtItsPriceWithTriggeredOnesFirst) {
  // Alert 2 counts as triggered because its price equals the limit, 10.00 against 10.00. Alert 1
  // is still below 1700, and alert 3 has no price to compare. Alert 4 has fallen through its
  // limit, 1680.50 under 1690, but is disabled and so stays untriggered.
  auto *d =
      open({makeAlert("1", "sh600519", "up", 1700), makeAlert("2", "sz000001", "down", 10),
            makeAlert("3", "sz000002", "down", 5), makeAlert("4", "sh600519", "down", 1690, false)},
           true);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->windowTitle(), QStringLiteral("预警提醒"));
  EXPECT_EQ(text(d, "alertDialogTitle"), QStringLiteral("预警提醒"));
  // Triggered alerts move to the front and the others keep the order they were given in: 1, 3, 4.
  EXPECT_EQ(rowIds(d), (QStringList{"2", "1", "3", "4"}));
  EXPECT_EQ(text(d, "triggeredBadge"), QStringLiteral("1 已触发"));
  EXPECT_EQ(text(d, "untriggeredBadge"), QStringLiteral("3 未触发"));
  EXPECT_EQ(text(d, "alertTotal"), QStringLiteral("共4条"));
  EXPECT_FALSE(button(d, "deleteSelectedButton")->isVisible());

  struct Expect {
    const char *id;
    const char *name;
    const char *type;
    bool triggered;
    const char *prices;
  };
  const Expect rows[] = {
      {"2", "平安银行", "↓跌破", true, "预警价 10.00  ·  现价 10.00"},
      {"1", "贵州茅台", "↑突破", false, "预警价 1700.00  ·  现价 1680.50"},
      {"3", "sz000002", "↓跌破", false, "预警价 5.00  ·  现价 --"},
      {"4", "贵州茅台", "↓跌破", false, "预警价 1690.00  ·  现价 1680.50"},
  };
  for (const auto &e : rows) {
    SCOPED_TRACE(e.id);
    QWidget *r = row(d, e.id);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(text(r, "alertName"), QString::fromUtf8(e.name));
    EXPECT_EQ(text(r, "alertTypeTag"), QString::fromUtf8(e.type));
    EXPECT_EQ(r->findChild<QLabel *>(QStringLiteral("alertTriggeredTag")) != nullptr, e.triggered);
    EXPECT_EQ(text(r, "alertPrices"), QString::fromUtf8(e.prices));
    EXPECT_EQ(r->findChild<QToolButton *>(QStringLiteral("alertDeleteButton"))->toolTip(),
              QStringLiteral("删除"));
  }

  button(d, "closeButton")->click();
  // The coroutine resumes through the event loop, so the loop has to run before the task can
  // report that it is ready.
  ASSERT_TRUE(pqtest::spinUntil([&] { return task->isReady(); }, 5000));
}

TEST_F(AlertDialogTest, SelectingRowsThenDeletingThemRemovesThemFromStorageAndTheList) {
  auto *d = open({makeAlert("1", "sh600519", "up", 1700), makeAlert("2", "sz000001", "down", 10),
                  makeAlert("3", "sz000002", "down", 5), makeAlert("4", "sz000003", "up", 8)});
  ASSERT_NE(d, nullptr);
  // The title depends on autoTriggered, which is false here; the test above passes true and gets
  // the other title.
  EXPECT_EQ(d->windowTitle(), QStringLiteral("价格预警"));
  auto *deleteButton = button(d, "deleteSelectedButton");
  auto *selectAll = button(d, "selectAllButton");

  // Three of four rows are selected, so the button counts 3 and the other one still offers to
  // select all.
  for (const char *id : {"1", "2", "4"}) clickRow(d, id);
  EXPECT_TRUE(deleteButton->isVisible());
  EXPECT_EQ(deleteButton->text(), QStringLiteral("删除(3)"));
  EXPECT_EQ(selectAll->text(), QStringLiteral("全选"));
  clickRow(d, "2");  // a second click clears it again
  EXPECT_EQ(deleteButton->text(), QStringLiteral("删除(2)"));
  clickRow(d, "2");
  clickRow(d, "3");
  // Picking the last row by hand completes the selection, and that alone turns the select-all
  // button into one that clears it.
  EXPECT_EQ(deleteButton->text(), QStringLiteral("删除(4)"));
  EXPECT_EQ(selectAll->text(), QStringLiteral("取消全选"));
  selectAll->click();
  EXPECT_FALSE(deleteButton->isVisible());
  EXPECT_EQ(selectAll->text(), QStringLiteral("全选"));

  for (const char *id : {"1", "2", "4"}) clickRow(d, id);
  deleteButton->click();
  // Deletion finishes asynchronously, so the test waits for the rows to go before it looks at the
  // buttons, the total and the storage.
  ASSERT_TRUE(pqtest::spinUntil([&] { return rowIds(d) == QStringList{"3"}; }, 5000));
  EXPECT_FALSE(deleteButton->isVisible());
  EXPECT_EQ(text(d, "alertTotal"), QStringLiteral("共1条"));
  auto stored = AlertService::loadAlerts();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].id, QStringLiteral("3"));

  // The row's own button deletes that alert; the list is then empty.
  clickRow(d, "3");
  // The row is selected when its own button deletes it, so the hidden delete button checked below
  // also proves that the selection lost the id.
  row(d, "3")->findChild<QToolButton *>(QStringLiteral("alertDeleteButton"))->click();
  ASSERT_TRUE(pqtest::spinUntil(
      [&] { return d->findChild<QLabel *>(QStringLiteral("alertEmpty"))->isVisible(); }, 5000));
  EXPECT_EQ(text(d, "alertEmpty"), QStringLiteral("暂无预警"));
  EXPECT_FALSE(selectAll->isVisible());
  EXPECT_FALSE(deleteButton->isVisible());
  EXPECT_TRUE(AlertService::loadAlerts().empty());

  // Emptying the list does not close the dialog; the wait lasts until the close button is clicked.
  EXPECT_FALSE(task->isReady());
  button(d, "closeButton")->click();
  ASSERT_TRUE(pqtest::spinUntil([&] { return task->isReady(); }, 5000));
}

TEST_F(AlertDialogTest, TheWaitEndsWhenTheScreenBehindGoesAway) {
  // A parent of its own that can be deleted while the host stays, which is why open() is not used
  // here.
  auto *holder = new QWidget(&host);
  QCoro::waitFor(AlertService::saveAlerts({makeAlert("1", "sh600519", "up", 1700)}));
  auto waiting =
      pq::showAlertDialog(holder, {makeAlert("1", "sh600519", "up", 1700)}, false, {}, {});
  ASSERT_NE(holder->findChild<pq::AlertDialog *>(), nullptr);
  // Deleting a QWidget deletes its children, the dialog among them. No button is clicked, so the
  // wait has to end through the destruction alone.
  delete holder;
  ASSERT_TRUE(pqtest::spinUntil([&] { return waiting.isReady(); }, 5000));
}

}  // namespace
