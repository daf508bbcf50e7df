// The labels of KLinePainter, placed before any layer is drawn: one pass in
// a fixed order of importance over a board of placed boxes, so that a label
// never covers one that matters more and none is cut by an edge.
#include "chart/chart_explanation.h"
#include "chart/chart_legend.h"
#include "chart/kline_paint_frame.h"
#include "chart/kline_painter.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace pq {
namespace {

using Area = LabelBoard::Area;

// How far the movable labels may look for room: as far as the panel allows
// at a normal zoom; a step at most among the slivers of a dense chart.
constexpr int kFarSteps = 47;
constexpr int kDenseSteps = 2;
constexpr int kStageSteps = 6;

QRectF centredRect(QPointF centre, QSizeF size) {
  return QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(),
                size.height());
}

// A label near either end of the plot slides along to stay whole; its
// vertical search is left to the board.
QRectF keptInPlot(QRectF r, double plotWidth) {
  if (r.right() > plotWidth) r.moveRight(plotWidth);
  if (r.left() < 0) r.moveLeft(0);
  return r;
}

QRectF inflated(const QRectF &r, double k) {
  return r.adjusted(-k, -k, k, k);
}

}  // namespace

KLinePainter::Label &KLinePainter::_addLabel(LabelLayer layer, const QRectF &box,
                                             const QString &text, ChartFont font, QRgb ink,
                                             QPointF padding) {
  Label &l = _labels[std::size_t(layer)].emplace_back();
  l.box = box;
  l.text = text;
  l.font = font;
  l.textAt = box.topLeft() + padding;
  l.ink = ink;
  return l;
}

void KLinePainter::_layoutLabels(const PaintFrame &f) {
  const KLineChartLayout &l = f.layout;
  _board.reset(QRectF(QPointF(0, 2), QPointF(l.chartWidth, l.mainBottom - 2)),
               QRectF(QPointF(l.chartWidth, 0), QPointF(l.width, l.timeAxisTop())));
  for (auto &layer : _labels) layer.clear();
  _alertYs.clear();
  for (const PriceAlert &a : _controller->alerts())
    if (a.enabled) _alertYs.push_back(f.y(a.price));

  _board.reserve(floatingButtonsArea(l.chartWidth));
  _placeLivePrice(f);
  _placeAlertTags(f);
  _placeLegends(f);
  _placeGridTags(f);
  _placeSignals(f);
  _placeFractals(f);
  _placeStages(f);
  _placePivotTags(f);
  _placeGapMarkers(f);
  _placeGapBandLabels(f);
  _placeAxisTicks(f);
}

void KLinePainter::_placeLivePrice(const PaintFrame &f) {
  const MarketOhlcvPayload &last = f.bars->back().ohlcv;
  if (!std::isfinite(last.close)) return;
  const auto &e = _texts.get(QString::number(last.close, 'f', 2), ChartFont::label10Bold);
  const double y = f.y(last.close);
  const QRectF box(f.layout.chartWidth + 1, y - e.size.height() / 2 - 2,
                   f.layout.width - f.layout.chartWidth - 2, e.size.height() + 4);
  if (!_board.place(box, Area::priceAxis)) return;
  Label &tag = _addLabel(LabelLayer::livePrice, box, e.text.text(), ChartFont::label10Bold,
                         ChartColors::crosshairLabelText, QPointF(3, 2));
  tag.fill = last.close >= last.open ? ChartColors::rise : ChartColors::fall;
}

void KLinePainter::_placeAlertTags(const PaintFrame &f) {
  const KLineChartLayout &l = f.layout;
  for (const PriceAlert &a : _controller->alerts()) {
    if (!a.enabled) continue;
    const double y = f.y(a.price);
    if (y < l.plotTop - 20 || y > l.plotBottom + 20) continue;
    const QRgb color = a.isUp() ? f.colors->alertUp : f.colors->alertDown;
    const QString text = (a.isUp() ? QStringLiteral("↑最大 ") : QStringLiteral("↓最小 ")) +
                         QString::number(a.price, 'f', 2);
    const auto &e = _texts.get(text, ChartFont::tag11Medium);
    // At the plot's left, over the oldest bars: the right keeps the newest
    // candles, the pivot bounds and the price axis clear.
    const QRectF want(2, y - 8, e.size.width() + 8, 16);
    const auto box = _board.place(want, Area::plot, a.isUp() ? -1 : 1, 3, true);
    if (!box) continue;
    Label &tag = _addLabel(LabelLayer::alertTags, *box, text, ChartFont::tag11Medium, color,
                           QPointF(4, (16 - e.size.height()) / 2));
    tag.underlay = f.colors->labelBox();
    tag.fill = (color & 0x00FFFFFF) | 0x26000000;
    tag.outline = color;
    tag.rounded = true;
  }
}

