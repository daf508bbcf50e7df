// Price alerts: the stored list and its edits, the trigger condition, the
// firing rule of the periodic check and the rows of the alert dialog.
#include "data/alerts/alert_service.h"
#include "data/alerts/alert_status.h"

#include "preference_store_fixture.h"
#include "support/test_support.h"

#include <cmath>
#include <limits>

namespace {

using pq::AlertService;
using pq::PriceAlert;

// Binds the shared preference helpers to the key of the alert list, so tests pass just the JSON
// text.
class AlertServiceTest : public pqtest::PreferenceStoreTest {
 protected:
  static void storeText(const char *json) {
    // The qualified name is needed: this function hides the base one of the same name.
    PreferenceStoreTest::storeText(AlertService::storageKey, json);
  }
  static QString storedText() { return PreferenceStoreTest::storedText(AlertService::storageKey); }
  // Goes through the public call and waits for it, so the list is stored before the next line. A
  // price of nullopt deletes the level.
  static void set(const char *code, const char *type, std::optional<double> price) {
    QCoro::waitFor(
        AlertService::setAlertThreshold(QString::fromUtf8(code), QString::fromUtf8(type), price));
  }
};

// Builds an alert without going through the service. createdAt and note keep their defaults unless
// a test sets them.
PriceAlert alert(const char *code, const char *type, double price, std::int64_t lastNotifiedAt = 0,
                 bool enabled = true) {
  PriceAlert a;
  // The id is code plus type, so alert("a", "up", 1) has the id "aup". Tests below look alerts up
  // by such ids.
  a.id = QString::fromUtf8(code) + QString::fromUtf8(type);
  a.code = QString::fromUtf8(code);
  a.type = QString::fromUtf8(type);
  a.price = price;
  a.enabled = enabled;
  a.lastNotifiedAt = lastNotifiedAt;
  return a;
}

TEST_F(AlertServiceTest, ThresholdKeepsOneLevelPerCodeAndTypeAndNoneOrZeroDeletesIt) {
  set("sh600519", "up", 12.5);
  set("sh600519", "down", 9);
  set("sz000001", "up", 20);
  // Kept for comparison: first[0] is the "up" level that is about to be set again.
  const auto first = AlertService::getAlertsForStock(QStringLiteral("sh600519"));
  ASSERT_EQ(first.size(), 2u);

  set("sh600519", "up", 12.5);
  auto all = AlertService::loadAlerts();
  // Setting an existing level again, even at the same price, drops the old entry and appends a new
  // one. The order up, down, sz000001 becomes down, sz000001, up, and the count stays 3.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].type, QStringLiteral("down"));
  EXPECT_EQ(all[1].code, QStringLiteral("sz000001"));
  const PriceAlert &renewed = all[2];
  EXPECT_EQ(renewed.code, QStringLiteral("sh600519"));
  EXPECT_EQ(renewed.type, QStringLiteral("up"));
  EXPECT_NE(renewed.id, first[0].id);
  // Strictly greater, although the two calls may come right after each other. The id is made from
  // createdAt, so equal times would give equal ids.
  EXPECT_GT(renewed.createdAt, first[0].createdAt);
  EXPECT_EQ(renewed.id, QString::number(renewed.createdAt));
  EXPECT_TRUE(renewed.enabled);
  EXPECT_FALSE(renewed.note.has_value());
  // Zero means not notified yet, so a level that is set again can fire again.
  EXPECT_EQ(renewed.lastNotifiedAt, 0);
  EXPECT_EQ(AlertService::getThreshold(QStringLiteral("sh600519")),
            (pq::AlertThreshold{12.5, 9.0}));

  set("sh600519", "down", std::nullopt);
  // Deleting one side leaves the other side of the same code alone.
  EXPECT_EQ(AlertService::getThreshold(QStringLiteral("sh600519")),
            (pq::AlertThreshold{12.5, std::nullopt}));
  set("sh600519", "up", 0);
  EXPECT_EQ(AlertService::getThreshold(QStringLiteral("sh600519")), pq::AlertThreshold{});
  // What remains is the sz000001 level, which neither deletion may touch.
  EXPECT_EQ(AlertService::loadAlerts().size(), 1u);

  // An infinite level would be written as text no reader accepts.
  pqtest::LogCapture log;
  set("sz000001", "up", std::numeric_limits<double>::infinity());
  // The refused level leaves the old 20 in place. It neither replaces nor deletes it.
  EXPECT_EQ(AlertService::getThreshold(QStringLiteral("sz000001")),
            (pq::AlertThreshold{20.0, std::nullopt}));
  EXPECT_TRUE(log.contains(QStringLiteral("[alerts] ")));
}

TEST(AlertTrigger, FiresAtTheLevelAndBeyondOnItsSideOnly) {
  struct Case {
    const char *type;
    bool enabled;
    double price;
    bool triggered;
  };
  // NaN stands for an unusable quote, as do 0 and -1 in the table. Without a check of its own, a
  // price of 0 would count as below every "down" level.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Every row is tested against a level of 10. The "other" rows show that an unknown type acts
  // like "down": it fires at 9.5 and not at 10.5.
  const Case cases[] = {
      {"down", true, 10, true},   {"down", true, 9.99, true},   {"down", true, 10.01, false},
      {"up", true, 10, true},     {"up", true, 10.01, true},    {"up", true, 9.99, false},
      {"other", true, 9.5, true}, {"other", true, 10.5, false}, {"up", false, 11, false},
      {"down", false, 9, false},  {"down", true, 0, false},     {"down", true, -1, false},
      {"down", true, nan, false},
  };
  for (const auto &c : cases) {
    // Names the failing row, since the assertion is the same line for all of them.
    SCOPED_TRACE(testing::Message() << c.type << " enabled=" << c.enabled << " at " << c.price);
    EXPECT_EQ(AlertService::isTriggered(alert("sh600519", c.type, 10, 0, c.enabled), c.price),
              c.triggered);
  }
}

TEST_F(AlertServiceTest, StoredFormHasEightKeysInOrderAndSurvivesARestart) {
  // The two alerts differ in each optional part: one has no note and a notification time, the
  // other has a note, is disabled and was never notified.
  auto a = alert("sh600519", "up", 12.5, 1700000000123);
  a.createdAt = 1699999999000;
  auto b = alert("sz000001", "down", 8);
  b.note = QStringLiteral("手工备注");
  b.enabled = false;
  QCoro::waitFor(AlertService::saveAlerts({a, b}));

  // Parses the raw text and not the loaded alerts, because key names and order are part of the
  // stored form.
  const auto stored = boost::json::parse(storedText().toStdString());
  ASSERT_TRUE(stored.is_array());
  const auto &first = stored.as_array().at(0).as_object();
  std::vector<std::string> keys;
  // A Boost.JSON object iterates in insertion order, so the collected keys show the order in the
  // text.
  for (const auto &kv : first) keys.emplace_back(kv.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "code", "type", "price", "note", "enabled",
                                            "createdAt", "lastNotifiedAt"}));
  // A missing note is written as null and not left out, which keeps the key count at eight.
  EXPECT_TRUE(first.at("note").is_null());

  restart();
  EXPECT_EQ(AlertService::loadAlerts(), (std::vector<PriceAlert>{a, b}));
}

