// The index of a trader's market data folder: where files are found, what
// names.csv gives, and the files and links that are logged and left out.
#include "server/marketdata/market_folder.h"
#include "market_files_fixture.h"
#include "support/test_support.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

namespace {

using pqs::BarFile;
using pqs::MarketFolder;
using pqs::tdx::FileKind;

QByteArray dayFile() {
  return marketfiles::records(FileKind::Day, marketfiles::dailyBars(QDate(2024, 1, 2), 20));
}

QByteArray minuteFile(int minutes) {
  return marketfiles::records(FileKind::Minute,
                              marketfiles::minuteBars(QDate(2024, 1, 2), 1, minutes));
}

QStringList indexed(const MarketFolder &f) {
  QStringList out;
  for (const pqs::CodeFiles &c : f.codes()) {
    QStringList periods;
    for (const BarFile &b : c.files) periods << QString::number(b.periodSeconds);
    periods.sort();
    out << c.code + ":" + periods.join(",");
  }
  return out;
}

TEST(MarketFolder, FilesAreFoundWhereAnInstallationOrAPlainFolderKeepsThem) {
  const struct {
    const char *name;
    const char *tdxBase;  // where sh/, sz/ live, below the folder given
    const char *given;    // the folder given, below the temporary one
  } layouts[] = {
      {"an installation folder", "/tdx/vipdoc", "/tdx"},
      {"its vipdoc folder", "/tdx/vipdoc", "/tdx/vipdoc"},
  };
  for (const auto &l : layouts) {
    QTemporaryDir dir;
    const QString base = dir.path() + l.tdxBase;
    marketfiles::writeFile(base + "/sh/lday/sh600519.day", dayFile());
    marketfiles::writeFile(base + "/sh/minline/sh600519.lc1", minuteFile(1));
    marketfiles::writeFile(base + "/sh/fzline/sh600519.lc5", minuteFile(5));
    marketfiles::writeFile(base + "/sz/lday/SZ399001.day", dayFile());
    marketfiles::writeFile(base + "/bj/lday/bj830799.day", dayFile());
    marketfiles::writeFile(base + "/sh/lday/readme.txt", "not a market file");
    const MarketFolder f = MarketFolder::scan(dir.path() + l.given);
    ASSERT_TRUE(f.ok()) << l.name << qPrintable(f.error());
    EXPECT_EQ(indexed(f),
              QStringList({"bj830799:86400", "sh600519:300,60,86400", "sz399001:86400"}))
        << l.name;
  }
  // A plain folder: exports and files side by side.
  QTemporaryDir dir;
  marketfiles::writeFile(dir.filePath("sh600519.day"), dayFile());
  marketfiles::writeFile(dir.filePath("sh600519_30m.csv"),
                         "date,open,high,low,close,volume\n2024-01-02 10:00,1,2,1,2,5\n");
  marketfiles::writeFile(dir.filePath("qh-SHFE-rb2705_1m.csv"),
                         "date,open,high,low,close,volume\n2024-01-02 21:01,1,2,1,2,5\n");
  marketfiles::writeFile(dir.filePath("600036.SH_5m.csv"),
                         "date,open,high,low,close,volume\n2024-01-02 09:35,1,2,1,2,5\n");
  const MarketFolder f = MarketFolder::scan(dir.path());
  EXPECT_EQ(indexed(f), QStringList({"qh:shfe:rb2705:60", "sh600036:300", "sh600519:1800,86400"}));
}

TEST(MarketFolder, NamesAndInitialsComeFromNamesCsvInUtf8OrGbk) {
  const QString text = QString::fromUtf8(
      "code,name,initials\n"
      "sh600519,贵州茅台,GZMT\n"
      "000001.SZ,平安银行,payh\n"
      "sh000001,上证指数\n"
      "qh-SHFE-rb2705,螺纹钢2705,LWG\n"
      "nonsense,什么\n"
      "sz300750,\n");
  QStringEncoder toGbk("GBK");
  for (const QByteArray &bytes : {text.toUtf8(), QByteArray(toGbk.encode(text))}) {
    QTemporaryDir dir;
    marketfiles::writeFile(dir.filePath("names.csv"), bytes);
    pqtest::LogCapture log;
    const MarketFolder f = MarketFolder::scan(dir.path());
    ASSERT_EQ(f.names().size(), 4u);
    const struct {
      const char *code, *name, *initials;
    } want[] = {{"sh600519", "贵州茅台", "GZMT"},
                {"sz000001", "平安银行", "PAYH"},
                {"sh000001", "上证指数", ""},
                {"qh:shfe:rb2705", "螺纹钢2705", "LWG"}};
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(f.names()[i].code, want[i].code);
      EXPECT_EQ(f.names()[i].name, QString::fromUtf8(want[i].name));
      EXPECT_EQ(f.names()[i].initials, want[i].initials);
    }
    EXPECT_TRUE(
        log.contains("[market-data] names.csv: 2 lines that name no code or no usable "
                     "name skipped"))
        << qPrintable(log.lines().join('\n'));
  }
}

