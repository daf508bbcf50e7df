// The market of a trader's own files, in process: every level as the files
// hold it or built from them by the sessions, a level without a source
// empty, bars released on the market clock, quotes from the last day, and
// codes read only when asked for.
#include "server/market/file_market.h"
#include "market_files_fixture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace {

using marketfiles::at;
using pqs::FileBar;
using pqs::FileMarket;
using pqs::MarketBar;
using pqs::tdx::FileKind;

constexpr int kMax = 2200;

// Market time of a FileBar time, as the clock holds it.
QDateTime when(qint64 time) {
  return QDateTime::fromSecsSinceEpoch(time, Qt::UTC);
}

FileMarket open(const QString &dir, QDateTime start = {}) {
  return FileMarket(pqs::MarketFolder::scan(dir), start);
}

void expectBar(const MarketBar &got, const FileBar &want, const char *what) {
  EXPECT_EQ(got.end, when(want.time)) << what;
  EXPECT_DOUBLE_EQ(got.open, want.open) << what;
  EXPECT_DOUBLE_EQ(got.high, want.high) << what;
  EXPECT_DOUBLE_EQ(got.low, want.low) << what;
  EXPECT_DOUBLE_EQ(got.close, want.close) << what;
  EXPECT_DOUBLE_EQ(got.volume, want.volume) << what;
}

void expectSeries(const std::vector<MarketBar> &got, const std::vector<FileBar> &want,
                  const char *what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) {
    expectBar(got[i], want[i], what);
    EXPECT_TRUE(got[i].isFinal) << what << " " << i;
    if (i > 0) {
      EXPECT_EQ(got[i].index, got[i - 1].index + 1) << what << " " << i;
    }
  }
}

// The bar made of the bars of `bars` that end in (from, to], ending at `end`.
FileBar aggregate(const std::vector<FileBar> &bars, qint64 from, qint64 to, qint64 end) {
  FileBar out{end, 0, 0, 1e18, 0, 0, 0};
  bool first = true;
  for (const FileBar &b : bars) {
    if (b.time <= from || b.time > to) continue;
    if (first) out.open = b.open;
    first = false;
    out.high = std::max(out.high, b.high);
    out.low = std::min(out.low, b.low);
    out.close = b.close;
    out.volume += b.volume;
    out.amount += b.amount;
  }
  return out;
}

const pqs::Instrument &only(const FileMarket &m) {
  return m.instruments().front();
}

TEST(FileMarket, EachLevelWithAFileIsThatFilesRecords) {
  QTemporaryDir dir;
  const QString sh = dir.path() + "/vipdoc/sh";
  const auto daily = marketfiles::dailyBars(QDate(2023, 3, 1), 300);
  const auto minutes = marketfiles::minuteBars(QDate(2024, 2, 21), 3);
  const auto fives = marketfiles::minuteBars(QDate(2024, 2, 19), 5, 5);
  marketfiles::writeTdx(sh + "/lday/sh600519.day", FileKind::Day, daily);
  marketfiles::writeTdx(sh + "/minline/sh600519.lc1", FileKind::Minute, minutes);
  marketfiles::writeTdx(sh + "/fzline/sh600519.lc5", FileKind::Minute, fives);
  const FileMarket m = open(dir.path());
  // The clock starts at the end of the data: the last daily bar's close.
  EXPECT_EQ(m.start(), when(daily.back().time).addSecs(15 * 3600));
  const pqs::Instrument &i = only(m);
  expectSeries(m.series(i, 60, m.start(), kMax), minutes, "1m");
  expectSeries(m.series(i, 300, m.start(), kMax), fives, "5m");
  expectSeries(m.series(i, 86400, m.start(), kMax), daily, "1d");
}