void KLinePainter::_placeLegends(const PaintFrame &f) {
  KLineController &c = *_controller;
  const KLineChartLayout &l = f.layout;
  KLineController::LegendPlaces places;
  const int last = f.end - 1;
  const auto &font = _texts.font(ChartFont::label10Medium);
  const double height = QFontMetricsF(font).height() + 2;
  // As wide as the last bar's entries, with room for values a digit longer.
  const auto widthOf = [&](const std::vector<LegendItem> &items) {
    double w = 8;
    for (const LegendItem &i : items)
      w += _texts.get(i.text, ChartFont::label10Medium).size.width() + 8;
    return items.empty() ? 0.0 : std::ceil(w * 1.15);
  };
  const auto fitted = [&](double want, double room,
                          const std::vector<LegendItem> &items) -> std::optional<double> {
    if (items.empty()) return std::nullopt;
    // Too narrow for even its first entry: left out.
    const double first = _texts.get(items.front().text, ChartFont::label10Medium).size.width() + 16;
    if (room < first) return std::nullopt;
    return std::min(want, room);
  };

  const std::vector<LegendItem> price = priceLegendItems(c, last, f.isLight);
  if (const auto w = fitted(widthOf(price), floatingButtonsArea(l.chartWidth).left() - 8, price)) {
    // The highest candle under it: the legend never covers a candle.
    const auto clearOfCandles = [&](const QRectF &r) {
      const int from = std::max(f.start, int(f.time.indexAt(r.left())));
      const int to = std::min(f.end - 1, int(f.time.indexAt(r.right())));
      for (int i = from; i <= to; ++i)
        if (f.y((*f.bars)[std::size_t(i)].ohlcv.high) < r.bottom() + 2) return false;
      return true;
    };
    for (int k = 0; k <= 3 && !places.price; ++k) {
      const QRectF r(4, 2 + k * (height + 4), *w, height);
      if (!clearOfCandles(r) || !_board.isFree(r, Area::plot)) continue;
      _board.reserve(r);
      places.price = r;
    }
  }
  const std::vector<LegendItem> sub = subLegendItems(c, last, f.isLight);
  if (const auto w = fitted(widthOf(sub), l.chartWidth - 8, sub))
    places.sub = QRectF(4, l.subTop + 2, *w, height);
  c.setLegendPlaces(places);
}

void KLinePainter::_placeGridTags(const PaintFrame &f) {
  if (!_controller->config().showGridPrice) return;
  const KLineChartLayout &l = f.layout;
  for (const GridLine &g : _controller->gridLines()) {
    const double y = f.y(g.price);
    if (y < l.plotTop || y > l.plotBottom) continue;
    const QString text = plainPriceText(g.price);
    const auto &e = _texts.get(text, ChartFont::label10Medium);
    const QRectF box(l.chartWidth + 2, y - e.size.height() / 2,
                     std::min(e.size.width() + 2, l.width - l.chartWidth - 3), e.size.height());
    if (!_board.place(box, Area::priceAxis)) continue;
    _addLabel(LabelLayer::gridTags, box, text, ChartFont::label10Medium, f.colors->goldText,
              QPointF(1, 0));
  }
}

