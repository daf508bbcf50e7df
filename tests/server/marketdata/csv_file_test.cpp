// CSV exports as the stand-in reads them: the common headers in UTF-8 and
// GBK, the time stamp forms, files listing the newest bar first, and lines
// that hold no bar.
#include "server/marketdata/csv_file.h"
#include "market_files_fixture.h"
#include "server/marketdata/csv_format.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

namespace {

using marketfiles::at;
using pqs::FileBar;

constexpr qint64 kEnd = std::numeric_limits<qint64>::max();

QByteArray gbk(const QString &text) {
  QStringEncoder encoder("GBK");
  return encoder.encode(text);
}

pqs::WindowRead readWhole(const QByteArray &bytes, bool daily) {
  QTemporaryDir dir;
  const QString path = dir.filePath("sh600519_1m.csv");
  marketfiles::writeFile(path, bytes);
  return pqs::csv::readFile(path, daily, {kEnd, 2200, 0});
}

TEST(CsvFile, TheCommonHeadersInUtf8OrGbkAllReadTheSameBar) {
  const FileBar want = marketfiles::bar(at(QDate(2024, 1, 2), QTime(9, 35)), 10.1, 10.5, 10.0, 10.3,
                                        12345, 125000.5);
  const struct {
    const char *name;
    QByteArray header, line;
  } cases[] = {
      {"Chinese, UTF-8", QString("日期,时间,开盘,最高,最低,收盘,成交量,成交额").toUtf8(),
       "2024-01-02,09:35,10.1,10.5,10.0,10.3,12345,125000.5"},
      {"Chinese, GBK", gbk("日期,时间,开盘,最高,最低,收盘,成交量,成交额"),
       "2024-01-02,09:35,10.1,10.5,10.0,10.3,12345,125000.5"},
      {"Chinese with units and a byte order mark, UTF-8",
       "\xEF\xBB\xBF" + QString("时间,开盘价,最高价,最低价,收盘价,成交量(股),成交额(元)").toUtf8(),
       "2024-01-02 09:35:00,10.1,10.5,10.0,10.3,12345,125000.5"},
      {"English with a time column", "date,time,open,high,low,close,volume,amount",
       "2024-01-02,0935,10.1,10.5,10.0,10.3,12345,125000.5"},
      {"English, one time stamp, columns in another order",
       "Date,Close,High,Low,Open,Volume,Amount",
       "2024-01-02 09:35,10.3,10.5,10.0,10.1,12345,125000.5"},
      {"English, a 17-digit stamp, tab-separated", "datetime\topen\thigh\tlow\tclose\tvol\tmoney",
       "20240102093500000\t10.1\t10.5\t10.0\t10.3\t12345\t125000.5"},
      {"quoted fields with thousands separators", "date,open,high,low,close,volume,amount",
       "\"2024-01-02 09:35:00\",10.1,10.5,10.0,10.3,\"12,345\",\"125,000.5\""},
  };
  for (const auto &c : cases) {
    const pqs::WindowRead read = readWhole(c.header + "\r\n" + c.line + "\r\n", false);
    EXPECT_TRUE(read.error.isEmpty()) << c.name << ": " << qPrintable(read.error);
    ASSERT_EQ(read.bars.size(), 1u) << c.name;
    EXPECT_EQ(read.bars[0], want) << c.name;
  }
}

TEST(CsvFile, TimeStampsInEachFormReadAsTheSameTime) {
  const qint64 want = at(QDate(2024, 1, 2), QTime(9, 35));
  const struct {
    const char *date, *time;
    bool daily;
    qint64 expected;
  } cases[] = {
      {"2024-01-02 09:35:00", "", false, want},
      {"2024-01-02 09:35", "", false, want},
      {"20240102093500000", "", false, want},
      {"20240102093500", "", false, want},
      {"2024/1/2 9:35", "", false, want},
      {"2024-01-02", "09:35:00", false, want},
      {"20240102", "935", false, want},
      {"2024-01-02", "", true, at(QDate(2024, 1, 2))},
      {"20240102", "", true, at(QDate(2024, 1, 2))},
      {"2024-01-02 15:00:00", "", true, at(QDate(2024, 1, 2))},
      {"2024-01-02", "", false, -1},  // an intraday bar needs its time
      {"2024-02-30 09:35", "", false, -1},
      {"2024-01-02 25:00", "", false, -1},
      {"2024-01-02 09:61", "", false, -1},
      {"1989-12-29", "", true, -1},
      {"2024-01-02 09:35", "09:35", false, -1},  // the time twice
      {"yesterday", "", true, -1},
  };
  for (const auto &c : cases)
    EXPECT_EQ(pqs::csv::stampOf(c.date, c.time, c.daily), c.expected) << c.date << " " << c.time;
}

TEST(CsvFile, AnUnknownHeaderIsAnError) {
  for (const char *header :
       {"code,name,price", "日期,开盘,最高,最低", "open,high,low,close,volume", ""}) {
    const pqs::WindowRead read =
        readWhole(QByteArray(header) + "\n2024-01-02,1,2,0.5,1.5,100\n", true);
    EXPECT_TRUE(read.error.startsWith("unknown header") || read.error == "empty")
        << header << ": " << qPrintable(read.error);
    EXPECT_TRUE(read.bars.empty());
  }
}

TEST(CsvFile, ANewestFirstExportReadsLikeAnOldestFirstOne) {
  const auto bars = marketfiles::dailyBars(QDate(2015, 1, 5), 3000);
  const QByteArray oldestFirst = marketfiles::csvOf(bars, true);
  QList<QByteArray> lines = oldestFirst.split('\n');
  lines.removeLast();  // after the last newline
  QByteArray newestFirst = lines.takeFirst() + "\n";
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) newestFirst += *it + "\n";
  for (const QByteArray &bytes : {oldestFirst, newestFirst}) {
    QTemporaryDir dir;
    const QString path = dir.filePath("sh000001_1d.csv");
    marketfiles::writeFile(path, bytes);
    const pqs::WindowRead read = pqs::csv::readFile(path, true, {bars[2500].time, 2200, 3});
    ASSERT_EQ(read.bars.size(), 2203u);
    EXPECT_EQ(read.bars.front(), bars[301]);
    EXPECT_EQ(read.bars.back(), bars[2503]);
    EXPECT_TRUE(read.cutAtStart);
    EXPECT_EQ(read.problems, pqs::BarProblems{});
    QString error;
    EXPECT_EQ(pqs::csv::lastTime(path, true, &error), bars.back().time);
  }
}

