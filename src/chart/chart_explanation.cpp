/*
 * Builds the explanation of a chart hit: a title, a summary, label and value rows, notes and a
 * footer. buildChartExplanation picks a builder by the target's kind, and each builder first
 * checks the optional part of the target it reads, giving a short "data unavailable" content when
 * that is absent. The lookup functions at the end turn reason codes and structure flags into text
 * for the fractal and stroke builders. Everything shown comes from the target; the bars passed in
 * aren't read.
 */
#include "chart/chart_explanation.h"

#include "chart/chart_time.h"

namespace pq {
namespace {

// Fixed notation with two decimals, so 12.5 shows as 12.50 and a large price never turns into an
// exponent.
QString priceText(double price) {
  return QString::number(price, 'f', 2);
}

QString kindText(const BiPoint &p) {
  return p.isTop ? QStringLiteral("顶分型") : QStringLiteral("底分型");
}

// Only title and summary are set. The title still names the kind of thing that was hit, and the
// rows, notes and footer stay empty.
ChartExplanationContent unavailable(const QString &title, const QString &summary) {
  ChartExplanationContent c;
  c.title = title;
  c.summary = summary;
  return c;
}

// Serves both a hit on the fractal and one on its reason label. The mode changes only the title
// and summary; the rows, notes and footer are the same.
ChartExplanationContent fractalExplanation(const ChartHitTarget &t, bool reasonMode) {
  if (!t.point) return unavailable(QStringLiteral("分型"), QStringLiteral("结构点数据不可用"));
  const BiPoint &p = *t.point;
  // Empty for a code reasonShortLabel doesn't know, so it doubles as the test for a known code
  // below.
  const QString shortLabel = reasonShortLabel(p.reasonCode);
  // The point's own reason text comes before the built-in definition of its code.
  const QString reasonOrDefinition =
      p.reasonText.isEmpty() ? reasonDefinition(p.reasonCode) : p.reasonText;
  ChartExplanationContent c;
  // A1 on a top gives "顶分型 · 反向A". In reason mode an unknown code falls back to the structure
  // flag's title and summary, since there is no label to show.
  if (reasonMode && !shortLabel.isEmpty()) {
    c.title = kindText(p) + QStringLiteral(" · ") + shortLabel;
    c.summary = reasonOrDefinition;
  } else {
    c.title = kindText(p);
    if (!p.structureFlag.isEmpty()) c.title += QStringLiteral(" · ") + p.structureFlag;
    c.summary = structureFlagDefinition(p.structureFlag);
  }
  c.fields.push_back({QStringLiteral("时间"), formatLocalMinute(p.timestamp)});
  c.fields.push_back({QStringLiteral("结构价格"), priceText(p.price)});
  c.fields.push_back({QStringLiteral("趋势方向"),
                      p.upward ? QStringLiteral("上涨结构") : QStringLiteral("下跌结构")});
  // Flag and change log get a row only when they have text, while the MACD row below is always
  // there and says 有 or 无.
  if (!p.structureFlag.isEmpty()) c.fields.push_back({QStringLiteral("结构标识"), p.structureFlag});
  if (!p.changeLog.isEmpty()) c.fields.push_back({QStringLiteral("变化记录"), p.changeLog});
  c.fields.push_back(
      {QStringLiteral("MACD背离"), p.macdDivergence ? QStringLiteral("有") : QStringLiteral("无")});
  // Added in either mode, so a hit on the plain fractal explains its reason too. A known code is
  // put before the text; an unknown one leaves just the point's reason text, or no note if that is
  // empty.
  if (!shortLabel.isEmpty())
    c.notes << p.reasonCode + QStringLiteral("：") + reasonOrDefinition;
  else if (!p.reasonText.isEmpty())
    c.notes << p.reasonText;
  if (p.gapFormed) c.notes << QStringLiteral("该端点由服务端确认的交易边界跳空形成或延伸。");
  c.footer =
      QStringLiteral("ABCDE表示结构分析阶段，不等同于买卖点；B1、C2、D1、E2属于算法子状态。");
  return c;
}

// Needs both ends, but the flag, reason, direction and MACD text all come from the start point.
// The end point gives only its time and price.
ChartExplanationContent strokeExplanation(const ChartHitTarget &t) {
  if (!t.point || !t.endPoint)
    return unavailable(QStringLiteral("笔段标识"), QStringLiteral("连线数据不可用"));
  const BiPoint &start = *t.point;
  const BiPoint &end = *t.endPoint;
  ChartExplanationContent c;
  c.title = QStringLiteral("连线标识 ") + start.structureFlag;
  // The start point's reason, if any, takes the place of the flag's general definition.
  c.summary =
      start.reasonText.isEmpty() ? structureFlagDefinition(start.structureFlag) : start.reasonText;
  const auto at = [](const BiPoint &p) {
    return formatLocalMinute(p.timestamp) + QStringLiteral("  ") + priceText(p.price);
  };
  c.fields.push_back({QStringLiteral("起点"), at(start)});
  c.fields.push_back({QStringLiteral("终点"), at(end)});
  // Taken from the start point's `upward` flag, not worked out from the two prices.
  c.fields.push_back(
      {QStringLiteral("方向"), start.upward ? QStringLiteral("向上") : QStringLiteral("向下")});
  // The text may be absent or present but empty; neither gets a row.
  if (start.macdInfo && !start.macdInfo->isEmpty())
    c.fields.push_back({QStringLiteral("MACD信息"), *start.macdInfo});
  c.footer = QStringLiteral("线中间图标来自该笔起点的结构标识；它描述结构阶段，不是独立交易指令。");
  return c;
}

// The standard text form of a date-time: 2024-03-15 10:30:00.000, with Z
// for a time held in UTC.
QString standardDateTime(const QDateTime &t) {
  QString text = t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
  // Only a UTC time is marked. Any other is written in its own clock time with nothing to show its
  // offset.
  if (t.timeSpec() == Qt::UTC) text += QLatin1Char('Z');
  return text;
}

// The trigger price always has a row. The other rows after the level depend on the value being
// there, so their number varies between opportunities.
ChartExplanationContent opportunityExplanation(const ChartHitTarget &t) {
  if (!t.opportunity)
    return unavailable(QStringLiteral("买卖点"), QStringLiteral("结构机会数据不可用"));
  const ChanSignalOpportunity &o = *t.opportunity;
  ChartExplanationContent c;
  c.title = o.shortLabel() + QStringLiteral(" · ") +
            (o.isConfirmed() ? QStringLiteral("已确认") : QStringLiteral("候选"));
  // Without a title of its own, the opportunity gets a general sentence, so the summary is never
  // empty.
  c.summary = o.title.isEmpty() ? QStringLiteral("服务端识别的结构机会。") : o.title;
  c.fields.push_back({QStringLiteral("级别"), o.period});
  if (o.confirmationPeriod && !o.confirmationPeriod->isEmpty())
    c.fields.push_back({QStringLiteral("确认级别"), *o.confirmationPeriod});
  if (o.triggerTime)
    c.fields.push_back({QStringLiteral("触发时间"), standardDateTime(*o.triggerTime)});
  c.fields.push_back({QStringLiteral("触发价"), priceText(o.triggerPrice)});
  // This price is a plain number, not an optional, so zero or less is what stands for none.
  if (o.invalidationPrice > 0)
    c.fields.push_back({QStringLiteral("失效价"), priceText(o.invalidationPrice)});
  // The two edges are tested separately, so one may appear without the other.
  if (o.centerUpper) c.fields.push_back({QStringLiteral("中枢上沿"), priceText(*o.centerUpper)});
  if (o.centerLower) c.fields.push_back({QStringLiteral("中枢下沿"), priceText(*o.centerLower)});
  c.notes = o.reasons;
  c.footer = QStringLiteral("这是结构条件说明，不等同于交易建议。");
  return c;
}

ChartExplanationContent pivotExplanation(const ChartHitTarget &t) {
  if (!t.zsRect) return unavailable(QStringLiteral("中枢"), QStringLiteral("中枢数据不可用"));
  const ZsRect &r = *t.zsRect;
  ChartExplanationContent c;
  c.title = QStringLiteral("中枢区间");
  c.summary = QStringLiteral("由连续结构段的价格重叠区间形成。");
  // No row is conditional, as ZsRect holds plain values. The middle line is the mean of the
  // limits: 10.40 and 10.00 give 10.20.
  c.fields = {{QStringLiteral("开始"), formatLocalMinute(r.startTimestamp)},
              {QStringLiteral("结束"), formatLocalMinute(r.endTimestamp)},
              {QStringLiteral("上沿"), priceText(r.upper)},
              {QStringLiteral("中轨"), priceText((r.upper + r.lower) / 2)},
              {QStringLiteral("下沿"), priceText(r.lower)},
              {QStringLiteral("起始类型"),
               r.startsAtTop ? QStringLiteral("顶分型开始") : QStringLiteral("底分型开始")}};
  c.footer = QStringLiteral("区间使用服务器实际结构边界；市场蜡烛仍使用原始OHLCV。");
  return c;
}

}  // namespace

// Matches the whole code, case included. Callers rely on the empty result to recognise an unknown
// code, so a placeholder text here would change the titles and notes of fractals.
QString reasonShortLabel(const QString &code) {
  if (code == QLatin1String("A1")) return QStringLiteral("反向A");
  if (code == QLatin1String("A2")) return QStringLiteral("同笔");
  if (code == QLatin1String("A3")) return QStringLiteral("追溯");
  if (code == QLatin1String("A4")) return QStringLiteral("分解");
  if (code == QLatin1String("A5")) return QStringLiteral("突破");
  if (code == QLatin1String("TK") || code == QLatin1String("TK2")) return QStringLiteral("跳空");
  return QString();
}

QString structureFlagDefinition(const QString &flag) {
  // Has to come before at(0), which needs a non-empty string.
  if (flag.isEmpty()) return QStringLiteral("服务端确认的顶底分型结构点。");
  // Only the first letter counts: C and C2 share one text, which mentions the sub-state itself.
  switch (flag.at(0).unicode()) {
    case 'A':
      return QStringLiteral("当前一轮ABCDE结构的锚点或重新识别后的起点。");
    case 'B':
      return QStringLiteral("A点之后进入下一结构段时形成的阶段标识。");
    case 'C':
      return QStringLiteral("B段之后形成的结构阶段；C2表示算法的确认或转换子状态。");
    case 'D':
      return QStringLiteral("中枢相关结构继续演化时的阶段；D1属于扩展子状态。");
    case 'E':
      return QStringLiteral("当前结构继续延伸或确认后的阶段；E2属于算法子状态。");
    default:
      return QStringLiteral("服务端结构分析器输出的阶段标识。");
  }
}

// Should know the same codes as reasonShortLabel. A code with a short label but no entry here
// would be titled by its label and then described by the fallback sentence, unless the point
// brings its own text.
QString reasonDefinition(const QString &code) {
  if (code == QLatin1String("A1"))
    return QStringLiteral("原结构方向发生反向识别，因此当前点成为新的A点。");
  if (code == QLatin1String("A2"))
    return QStringLiteral("大小级别起点一致，服务端按同笔规则形成新的A点。");
  if (code == QLatin1String("A3"))
    return QStringLiteral("后续结构触发向前追溯，前面的合适分型被重新识别为A点。");
  if (code == QLatin1String("A4"))
    return QStringLiteral("同级别结构发生分解，当前点被重新识别为A点。");
  if (code == QLatin1String("A5"))
    return QStringLiteral("相关笔满足突破中枢规则，当前点被识别为突破产生的A点。");
  if (code == QLatin1String("TK") || code == QLatin1String("TK2"))
    return QStringLiteral("交易边界跳空参与了该结构点或连线的形成。");
  return QStringLiteral("服务端没有提供更细的原因码。");
}

ChartExplanationContent buildChartExplanation(const ChartHitTarget &target,
                                              const std::vector<ChanBar> &) {
  switch (target.kind) {
    case ChartHitTargetKind::fractal:
      return fractalExplanation(target, false);
    case ChartHitTargetKind::fractalReason:
      return fractalExplanation(target, true);
    case ChartHitTargetKind::biLabel:
      return strokeExplanation(target);
    case ChartHitTargetKind::structureSignal:
      return opportunityExplanation(target);
    case ChartHitTargetKind::center:
      return pivotExplanation(target);
    // Candles have no explanation here, so the caller gets an empty content and not an
    // "unavailable" one.
    case ChartHitTargetKind::candle:
      break;
  }
  return {};
}

}  // namespace pq