TEST_F(AlertServiceTest, LenientStoredObjectsTakeTheDefaults) {
  // The first object lacks type, enabled and createdAt, while the second has type and enabled as
  // null. Both ways must give the defaults "up" and true.
  storeText(R"([{"id":"1","code":"sh600519","price":12},
               {"id":"2","code":"sz000001","type":null,"price":3.5,"enabled":null,
                "note":"n","lastNotifiedAt":1700000000000.0}])");
  const auto alerts = AlertService::loadAlerts();
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[0].type, QStringLiteral("up"));
  EXPECT_TRUE(alerts[0].enabled);
  // Number forms are interchangeable: the integer 12 is read as a price, and 1700000000000.0 below
  // as a whole timestamp.
  EXPECT_EQ(alerts[0].price, 12.0);
  EXPECT_EQ(alerts[0].createdAt, 0);
  EXPECT_EQ(alerts[1].type, QStringLiteral("up"));
  EXPECT_TRUE(alerts[1].enabled);
  EXPECT_EQ(alerts[1].note, QStringLiteral("n"));
  EXPECT_EQ(alerts[1].lastNotifiedAt, 1700000000000);
}

// A stored entry with an empty code or a price that is not a finite number
// would fire and draw at nonsense levels, and one the reader cannot read
// would make the whole list unreadable. Such entries are left out of every
// list handed out and kept as they are in storage across edits.
TEST_F(AlertServiceTest, UnusableStoredEntriesAreLeftOutAndKeptUntouched) {
  // Four of the six entries are unusable: the empty code, 1e999, which overflows to infinity, the
  // price given as text, and the bare 7.
  storeText(R"([{"id":"1","code":"sh600519","type":"down","price":10},
               {"id":"2","code":"","type":"up","price":5},
               {"id":"3","code":"sz000001","type":"down","price":1e999},
               {"id":"4","code":"sz000002","type":"up","price":"high"},
               7,
               {"id":"5","code":"sz000003","type":"up","price":20}])");
  pqtest::LogCapture log;
  // The infinite "down" level would fire at every price.
  const auto outcome = QCoro::waitFor(AlertService::checkAndSave(
      {{QStringLiteral("sz000001"), 3.0}, {QStringLiteral("sh600519"), 11.0}}, false, true, 1000));
  // Neither quote may fire: 3.0 is below the infinite level, but that entry is left out, and 11.0
  // is above the usable "down" level of 10.
  EXPECT_EQ(outcome.triggeredCount, 0);
  EXPECT_FALSE(outcome.firedNow);
  // One line for the whole list, not one for each entry left out.
  EXPECT_EQ(log.lines().size(), 1);
  EXPECT_TRUE(log.contains(QStringLiteral("[alerts] 4 stored alert(s) left out")));

  auto alerts = AlertService::loadAlerts();
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[0].id, QStringLiteral("1"));
  EXPECT_EQ(alerts[1].id, QStringLiteral("5"));

  // An ordinary edit, which rewrites the stored list and could lose the entries that loadAlerts
  // does not return.
  QCoro::waitFor(AlertService::removeAlert(QStringLiteral("1")));
  restart();
  alerts = AlertService::loadAlerts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].id, QStringLiteral("5"));
  const auto kept = boost::json::parse(storedText().toStdString()).as_array();
  // One usable alert plus the four unusable entries. The usable ones are written first, so id 5 is
  // at index 0 and the others follow from index 1 in their old order.
  ASSERT_EQ(kept.size(), 5u);
  EXPECT_EQ(kept[1], boost::json::parse(R"({"id":"2","code":"","type":"up","price":5})"));
  // The overflowing number must come back as infinite, not as null or a finite value.
  EXPECT_TRUE(std::isinf(kept[2].at("price").as_double()));
  EXPECT_EQ(kept[3].at("price"), "high");
  EXPECT_EQ(kept[4], 7);
}

