// Linked crosshairs across periods land on the same trading day and on the
// bar whose span holds the other chart's bar.
#include "chart/kline_controller.h"
#include "chart_fixtures.h"

#include <QDate>
#include <QTime>

#include <gtest/gtest.h>

#include <string>

namespace {

using charttest::bar;

// Bar end times of one stock trading day for a period of `minutes` (0: the
// day itself), as the server stamps them.
std::vector<QString> dayStamps(QDate day, int minutes) {
  const QString date = day.toString(QStringLiteral("yyyy-MM-dd"));
  if (minutes == 0) return {date};
  std::vector<QString> out;
  for (const auto &[from, to] :
       {std::pair{QTime(9, 30), QTime(11, 30)}, std::pair{QTime(13, 0), QTime(15, 0)}})
    for (QTime t = from.addSecs(60 * minutes); t <= to; t = t.addSecs(60 * minutes))
      out.push_back(date + QLatin1Char(' ') + t.toString(QStringLiteral("HH:mm:ss")));
  return out;
}

// Trading days 2024-12-02..06 and 09..10; `skip` left out of this chart.
std::vector<pq::ChanBar> chartBars(int minutes, std::optional<QDate> skip = std::nullopt) {
  std::vector<pq::ChanBar> out;
  for (QDate d(2024, 12, 2); d <= QDate(2024, 12, 10); d = d.addDays(1)) {
    if (d.dayOfWeek() > 5 || d == skip) continue;
    for (const QString &t : dayStamps(d, minutes)) out.push_back(bar(t, 10, 11, 9, 10.5));
  }
  return out;
}

std::string selectedTime(const pq::KLineController &k) {
  const pq::ChanBar *b = k.crosshairIndex() ? k.getBar(*k.crosshairIndex()) : nullptr;
  return b ? b->ohlcv.time.toQString().toStdString() : std::string();
}

TEST(LinkedCrosshair, LandsOnTheSameTradingDayAndTheBarThatHoldsTheOther) {
  struct Case {
    const char *name;
    int from;  // period in minutes, 0 for days
    const char *at;
    int to;
    const char *expected;
    std::optional<QDate> missingInTarget = std::nullopt;
  };
  const Case cases[] = {
      // A day stands for its whole session: its last bar, never the day before.
      {"day to 30m", 0, "2024-12-09", 30, "2024-12-09 15:00:00"},
      {"day to 5m", 0, "2024-12-03", 5, "2024-12-03 15:00:00"},
      {"day to 1m, first day", 0, "2024-12-02", 1, "2024-12-02 15:00:00"},
      {"day missing intraday: the earlier day's last bar", 0, "2024-12-04", 30,
       "2024-12-03 15:00:00", QDate(2024, 12, 4)},
      // Intraday bars land on their day's daily bar.
      {"30m first bar to day", 30, "2024-12-09 10:00:00", 0, "2024-12-09"},
      {"30m last bar to day", 30, "2024-12-09 15:00:00", 0, "2024-12-09"},
      {"1m first bar to day", 1, "2024-12-03 09:31:00", 0, "2024-12-03"},
      {"5m to a day the daily chart lacks: the day before", 5, "2024-12-05 10:05:00", 0,
       "2024-12-04", QDate(2024, 12, 5)},
      // Intraday: the coarser bar that holds the finer one, and the finer
      // chart's last bar inside the coarser one.
      {"5m into the 30m bar that holds it", 5, "2024-12-03 10:05:00", 30, "2024-12-03 10:30:00"},
      {"1m first of the afternoon", 1, "2024-12-03 13:01:00", 30, "2024-12-03 13:30:00"},
      {"1m first of the day", 1, "2024-12-03 09:31:00", 5, "2024-12-03 09:35:00"},
      {"1m last of the day", 1, "2024-12-03 15:00:00", 30, "2024-12-03 15:00:00"},
      {"30m to 5m: its last 5m bar", 30, "2024-12-03 10:00:00", 5, "2024-12-03 10:00:00"},
      {"30m first to 1m", 30, "2024-12-09 10:00:00", 1, "2024-12-09 10:00:00"},
      {"5m last of the morning to 1m", 5, "2024-12-03 11:30:00", 1, "2024-12-03 11:30:00"},
      {"30m on a day 1m lacks: the earlier day's last bar", 30, "2024-12-05 10:30:00", 1,
       "2024-12-04 15:00:00", QDate(2024, 12, 5)},
  };
  for (const Case &c : cases) {
    pq::KLineController source;
    source.setChanData(charttest::snapshot(chartBars(c.from)), 1);
    pq::KLineController target;
    target.setChanData(charttest::snapshot(chartBars(c.to, c.missingInTarget)), 1);
    const std::int64_t t = pq::parseChartTime(QString::fromLatin1(c.at));
    source.showCrosshairAtTimestamp(t);
    ASSERT_EQ(selectedTime(source), c.at) << c.name;
    target.showCrosshairAtLinkedTime(*source.selectedBarTimestamp(),
                                     source.selectedBarIsWholeDay());
    EXPECT_EQ(selectedTime(target), c.expected) << c.name;
    // The linked bar is on screen, where the crosshair line is.
    ASSERT_TRUE(target.crosshairIndex());
    EXPECT_GE(*target.crosshairIndex(), target.startIndex()) << c.name;
    EXPECT_LT(*target.crosshairIndex(), target.endIndex()) << c.name;
  }
}

}  // namespace
