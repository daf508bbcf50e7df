/*
 * Checks the queue that gathers pushes of changed bars and hands them to the data store in one go.
 * A push goes in through enqueue, waits under its code and level, and reaches the store on a timer
 * or through flushNow. A store listener then records the change, and the tests read that record.
 * Windows of an hour keep the timer out of a test that flushes by hand, while the short windows
 * need the event loop to run.
 */
#include "data/store/chart_update_merger.h"
#include "store_fixtures.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

namespace pq {
namespace {

using namespace pqtest;
using namespace std::chrono_literals;

const QString kCode = QStringLiteral("600000");

// The remover is declared last and so destroyed first, while the store and the list used by its
// callback still exist.
struct MergerFixture : ::testing::Test {
  ChanDataStore store;
  std::vector<QString> applied;  // "<key> <last index>" per store change
  ListenerRemover remover;

  MergerFixture() {
    // Done before the pushes below, which are all for this code.
    store.setActiveInstrument(kCode);
    for (const char *level : {"0", "1", "2"}) {
      store.handleChanPush(QStringLiteral("AllChanBars-") + level, barsJson(range(0, 9)), kCode);
    }
    // Added after the three full pushes, so they are not recorded. Each entry joins the last bar
    // index of levels 0, 1 and 2: "9,12,9" means that level 1 has reached 12 and the others are
    // still at 9.
    remover = store.addListener([this] {
      QStringList parts;
      for (const char *level : {"0", "1", "2"}) {
        // Reads all three levels without a check, so each of them must have been loaded first.
        parts << QString::number(store.getChanData(kCode, level)->bars.back().index);
      }
      applied.push_back(parts.join(QLatin1Char(',')));
    });
  }
};

TEST_F(MergerFixture, NewestPushPerCodeAndLevelWinsAndKeepsItsPlace) {
  ChartUpdateMerger merger(store, 1h);
  merger.enqueue("LastChangedKLine-1", barsJson({10}), kCode);
  merger.enqueue("LastChangedKLine-0", barsJson({10, 11}), kCode);
  merger.enqueue("LastChangedKLine-1", barsJson({10, 11, 12}), kCode);
  merger.enqueue("LastChangedKLine", barsJson({10}), kCode);  // no level: ignored
  // Four calls leave two entries: both pushes for level 1 share one, and the push without a level
  // adds none.
  EXPECT_EQ(merger.pendingCount(), 2u);
  EXPECT_TRUE(merger.isScheduled());

  merger.flushNow();
  // Level 1 first (its first push came first), with the second push's bars.
  EXPECT_EQ(applied, (std::vector<QString>{"9,12,9", "11,12,9"}));
  EXPECT_EQ(store.getBarRevision(kCode, "1"), 2);  // one full push + one merged tail
  EXPECT_EQ(merger.pendingCount(), 0u);
  EXPECT_FALSE(merger.isScheduled());
}

TEST_F(MergerFixture, TimerAppliesOnceForABurst) {
  ChartUpdateMerger merger(store, 20ms);
  merger.enqueue("LastChangedKLine-2", barsJson({10}), kCode);
  merger.enqueue("LastChangedKLine-2", barsJson({10, 11}), kCode);
  // Nothing may be applied inside enqueue itself. The timer has to do it.
  EXPECT_TRUE(applied.empty());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !applied.empty(); }, 5000));
  // Waits for two more windows, so a second flush for the same burst would show up as an extra
  // entry.
  QTest::qWait(40);
  EXPECT_EQ(applied, (std::vector<QString>{"9,9,11"}));
  EXPECT_FALSE(merger.isScheduled());
}

TEST_F(MergerFixture, LaterPushesDoNotPostponeTheFlush) {
  ChartUpdateMerger merger(store, 60ms);
  QElapsedTimer clock;
  clock.start();
  merger.enqueue("LastChangedKLine-0", barsJson({10}), kCode);
  // Keep pushing for longer than the window: the flush still comes on time.
  while (applied.empty() && clock.elapsed() < 2000) {
    // If every push restarted the 60 ms window, a push about every 5 ms would hold the flush off
    // until the loop gives up at 2000 ms.
    merger.enqueue("LastChangedKLine-0", barsJson({10}), kCode);
    QTest::qWait(5);
  }
  ASSERT_FALSE(applied.empty());
  EXPECT_LT(clock.elapsed(), 1000);
}