TEST(FileMarket, LevelsWithoutAFileAreBuiltByTheSessions) {
  QTemporaryDir dir;
  const auto minutes = marketfiles::minuteBars(QDate(2024, 3, 4), 3);
  marketfiles::writeTdx(dir.filePath("sz000001.lc1"), FileKind::Minute, minutes);
  const FileMarket m = open(dir.path());
  const pqs::Instrument &i = only(m);
  const QDate day(2024, 3, 5);
  const struct {
    int period;
    QTime from, to;  // the bar holds the minutes ending in (from, to]
    std::size_t count;
  } cases[] = {
      {300, QTime(9, 30), QTime(9, 35), 48 * 3},  {300, QTime(11, 25), QTime(11, 30), 48 * 3},
      {300, QTime(13, 0), QTime(13, 5), 48 * 3},  {1800, QTime(9, 30), QTime(10, 0), 8 * 3},
      {1800, QTime(11, 0), QTime(11, 30), 8 * 3}, {1800, QTime(13, 0), QTime(13, 30), 8 * 3},
      {1800, QTime(14, 30), QTime(15, 0), 8 * 3},
  };
  for (const auto &c : cases) {
    const auto bars = m.series(i, c.period, m.start(), kMax);
    ASSERT_EQ(bars.size(), c.count) << c.period;
    const qint64 end = at(day, c.to);
    const auto it = std::find_if(bars.begin(), bars.end(),
                                 [&](const MarketBar &b) { return b.end == when(end); });
    ASSERT_NE(it, bars.end()) << c.period << " " << qPrintable(c.to.toString());
    expectBar(*it, aggregate(minutes, at(day, c.from), end, end),
              qPrintable(QString::number(c.period) + " " + c.to.toString()));
  }
  const auto days = m.series(i, 86400, m.start(), kMax);
  ASSERT_EQ(days.size(), 3u);
  expectBar(days[1], aggregate(minutes, at(day), at(day.addDays(1)), at(day)), "1d");
}

TEST(FileMarket, AStockWithOnlyFifteenSecondBarsHasEveryLevelBuiltFromThem) {
  QTemporaryDir dir;
  const auto fifteens = marketfiles::sessionBars(QDate(2024, 3, 4), 2, 15);
  marketfiles::writeFile(dir.filePath("sh600000_15s.csv"), marketfiles::csvOf(fifteens, false));
  const FileMarket m = open(dir.path());
  const pqs::Instrument &i = only(m);
  const QDate day(2024, 3, 5);
  const struct {
    int period;
    QTime from, to;  // the bar holds the 15 seconds ending in (from, to]
    std::size_t count;
  } cases[] = {
      {60, QTime(9, 30), QTime(9, 31), 240 * 2},  {60, QTime(14, 59), QTime(15, 0), 240 * 2},
      {300, QTime(13, 0), QTime(13, 5), 48 * 2},  {1800, QTime(9, 30), QTime(10, 0), 8 * 2},
      {86400, QTime(0, 0), QTime(23, 59, 59), 2},
  };
  for (const auto &c : cases) {
    const auto bars = m.series(i, c.period, m.start(), kMax);
    ASSERT_EQ(bars.size(), c.count) << c.period;
    // A daily bar is dated by its day.
    const qint64 end = c.period == 86400 ? at(day) : at(day, c.to);
    const auto it = std::find_if(bars.begin(), bars.end(),
                                 [&](const MarketBar &b) { return b.end == when(end); });
    ASSERT_NE(it, bars.end()) << c.period << " " << qPrintable(c.to.toString());
    expectBar(*it, aggregate(fifteens, at(day, c.from), at(day, c.to), end),
              qPrintable(QString::number(c.period) + " " + c.to.toString()));
  }
  EXPECT_TRUE(m.listed(i));
}