TEST(CsvFile, LinesThatHoldNoBarAreCountedAndLeftOut) {
  const QByteArray header = "date,open,high,low,close,volume\n";
  const QByteArray good = "2024-01-03,10,11,9,10.5,100\n";
  const struct {
    const char *name;
    QByteArray line;
    pqs::BarProblems problems;
  } cases[] = {
      {"too few fields", "2024-01-02,10,11\n", {.badLines = 1}},
      {"no number", "2024-01-02,10,eleven,9,10.5,100\n", {.badPrice = 1}},
      {"a price of zero", "2024-01-02,0,11,9,10.5,100\n", {.badPrice = 1}},
      {"the high below the low", "2024-01-02,10,9,11,10.5,100\n", {.highBelowLow = 1}},
      {"a negative volume", "2024-01-02,10,11,9,10.5,-100\n", {.badVolume = 1}},
      {"an impossible date", "2024-13-02,10,11,9,10.5,100\n", {.badTime = 1}},
      {"a line of 100 kB", QByteArray(100000, '7') + "\n", {.badLines = 1}},
      {"a blank line", "\n\r\n", {}},
  };
  for (const auto &c : cases) {
    const pqs::WindowRead read = readWhole(header + c.line + good, true);
    EXPECT_EQ(read.problems, c.problems)
        << c.name << ": " << qPrintable(read.problems.describe().join("; "));
    ASSERT_EQ(read.bars.size(), 1u) << c.name;
    EXPECT_EQ(read.bars[0].close, 10.5);
  }
}

}  // namespace