TEST_F(MergerFixture, ClearingDropsQueuedPushes) {
  ChartUpdateMerger merger(store, 1h);
  merger.enqueue("LastChangedKLine-0", barsJson({10}), kCode);
  merger.enqueue("LastChangedKLine-1", barsJson({10}), kCode);
  // A push without a code is queued under a key of its own, beside the one for level 1 of kCode.
  merger.enqueue("LastChangedKLine-1", barsJson({10}), std::nullopt);
  merger.clearForCode(kCode, "1");
  merger.clearForCode(QStringLiteral("sh600000"), "0");  // merge keys use the code as given
  // Three were queued and one is gone. The call with "sh600000" matched nothing, although it names
  // the same digits.
  EXPECT_EQ(merger.pendingCount(), 2u);
  merger.clearForCode(std::nullopt, "1");
  EXPECT_EQ(merger.pendingCount(), 1u);
  merger.flushNow();
  EXPECT_EQ(applied, (std::vector<QString>{"10,9,9"}));

  merger.enqueue("LastChangedKLine-2", barsJson({10}), kCode);
  merger.clear();
  EXPECT_FALSE(merger.isScheduled());
  // Flushing an empty queue must not reach the store, so the count below stays at 1.
  merger.flushNow();
  EXPECT_EQ(applied.size(), 1u);
}

TEST_F(MergerFixture, AnUnreadablePushIsLoggedAndOthersApply) {
  pqtest::LogCapture log;
  ChartUpdateMerger merger(store, 1h);
  bj::array bad = barsJson({10});
  // Text where the bar index should be makes this record unreadable.
  bad[0].as_object()["I"] = "ten";
  merger.enqueue("LastChangedKLine-0", bad, kCode);
  merger.enqueue("LastChangedKLine-1", barsJson({10}), kCode);
  merger.flushNow();
  // The bad push still causes a change notice, with the bars as they were, and the level 1 push
  // behind it is applied as usual.
  EXPECT_EQ(applied, (std::vector<QString>{"9,9,9", "9,10,9"}));
  EXPECT_EQ(log.lines().filter("跳过无法读取的记录").size(), 1);
  EXPECT_TRUE(store.hasDataError(kCode, "0"));
}

TEST_F(MergerFixture, PushQueuedDuringAFlushIsScheduledAgain) {
  ChartUpdateMerger merger(store, 1h);
  bool queued = false;
  ListenerRemover requeue = store.addListener([&] {
    // The flag is needed because the second flush also notifies this listener, which would
    // otherwise queue a push every time.
    if (!queued) {
      queued = true;
      merger.enqueue("LastChangedKLine-2", barsJson({10}), kCode);
    }
  });
  merger.enqueue("LastChangedKLine-0", barsJson({10}), kCode);
  merger.flushNow();
  // A push that arrives during a flush waits for the next one, and it needs a new timer or it
  // would stay in the queue.
  EXPECT_EQ(merger.pendingCount(), 1u);
  EXPECT_TRUE(merger.isScheduled());
  merger.flushNow();
  EXPECT_EQ(applied.back(), QStringLiteral("10,9,10"));
}

// Two tails within one window must leave the store as applying them one by
// one would: the older push's bars that the newer one does not repeat stay.
TEST(MergerJoin, OneFlushEqualsApplyingBothPushesInOrder) {
  struct Case {
    const char *name;
    std::vector<std::int64_t> older, newer;
  };
  // In "two appends", keeping just the newer push would lose bar 21, and the store would jump from
  // 20 to 22.
  const Case cases[] = {
      {"newer repeats only the last bar", {19, 20}, {20}},
      {"newer repeats the last and extends", {20, 21}, {21, 22}},
      {"two appends", {21}, {22}},
      {"newer inside the older", {20, 21, 22}, {21}},
      {"newer starts earlier", {21}, {20, 21}},
      {"older empty", {}, {20}},
      {"newer empty", {20, 21}, {}},
  };
  const auto state = [](const ChanDataStore &s) {
    std::vector<std::pair<std::int64_t, double>> out;
    // Held by name: a range-for over a member of the returned temporary
    // would read it after it is gone.
    const auto data = s.getChanData(kCode, "0");
    // The close is compared along with the index, since equal indexes alone would not show whose
    // version of a bar was kept.
    for (const auto &b : data->bars) out.emplace_back(b.index, b.ohlcv.close);
    return out;
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ChanDataStore merged, sequential;
    // Both stores start from the same bars 0 to 20, so a difference at the end can come only from
    // the merging.
    for (ChanDataStore *s : {&merged, &sequential}) {
      s->setActiveInstrument(kCode);
      s->handleChanPush("AllChanBars-0", barsJson(range(0, 20)), kCode);
    }
    sequential.handleChanPush("LastChangedKLine-0", barsJson(c.older, 1), kCode);
    sequential.handleChanPush("LastChangedKLine-0", barsJson(c.newer, 2), kCode);

    int changes = 0;
    // Added after the full push, so the count covers the flush alone.
    ListenerRemover counter = merged.addListener([&] { ++changes; });
    ChartUpdateMerger merger(merged, 1h);
    merger.enqueue("LastChangedKLine-0", barsJson(c.older, 1), kCode);
    merger.enqueue("LastChangedKLine-0", barsJson(c.newer, 2), kCode);
    merger.flushNow();
    // Two queued pushes give one store change, also when one of them is empty.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(state(merged), state(sequential));
  }
}

}  // namespace
}  // namespace pq
