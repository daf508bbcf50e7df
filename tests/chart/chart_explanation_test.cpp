/*
 * Checks the text shown for a clicked chart element: title, summary, labelled fields, notes and
 * footer. Each test builds a hit target of one kind, attaches the payload that kind reads, and
 * compares what buildChartExplanation returns. Later cases blank parts of the payload to show
 * which rows disappear and which fallback text takes over. The Chinese strings are compared
 * literally, so rewording the interface means changing them here as well.
 */
#include "chart/chart_explanation.h"
#include "chart/chart_time.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Sets no payload; a test adds the one its kind needs, or leaves it out to get the fallback card.
pq::ChartHitTarget targetOf(pq::ChartHitTargetKind kind) {
  pq::ChartHitTarget t;
  t.kind = kind;
  t.priority = pq::chartHitTargetPriority(kind);
  return t;
}

// Has nearly every optional part filled in, so that tests can clear single ones. The price has
// three decimals to make the rounding to 12.35 visible.
pq::BiPoint c2Top() {
  pq::BiPoint p;
  p.timestamp = QDateTime(QDate(2024, 3, 15), QTime(9, 30)).toSecsSinceEpoch();
  p.price = 12.345;
  p.isTop = true;
  p.structureFlag = QStringLiteral("C2");
  p.reasonCode = QStringLiteral("A3");
  p.changeLog = QStringLiteral("B1→C2");
  p.gapFormed = true;
  return p;
}

TEST(ChartExplanation, FractalFromItsLabelAndFromItsReason) {
  auto fractal = targetOf(pq::ChartHitTargetKind::fractal);
  fractal.point = c2Top();
  auto reason = targetOf(pq::ChartHitTargetKind::fractalReason);
  reason.point = c2Top();
  // Taken from the same lookup the card uses, so these checks cover where the text appears, not
  // its wording.
  const QString a3 = pq::reasonDefinition(QStringLiteral("A3"));

  const auto byLabel = pq::buildChartExplanation(fractal, {});
  EXPECT_EQ(byLabel.title, QStringLiteral("顶分型 · C2"));
  EXPECT_EQ(byLabel.summary, pq::structureFlagDefinition(QStringLiteral("C2")));
  EXPECT_TRUE(byLabel.summary.startsWith(QStringLiteral("B段之后")));
  const std::vector<pq::ChartExplanationField> fields{
      {QStringLiteral("时间"), QStringLiteral("2024-03-15 09:30")},
      {QStringLiteral("结构价格"), QStringLiteral("12.35")},
      {QStringLiteral("趋势方向"), QStringLiteral("下跌结构")},
      {QStringLiteral("结构标识"), QStringLiteral("C2")},
      {QStringLiteral("变化记录"), QStringLiteral("B1→C2")},
      {QStringLiteral("MACD背离"), QStringLiteral("无")}};
  EXPECT_EQ(byLabel.fields, fields);
  EXPECT_EQ(byLabel.notes,
            (QStringList{QStringLiteral("A3：") + a3,
                         QStringLiteral("该端点由服务端确认的交易边界跳空形成或延伸。")}));
  ASSERT_TRUE(byLabel.footer.has_value());

  const auto byReason = pq::buildChartExplanation(reason, {});
  EXPECT_EQ(byReason.title, QStringLiteral("顶分型 · 追溯"));
  // The fractal's label and its reason share one point but differ in title and summary: the label
  // explains C2, the reason explains A3.
  EXPECT_EQ(byReason.summary, a3);  // no reason text from the server
  EXPECT_EQ(byReason.notes.front(), QStringLiteral("A3：") + a3);

  pq::BiPoint plain = c2Top();
  plain.isTop = false;
  plain.structureFlag.clear();
  // A code with no definition to show: the note below is the server's text alone, without a code
  // in front.
  plain.reasonCode = QStringLiteral("ZZ");
  plain.reasonText = QStringLiteral("服务端说明");
  plain.changeLog.clear();
  plain.gapFormed = false;
  plain.timestamp = 0;
  fractal.point = plain;
  const auto bottom = pq::buildChartExplanation(fractal, {});
  EXPECT_EQ(bottom.title, QStringLiteral("底分型"));
  EXPECT_EQ(bottom.summary, QStringLiteral("服务端确认的顶底分型结构点。"));
  EXPECT_EQ(bottom.fields.front().value, QStringLiteral("-"));  // a time of 0
  // Six fields less the structure flag and the change log, whose rows vanish when empty.
  EXPECT_EQ(bottom.fields.size(), 4u);
  EXPECT_EQ(bottom.notes, QStringList{QStringLiteral("服务端说明")});
}

