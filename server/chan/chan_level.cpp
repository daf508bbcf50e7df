/*
 * Computes the whole structure of one level from its raw bars. The bars are merged by containment,
 * stroke points are found on the merged bars, and the analysis of those points yields stages,
 * pivots and signals. The rest turns these into client records, which refer to each other by
 * position: points index raw bars, and pivots and signals index points. Two helpers then summarise
 * a finished result as a current signal and as text lines.
 */
#include "server/chan/chan_level.h"

#include "server/chan/containment.h"
#include "server/chan/macd.h"
#include "server/chan/stroke_builder.h"
#include "wire/models/json_read.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace pqs {

namespace {

// Throws before anything is computed, so the later steps see only finite prices with high not
// below low. The finite test is needed separately, because a comparison with NaN is false and
// would let the bar through.
void validate(const ChanLevelInput &input) {
  if (input.order < 0 || input.order > 3) {
    throw std::invalid_argument("structure level out of range: " + std::to_string(input.order));
  }
  for (std::size_t i = 0; i < input.bars.size(); ++i) {
    const RawBar &b = input.bars[i];
    const bool finite = std::isfinite(b.open) && std::isfinite(b.high) && std::isfinite(b.low) &&
                        std::isfinite(b.close) && std::isfinite(b.volume);
    if (!finite || b.high < b.low) {
      throw std::invalid_argument("bad bar " + std::to_string(i) + " at " + b.time);
    }
  }
}

// Each raw bar keeps its own prices in ohlcv but takes high and low from the merged bar it belongs
// to: a merged bar with first 3 and last 5 gives out[3] to out[5] the same range. The merged bars
// must cover every raw index, and macd must hold one value per raw bar.
std::vector<pq::ChanBar> chanBars(const ChanLevelInput &input,
                                  const std::vector<ProcessedBar> &processed,
                                  const std::vector<MacdValue> &macd) {
  const std::vector<RawBar> &raw = input.bars;
  std::vector<pq::ChanBar> out(raw.size());
  for (const ProcessedBar &pb : processed) {
    for (int i = pb.first; i <= pb.last; ++i) {
      pq::ChanBar &bar = out[i];
      bar.high = pb.high;
      bar.low = pb.low;
      bar.ohlcv.time = pq::BarTime(std::string_view(raw[i].time));
      bar.ohlcv.open = raw[i].open;
      bar.ohlcv.high = raw[i].high;
      bar.ohlcv.low = raw[i].low;
      bar.ohlcv.close = raw[i].close;
      bar.ohlcv.volume = raw[i].volume;
      bar.ohlcv.dif = macd[i].dif;
      bar.ohlcv.dea = macd[i].dea;
      bar.ohlcv.macd = macd[i].macd;
      // The index continues the caller's numbering: with firstIndex 100, the third bar gets 102.
      bar.index = input.firstIndex + i;
      // Only the newest bar can be unfinished; every bar before it is final whatever lastBarFinal
      // says.
      bar.isFinal = i + 1 < static_cast<int>(raw.size()) || input.lastBarFinal;
    }
  }
  return out;
}

pq::ChanFractal fractalRecord(const StrokePoint &pt, const PointStage &stage,
                              const std::vector<pq::ChanBar> &bars,
                              const std::vector<RawBar> &raw) {
  pq::ChanFractal f;
  f.fractalType = pt.top ? 4 : 5;
  // Copies the finished bar record, so chanBars() has to run first.
  f.middleBar = bars[pt.rawBar];
  f.upward = !pt.top;
  f.structureFlag = stage.flag;
  f.reasonCode = stage.reason;
  f.changeLog = stage.changeLog;
  f.reasonText = stage.explanation;
  f.macdDivergence = stage.macdDivergence;
  f.macdInfo = stage.macdInfo;
  // A negative gapBar means no gap, and raw must not be indexed with it.
  f.gapFormed = stage.gapBar >= 0;
  if (f.gapFormed) f.gapBarId = QString::fromStdString(raw[stage.gapBar].time);
  f.effectivePrice = pt.price;
  return f;
}

QString trendStateOf(const std::vector<PivotRange> &pivots) {
  if (pivots.empty()) return QStringLiteral("Unknown");
  if (pivots.size() >= 2) {
    const PivotRange &prev = pivots[pivots.size() - 2];
    const PivotRange &last = pivots.back();
    if (last.lower > prev.upper) return QStringLiteral("UpTrend");
    if (last.upper < prev.lower) return QStringLiteral("DownTrend");
  }
  return QStringLiteral("Consolidation");
}

QString centerPhaseOf(const std::vector<PivotRange> &pivots, double lastClose) {
  if (pivots.empty()) return QStringLiteral("NoCenter");
  const PivotRange &z = pivots.back();
  // A close exactly on an edge counts as inside the pivot.
  if (lastClose > z.upper) return QStringLiteral("AboveCenter");
  if (lastClose < z.lower) return QStringLiteral("BelowCenter");
  // More members than B, C, D, E: the pivot has been extended.
  return z.lastPoint - z.firstPoint > 3 ? QStringLiteral("Extending") : QStringLiteral("InCenter");
}

void addGridLine(boost::json::array &nums, double price, const char *label) {
  // Written as a negation so that NaN is dropped along with zero and negative prices.
  if (!(price > 0) || !std::isfinite(price)) return;
  for (const boost::json::value &v : nums) {
    // The first label for a price wins, so the pivot lines, added first, take precedence over a
    // top or bottom at the same price.
    if (v.as_object().at("Price").as_double() == price) return;
  }
  nums.push_back(boost::json::object{{"Price", price}, {"Label", label}});
}

// Support and resistance: the last pivot's edges and middle, and the last
// top and bottom.
boost::json::object gridLines(const std::vector<StrokePoint> &points,
                              const std::vector<PivotRange> &pivots) {
  boost::json::array nums;
  if (!pivots.empty()) {
    const PivotRange &z = pivots.back();
    addGridLine(nums, z.upper, "中枢上沿");
    // Rounded to three decimals: edges of 10.18 and 10.25 give 10.215.
    addGridLine(nums, std::round((z.upper + z.lower) / 2 * 1000) / 1000, "中枢中轨");
    addGridLine(nums, z.lower, "中枢下沿");
  }
  // Searches backwards because the last point may be a bottom; the newest top is then the one
  // before it.
  for (auto it = points.rbegin(); it != points.rend(); ++it) {
    if (it->top) {
      addGridLine(nums, it->price, "前高压力");
      break;
    }
  }
  for (auto it = points.rbegin(); it != points.rend(); ++it) {
    if (!it->top) {
      addGridLine(nums, it->price, "前低支撑");
      break;
    }
  }
  return boost::json::object{{"Nums", std::move(nums)}};
}

std::vector<LevelOpportunity> opportunities(const QString &period, const std::vector<RawBar> &raw,
                                            const std::vector<StrokePoint> &points,
                                            const StructureAnalysis &analysis) {
  // Lowest low and highest high after each bar, to see whether a point's
  // invalidation price was crossed since.
  const std::size_t n = raw.size();
  std::vector<double> minAfter(n + 1, std::numeric_limits<double>::infinity());
  std::vector<double> maxAfter(n + 1, -std::numeric_limits<double>::infinity());
  // Entry i covers bar i to the end, so lows of 10, 9 and 11 give 9, 9, 11 and infinity. The extra
  // entry lets the last bar look up bar + 1 and find nothing crossed.
  for (std::size_t i = n; i-- > 0;) {
    minAfter[i] = std::min(minAfter[i + 1], raw[i].low);
    maxAfter[i] = std::max(maxAfter[i + 1], raw[i].high);
  }
  std::vector<LevelOpportunity> out;
  out.reserve(analysis.signals.size());
  for (const SignalEvent &e : analysis.signals) {
    const int bar = points[e.point].rawBar;
    const std::string &time = raw[bar].time;
    const bool buy = isBuy(e.kind);
    pq::ChanSignalOpportunity o;
    o.type = signalTypeName(e.kind);
    // Built from period, type and bar time alone, so recomputing with more bars gives the same
    // signal the same id.
    o.id = period + QLatin1Char('-') + o.type + QLatin1Char('-') + QString::fromStdString(time);
    o.status = e.confirmed ? QStringLiteral("Confirmed") : QStringLiteral("Candidate");
    o.direction = buy ? QStringLiteral("Buy") : QStringLiteral("Sell");
    o.period = period;
    if (e.confirmed) o.confirmationPeriod = period;
    o.triggerTime = pq::json::parseIsoDateTime(QString::fromStdString(time));
    o.triggerPrice = e.triggerPrice;
    o.invalidationPrice = e.invalidationPrice;
    o.centerUpper = e.centerUpper;
    o.centerLower = e.centerLower;
    o.title = e.title;
    o.shortLabelText = o.shortLabel();  // the label the client's table gives the type
    o.reasons = e.reasons;
    // The signal's own bar is left out by the + 1. Touching the invalidation price does not break
    // a signal; a buy needs a later low beneath it, a sell a later high over it.
    const bool invalidated =
        buy ? minAfter[bar + 1] < e.invalidationPrice : maxAfter[bar + 1] > e.invalidationPrice;
    // The last field is true only for a signal that still holds and whose point is at or after the
    // analysis's current anchor. The event itself is kept beside the record.
    out.push_back({e, std::move(o), !invalidated && e.point >= analysis.currentAnchor});
  }
  return out;
}

}  // namespace