TEST(FileMarket, ALevelWithoutASourceIsEmpty) {
  const struct {
    const char *file;
    FileKind kind;
    std::vector<int> empty, filled;
  } cases[] = {
      {"sh600519.day", FileKind::Day, {60, 300, 1800}, {86400}},
      {"sh600519.lc5", FileKind::Minute, {60}, {300, 1800, 86400}},
  };
  for (const auto &c : cases) {
    QTemporaryDir dir;
    marketfiles::writeTdx(dir.filePath(c.file), c.kind,
                          c.kind == FileKind::Day
                              ? marketfiles::dailyBars(QDate(2024, 1, 2), 50)
                              : marketfiles::minuteBars(QDate(2024, 3, 4), 2, 5));
    const FileMarket m = open(dir.path());
    for (const int p : c.empty) EXPECT_TRUE(m.series(only(m), p, m.start(), kMax).empty()) << p;
    for (const int p : c.filled) EXPECT_FALSE(m.series(only(m), p, m.start(), kMax).empty()) << p;
  }
}

TEST(FileMarket, OnlyTheLast2200BarsOfALevelAreRead) {
  QTemporaryDir dir;
  const auto daily = marketfiles::dailyBars(QDate(2004, 1, 5), 5000);
  const auto minutes = marketfiles::minuteBars(QDate(2022, 6, 1), 50);  // within the days
  marketfiles::writeTdx(dir.filePath("sh600036.day"), FileKind::Day, daily);
  marketfiles::writeTdx(dir.filePath("sh600036.lc1"), FileKind::Minute, minutes);
  const FileMarket m = open(dir.path());
  const auto days = m.series(only(m), 86400, m.start(), kMax);
  expectSeries(days, std::vector<FileBar>(daily.end() - kMax, daily.end()), "1d");
  const auto ones = m.series(only(m), 60, m.start(), kMax);
  expectSeries(ones, std::vector<FileBar>(minutes.end() - kMax, minutes.end()), "1m");
  // Five-minute bars are built from as many minutes as 2200 of them take.
  const auto fives = m.series(only(m), 300, m.start(), kMax);
  ASSERT_EQ(fives.size(), std::size_t(kMax));
  const qint64 end = minutes.back().time;
  expectBar(fives.back(), aggregate(minutes, end - 300, end, end), "5m");
}

TEST(FileMarket, BarsAfterTheMarketTimeAreReleasedAsTheClockPassesThem) {
  QTemporaryDir dir;
  const auto minutes = marketfiles::minuteBars(QDate(2024, 3, 4), 3);
  marketfiles::writeTdx(dir.filePath("sz000001.lc1"), FileKind::Minute, minutes);
  const QDate day(2024, 3, 5);
  const QDateTime start(day, QTime(10, 0), Qt::UTC);
  const FileMarket m = open(dir.path(), start);
  const pqs::Instrument &i = only(m);
  const auto lastOf = [&](int period, const QDateTime &now) {
    return m.series(i, period, now, kMax).back();
  };
  EXPECT_EQ(lastOf(60, start).end, start);
  const qint64 indexAtStart = lastOf(60, start).index;

  const QDateTime later = start.addSecs(3 * 60);
  const MarketBar minute = lastOf(60, later);
  EXPECT_EQ(minute.end, later);
  EXPECT_EQ(minute.index, indexAtStart + 3);
  const struct {
    int period;
    QTime end, from;
  } forming[] = {{300, QTime(10, 5), QTime(10, 0)},
                 {1800, QTime(10, 30), QTime(10, 0)},
                 {86400, QTime(0, 0), QTime(0, 0)}};
  for (const auto &f : forming) {
    const MarketBar b = lastOf(f.period, later);
    const qint64 end = at(day, f.end);
    EXPECT_FALSE(b.isFinal) << f.period;
    // Made of the minutes traded so far, not of those still to come.
    expectBar(b, aggregate(minutes, at(day, f.from), at(day, QTime(10, 3)), end),
              qPrintable(QString::number(f.period)));
  }
  EXPECT_TRUE(lastOf(1800, start).isFinal);  // 9:30 to 10:00 is complete at 10:00
  EXPECT_GT(m.stepStamp(i, later), m.stepStamp(i, start));
  EXPECT_EQ(m.stepStamp(i, start.addSecs(30)), m.stepStamp(i, start));  // no new bar yet
  const MarketBar closed = lastOf(86400, QDateTime(day, QTime(15, 0), Qt::UTC));
  EXPECT_TRUE(closed.isFinal);
  expectBar(closed, aggregate(minutes, at(day), at(day, QTime(15, 0)), at(day)), "closed day");
}

