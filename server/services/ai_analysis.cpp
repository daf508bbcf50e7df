#include "server/services/ai_analysis.h"

#include "server/services/market_reply.h"
#include "wire/models/kline_period.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>

namespace pqs {
namespace {

using market::text;

// A support or resistance candidate taken from one level's structures.
struct Candidate {
  double price = 0;
  QString label;
  QString detail;
};

int tickPlaces(double tick) {
  int places = 0;
  for (double t = tick; places < 4 && std::abs(t - std::round(t)) > 1e-9; t *= 10) ++places;
  return places;
}

QString trendText(const QString &state) {
  if (state == QLatin1String("UpTrend")) return QStringLiteral("呈上涨趋势");
  if (state == QLatin1String("DownTrend")) return QStringLiteral("呈下跌趋势");
  if (state == QLatin1String("Consolidation")) return QStringLiteral("处于盘整");
  return QStringLiteral("走势尚不明朗");
}

QString phaseText(const QString &phase) {
  if (phase == QLatin1String("AboveCenter")) return QStringLiteral("价格位于最近中枢上方");
  if (phase == QLatin1String("BelowCenter")) return QStringLiteral("价格位于最近中枢下方");
  if (phase == QLatin1String("InCenter")) return QStringLiteral("价格在中枢内震荡");
  if (phase == QLatin1String("Extending")) return QStringLiteral("中枢仍在延伸");
  return QStringLiteral("尚未形成中枢");
}

class Analyst {
 public:
  Analyst(const Instrument &i, const InstrumentChan &chan)
      : _i(i), _chan(chan), _places(tickPlaces(i.priceTick)) {
    const auto market = i.isFutures() ? pq::MarketKind::futures : pq::MarketKind::stock;
    for (int L = 0; L < pq::kChanLevelCount; ++L)
      _labels[size_t(L)] = pq::klinePeriods(market)[size_t(L)].label;
  }

  QString fmt(double price) const { return QString::number(price, 'f', _places); }
  double round(double price) const { return market::roundPrice(price, _i.priceTick); }
  const QString &label(int level) const { return _labels[size_t(level)]; }

  // Pivot edges and the last top and bottom of the structure levels.
  std::vector<Candidate> candidates() const {
    std::vector<Candidate> out;
    for (int L : {kMain, kTrend, kFine}) {
      const ChanLevelResult &level = _chan.levels[size_t(L)];
      if (!level.zhongshu.empty()) {
        const auto &z = level.zhongshu.back();
        const double lower = z.effectiveLower.value_or(0), upper = z.effectiveUpper.value_or(0);
        const QString range =
            QStringLiteral("%1级别最近中枢区间 %2–%3").arg(label(L), fmt(lower), fmt(upper));
        out.push_back({lower, label(L) + QStringLiteral("中枢下沿"), range});
        out.push_back({upper, label(L) + QStringLiteral("中枢上沿"), range});
      }
      auto lastOf = [&](bool top) -> const pq::ChanFractal * {
        for (auto it = level.fractals.rbegin(); it != level.fractals.rend(); ++it)
          if (it->isTop() == top) return &*it;
        return nullptr;
      };
      if (const auto *top = lastOf(true))
        out.push_back(
            {top->price(), label(L) + QStringLiteral("前高"),
             QStringLiteral("%1级别最近一个顶分型（%2）").arg(label(L), top->time().toQString())});
      if (const auto *bottom = lastOf(false))
        out.push_back({bottom->price(), label(L) + QStringLiteral("前低"),
                       QStringLiteral("%1级别最近一个底分型（%2）")
                           .arg(label(L), bottom->time().toQString())});
    }
    return out;
  }

