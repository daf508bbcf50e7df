// pelloq-cli quote against the stand-in's quote service: no sign-in, one
// line per argument in the order given.
#include "server/market/market_model.h"
#include "server/market/market_universe.h"
#include "support/stand_in_harness.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifdef PELLOQ_CLI_BINARY

namespace {

struct CliRun {
  int exitCode = -1;
  QStringList lines;
  QString err;
};

CliRun cli(const QString &quoteUrl, const QString &dataDir, const QStringList &command) {
  QProcess p;
  p.start(QStringLiteral(PELLOQ_CLI_BINARY),
          QStringList{"--quote-url", quoteUrl, "--data-dir", dataDir} + command);
  p.closeWriteChannel();
  if (!p.waitForFinished(30000)) {
    p.kill();
    p.waitForFinished();
  }
  CliRun r;
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

TEST(CliQuote, OneLinePerCodeInTheOrderGivenWithTheModelsPrices) {
  constexpr quint64 kSeed = 5;
  pqtest::StandInProcess server({"--seed", QString::number(kSeed), "--market-time",
                                 "2026-12-14T15:00:03", "--speed", "0.000001"});
  ASSERT_TRUE(server.start()) << qPrintable(server.stderrText());
  QTemporaryDir clientDir;  // holds no session: none is needed

  const CliRun r = cli(server.quoteUrl(), clientDir.path(),
                       {"quote", "sz000001", "sh999999", "not-a-code", "600519", "qh:SHFE:rb2705",
                        "sh600519,sz000002"});
  ASSERT_EQ(r.exitCode, 0) << qPrintable(r.err);
  ASSERT_EQ(r.lines.size(), 6) << qPrintable(r.lines.join('\n'));

  const QRegularExpression quote(QStringLiteral(
      "^(\\S+) (\\S+) price ([0-9.]+) change (-?[0-9.]+) pct (-?[0-9.]+)% high ([0-9.]+) "
      "low ([0-9.]+) time (\\S+)$"));
  const pqs::MarketModel model(kSeed);
  const QDateTime marketNow(QDate(2026, 12, 14), QTime(15, 0, 3), Qt::UTC);
  const struct {
    int line;
    const char *code, *instrument, *name;
  } quoted[] = {{0, "sz000001", "sz000001", "平安银行"}, {3, "600519", "sh600519", "贵州茅台"}};
  for (const auto &q : quoted) {
    SCOPED_TRACE(q.code);
    const auto m = quote.match(r.lines.at(q.line));
    ASSERT_TRUE(m.hasMatch()) << qPrintable(r.lines.at(q.line));
    const pqs::DayQuote day =
        model.quote(*pqs::MarketUniverse::instance().find(q.instrument), marketNow);
    EXPECT_EQ(m.captured(1), q.code);
    EXPECT_EQ(m.captured(2), QString::fromUtf8(q.name));
    EXPECT_NEAR(m.captured(3).toDouble(), day.last, 0.005);
    EXPECT_NEAR(m.captured(4).toDouble(), day.last - day.prevClose, 0.006);
    EXPECT_NEAR(m.captured(6).toDouble(), day.high, 0.005);
    EXPECT_NEAR(m.captured(7).toDouble(), day.low, 0.005);
    // The close, in exchange time with its offset.
    EXPECT_EQ(m.captured(8), "2026-12-14T15:00:00+08:00");
  }
  EXPECT_EQ(r.lines.at(1), "sh999999 unknown");
  EXPECT_EQ(r.lines.at(2), "not-a-code invalid");
  EXPECT_EQ(r.lines.at(4), "qh:SHFE:rb2705 unknown");
  EXPECT_EQ(r.lines.at(5), "sh600519,sz000002 invalid");

  // The help lists the command; a service that cannot be reached fails.
  const CliRun help = cli(server.quoteUrl(), clientDir.path(), {"--help"});
  EXPECT_TRUE(help.lines.join('\n').contains(QStringLiteral("quote CODE...")));
  const CliRun down =
      cli(QStringLiteral("http://127.0.0.1:1"), clientDir.path(), {"quote", "sh600519"});
  EXPECT_EQ(down.exitCode, 1);
  EXPECT_TRUE(down.lines.isEmpty());
  EXPECT_TRUE(down.err.contains(QStringLiteral("quote request failed")));
}

}  // namespace

#endif