TEST(FileMarket, TheQuoteIsTheLastBarOfTheLatestDay) {
  QTemporaryDir dir;
  const auto daily = marketfiles::dailyBars(QDate(2024, 1, 2), 30);
  marketfiles::writeTdx(dir.filePath("sh600519.day"), FileKind::Day, daily);
  const auto minutes = marketfiles::minuteBars(QDate(2024, 3, 4), 2);
  marketfiles::writeTdx(dir.filePath("sz000001.lc1"), FileKind::Minute, minutes);
  const FileMarket m = open(dir.path());
  const pqs::Instrument &stock = *m.find("sh600519");
  const QDateTime after = m.start().addDays(3);
  // Ranked before it is read, then quoted from its bars: the same.
  for (const pqs::DayQuote &q : {m.rankingQuote(stock, after), m.quote(stock, after)}) {
    EXPECT_DOUBLE_EQ(q.last, daily.back().close);
    EXPECT_DOUBLE_EQ(q.open, daily.back().open);
    EXPECT_DOUBLE_EQ(q.high, daily.back().high);
    EXPECT_DOUBLE_EQ(q.low, daily.back().low);
    EXPECT_DOUBLE_EQ(q.prevClose, daily[daily.size() - 2].close);
    EXPECT_DOUBLE_EQ(q.amount, daily.back().amount);
    EXPECT_FALSE(q.trading);
  }
  EXPECT_EQ(m.lastTradeTime(stock, after), when(daily.back().time).addSecs(15 * 3600));

  // In a replayed session: the day so far, to the last minute traded.
  const pqs::Instrument &other = *m.find("sz000001");
  const QDateTime now(QDate(2024, 3, 5), QTime(13, 17, 30), Qt::UTC);
  const pqs::DayQuote q = m.quote(other, now);
  const FileBar soFar =
      aggregate(minutes, at(QDate(2024, 3, 5)), at(QDate(2024, 3, 5), QTime(13, 17)), 0);
  EXPECT_DOUBLE_EQ(q.last, soFar.close);
  EXPECT_DOUBLE_EQ(q.high, soFar.high);
  EXPECT_DOUBLE_EQ(q.low, soFar.low);
  EXPECT_DOUBLE_EQ(q.prevClose, minutes[239].close);
  EXPECT_TRUE(q.trading);
  EXPECT_EQ(m.lastTradeTime(other, now), QDateTime(QDate(2024, 3, 5), QTime(13, 17), Qt::UTC));
}

TEST(FileMarket, CodesAreFoundByAnyFormAndNamedByNamesCsvOrTheirOwnCode) {
  QTemporaryDir dir;
  const QByteArray day =
      marketfiles::records(FileKind::Day, marketfiles::dailyBars(QDate(2024, 1, 2), 5));
  for (const char *code : {"sh000001", "sz000001", "sz399006", "sh600519", "bj830799"})
    marketfiles::writeFile(dir.filePath(QString(code) + ".day"), day);
  marketfiles::writeFile(dir.filePath("names.csv"),
                         QString("sz000001,平安银行,PAYH\nsh600519,贵州茅台,GZMT\n").toUtf8());
  const FileMarket m = open(dir.path());
  const struct {
    const char *asked, *code, *name, *initials;
  } cases[] = {
      {"sh600519", "sh600519", "贵州茅台", "GZMT"}, {"600519", "sh600519", "贵州茅台", "GZMT"},
      {"SZ000001", "sz000001", "平安银行", "PAYH"}, {"000001", "sz000001", "平安银行", "PAYH"},
      {"sh000001", "sh000001", "上证指数", "SZZS"}, {"399006", "sz399006", "创业板指", "CYBZ"},
      {"bj830799", "bj830799", "bj830799", ""},
  };
  for (const auto &c : cases) {
    const pqs::Instrument *i = m.find(c.asked);
    ASSERT_TRUE(i) << c.asked;
    EXPECT_EQ(i->code, c.code);
    EXPECT_EQ(i->name, QString::fromUtf8(c.name));
    EXPECT_EQ(i->initials, c.initials);
    EXPECT_FALSE(i->isFutures());
  }
  EXPECT_FALSE(m.find("sh600000"));
}