  // The latest buy or sell point of the structure levels, preferring those
  // still valid in the round in progress; a higher level wins a tie.
  std::optional<std::pair<int, const LevelOpportunity *>> latestPoint(bool buy) const {
    std::optional<std::pair<int, const LevelOpportunity *>> best;
    auto better = [](const LevelOpportunity &a, const LevelOpportunity &b) {
      if (a.current != b.current) return a.current;
      return a.record.triggerTime.value_or(QDateTime()) >=
             b.record.triggerTime.value_or(QDateTime());
    };
    for (int L : {kFine, kMain, kTrend})
      for (const LevelOpportunity &o : _chan.levels[size_t(L)].opportunities)
        if (o.record.isBuy() == buy && (!best || better(o, *best->second))) best = {{L, &o}};
    return best;
  }

  QString pointDetail(const LevelOpportunity &o) const {
    const auto &r = o.record;
    QString d =
        QStringLiteral("%1（%2）")
            .arg(r.title, r.isConfirmed() ? QStringLiteral("已确认") : QStringLiteral("候选"));
    if (!r.reasons.isEmpty()) d += QStringLiteral("：") + r.reasons.join(QStringLiteral("；"));
    d += QStringLiteral("。触发价 %1，失效参考 %2")
             .arg(fmt(r.triggerPrice), fmt(r.invalidationPrice));
    if (!o.current) d += QStringLiteral("；该点已不在当前走势段内，仅作参考");
    return d + QStringLiteral("。");
  }

  QString levelSentence(int L) const {
    const ChanLevelResult &level = _chan.levels[size_t(L)];
    QString s = QStringLiteral("%1级别%2，%3")
                    .arg(label(L), trendText(level.trendState), phaseText(level.centerPhase));
    const auto &f = level.fractals;
    if (f.size() >= 2) {
      const auto &last = f.back(), &prev = f[f.size() - 2];
      s += QStringLiteral("，最近一笔自 %1 %2至 %3（%4点）")
               .arg(fmt(prev.price()),
                    last.isTop() ? QStringLiteral("向上") : QStringLiteral("向下"),
                    fmt(last.price()),
                    last.structureFlag.isEmpty() ? QStringLiteral("-") : last.structureFlag);
    }
    return s;
  }

  static constexpr int kFine = 1, kMain = 2, kTrend = 3;