TEST(MarketFolder, UnusableFilesAndLinksAreLoggedAndLeftOut) {
  QTemporaryDir outside;
  marketfiles::writeFile(outside.filePath("sh600000.day"), dayFile());
  QTemporaryDir dir;
  const QString lday = dir.path() + "/vipdoc/sh/lday";
  marketfiles::writeFile(lday + "/sh600519.day", dayFile());
  marketfiles::writeFile(lday + "/sh600001.day", {});
  marketfiles::writeFile(lday + "/sh600002.day", QByteArray(20, '\1'));
  ASSERT_TRUE(QFile::link(lday + "/sh600519.day", lday + "/sh600003.day"));  // stays inside
  ASSERT_TRUE(QFile::link(outside.filePath("sh600000.day"), lday + "/sh600000.day"));
  ASSERT_TRUE(QFile::link(lday + "/sh600005.day", lday + "/sh600004.day"));
  ASSERT_TRUE(QFile::link(lday + "/sh600004.day", lday + "/sh600005.day"));
  ASSERT_TRUE(QDir().mkpath(lday + "/sh600006.day"));
  ASSERT_TRUE(QFile::link(outside.path(), dir.path() + "/vipdoc/sz"));
  marketfiles::writeFile(dir.filePath("sh600007_1d.csv"), "code,name\nsh600007,x\n");
  marketfiles::writeFile(dir.filePath("sh600008_2h.csv"), "date,open,high,low,close\n");
  marketfiles::writeFile(dir.filePath("prices.csv"), "date,open,high,low,close\n");
  marketfiles::writeFile(dir.filePath("sh600519_1d.csv"),
                         "date,open,high,low,close,volume\n2024-01-02,1,2,1,2,5\n");

  pqtest::LogCapture log;
  const MarketFolder f = MarketFolder::scan(dir.path());
  EXPECT_EQ(indexed(f), QStringList({"sh600003:86400", "sh600519:86400"}));
  const char *const lines[] = {
      "[market-data] vipdoc/sh/lday/sh600001.day: empty, skipped",
      "[market-data] vipdoc/sh/lday/sh600002.day: shorter than one record, skipped",
      "[market-data] vipdoc/sh/lday/sh600000.day: a symbolic link that leaves the folder, skipped",
      "[market-data] vipdoc/sh/lday/sh600004.day: a symbolic link that loops, skipped",
      "[market-data] vipdoc/sh/lday/sh600005.day: a symbolic link that loops, skipped",
      "[market-data] vipdoc/sh/lday/sh600006.day: not a regular file, skipped",
      "[market-data] vipdoc/sz: a symbolic link that leaves the folder, skipped",
      "[market-data] sh600007_1d.csv: unknown header \"code,name\", skipped",
      "[market-data] sh600008_2h.csv: period 2h is none of 15s, 1m, 5m, 30m, 1d; skipped",
      "[market-data] prices.csv: not named CODE_PERIOD.csv, skipped",
      "[market-data] sh600519_1d.csv: vipdoc/sh/lday/sh600519.day holds the same bars, this "
      "file is not read",
  };
  for (const char *line : lines)
    EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line << "\n"
                                                       << qPrintable(log.lines().join('\n'));
  const BarFile *day = f.codes()[1].period(86400);
  ASSERT_TRUE(day);
  EXPECT_EQ(day->format, BarFile::Format::TdxDay);
}

TEST(MarketFolder, AFolderThatIsNoneIsAnError) {
  QTemporaryDir dir;
  marketfiles::writeFile(dir.filePath("file"), "x");
  for (const QString &path : {dir.filePath("missing"), dir.filePath("file")}) {
    const MarketFolder f = MarketFolder::scan(path);
    EXPECT_FALSE(f.ok());
    EXPECT_TRUE(f.error().contains("is no folder")) << qPrintable(f.error());
  }
}

}  // namespace