TEST_F(AlertServiceTest, RemoveAlertsTakesOnlyTheGivenIds) {
  QCoro::waitFor(AlertService::saveAlerts(
      {alert("a", "up", 1), alert("b", "up", 2), alert("c", "down", 3), alert("a", "down", 4)}));
  // The removed ids share a code or a type with the ones that stay ("aup" with "adown" and "bup"),
  // so matching on less than the full id would take too much.
  QCoro::waitFor(AlertService::removeAlerts({QStringLiteral("aup"), QStringLiteral("cdown")}));
  const auto left = AlertService::loadAlerts();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].id, QStringLiteral("bup"));
  EXPECT_EQ(left[1].id, QStringLiteral("adown"));
  // Two ids asked for back to back must differ, or removing one alert could remove another.
  EXPECT_NE(AlertService::generateId(), AlertService::generateId());
}

// One alert through a sequence of checks: each step gives the price (0: no
// quote), the clock, and what the check must make of the alert.
TEST(AlertFiringRule, NotifiesOnceUntilReArmedAndRepeatsOnlyWhenDue) {
  // lastNotifiedAt and triggered are the values expected after the step. Times are in
  // milliseconds, and a lastNotifiedAt of 0 means the alert is armed.
  struct Step {
    double price;
    std::int64_t now;
    bool fired;
    std::int64_t lastNotifiedAt;
    int triggered;
  };
  struct Scenario {
    const char *name;
    PriceAlert alert;
    bool repeat;
    // False when neither pop-up nor sound is available. The alert is still counted, but it is not
    // marked as notified.
    bool canNotify;
    std::vector<Step> steps;
  };
  // With repeat on, the wait must exceed 180000 ms: after firing at 1000, a check at 181000 is
  // exactly 180000 later and stays quiet, while 181001 fires. The next check at 200000 is measured
  // from 181001, so it is quiet again. With repeat off, the check at 500000 stays quiet however
  // late it is, and only the price leaving at 9.99 resets the mark to 0 so that 10.5 can fire.
  const Scenario scenarios[] = {
      {"re-arms when the price leaves, repeat off",
       alert("x", "up", 10),
       false,
       true,
       {{10, 1000, true, 1000, 1},
        {11, 500000, false, 1000, 1},
        {9.99, 600000, false, 0, 0},
        {10.5, 700000, true, 700000, 1}}},
      {"repeats more than 180 s later, repeat on",
       alert("x", "down", 10),
       true,
       true,
       {{10, 1000, true, 1000, 1},
        {9, 181000, false, 1000, 1},
        {9, 181001, true, 181001, 1},
        {8, 200000, false, 181001, 1}}},
      {"counted but never marked without pop-up or sound",
       alert("x", "up", 10),
       true,
       false,
       {{12, 1000, false, 0, 1}, {12, 999999, false, 0, 1}}},
      {"disabled never fires and is re-armed",
       alert("x", "up", 10, 5000, false),
       true,
       true,
       {{12, 1000, false, 0, 0}}},
      {"no quote leaves the alert as it is",
       alert("x", "down", 10, 5000),
       true,
       true,
       {{0, 999999, false, 5000, 0}}},
  };
  for (const auto &s : scenarios) {
    // The second alert is a bystander with a mark of 77. Losing that mark would mean that a
    // missing quote is taken for a price that left the level.
    std::vector<PriceAlert> alerts{s.alert, alert("other", "up", 1, 77)};
    for (std::size_t i = 0; i < s.steps.size(); ++i) {
      const Step &step = s.steps[i];
      SCOPED_TRACE(testing::Message() << s.name << ", step " << i);
      // A price of 0 is in the map but counts as no quote, the same as the missing code of the
      // second alert.
      pq::AlertPriceMap prices{{QStringLiteral("x"), step.price}};
      // The clock is an argument, so the steps can jump by minutes without waiting.
      const auto out = pq::checkAlerts(alerts, prices, s.repeat, s.canNotify, step.now);
      EXPECT_EQ(out.firedNow, step.fired);
      EXPECT_EQ(out.triggeredCount, step.triggered);
      ASSERT_EQ(out.alerts.size(), 2u);
      EXPECT_EQ(out.alerts[0].lastNotifiedAt, step.lastNotifiedAt);
      EXPECT_EQ(out.alerts[1], alerts[1]);  // its code has no quote
      // The returned list feeds the next step, which carries lastNotifiedAt through the scenario.
      alerts = out.alerts;
    }
  }
}