TEST(FileMarket, FuturesExportsKeepTheirNightSessionInTheNextTradingDay) {
  QTemporaryDir dir;
  // The night of Monday 2024-03-04 and the day of Tuesday 2024-03-05.
  std::vector<FileBar> minutes;
  const auto session = [&](QDate d, QTime from, QTime to) {
    for (QTime t = from.addSecs(60); t <= to; t = t.addSecs(60)) {
      const double k = double(minutes.size());
      minutes.push_back(marketfiles::bar(at(d, t), 3500 + k, 3502 + k, 3499 + k, 3501 + k, 10));
    }
  };
  session(QDate(2024, 3, 4), QTime(21, 0), QTime(23, 0));
  session(QDate(2024, 3, 5), QTime(9, 0), QTime(10, 15));
  session(QDate(2024, 3, 5), QTime(10, 30), QTime(11, 30));
  session(QDate(2024, 3, 5), QTime(13, 30), QTime(15, 0));
  marketfiles::writeFile(dir.filePath("qh-SHFE-rb2705_1m.csv"), marketfiles::csvOf(minutes, false));
  const FileMarket m = open(dir.path());
  const pqs::Instrument *rb = m.findFutures("SHFE", "rb2705");
  ASSERT_TRUE(rb);
  EXPECT_EQ(rb->displayCode(), "qh:SHFE:rb2705");
  EXPECT_TRUE(m.series(*rb, 15, m.start(), kMax).empty());  // no 15-second source
  expectSeries(m.series(*rb, 60, m.start(), kMax), minutes, "1m");
  QStringList ends;
  for (const MarketBar &b : m.series(*rb, 1800, m.start(), kMax))
    ends << b.end.toString("dd HH:mm");
  EXPECT_EQ(ends,
            QStringList({"04 21:30", "04 22:00", "04 22:30", "04 23:00", "05 09:30", "05 10:00",
                         "05 10:15", "05 11:00", "05 11:30", "05 14:00", "05 14:30", "05 15:00"}));
  const pqs::DayQuote q = m.quote(*rb, m.start());
  EXPECT_DOUBLE_EQ(q.open, minutes.front().open);
  EXPECT_DOUBLE_EQ(q.last, minutes.back().close);
  EXPECT_DOUBLE_EQ(q.volume, 10.0 * double(minutes.size()));
}

TEST(FileMarket, SpoiltRecordsAreLoggedWhenACodeIsFirstReadAndOnlyGoodBarsServed) {
  QTemporaryDir dir;
  auto daily = marketfiles::dailyBars(QDate(2024, 1, 2), 10);
  std::vector<FileBar> written = daily;
  written[3].low = 0;                        // a price of zero
  written[5].high = written[5].low - 1;      // high below low
  std::swap(written[7], written[8]);         // out of order
  written.push_back(daily.back());           // repeated
  written.back().close = daily.back().high;  // the later record wins
  QByteArray bytes = marketfiles::records(FileKind::Day, written) + QByteArray(5, '\0');
  marketfiles::writeFile(dir.path() + "/vipdoc/sh/lday/sh600519.day", bytes);
  pqtest::LogCapture log;
  const FileMarket m = open(dir.path());
  EXPECT_TRUE(log.lines().isEmpty()) << qPrintable(log.lines().join('\n'));  // read on first use
  const auto bars = m.series(only(m), 86400, m.start(), kMax);
  std::vector<FileBar> want = daily;
  want.back().close = daily.back().high;
  want.erase(want.begin() + 5);
  want.erase(want.begin() + 3);
  expectSeries(bars, want, "1d");
  for (const char *line : {"5 bytes after the last whole record ignored",
                           "1 records with a price of zero or less skipped",
                           "1 records whose high is below their low skipped",
                           "1 records out of time order put in order",
                           "1 records of a repeated time dropped, the last kept"})
    EXPECT_TRUE(log.contains(QStringLiteral("[market-data] vipdoc/sh/lday/sh600519.day: ") + line))
        << line << "\n"
        << qPrintable(log.lines().join('\n'));
}