void KLinePainter::_placeSignals(const PaintFrame &f) {
  const KLineController &c = *_controller;
  const auto &signals = c.alignedSignals();
  const OwnLevelPlacement &pl = c.ownLevelPlacement();
  for (std::size_t k = signals.size(); k-- > 0;) {
    if (k >= pl.signalIds.size()) continue;
    const AlignedChanSignalOpportunity &s = signals[k];
    if (!f.inWindow(s.barIndex)) continue;
    const ChanSignalOpportunity &o = s.opportunity;
    const QString shortLabel = o.shortLabel();
    if (!(o.triggerPrice > 0) || shortLabel.isEmpty()) continue;
    const int d = o.isBuy() ? 1 : -1;
    const bool confirmed = o.isConfirmed();
    const QString text = shortLabel + QStringLiteral("·") +
                         (confirmed ? QStringLiteral("确") : QStringLiteral("候"));
    const auto &e = _texts.get(text, ChartFont::small9Bold);
    const double x = f.x(s.barIndex), y = f.y(o.triggerPrice);
    const auto box = _board.place(
        keptInPlot(centredRect({x, y + d * 18}, e.size + QSizeF(8, 4)), f.layout.chartWidth),
        Area::plot, d, kFarSteps, true);
    if (!box) continue;
    const QRgb color = o.isBuy() ? (confirmed ? ChartColors::buyFill : f.colors->buyText)
                                 : (confirmed ? ChartColors::sellFill : f.colors->sellText);
    Label &label = _addLabel(LabelLayer::signals, *box, text, ChartFont::small9Bold,
                             confirmed ? ChartColors::crosshairLabelText : color, QPointF(4, 2));
    label.rounded = true;
    if (confirmed) {
      label.fill = color;
    } else {
      label.underlay = f.colors->labelBox();
      label.outline = color;
    }
    const double edge = box->center().y() > y ? box->top() : box->bottom();
    label.leader = QLineF(x, y, box->center().x(), edge);
    label.leaderColor = color;
    ChartHitTarget t;
    t.kind = ChartHitTargetKind::structureSignal;
    t.id = pl.signalIds[k];
    t.rect = inflated(*box, 7);
    t.priority = chartHitTargetPriority(t.kind);
    t.barIndex = s.barIndex;
    t.opportunity = o;
    _targets.push_back(std::move(t));
  }
}

void KLinePainter::_placeFractals(const PaintFrame &f) {
  const KLineController &c = *_controller;
  const std::vector<BiPoint> &points = c.biPoints();
  const OwnLevelPlacement &pl = c.ownLevelPlacement();
  if (pl.pointBar.size() != points.size()) return;
  std::optional<double> crossY;
  if (c.crosshairVisible())
    if (auto price = c.yToPrice(c.crosshairY())) crossY = f.y(*price);
  const bool dense = f.time.slot < kDenseSlot;
  const int steps = dense ? kDenseSteps : kFarSteps;
  // Newest first: where the chart is crowded, the recent structure stays.
  for (std::size_t k = points.size(); k-- > 0;) {
    const int bar = pl.pointBar[k];
    const BiPoint &pt = points[k];
    if (bar < 0 || !f.inWindow(bar) || pt.structureFlag.isEmpty()) continue;
    const int d = pt.isTop ? -1 : 1;
    const double x = f.x(bar), y = f.y(pt.price);
    const bool divergenceBefore = k > 0 && points[k - 1].macdDivergence;
    const QString text =
        (divergenceBefore ? QStringLiteral("█ ") : QStringLiteral("✖ ")) + pt.structureFlag;
    const auto &e = _texts.get(text, ChartFont::small9);
    bool highlight = false;
    for (double ay : _alertYs) highlight = highlight || std::abs(ay - y) < 6;
    if (!highlight && crossY) highlight = std::abs(*crossY - y) < 6;
    const auto box = _board.place(
        keptInPlot(centredRect({x, y + d * 14}, e.size + QSizeF(6, 2)), f.layout.chartWidth),
        Area::plot, d, steps, !dense);
    if (!box) continue;
    Label &label = _addLabel(LabelLayer::fractals, *box, text, ChartFont::small9,
                             highlight ? ChartColors::crosshairLabelText : f.colors->fractalText,
                             QPointF(3, 1));
    label.underlay = f.colors->labelBox();
    label.fill = highlight ? ChartColors::fractalHighlight : ChartColors::fractalBack;
    ChartHitTarget t;
    t.kind = ChartHitTargetKind::fractal;
    t.id = pl.fractalIds[k];
    t.rect = inflated(*box, 7);
    t.priority = chartHitTargetPriority(t.kind);
    t.barIndex = bar;
    t.point = pt;
    _targets.push_back(t);

    const QString shortLabel =
        pt.reasonCode.isEmpty() ? QString() : reasonShortLabel(pt.reasonCode);
    if (shortLabel.isEmpty()) continue;
    const QString reasonText =
        (pt.isTop ? QStringLiteral("▼ ") : QStringLiteral("▲ ")) + shortLabel;
    const auto &r = _texts.get(reasonText, ChartFont::reason14Bold);
    const double cy =
        d > 0 ? box->bottom() + 4 + r.size.height() / 2 : box->top() - 4 - r.size.height() / 2;
    const auto reason =
        _board.place(keptInPlot(centredRect({x, cy}, r.size + QSizeF(2, 2)), f.layout.chartWidth),
                     Area::plot, d, steps, !dense);
    if (!reason) continue;
    // On a box of the background: the red arrow stays readable over a red candle.
    _addLabel(LabelLayer::fractals, *reason, reasonText, ChartFont::reason14Bold,
              f.colors->reasonText, QPointF(1, 1))
        .underlay = f.colors->labelBox();
    t.kind = ChartHitTargetKind::fractalReason;
    t.id = pl.reasonIds[k];
    t.rect = inflated(*reason, 7);
    t.priority = chartHitTargetPriority(t.kind);
    _targets.push_back(std::move(t));
  }
}