 private:
  const Instrument &_i;
  const InstrumentChan &_chan;
  int _places;
  std::array<QString, pq::kChanLevelCount> _labels;
};

boost::json::object level(double price, AiPriceLevelType type, const QString &label,
                          const QString &detail) {
  return boost::json::object{
      {"price", price}, {"type", int(type)}, {"label", text(label)}, {"detail", text(detail)}};
}

}  // namespace

boost::json::object buildAiAnalysis(const Instrument &instrument, const InstrumentChan &chan,
                                    const DayQuote &quote, const QDateTime &marketNow) {
  const Analyst a(instrument, chan);
  const double price = quote.last;

  // The nearest structure price below and above the last price.
  std::optional<Candidate> support, resistance;
  for (const Candidate &c : a.candidates()) {
    if (!(c.price > 0)) continue;
    if (c.price < price && (!support || c.price > support->price)) support = c;
    if (c.price > price && (!resistance || c.price < resistance->price)) resistance = c;
  }
  if (!support)
    support =
        quote.low > 0 && quote.low < price
            ? Candidate{quote.low, QStringLiteral("当日最低"),
                        QStringLiteral("结构位均在现价上方，取当日最低价")}
            : Candidate{a.round(price * (1 - instrument.volatility)), QStringLiteral("波动下沿"),
                        QStringLiteral("结构位均在现价上方，按日波动幅度估算")};
  if (!resistance)
    resistance =
        quote.high > price
            ? Candidate{quote.high, QStringLiteral("当日最高"),
                        QStringLiteral("结构位均在现价下方，取当日最高价")}
            : Candidate{a.round(price * (1 + instrument.volatility)), QStringLiteral("波动上沿"),
                        QStringLiteral("结构位均在现价下方，按日波动幅度估算")};

  boost::json::array levels;
  levels.push_back(level(support->price, AiPriceLevelType::Support, support->label,
                         support->detail + QStringLiteral("，回落至此附近有支撑。")));
  levels.push_back(level(resistance->price, AiPriceLevelType::Resistance, resistance->label,
                         resistance->detail + QStringLiteral("，上攻至此附近有压力。")));

  const auto buy = a.latestPoint(true);
  const auto sell = a.latestPoint(false);
  if (buy)
    levels.push_back(
        level(buy->second->record.triggerPrice, AiPriceLevelType::BuyPoint,
              a.label(buy->first) + QLatin1Char(' ') + buy->second->record.shortLabel(),
              a.pointDetail(*buy->second)));
  else
    levels.push_back(level(support->price, AiPriceLevelType::BuyPoint, QStringLiteral("支撑位低吸"),
                           QStringLiteral("各级别暂无结构买点，回踩支撑位 %1 企稳后再考虑。")
                               .arg(a.fmt(support->price))));
  if (sell)
    levels.push_back(
        level(sell->second->record.triggerPrice, AiPriceLevelType::SellPoint,
              a.label(sell->first) + QLatin1Char(' ') + sell->second->record.shortLabel(),
              a.pointDetail(*sell->second)));
  else
    levels.push_back(level(resistance->price, AiPriceLevelType::SellPoint,
                           QStringLiteral("压力位减仓"),
                           QStringLiteral("各级别暂无结构卖点，上攻压力位 %1 受阻时可考虑减仓。")
                               .arg(a.fmt(resistance->price))));

  // A valid buy point's own invalidation price; otherwise a little under support.
  const double invalidation = buy ? buy->second->record.invalidationPrice : 0;
  if (invalidation > 0 && invalidation < price)
    levels.push_back(level(
        invalidation, AiPriceLevelType::StopLoss, QStringLiteral("买点失效位"),
        QStringLiteral("跌破%1的失效参考价 %2 后该买点不再成立，宜止损。")
            .arg(a.label(buy->first) + buy->second->record.shortLabel(), a.fmt(invalidation))));
  else {
    const double stop =
        a.round(std::max(support->price - (resistance->price - support->price) * 0.2,
                         support->price * (1 - instrument.volatility)));
    levels.push_back(level(stop, AiPriceLevelType::StopLoss, QStringLiteral("支撑下方止损"),
                           QStringLiteral("有效跌破%1 %2 后结构转弱，以其下方 %3 作为止损参考。")
                               .arg(support->label, a.fmt(support->price), a.fmt(stop))));
  }

  const double change = price - quote.prevClose;
  const double pct = quote.prevClose > 0 ? change / quote.prevClose * 100 : 0;
  QStringList summary;
  summary << QStringLiteral("%1（%2）最新价 %3，较昨收%4 %5%。")
                 .arg(instrument.name, instrument.displayCode(), a.fmt(price),
                      change >= 0 ? QStringLiteral("上涨") : QStringLiteral("下跌"),
                      QString::number(std::abs(pct), 'f', 2));
  summary << a.levelSentence(Analyst::kTrend) + QStringLiteral("；") +
                 a.levelSentence(Analyst::kMain) + QStringLiteral("。");
  summary << QStringLiteral("下方支撑 %1（%2），上方压力 %3（%4）。")
                 .arg(a.fmt(support->price), support->label, a.fmt(resistance->price),
                      resistance->label);
  summary << QStringLiteral("以上由缠论结构自动生成，仅供参考，不构成投资建议。");

  return boost::json::object{
      {"code", text(instrument.displayCode())},
      {"name", text(instrument.name)},
      {"analysisDate", text(marketNow.toString(QStringLiteral("yyyy-MM-dd HH:mm")))},
      {"price", price},
      {"summary", text(summary.join(QLatin1Char('\n')))},
      {"priceLevels", std::move(levels)},
  };
}

}  // namespace pqs
