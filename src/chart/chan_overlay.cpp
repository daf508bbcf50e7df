/*
 * Flattens fractals and pivots into values keyed by time, reads grid prices from several
 * encodings, and picks the bars that get gap markers. Bar times all come from parseChartTime, and
 * a result of 0 counts as no time, so whatever depends on it is dropped. BiPointBarAligner turns
 * the times in the points and pivots into bar indexes, and confirmedGapMarkerIndexes takes such
 * aligned points back for the neighbouring levels. No function keeps results between calls.
 */
#include "chart/chan_overlay.h"

#include "chart/chart_time.h"
#include "wire/json_text.h"

#include <QRegularExpression>

#include <boost/json.hpp>

#include <cmath>
#include <unordered_map>

namespace pq {
namespace bj = boost::json;

std::int64_t barTimestamp(const ChanBar &bar) {
  return parseChartTime(bar.ohlcv.time.view());
}

std::int64_t marketBarIdTimestamp(const QString &text) {
  return parseChartTime(text);
}

std::vector<BiPoint> fractalsToBiPoints(const std::vector<ChanFractal> &fractals) {
  std::vector<BiPoint> out;
  out.reserve(fractals.size());
  for (const ChanFractal &f : fractals) {
    const std::int64_t t = barTimestamp(f.middleBar);
    // A point without a time can't be placed on a bar. The output may therefore be shorter than
    // the input, and positions in the two lists need not match.
    if (t == 0) continue;
    BiPoint p;
    p.timestamp = t;
    p.price = f.price();
    p.isTop = f.isTop();
    p.structureFlag = f.structureFlag;
    p.changeLog = f.changeLog;
    p.reasonText = f.reasonText;
    p.upward = f.upward;
    p.macdInfo = f.macdInfo;
    // The optional flag is flattened here: unknown reads as no divergence.
    p.macdDivergence = f.macdDivergence.value_or(false);
    p.reasonCode = f.reasonCode;
    p.gapFormed = f.gapFormed;
    p.gapBarTimestamp = f.gapBarId.isEmpty() ? 0 : marketBarIdTimestamp(f.gapBarId);
    out.push_back(std::move(p));
  }
  return out;
}

std::vector<ZsRect> zhongShuToRects(const std::vector<ChanZhongShu> &zhongshus) {
  std::vector<ZsRect> out;
  for (const ChanZhongShu &z : zhongshus) {
    // The price range needs both bd and ce, and the time span needs a first and a last member.
    if (!z.bd || !z.ce || z.members.size() < 2) continue;
    const std::int64_t start = barTimestamp(z.members.front().middleBar);
    const std::int64_t end = barTimestamp(z.members.back().middleBar);
    if (start == 0 || end == 0) continue;
    double upper, lower;
    // Whichever of the two is the top supplies the high, and the other the low.
    if (z.bd->isTop()) {
      upper = z.bd->middleBar.effectiveHigh();
      lower = z.ce->middleBar.effectiveLow();
    } else {
      upper = z.ce->middleBar.effectiveHigh();
      lower = z.bd->middleBar.effectiveLow();
    }
    // Both limits must be present to replace the computed ones, so a range never mixes the two
    // sources.
    if (z.effectiveUpper && z.effectiveLower) {
      upper = *z.effectiveUpper;
      lower = *z.effectiveLower;
    }
    // Keeps lower < upper for every pivot returned. Written as a negation so that a NaN limit is
    // dropped too, along with a flat range such as 10 to 10.
    if (!(lower < upper)) continue;
    out.push_back({start, end, upper, lower, z.bd->isTop()});
  }
  return out;
}

namespace {

// Keeps the order of first appearance and compares prices exactly, so 12 and 12.0 give one line.
void addGridPrice(std::vector<GridLine> &out, double price) {
  if (!std::isfinite(price) || price <= 0) return;
  for (const GridLine &g : out)
    if (g.price == price) return;
  out.push_back({price});
}

void gridFromObject(std::vector<GridLine> &out, const bj::object &obj) {
  const bj::value *nums = obj.if_contains("Nums");
  if (nums == nullptr || !nums->is_array()) return;
  for (const bj::value &item : nums->get_array()) {
    if (!item.is_object()) continue;
    const bj::value *price = item.get_object().if_contains("Price");
    if (price != nullptr && price->is_number()) addGridPrice(out, price->to_number<double>());
  }
}

// Reads numbers only inside 【】, split at either width of comma: "x9【12.5，13,abc】" gives 12.5 and
// 13. The 9 lies outside the brackets and abc is no number.
void gridFromText(std::vector<GridLine> &out, const QString &text) {
  static const QRegularExpression group(QStringLiteral("【([^】]*)】"));
  static const QRegularExpression separator(QStringLiteral("[,，]"));
  for (auto it = group.globalMatch(text); it.hasNext();) {
    const QString inner = it.next().captured(1);
    if (inner.trimmed().isEmpty()) continue;
    for (const QString &piece : inner.split(separator)) {
      bool ok = false;
      const double v = piece.trimmed().toDouble(&ok);
      if (ok) addGridPrice(out, v);
    }
  }
}

}  // namespace

std::vector<GridLine> parseWghtToGridLines(const bj::value *wght) {
  std::vector<GridLine> out;
  if (wght == nullptr || wght->is_null()) return out;
  if (wght->is_object()) {
    gridFromObject(out, wght->get_object());
    return out;
  }
  if (!wght->is_string()) return out;
  const QString text = jsonToQString(wght->get_string()).trimmed();
  if (text.isEmpty()) return out;
  // Text that looks like JSON but doesn't parse falls through to the bracket reader, so
  // "[a]【12.5】" still gives 12.5.
  if (text.startsWith(QLatin1Char('[')) || text.startsWith(QLatin1Char('{'))) {
    bj::error_code ec;
    const QByteArray utf8 = text.toUtf8();
    const bj::value decoded = bj::parse(bj::string_view(utf8.constData(), utf8.size()), ec);
    if (!ec) {
      if (decoded.is_object()) gridFromObject(out, decoded.get_object());
      return out;  // a decoded list or number has no grid lines
    }
  }
  gridFromText(out, text);
  return out;
}

std::set<int> confirmedGapMarkerIndexes(const std::vector<ChanBar> &bars,
                                        const std::vector<BiPoint> &points,
                                        const std::vector<AlignedBiPoint> *alignedHigher,
                                        const std::vector<AlignedBiPoint> *alignedLower) {
  std::set<int> out;
  const int n = static_cast<int>(bars.size());
  bool anyOwn = false;
  for (const BiPoint &p : points) anyOwn = anyOwn || (p.gapFormed && p.gapBarTimestamp > 0);
  // The time table is built only when some point of this level needs it, which spares parsing
  // every bar's time.
  if (anyOwn) {
    std::unordered_map<std::int64_t, int> byTime;
    byTime.reserve(bars.size());
    for (int i = 0; i < n; ++i) {
      const std::int64_t t = barTimestamp(bars[static_cast<std::size_t>(i)]);
      // With duplicate times the later bar wins, as in BiPointBarAligner::exactIndex.
      if (t != 0) byTime[t] = i;
    }
    for (const BiPoint &p : points) {
      if (!p.gapFormed || p.gapBarTimestamp <= 0) continue;
      // Exact match only: a gap bar that isn't in the list gets no marker, rather than one on a
      // neighbour.
      if (auto it = byTime.find(p.gapBarTimestamp); it != byTime.end()) out.insert(it->second);
    }
  }
  // Either list may be null. Indexes outside the bars are skipped, and the set merges a bar marked
  // by more than one level.
  for (const auto *list : {alignedHigher, alignedLower}) {
    if (list == nullptr) continue;
    for (const AlignedBiPoint &p : *list)
      if (p.gapFormed && p.gapBarIndex && *p.gapBarIndex >= 0 && *p.gapBarIndex < n)
        out.insert(*p.gapBarIndex);
  }
  return out;
}

QString plainPriceText(double price) {
  return formatJsonReal(price);
}

}  // namespace pq