TEST(FileMarket, ACodeWithoutUsableBarsIsLeftOutOnceRead) {
  QTemporaryDir dir;
  auto bad = marketfiles::dailyBars(QDate(2024, 1, 2), 40);
  for (FileBar &b : bad) b.open = 0;
  marketfiles::writeTdx(dir.filePath("sh600001.day"), FileKind::Day, bad);
  marketfiles::writeTdx(dir.filePath("sh600002.day"), FileKind::Day,
                        marketfiles::dailyBars(QDate(2024, 1, 2), 40));
  const FileMarket m = open(dir.path());
  const pqs::Instrument &spoilt = *m.find("sh600001");
  EXPECT_TRUE(m.listed(spoilt));  // its last records tell nothing yet
  pqtest::LogCapture log;
  EXPECT_TRUE(m.series(spoilt, 86400, m.start(), kMax).empty());
  EXPECT_FALSE(m.listed(spoilt));
  EXPECT_TRUE(
      log.contains("[market-data] sh600001: no usable bars in any file, left out of search"));
  EXPECT_TRUE(m.listed(*m.find("sh600002")));
}

TEST(FileMarket, ADroppedCodeIsReadAgainWithTheSameBars) {
  QTemporaryDir dir;
  marketfiles::writeTdx(dir.filePath("sz000001.lc1"), FileKind::Minute,
                        marketfiles::minuteBars(QDate(2024, 3, 4), 3));
  FileMarket m(pqs::MarketFolder::scan(dir.path()), {});
  const auto before = m.series(only(m), 300, m.start(), kMax);
  pqtest::LogCapture log;
  m.drop(only(m));
  const auto after = m.series(only(m), 300, m.start(), kMax);
  EXPECT_TRUE(log.contains("[market-data] sz000001.lc1: prices read as float32"));  // read again
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t k = 0; k < after.size(); ++k) {
    EXPECT_EQ(after[k].index, before[k].index);
    EXPECT_EQ(after[k].end, before[k].end);
    EXPECT_EQ(after[k].close, before[k].close);
  }
}

TEST(FileMarket, BeyondTheCodesItHoldsTheOneAskedForLeastRecentlyIsReadAgain) {
  QTemporaryDir dir;
  const QStringList codes{"sz000001", "sz000002", "sz000004"};
  for (const QString &code : codes)
    marketfiles::writeTdx(dir.filePath(code + ".lc1"), FileKind::Minute,
                          marketfiles::minuteBars(QDate(2024, 3, 4), 3));
  FileMarket m(pqs::MarketFolder::scan(dir.path()), {}, 2);
  const auto bars = [&](const QString &code) {
    return m.series(*m.find(code), 300, m.start(), kMax);
  };
  const auto first = bars("sz000001");
  bars("sz000002");
  pqtest::LogCapture log;
  bars("sz000004");  // a third: sz000001 goes
  bars("sz000002");  // still held
  EXPECT_FALSE(log.contains("[market-data] sz000002.lc1: prices read as"));
  const auto again = bars("sz000001");
  EXPECT_TRUE(log.contains("[market-data] sz000001.lc1: prices read as float32"));
  ASSERT_EQ(again.size(), first.size());
  for (std::size_t k = 0; k < again.size(); ++k) EXPECT_EQ(again[k].close, first[k].close);
}

}  // namespace
