// 通达信 day and minute files as the stand-in reads them: the records as
// they are, only those around the market time, the two price forms of minute
// files, and every kind of spoilt record left out.
#include "server/marketdata/tdx_file.h"
#include "market_files_fixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

using marketfiles::at;
using marketfiles::bar;
using pqs::FileBar;
using pqs::ReadWindow;
using pqs::tdx::FileKind;
using pqs::tdx::PriceForm;

constexpr qint64 kEnd = std::numeric_limits<qint64>::max();

void expectSameBars(const std::vector<FileBar> &got, const std::vector<FileBar> &want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].time, want[i].time) << i;
    EXPECT_DOUBLE_EQ(got[i].open, want[i].open) << i;
    EXPECT_DOUBLE_EQ(got[i].high, want[i].high) << i;
    EXPECT_DOUBLE_EQ(got[i].low, want[i].low) << i;
    EXPECT_DOUBLE_EQ(got[i].close, want[i].close) << i;
    EXPECT_DOUBLE_EQ(got[i].volume, want[i].volume) << i;
    EXPECT_NEAR(got[i].amount, want[i].amount, want[i].amount * 1e-7) << i;
  }
}

TEST(TdxFile, DayRecordsReadAsTheFileHoldsThem) {
  QTemporaryDir dir;
  const auto bars = marketfiles::dailyBars(QDate(2024, 1, 2), 300);
  const QString path = dir.filePath("sh600519.day");
  marketfiles::writeFile(path, marketfiles::records(FileKind::Day, bars));
  const pqs::WindowRead read = pqs::tdx::readFile(path, FileKind::Day, {kEnd, 2200, 0});
  EXPECT_TRUE(read.error.isEmpty()) << qPrintable(read.error);
  EXPECT_FALSE(read.cutAtStart);
  EXPECT_EQ(read.problems, pqs::BarProblems{});
  expectSameBars(read.bars, bars);
  QString error;
  EXPECT_EQ(pqs::tdx::lastTime(path, FileKind::Day, &error), bars.back().time);
}

TEST(TdxFile, MinutePricesReadAsFloatsOrIntegersAndTheNoteSaysWhich) {
  const auto bars = marketfiles::minuteBars(QDate(2024, 3, 4), 2);
  const struct {
    PriceForm form;
    const char *note;
  } cases[] = {{PriceForm::Float, "prices read as float32"},
               {PriceForm::Integer, "prices read as integers × 100"}};
  for (const auto &c : cases) {
    QTemporaryDir dir;
    const QString path = dir.filePath("sz000001.lc1");
    marketfiles::writeFile(path, marketfiles::records(FileKind::Minute, bars, c.form));
    const pqs::WindowRead read = pqs::tdx::readFile(path, FileKind::Minute, {kEnd, 2200, 0});
    EXPECT_EQ(read.note, QString::fromUtf8(c.note));
    expectSameBars(read.bars, bars);
  }
}

TEST(TdxFile, OnlyTheRecordsAroundTheMarketTimeAreRead) {
  QTemporaryDir dir;
  const auto bars = marketfiles::dailyBars(QDate(2004, 1, 5), 5000);
  const QString path = dir.filePath("sh000001.day");
  marketfiles::writeFile(path, marketfiles::records(FileKind::Day, bars));
  const struct {
    const char *name;
    ReadWindow window;
    std::size_t first, count;
  } cases[] = {
      {"the last 2200 at the end of the data", {kEnd, 2200, 0}, 2800, 2200},
      {"2200 up to a day in the middle and 10 after it", {bars[3000].time, 2200, 10}, 801, 2210},
      {"the whole file when it is short of the window", {kEnd, 6000, 0}, 0, 5000},
      {"nothing before the first record, the records after it", {0, 2200, 5}, 0, 5},
  };
  for (const auto &c : cases) {
    const pqs::WindowRead read = pqs::tdx::readFile(path, FileKind::Day, c.window);
    ASSERT_EQ(read.bars.size(), c.count) << c.name;
    EXPECT_EQ(read.bars.front().time, bars[c.first].time) << c.name;
    EXPECT_EQ(read.cutAtStart, c.first > 0) << c.name;
  }
}

