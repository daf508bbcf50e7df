// Reading the quote service's reply: GBK text, lines of "~"-separated fields
// by position, garbled names never taken.
#include "data/quotes/gbk_decoder.h"
#include "data/quotes/quote_service.h"
#include "support/test_support.h"

#include <QStringEncoder>

#include <gtest/gtest.h>

namespace {

QByteArray gbk(const QString &text) {
  QStringEncoder encoder("GBK");
  return encoder.encode(text);
}

// A line of `count` fields: position i holds `values[i]` when given, else "0".
QString line(const QString &code, int count, const QMap<int, QString> &values) {
  QStringList f;
  for (int i = 0; i < count; ++i) f << values.value(i, QStringLiteral("0"));
  return QStringLiteral("v_%1=\"%2\";\n").arg(code, f.join(QLatin1Char('~')));
}

TEST(QuoteReply, FieldsAreReadByPositionAndShortLinesGiveZerosOrAreSkipped) {
  const QMap<int, QString> full = {
      {1, "贵州茅台"},        {3, "1257.42"}, {5, "1240.00"}, {6, "31234"},
      {30, "20261214134500"}, {31, "14.87"},  {32, "1.20"},   {33, "1272.67"},
      {34, "1243.92"},        {37, "39510"},  {38, "0.25"}};
  const QString text = line("sh600519", 50, full) +
                       line("sz000001", 7, {{1, "平安银行"}, {3, "12.48"}, {5, "-"}, {6, "x"}}) +
                       line("sz300750", 6, {{1, "宁德时代"}, {3, "200"}}) +
                       QStringLiteral("v_pv_none_match=\"1\";\n") +
                       // A later line for the same code replaces the earlier one.
                       line("SH601318", 7, {{1, "旧"}, {3, "1"}}) +
                       line("sh601318", 33, {{1, "中国平安"}, {3, "45.5"}, {32, "-"}});
  const auto quotes = pq::QuoteService::parseReply(gbk(text));
  ASSERT_EQ(quotes.size(), 3) << qPrintable(quotes.keys().join(','));

  const pq::WatchStock &m = quotes.value("sh600519");
  EXPECT_EQ(m.code, "sh600519");
  EXPECT_EQ(m.name, "贵州茅台");
  EXPECT_DOUBLE_EQ(m.price, 1257.42);
  EXPECT_DOUBLE_EQ(m.open, 1240.0);
  EXPECT_EQ(m.volume, 3123400.0);
  ASSERT_TRUE(m.quoteTime);
  EXPECT_EQ(m.quoteTime->toString(Qt::ISODate), "2026-12-14T13:45:00+08:00");
  EXPECT_DOUBLE_EQ(m.change, 14.87);
  EXPECT_DOUBLE_EQ(m.changePct, 1.20);
  EXPECT_DOUBLE_EQ(m.high, 1272.67);
  EXPECT_DOUBLE_EQ(m.low, 1243.92);
  EXPECT_EQ(m.turnover, 395100000.0);
  EXPECT_DOUBLE_EQ(m.turnoverRate, 0.25);
  EXPECT_EQ(m.addedAt, 0);
  EXPECT_FALSE(m.isPinned);

  // Seven fields: price, open and volume only; "-" and text read as 0.
  const pq::WatchStock &p = quotes.value("sz000001");
  EXPECT_EQ(p.name, "平安银行");
  EXPECT_DOUBLE_EQ(p.price, 12.48);
  EXPECT_EQ(p.open, 0);
  EXPECT_EQ(p.volume, 0.0);
  EXPECT_FALSE(p.quoteTime);
  EXPECT_EQ(p.change, 0);
  EXPECT_EQ(p.high, 0);
  EXPECT_EQ(p.turnover, 0.0);
  EXPECT_EQ(p.turnoverRate, 0);

  const pq::WatchStock &a = quotes.value("sh601318");
  EXPECT_EQ(a.name, "中国平安");
  EXPECT_DOUBLE_EQ(a.price, 45.5);
  EXPECT_EQ(a.changePct, 0);
  EXPECT_FALSE(a.quoteTime);  // 33 fields reach position 30, but it holds "0"
}

TEST(QuoteReply, ALineWithoutAReadablePriceLeavesTheCodeUnknown) {
  pqtest::LogCapture log;
  const char *prices[] = {"nan", "inf", "-inf", "1e999", "", "-", "12.3.4", "贵"};
  QString text;
  int n = 0;
  for (const char *price : prices)
    text += line(QStringLiteral("sh6000%1").arg(n++, 2, 10, QLatin1Char('0')), 7,
                 {{1, "某股"}, {3, QString::fromUtf8(price)}});
  text += QStringLiteral("v_sz000001=\"garbage\";\nv_sz000002=\"~~~~~~~~\";\n");
  text += line("sh600519", 7, {{1, "贵州茅台"}, {3, "1257.42"}});
  const auto quotes = pq::QuoteService::parseReply(gbk(text));
  EXPECT_EQ(quotes.keys(), QStringList{"sh600519"});
  EXPECT_TRUE(log.contains(QStringLiteral("[Quote] sh600000 价格无法读取, 已跳过")));
}

TEST(QuoteReply, NumbersScaledPastWhatADoubleHoldsReadAsZero) {
  // Volume is in lots of 100 and turnover in units of 10,000: fields that
  // are finite can scale past the largest double.
  const auto quotes = pq::QuoteService::parseReply(
      gbk(line("sh600519", 40, {{1, "贵州茅台"}, {3, "1e308"}, {6, "1e307"}, {37, "-1e306"}})));
  const pq::WatchStock &q = quotes.value("sh600519");
  EXPECT_DOUBLE_EQ(q.price, 1e308);
  EXPECT_EQ(q.volume, 0.0);
  EXPECT_EQ(q.turnover, 0.0);
}

TEST(QuoteReply, AGarbledNameIsLoggedAndLeftEmpty) {
  pqtest::LogCapture log;
  // A name that reached the service already mangled into Latin-1 letters.
  const auto quotes = pq::QuoteService::parseReply(
      gbk(line("sh600519", 7, {{1, QStringLiteral("éèéà")}, {3, "1"}}) +
          line("sz000001", 7, {{1, QStringLiteral("平安银行")}, {3, "2"}})));
  ASSERT_EQ(quotes.size(), 2);
  EXPECT_EQ(quotes.value("sh600519").name, "");
  EXPECT_DOUBLE_EQ(quotes.value("sh600519").price, 1);
  EXPECT_EQ(quotes.value("sz000001").name, "平安银行");
  EXPECT_TRUE(log.contains(QStringLiteral("[Quote] sh600519 名称乱码, 已跳过更新")));
  EXPECT_FALSE(log.contains(QStringLiteral("sz000001 名称乱码")));
}

TEST(QuoteReply, GarbledTextTest) {
  const struct {
    QString text;
    bool garbled;
  } cases[] = {
      {QString(), false},
      {QStringLiteral("贵州茅台"), false},
      {QStringLiteral("ABC"), false},
      {QStringLiteral("银") + QChar::ReplacementCharacter, true},
      {QStringLiteral("Ã©Ã©"), true},                // 2 of 4
      {QStringLiteral("caf\u00e9 au lait"), false},  // 1 of 12
      {QStringLiteral("ab\u00e9"), true},            // 1 of 3 is at least 0.3
      {QStringLiteral("abcd\u00e9"), false},         // 1 of 5 is not
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(pq::isGarbled(c.text), c.garbled);
  }
}

TEST(QuoteReply, GbkIsTriedFirstEvenWhenTheBytesAreValidUtf8) {
  // These GBK bytes also form valid UTF-8 ("ƽ̨ҽҩ") that the Latin-1 count
  // does not flag; decoding with a UTF-8 system encoding first shows it so.
  const QString name = QStringLiteral("平台医药");
  const QByteArray bytes = gbk(QStringLiteral("v_sh600001=\"1~") + name + "~600001\";");
  const QString asUtf8 = QString::fromUtf8(bytes);
  ASSERT_FALSE(asUtf8.contains(QChar::ReplacementCharacter));
  ASSERT_FALSE(pq::isGarbled(asUtf8));
  ASSERT_FALSE(asUtf8.contains(name));

  EXPECT_TRUE(pq::decodeGbk(bytes).contains(name));
  // Bytes valid in no encoding still give text.
  const QString junk = pq::decodeGbk(QByteArray("\x81\x7f\x81\x7f", 4));
  EXPECT_TRUE(junk.contains(QChar::ReplacementCharacter));
}

}  // namespace