TEST_F(AlertServiceTest, CheckAndSaveWritesTheWholeListAndNothingWhenEmpty) {
  auto outcome = QCoro::waitFor(AlertService::checkAndSave({}, true, true, 1000));
  EXPECT_EQ(outcome.alerts.size(), 0u);
  // With no alerts, the check must not even create the key with an empty list.
  EXPECT_FALSE(pq::StorageService::get<QString>(AlertService::storageKey).has_value());

  // "a" is at its level of 10 and gets stamped with 4242. "b" is a "down" level of 5 quoted at 6,
  // so its old mark of 300 is cleared to 0.
  QCoro::waitFor(AlertService::saveAlerts({alert("a", "up", 10), alert("b", "down", 5, 300)}));
  outcome = QCoro::waitFor(AlertService::checkAndSave(
      {{QStringLiteral("a"), 10.0}, {QStringLiteral("b"), 6.0}}, false, true, 4242));
  EXPECT_TRUE(outcome.firedNow);
  EXPECT_EQ(outcome.triggeredCount, 1);
  // Reads the list back after a restart, so the marks must have been stored and not just returned
  // in the outcome.
  restart();
  const auto stored = AlertService::loadAlerts();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].lastNotifiedAt, 4242);
  EXPECT_EQ(stored[1].lastNotifiedAt, 0);
}

TEST(AlertStatusRows, TriggeredFirstWithNameOrCodeAndZeroWithoutQuote) {
  // "b" at 9.5 and "d" at exactly 10 trigger their "down" levels. "a" at 9 is short of its "up"
  // level, and "c" has no quote.
  const std::vector<PriceAlert> alerts{alert("a", "up", 10), alert("b", "down", 10),
                                       alert("c", "up", 10), alert("d", "down", 10)};
  // "b" has an empty name and "c" has none at all. Both rows must show the code instead.
  const pq::AlertNameMap names{{QStringLiteral("a"), QStringLiteral("甲")},
                               {QStringLiteral("b"), QString()},
                               {QStringLiteral("d"), QStringLiteral("丁")}};
  const pq::AlertPriceMap prices{
      {QStringLiteral("a"), 9.0}, {QStringLiteral("b"), 9.5}, {QStringLiteral("d"), 10.0}};
  const auto rows = pq::AlertStatus::rowsFor(alerts, names, prices);
  ASSERT_EQ(rows.size(), 4u);
  // Each tuple holds id, shown name, price and triggered. Within the triggered and the other rows,
  // the order of the input is kept.
  const std::vector<std::tuple<QString, QString, double, bool>> expected{
      {QStringLiteral("bdown"), QStringLiteral("b"), 9.5, true},
      {QStringLiteral("ddown"), QStringLiteral("丁"), 10.0, true},
      {QStringLiteral("aup"), QStringLiteral("甲"), 9.0, false},
      {QStringLiteral("cup"), QStringLiteral("c"), 0.0, false},
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].alert.id, std::get<0>(expected[i]));
    EXPECT_EQ(rows[i].name, std::get<1>(expected[i]));
    EXPECT_EQ(rows[i].price, std::get<2>(expected[i]));
    EXPECT_EQ(rows[i].triggered, std::get<3>(expected[i]));
  }
}

}  // namespace