void KLinePainter::_placeStages(const PaintFrame &f) {
  const KLineController &c = *_controller;
  if (!c.config().showBi) return;
  const std::vector<BiPoint> &points = c.biPoints();
  const OwnLevelPlacement &pl = c.ownLevelPlacement();
  if (points.size() < 2 || pl.pointBar.size() != points.size()) return;
  const bool dense = f.time.slot < kDenseSlot;
  for (std::size_t k = points.size() - 1; k-- > 0;) {
    const BiPoint &start = points[k];
    if (start.structureFlag.isEmpty()) continue;
    const int a = pl.pointBar[k], b = pl.pointBar[k + 1];
    if (a < 0 || b < 0) continue;
    if ((a < f.start && b < f.start) || (a >= f.end && b >= f.end)) continue;
    const QPointF from(f.x(a), f.y(start.price)), to(f.x(b), f.y(points[k + 1].price));
    const QString &flag = start.structureFlag;
    QString text = flag;
    if (start.macdInfo &&
        (flag.startsWith(QLatin1Char('C')) || flag.startsWith(QLatin1String("E2"))))
      text += *start.macdInfo;
    const auto &e = _texts.get(text, ChartFont::label10Bold);
    const auto box = _board.place(
        keptInPlot(centredRect((from + to) / 2, e.size + QSizeF(6, 2)), f.layout.chartWidth),
        Area::plot, start.upward ? -1 : 1, dense ? kDenseSteps : kStageSteps, !dense);
    if (!box) continue;
    const bool gold = flag == QLatin1String("C2") || flag == QLatin1String("E2");
    Label &label = _addLabel(LabelLayer::stages, *box, text, ChartFont::label10Bold,
                             gold ? QRgb(0xFF000000) : f.colors->stageText, QPointF(3, 1));
    label.underlay = f.colors->labelBox();
    label.fill = gold ? ChartColors::stageGoldBack
                      : (start.upward ? ChartColors::stageUpBack : ChartColors::stageDownBack);
    ChartHitTarget t;
    t.kind = ChartHitTargetKind::biLabel;
    t.id = pl.biLabelIds[k];
    t.rect = inflated(*box, 6);
    t.priority = chartHitTargetPriority(t.kind);
    t.point = start;
    t.endPoint = points[k + 1];
    _targets.push_back(std::move(t));
  }
}

void KLinePainter::_placePivotTags(const PaintFrame &f) {
  const KLineController &c = *_controller;
  if (!c.config().showZhongShu) return;
  const std::vector<ZsRect> &rects = c.zsRects();
  const OwnLevelPlacement &pl = c.ownLevelPlacement();
  for (std::size_t k = std::min(rects.size(), pl.zsStart.size()); k-- > 0;) {
    const int a = pl.zsStart[k], b = pl.zsEnd[k];
    if (a < 0 || b < f.start || a > f.end) continue;
    const ZsRect &r = rects[k];
    const QRgb ink = r.startsAtTop ? f.colors->riseText : f.colors->fallText;
    const double right = std::min(f.x(b) + 4, f.layout.chartWidth - 1);
    for (const double price : {r.upper, (r.upper + r.lower) / 2, r.lower}) {
      const QString text = QString::number(price, 'f', 2);
      const auto &e = _texts.get(text, ChartFont::small9Medium);
      // Ending at the box's right edge, on its level; left out where a tag
      // that matters more already is.
      const QRectF box(right - e.size.width() - 2, f.y(price) - e.size.height() / 2 - 1,
                       e.size.width() + 2, e.size.height() + 2);
      const auto placed = _board.place(keptInPlot(box, f.layout.chartWidth), Area::plot);
      if (!placed) continue;
      _addLabel(LabelLayer::pivotTags, *placed, text, ChartFont::small9Medium, ink, QPointF(2, 1))
          .underlay = f.colors->labelBox();
    }
  }
}