// The order of the steps matters: the analysis needs the gaps, fractals copy bar records, and
// pivots copy fractals. An invalid input throws before any result exists.
ChanLevelResult computeChanLevel(const ChanLevelInput &input) {
  validate(input);
  ChanLevelResult result;
  result.order = input.order;
  result.period = pq::periodForChanLevel(input.market, input.order)->code;
  const std::vector<RawBar> &raw = input.bars;
  const std::vector<MacdValue> macd = computeMacd(raw);
  const std::vector<ProcessedBar> processed = processContainment(raw);
  const std::vector<StrokePoint> points = findStrokePoints(processed);
  const int periodSeconds = pq::periodForChanLevel(input.market, input.order)->seconds;
  result.gaps = findBoundaryGaps(raw, periodSeconds);
  const StructureAnalysis analysis = analyzeStructure(points, processed, macd, result.gaps);

  result.bars = chanBars(input, processed, macd);
  result.fractals.reserve(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    // Stages run parallel to points, one for each at the same position.
    result.fractals.push_back(fractalRecord(points[i], analysis.stages[i], result.bars, raw));
  }
  result.zhongshu.reserve(analysis.pivots.size());
  for (const PivotRange &z : analysis.pivots) {
    pq::ChanZhongShu rec;
    // lastPoint is inclusive, hence the + 1: points 4 to 7 copy four fractals.
    rec.members.assign(result.fractals.begin() + z.firstPoint,
                       result.fractals.begin() + z.lastPoint + 1);
    rec.bd = result.fractals[z.bdPoint];
    rec.ce = result.fractals[z.cePoint];
    rec.effectiveUpper = z.upper;
    rec.effectiveLower = z.lower;
    result.zhongshu.push_back(std::move(rec));
  }
  result.wght = gridLines(points, analysis.pivots);
  result.opportunities = opportunities(result.period, raw, points, analysis);
  result.trendState = trendStateOf(analysis.pivots);
  // The 0 only avoids reading the last bar of an empty list; without pivots the close is not
  // looked at.
  result.centerPhase = centerPhaseOf(analysis.pivots, raw.empty() ? 0 : raw.back().close);
  return result;
}