TEST(TdxFile, SpoiltRecordsAreCountedAndLeftOut) {
  const QDate day(2024, 3, 4);
  const FileBar good = bar(at(day, QTime(9, 31)), 10, 10.5, 9.8, 10.2, 500, 5000);
  const FileBar later = bar(at(day, QTime(9, 32)), 10.2, 10.4, 10.1, 10.3, 600, 6000);
  const auto minute = [](std::vector<FileBar> bars) {
    return marketfiles::records(FileKind::Minute, bars);
  };
  QByteArray impossibleDate = minute({good});
  impossibleDate[0] = char(0xff);  // month 0x7ff % 2048 / 100 = 20
  impossibleDate[1] = char(0x07);
  FileBar zero = good, negative = good, inverted = good, outside = good;
  zero.low = 0;
  negative.close = -1;
  inverted.high = 9.7;
  outside.close = 11;
  const struct {
    const char *name;
    QByteArray bytes;
    pqs::BarProblems problems;
    std::vector<FileBar> kept;
  } cases[] = {
      {"a trailing part record",
       minute({good, later}) + QByteArray(17, 'x'),
       {.trailingBytes = 17},
       {good, later}},
      {"a price of zero", minute({zero, later}), {.badPrice = 1}, {later}},
      {"a negative price", minute({negative, later}), {.badPrice = 1}, {later}},
      {"the high below the low", minute({inverted, later}), {.highBelowLow = 1}, {later}},
      {"the close above the high", minute({outside, later}), {.outsideRange = 1}, {later}},
      {"an impossible date", impossibleDate + minute({later}), {.badTime = 1}, {later}},
      {"records out of order", minute({later, good}), {.outOfOrder = 1}, {good, later}},
      {"a time repeated: the last wins",
       minute({good, later, later, good}),
       {.outOfOrder = 1, .repeated = 2},
       {good, later}},
  };
  for (const auto &c : cases) {
    QTemporaryDir dir;
    const QString path = dir.filePath("sz000001.lc1");
    marketfiles::writeFile(path, c.bytes);
    const pqs::WindowRead read = pqs::tdx::readFile(path, FileKind::Minute, {kEnd, 2200, 0});
    EXPECT_EQ(read.problems, c.problems)
        << c.name << ": " << qPrintable(read.problems.describe().join("; "));
    expectSameBars(read.bars, c.kept);
  }
}

TEST(TdxFile, AWindowOfAFileOutOfOrderHoldsOnlyTheBarsAskedFor) {
  QTemporaryDir dir;
  const auto bars = marketfiles::dailyBars(QDate(2024, 1, 2), 8);
  const QString path = dir.filePath("sh600519.day");
  marketfiles::writeTdx(path, FileKind::Day,
                        {bars[5], bars[0], bars[6], bars[1], bars[7], bars[2], bars[3]});
  const pqs::WindowRead read = pqs::tdx::readFile(path, FileKind::Day, {bars[3].time, 10, 1});
  expectSameBars(read.bars, {bars[0], bars[1], bars[2], bars[3], bars[5]});
}

TEST(TdxFile, AFileOfSeveralGigabytesIsReadFromItsTailOnly) {
  QTemporaryDir dir;
  const QString path = dir.filePath("sh600000.lc5");
  const auto bars = marketfiles::minuteBars(QDate(2024, 3, 4), 3, 5);
  const QByteArray tail = marketfiles::records(FileKind::Minute, bars);
  // Sparse: six gigabytes of zero records and then the real ones.
  const qint64 hole = 6LL << 30;
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_TRUE(f.resize(hole));
    ASSERT_TRUE(f.seek(hole));
    ASSERT_EQ(f.write(tail), tail.size());
  }
  const pqs::WindowRead read = pqs::tdx::readFile(path, FileKind::Minute, {kEnd, 2200, 0});
  EXPECT_TRUE(read.note.contains("far more than a market file holds")) << qPrintable(read.note);
  EXPECT_TRUE(read.cutAtStart);
  // The zero records before the real ones are no bars.
  EXPECT_EQ(read.problems.badTime, int(2200 - bars.size()));
  expectSameBars(read.bars, bars);
}

TEST(TdxFile, AnEmptyOrUnreadableFileIsAnError) {
  QTemporaryDir dir;
  const QString empty = dir.filePath("sh600519.day"), shortOne = dir.filePath("sh600520.day");
  marketfiles::writeFile(empty, {});
  marketfiles::writeFile(shortOne, QByteArray(31, '\1'));
  const struct {
    QString path;
    const char *error;
  } cases[] = {{empty, "empty"},
               {shortOne, "shorter than one record"},
               {dir.filePath("missing.day"), "cannot be read"}};
  for (const auto &c : cases) {
    const pqs::WindowRead read = pqs::tdx::readFile(c.path, FileKind::Day, {kEnd, 2200, 0});
    EXPECT_TRUE(read.error.startsWith(c.error)) << qPrintable(read.error);
    EXPECT_TRUE(read.bars.empty());
    QString error;
    EXPECT_EQ(pqs::tdx::lastTime(c.path, FileKind::Day, &error), -1);
    EXPECT_TRUE(error.startsWith(c.error)) << qPrintable(error);
  }
}

}  // namespace