void KLinePainter::_placeGapMarkers(const PaintFrame &f) {
  if (f.end <= f.start) return;
  const std::vector<int> &markers = _controller->confirmedGapMarkers();
  const std::vector<ClientGap> &gaps = _controller->gaps();
  const QString text = QStringLiteral("跳");
  const auto &e = _texts.get(text, ChartFont::label10Bold);
  // Newest first; at the foot of the price pane, where neighbours collide
  // on a dense chart and the older one gives way.
  for (auto it = markers.rbegin(); it != markers.rend(); ++it) {
    const int index = *it;
    if (!f.inWindow(index)) continue;
    QRgb color = f.colors->markerNone;
    const auto gap = std::lower_bound(gaps.begin(), gaps.end(), index,
                                      [](const ClientGap &g, int i) { return g.barIndex < i; });
    if (gap != gaps.end() && gap->barIndex == index)
      color = gap->isUp ? f.colors->riseText : f.colors->fallText;
    const QRectF box(f.x(index) - e.size.width() / 2 - 2,
                     f.layout.mainBottom - 3 - e.size.height() - 1, e.size.width() + 4,
                     e.size.height() + 2);
    const auto placed = _board.place(keptInPlot(box, f.layout.chartWidth), Area::plot, -1,
                                     f.time.slot < kDenseSlot ? 0 : 1);
    if (!placed) continue;
    _addLabel(LabelLayer::gapMarkers, *placed, text, ChartFont::label10Bold, color, QPointF(2, 1))
        .underlay = f.colors->labelBox();
  }
}

void KLinePainter::_placeGapBandLabels(const PaintFrame &f) {
  if (!_controller->config().showGap) return;
  for (const ClientGap &g : _controller->gaps()) {
    if (g.filled || g.barIndex < f.start - 5 || g.barIndex > f.end + 5) continue;
    const double yTop = f.y(g.top), yBottom = f.y(g.bottom);
    if (yTop > f.layout.height || yBottom < 0) continue;
    const QString text =
        QString::number(g.bottom, 'f', 2) + QLatin1Char('~') + QString::number(g.top, 'f', 2);
    const auto &e = _texts.get(text, ChartFont::small9Medium);
    const double cy = (yTop + yBottom) / 2;
    const QRectF box(std::max(f.x(g.barIndex), 0.0) + 2, cy - e.size.height() / 2 - 1,
                     e.size.width() + 4, e.size.height() + 2);
    const auto placed = _board.place(keptInPlot(box, f.layout.chartWidth), Area::plot);
    if (!placed) continue;
    _addLabel(LabelLayer::gapBands, *placed, text, ChartFont::small9Medium,
              g.isUp ? f.colors->riseText : f.colors->fallText, QPointF(2, 1))
        .underlay = f.colors->labelBox();
  }
}

void KLinePainter::_placeAxisTicks(const PaintFrame &f) {
  const KLineChartLayout &l = f.layout;
  const int n = l.gridIntervals();
  const double room = l.width - l.chartWidth - 4;
  for (int i = 0; i <= n; ++i) {
    // Two decimals, fewer where a large price would not fit the axis.
    const double price = f.price.at(double(i) / n);
    QString text;
    for (int decimals = 2; decimals >= 0; --decimals) {
      text = QString::number(price, 'f', decimals);
      if (_texts.get(text, ChartFont::axis10).size.width() + 2 <= room) break;
    }
    const auto &e = _texts.get(text, ChartFont::axis10);
    const double y = l.plotTop + i * l.plotHeight() / n;
    const QRectF box(l.chartWidth + 3, y - e.size.height() / 2, e.size.width() + 2,
                     e.size.height());
    // Axis ticks give way to every tag on the axis.
    if (!_board.place(box, Area::priceAxis)) continue;
    _addLabel(LabelLayer::axisTicks, box, text, ChartFont::axis10, f.colors->axisText,
              QPointF(1, 0));
  }
}

}  // namespace pq