TEST(ChartExplanation, StrokeOpportunityPivotAndMissingPayloads) {
  auto stroke = targetOf(pq::ChartHitTargetKind::biLabel);
  stroke.point = c2Top();
  stroke.point->macdInfo = QStringLiteral("背驰");
  stroke.endPoint = c2Top();
  // Both ends are copies of the same top, so only the price tells them apart.
  stroke.endPoint->price = 11;
  const auto s = pq::buildChartExplanation(stroke, {});
  EXPECT_EQ(s.title, QStringLiteral("连线标识 C2"));
  EXPECT_EQ(s.fields[0].value, QStringLiteral("2024-03-15 09:30  12.35"));
  EXPECT_EQ(s.fields[1].value, QStringLiteral("2024-03-15 09:30  11.00"));
  EXPECT_EQ(s.fields[2].value, QStringLiteral("向下"));
  EXPECT_EQ(s.fields[3],
            (pq::ChartExplanationField{QStringLiteral("MACD信息"), QStringLiteral("背驰")}));
  // The point's reason code and gap would give notes on a fractal card, but a stroke card leaves
  // them out.
  EXPECT_TRUE(s.notes.isEmpty());

  auto signal = targetOf(pq::ChartHitTargetKind::structureSignal);
  pq::ChanSignalOpportunity o;
  o.type = QStringLiteral("FirstBuy");
  o.status = QStringLiteral("Confirmed");
  o.period = QStringLiteral("5m");
  // Given in UTC and shown in ISO form with the Z, so this row doesn't vary with the machine's
  // zone.
  o.triggerTime = QDateTime(QDate(2024, 3, 15), QTime(10, 30), Qt::UTC);
  o.triggerPrice = 10;
  // Only the lower edge of the centre is set, and only its row appears; values that are not set
  // get no row.
  o.centerLower = 9.5;
  o.reasons = {QStringLiteral("一"), QStringLiteral("二")};
  signal.opportunity = o;
  const auto op = pq::buildChartExplanation(signal, {});
  EXPECT_EQ(op.title, QStringLiteral("1买 · 已确认"));
  EXPECT_EQ(op.summary, QStringLiteral("服务端识别的结构机会。"));
  QStringList labels;
  for (const auto &f : op.fields) labels << f.label + QLatin1Char('=') + f.value;
  EXPECT_EQ(labels, (QStringList{QStringLiteral("级别=5m"),
                                 QStringLiteral("触发时间=2024-03-15 10:30:00.000Z"),
                                 QStringLiteral("触发价=10.00"), QStringLiteral("中枢下沿=9.50")}));
  EXPECT_EQ(op.notes, o.reasons);

  auto pivot = targetOf(pq::ChartHitTargetKind::center);
  // The middle of 12 and 10 is the 11.00 expected in fields[3]; the final false makes the pivot
  // start at a bottom.
  pivot.zsRect = pq::ZsRect{0, 0, 12, 10, false};
  const auto z = pq::buildChartExplanation(pivot, {});
  EXPECT_EQ(z.title, QStringLiteral("中枢区间"));
  EXPECT_EQ(z.fields[3].value, QStringLiteral("11.00"));
  EXPECT_EQ(z.fields[5].value, QStringLiteral("底分型开始"));

  struct Missing {
    pq::ChartHitTargetKind kind;
    const char *title;
    const char *summary;
  };
  // A kind without its payload still gives a title and a summary saying the data is unavailable,
  // but no fields and no footer.
  const Missing missing[] = {
      {pq::ChartHitTargetKind::fractal, "分型", "结构点数据不可用"},
      {pq::ChartHitTargetKind::biLabel, "笔段标识", "连线数据不可用"},
      {pq::ChartHitTargetKind::structureSignal, "买卖点", "结构机会数据不可用"},
      {pq::ChartHitTargetKind::center, "中枢", "中枢数据不可用"},
  };
  for (const Missing &m : missing) {
    const auto c = pq::buildChartExplanation(targetOf(m.kind), {});
    EXPECT_EQ(c.title, QString::fromUtf8(m.title));
    EXPECT_EQ(c.summary, QString::fromUtf8(m.summary));
    EXPECT_TRUE(c.fields.empty());
    EXPECT_FALSE(c.footer.has_value());
  }
}

}  // namespace