// Describes the newest fractal, whether or not it carries a buy or sell signal; a level without
// fractals has none to describe.
std::optional<pq::ChanStructureSignal> currentStructureSignal(const ChanLevelResult &level) {
  if (level.fractals.empty()) return std::nullopt;
  const pq::ChanFractal &last = level.fractals.back();
  pq::ChanStructureSignal signal;
  signal.text = last.reasonText;
  signal.isUp = last.upward;
  signal.flag = last.structureFlag;
  signal.time = last.time().toQString();
  return signal;
}

QStringList buySellLines(const ChanLevelResult &level) {
  QStringList lines;
  for (const LevelOpportunity &o : level.opportunities) {
    // A missing trigger time leaves the first field empty but keeps the comma, so the text stays
    // in second place. The price has two decimals: 12.3 is written 12.30.
    const pq::ChanSignalOpportunity &r = o.record;
    // The text is the second comma-separated field, so it carries no comma.
    const QString time = r.triggerTime ? r.triggerTime->toString(Qt::ISODate) : QString();
    lines << time + QLatin1Char(',') + r.period + QLatin1Char(' ') + r.shortLabel() +
                 QLatin1Char(' ') + QString::number(r.triggerPrice, 'f', 2) +
                 (r.isConfirmed() ? QStringLiteral(" 已确认") : QStringLiteral(" 候选"));
  }
  return lines;
}

}  // namespace pqs
