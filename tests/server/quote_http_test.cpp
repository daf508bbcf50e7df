// The quote service's format over plain HTTP: GBK lines of "~"-separated
// fields, read with the client's own rule, priced from the same model as the
// live bars.
#include "server/market/market_model.h"
#include "server/market/market_universe.h"
#include "server/market/stock_profiles.h"
#include "support/stand_in_harness.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QStringDecoder>

#include <gtest/gtest.h>

namespace {

QByteArray httpGet(const QString &url, int *status) {
  QNetworkAccessManager manager;
  // The reply is declared after the manager and so is destroyed before it. If no HTTP response
  // arrives, the status attribute is empty and converts to 0.
  std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(url))));
  pqtest::spinUntil([&] { return reply->isFinished(); }, 10000);
  *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  return reply->readAll();
}

// Code to fields, as the watchlist reads a reply.
QHash<QString, QStringList> quoteLines(const QString &text) {
  QHash<QString, QStringList> out;
  static const QRegularExpression line(QStringLiteral("v_(\\w+)=\"([^\"]*)\""));
  for (auto it = line.globalMatch(text); it.hasNext();) {
    const auto m = it.next();
    // A line `v_SZ000001="a~b"` becomes the key `sz000001` with the fields `a` and `b`. Lines with
    // the same key collapse into one entry, and the last one wins.
    out.insert(m.captured(1).toLower(), m.captured(2).split(QLatin1Char('~')));
  }
  return out;
}

TEST(QuoteHttp, LinesAreGbkWithChineseNamesAndTheModelsPrices) {
  constexpr quint64 kSeed = 5;
  // The seconds are deliberately off a 15-second step, so the time field below has to show
  // 13:45:00 and not 13:45:07.
  const QDateTime now(QDate(2026, 12, 14), QTime(13, 45, 7), Qt::UTC);
  pqtest::StandInProcess server({"--seed", QString::number(kSeed), "--market-time",
                                 "2026-12-14T13:45:07", "--speed", "0.000001"});
  ASSERT_TRUE(server.start()) << qPrintable(server.stderrText());

  int status = 0;
  // The first three codes are known, one of them in capitals. The last three must not match: an
  // unknown stock, a code without its market and a futures contract.
  const QByteArray body = httpGet(
      server.quoteUrl() + "/q=sh600519,SZ000001,sz300750,sh999999,600519,qh:SHFE:rb2705", &status);
  EXPECT_EQ(status, 200);
  // Chinese in GBK is not UTF-8.
  EXPECT_TRUE(QString::fromUtf8(body).contains(QChar::ReplacementCharacter));
  QStringDecoder gbk("GBK");
  const QString text = gbk.decode(body);
  ASSERT_FALSE(gbk.hasError());
  const auto lines = quoteLines(text);

  const pqs::MarketModel model(kSeed);
  const struct {
    const char *code, *name;
  } known[] = {{"sh600519", "贵州茅台"}, {"sz000001", "平安银行"}, {"sz300750", "宁德时代"}};
  for (const auto &k : known) {
    ASSERT_TRUE(lines.contains(k.code)) << k.code << qPrintable(text);
    const QStringList f = lines.value(k.code);
    // The highest field read below is 38, so fewer than 39 fields would make the indexing run past
    // the end.
    ASSERT_GE(f.size(), 39) << k.code;
    const pqs::Instrument &i = *pqs::MarketUniverse::instance().find(k.code);
    const auto lastBar = model.series(i, 60, now, 1).back();
    const pqs::DayQuote q = model.quote(i, now);
    EXPECT_EQ(f[1], QString::fromUtf8(k.name));
    EXPECT_EQ(f[2], i.shortCode());
    EXPECT_NEAR(f[3].toDouble(), lastBar.close, 1e-6) << k.code;
    EXPECT_NEAR(f[4].toDouble(), q.prevClose, 1e-6) << k.code;
    EXPECT_NEAR(f[5].toDouble(), q.open, 1e-6) << k.code;
    // The field counts in hundreds, so it is scaled back and compared with the volume rounded to
    // the nearest hundred: 12345 would be sent as 123 and compared as 12300.
    EXPECT_NEAR(f[6].toDouble() * 100, std::round(q.volume / 100) * 100, 1e-6) << k.code;
    EXPECT_EQ(f[30], "20261214134500") << k.code;  // the last whole 15-second step
    // The tolerance is just above 0.005, the largest error that rounding to two decimals can
    // cause.
    EXPECT_NEAR(f[31].toDouble(), q.last - q.prevClose, 0.006) << k.code;
    EXPECT_NEAR(f[32].toDouble(), (q.last - q.prevClose) / q.prevClose * 100, 0.006) << k.code;
    EXPECT_NEAR(f[33].toDouble(), q.high, 1e-6) << k.code;
    EXPECT_NEAR(f[34].toDouble(), q.low, 1e-6) << k.code;
    const double turnoverRate = q.volume / pqs::stockProfileFacts(k.code)->floatShares * 100;
    EXPECT_NEAR(f[38].toDouble(), turnoverRate, 0.006) << k.code;
  }
  // Unprefixed, unknown and futures codes get the service's "no match" line only.
  EXPECT_EQ(lines.size(), 4);
  EXPECT_EQ(lines.value("pv_none_match"), QStringList{"1"});
  EXPECT_EQ(text.count("v_pv_none_match"), 3);
}

}  // namespace
