// The Chan layers of KLinePainter: pivots, gaps, grid prices, strokes of
// this level and its neighbours, fractal, reason and signal labels, alerts.
#include "chart/chart_draw.h"
#include "chart/chart_explanation.h"
#include "chart/kline_paint_frame.h"
#include "chart/kline_painter.h"
#include "chart/label_placement.h"

#include <algorithm>
#include <cmath>

namespace pq {
namespace {

constexpr QRgb kGapUp = ChartColors::reasonText;
constexpr QRgb kGapDown = 0xFF00CC66;
constexpr QRgb kMarkerUp = 0xFFFF5B52;
constexpr QRgb kMarkerDown = 0xFF20D982;
constexpr QRgb kMarkerNone = 0xFFFFC247;
constexpr QRgb kFractalHighlight = 0x88FFD700;
constexpr QRgb kBuy = 0xFF00E676;
constexpr QRgb kSell = 0xFFFF5252;
constexpr QRgb kAlertUp = 0xFF9C27B0;
constexpr QRgb kAlertDown = 0xFF00BCD4;

QRectF centredRect(QPointF centre, QSizeF size) {
  return QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(),
                size.height());
}

// A label near either end of the plot slides along to stay whole; its
// vertical search is left to the placement rule.
QRectF keptInPlot(QRectF r, double plotWidth) {
  if (r.right() > plotWidth) r.moveRight(plotWidth);
  if (r.left() < 0) r.moveLeft(0);
  return r;
}

QRectF inflated(const QRectF &r, double k) {
  return r.adjusted(-k, -k, k, k);
}

}  // namespace

void KLinePainter::_drawPivotBoxes(QPainter &p, PaintFrame &f) {
  const KLineController &c = *_controller;
  _alertPrices.clear();
  for (const PriceAlert &a : c.alerts())
    if (a.enabled) _alertPrices.push_back(a.price);
  const std::vector<ZsRect> &rects = c.zsRects();
  const OwnLevelPlacement &pl = c.ownLevelPlacement();
  chartdraw::RectFiller fill(p);
  for (std::size_t k = 0; k < rects.size() && k < pl.zsStart.size(); ++k) {
    const int a = pl.zsStart[k], b = pl.zsEnd[k];
    if (a < 0 || b < f.start || a > f.end) continue;
    const ZsRect &r = rects[k];
    const double yUpper = f.y(r.upper), yLower = f.y(r.lower), yMiddle = (yUpper + yLower) / 2;
    const QRectF box =
        QRectF(QPointF(f.x(a) - 4, yUpper), QPointF(f.x(b) + 4, yLower)).normalized();
    ChartHitTarget t;
    t.kind = ChartHitTargetKind::center;
    t.id = pl.centerIds[k];
    t.rect = box;
    t.priority = chartHitTargetPriority(t.kind);
    t.zsRect = r;
    _targets.push_back(std::move(t));

    const QRgb border = r.startsAtTop ? ChartColors::pivotBorderUp : ChartColors::pivotBorderDown;
    // The fill inside a one-pixel border, as whole pixels.
    const QRect outer(
        QPoint(int(std::lround(box.left())), int(std::lround(box.top()))),
        QPoint(int(std::lround(box.right())) - 1, int(std::lround(box.bottom())) - 1));
    const QColor borderColor = QColor::fromRgba(border);
    fill.fill(
        outer.adjusted(1, 1, -1, -1),
        QColor::fromRgba(r.startsAtTop ? ChartColors::pivotFillUp : ChartColors::pivotFillDown));
    fill.fill(QRect(outer.left(), outer.top(), outer.width(), 1), borderColor);
    fill.fill(QRect(outer.left(), outer.bottom(), outer.width(), 1), borderColor);
    fill.fill(QRect(outer.left(), outer.top() + 1, 1, std::max(outer.height() - 2, 0)),
              borderColor);
    fill.fill(QRect(outer.right(), outer.top() + 1, 1, std::max(outer.height() - 2, 0)),
              borderColor);
    chartdraw::fillAxisDashes(fill, QPointF(box.left(), yMiddle), QPointF(box.right(), yMiddle), 3,
                              2, 0.8, withOpacity(border, 0.6));
    const QRgb labelColor = withOpacity(border, 0.95).rgba();
    p.setRenderHint(QPainter::Antialiasing, true);
    _drawRightPriceLabel(p, labelColor, r.upper, yUpper, box.right());
    _drawRightPriceLabel(p, labelColor, (r.upper + r.lower) / 2, yMiddle, box.right());
    _drawRightPriceLabel(p, labelColor, r.lower, yLower, box.right());
    p.setRenderHint(QPainter::Antialiasing, false);
    for (double price : _alertPrices) {
      const double ay = f.y(price);
      for (double level : {yUpper, yMiddle, yLower}) {
        if (std::abs(level - ay) >= 5) continue;
        chartdraw::fillAxisLine(fill, QPointF(box.left(), level), QPointF(box.right(), level), 2,
                                QColor::fromRgba(ChartColors::gold));
        break;
      }
    }
  }
}

void KLinePainter::_drawGapBands(QPainter &p, const PaintFrame &f) {
  const double height = f.layout.height;
  chartdraw::RectFiller fill(p);
  p.setRenderHint(QPainter::Antialiasing, true);
  for (const ClientGap &g : _controller->gaps()) {
    if (g.filled || g.barIndex < f.start - 5 || g.barIndex > f.end + 5) continue;
    const double yTop = f.y(g.top), yBottom = f.y(g.bottom);
    if (yTop > height || yBottom < 0) continue;
    const QRgb color = g.isUp ? kGapUp : kGapDown;
    const double left = f.x(g.barIndex), right = f.layout.chartWidth;
    const QRectF band = QRectF(QPointF(left, yTop), QPointF(right, yBottom)).normalized();
    fill.fill(band, withOpacity(color, 0.08));
    const QColor edge = withOpacity(color, 0.4);
    chartdraw::fillAxisDashes(fill, band.topLeft(), band.topRight(), 4, 3, 0.8, edge);
    chartdraw::fillAxisDashes(fill, band.bottomLeft(), band.bottomRight(), 4, 3, 0.8, edge);
    const auto &e = _texts.get(
        QString::number(g.bottom, 'f', 2) + QLatin1Char('~') + QString::number(g.top, 'f', 2),
        ChartFont::small9Medium);
    const double cy = band.center().y();
    chartdraw::fillLabelBox(
        fill,
        QRectF(left + 2, cy - e.size.height() / 2 - 1, e.size.width() + 4, e.size.height() + 2),
        QColor::fromRgba(f.colors->labelBackground));
    _drawText(p, e, ChartFont::small9Medium, QPointF(left + 4, cy - e.size.height() / 2),
              withOpacity(color, 0.95));
  }
  p.setRenderHint(QPainter::Antialiasing, false);
}

void KLinePainter::_drawConfirmedGapMarkers(QPainter &p, const PaintFrame &f) {
  if (f.end <= f.start) return;
  const std::vector<int> &markers = _controller->confirmedGapMarkers();
  const std::vector<ClientGap> &gaps = _controller->gaps();
  const auto &e = _texts.get(QStringLiteral("跳"), ChartFont::label10Bold);
  chartdraw::RectFiller fill(p);
  for (int index : markers) {
    if (!f.inWindow(index)) continue;
    QRgb color = kMarkerNone;
    const auto gap = std::lower_bound(gaps.begin(), gaps.end(), index,
                                      [](const ClientGap &g, int i) { return g.barIndex < i; });
    if (gap != gaps.end() && gap->barIndex == index) color = gap->isUp ? kMarkerUp : kMarkerDown;
    const QPointF topLeft(f.x(index) - e.size.width() / 2,
                          f.layout.mainBottom - 3 - e.size.height());
    chartdraw::fillLabelBox(
        fill, QRectF(topLeft.x() - 2, topLeft.y() - 1, e.size.width() + 4, e.size.height() + 2),
        QColor::fromRgba(f.colors->labelBackground));
    _drawText(p, e, ChartFont::label10Bold, topLeft, QColor::fromRgba(color));
  }
  p.setRenderHint(QPainter::Antialiasing, false);
}

void KLinePainter::_drawGridPriceLines(QPainter &p, const PaintFrame &f) {
  const KLineChartLayout &l = f.layout;
  const QColor gold = QColor::fromRgba(ChartColors::gold);
  chartdraw::RectFiller fill(p);
  for (const GridLine &g : _controller->gridLines()) {
    const double y = f.y(g.price);
    if (y < l.plotTop || y > l.plotBottom) continue;
    chartdraw::fillAxisDashes(fill, QPointF(0, y), QPointF(l.chartWidth, y), 5, 4, 1,
                              withOpacity(ChartColors::gold, 0.8));
    // The price sits on the price axis by design, outside the plot's clip.
    const QRegion clip = p.clipRegion();
    p.setClipping(false);
    const auto &e = _texts.get(plainPriceText(g.price), ChartFont::label10Medium);
    _drawText(p, e, ChartFont::label10Medium, QPointF(l.chartWidth + 3, y - e.size.height() / 2),
              gold);
    p.setClipRegion(clip);
  }
}

void KLinePainter::_drawStrokes(QPainter &p, PaintFrame &f) {
  const KLineController &c = *_controller;
  const std::vector<BiPoint> &points = c.biPoints();
  const OwnLevelPlacement &pl = c.ownLevelPlacement();
  if (points.size() < 2 || pl.pointBar.size() != points.size()) return;
  _lines.clear();
  std::size_t firstLabel = _targets.size();
  for (std::size_t k = 0; k + 1 < points.size(); ++k) {
    const int a = pl.pointBar[k], b = pl.pointBar[k + 1];
    if (a < 0 || b < 0) continue;
    if ((a < f.start && b < f.start) || (a >= f.end && b >= f.end)) continue;
    const QPointF from(f.x(a), f.y(points[k].price)), to(f.x(b), f.y(points[k + 1].price));
    _lines.emplace_back(from, to);
    if (points[k].structureFlag.isEmpty()) continue;
    ChartHitTarget t;
    t.kind = ChartHitTargetKind::biLabel;
    t.id = pl.biLabelIds[k];
    t.rect = QRectF(from, to);  // the label's place, set below
    t.priority = chartHitTargetPriority(t.kind);
    t.point = points[k];
    t.endPoint = points[k + 1];
    _targets.push_back(std::move(t));
  }
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(chartdraw::dashedPen(QColor::fromRgba(f.colors->mainLine), 3, 3));
  p.drawLines(_lines.data(), int(_lines.size()));
  // Stage labels over all the strokes.
  chartdraw::RectFiller fill(p);
  for (std::size_t i = firstLabel; i < _targets.size(); ++i) {
    ChartHitTarget &t = _targets[i];
    const BiPoint &start = *t.point;
    const QString &flag = start.structureFlag;
    QString text = flag;
    if (start.macdInfo &&
        (flag.startsWith(QLatin1Char('C')) || flag.startsWith(QLatin1String("E2"))))
      text += *start.macdInfo;
    const bool gold = flag == QLatin1String("C2") || flag == QLatin1String("E2");
    const auto &e = _texts.get(text, ChartFont::label10Bold);
    const QRectF box = centredRect(t.rect.center(), e.size + QSizeF(6, 2));
    chartdraw::fillLabelBox(fill, box,
                            QColor::fromRgba(gold ? ChartColors::stageGoldBack
                                                  : (start.upward ? ChartColors::stageUpBack
                                                                  : ChartColors::stageDownBack)));
    _drawText(p, e, ChartFont::label10Bold, box.topLeft() + QPointF(3, 1),
              gold ? QColor(Qt::black) : QColor(Qt::white));
    t.rect = inflated(box, 6);
  }
  p.setRenderHint(QPainter::Antialiasing, false);
}

void KLinePainter::_drawNeighbourStrokes(QPainter &p, const PaintFrame &f, bool higher) {
  const KLineController &c = *_controller;
  const std::vector<AlignedBiPoint> &list =
      higher ? c.alignedHigherLevelBi() : c.alignedLowerLevelBi();
  const auto byBar = [](const AlignedBiPoint &a, const AlignedBiPoint &b) {
    return a.barIndex < b.barIndex;
  };
  // Points in time order ascend by bar: bisect to the first pair on screen.
  const bool sorted = std::is_sorted(list.begin(), list.end(), byBar);
  std::size_t k = 0;
  if (sorted) {
    const auto first =
        std::lower_bound(list.begin(), list.end(), f.start,
                         [](const AlignedBiPoint &a, int i) { return a.barIndex < i; });
    k = first == list.begin() ? 0 : std::size_t(first - list.begin()) - 1;
  }
  _lines.clear();
  for (; k + 1 < list.size(); ++k) {
    const AlignedBiPoint &a = list[k], &b = list[k + 1];
    if (a.barIndex >= f.end && b.barIndex >= f.end) {
      if (sorted) break;
      continue;
    }
    if (a.barIndex < f.start && b.barIndex < f.start) continue;
    _lines.emplace_back(QPointF(f.x(a.barIndex), f.y(a.price)),
                        QPointF(f.x(b.barIndex), f.y(b.price)));
  }
  p.setRenderHint(QPainter::Antialiasing, true);
  // 1.4 pixels wide in the design; one pixel keeps the raster engine's fast
  // path for thin lines (the stroker costs tens of times more).
  p.setPen(chartdraw::dashedPen(
      QColor::fromRgba(higher ? ChartColors::higherLevel : ChartColors::lowerLevel), 6, 3));
  p.drawLines(_lines.data(), int(_lines.size()));
  p.setRenderHint(QPainter::Antialiasing, false);
}

void KLinePainter::_drawLowerPivotFrames(QPainter &p, const PaintFrame &f) {
  if (f.end <= f.start) return;
  const QColor color = QColor::fromRgba(ChartColors::lowerLevel);
  chartdraw::RectFiller fill(p);
  for (const AlignedZsRect &r : _controller->alignedLowerLevelZs()) {
    if (r.endIndex < f.start || r.startIndex >= f.end) continue;
    const double left = f.x(std::clamp(r.startIndex, f.start, f.end - 1)) - 4;
    const double right = f.x(std::clamp(r.endIndex, f.start, f.end - 1)) + 4;
    const double top = std::min(f.y(r.upper), f.y(r.lower));
    const double bottom = std::max(f.y(r.upper), f.y(r.lower));
    chartdraw::fillAxisDashes(fill, {left, top}, {right, top}, 5, 3, 1.2, color);
    chartdraw::fillAxisDashes(fill, {right, top}, {right, bottom}, 5, 3, 1.2, color);
    chartdraw::fillAxisDashes(fill, {right, bottom}, {left, bottom}, 5, 3, 1.2, color);
    chartdraw::fillAxisDashes(fill, {left, bottom}, {left, top}, 5, 3, 1.2, color);
  }
}

void KLinePainter::_drawFractalMarkers(QPainter &p, PaintFrame &f) {
  const KLineController &c = *_controller;
  const std::vector<BiPoint> &points = c.biPoints();
  const OwnLevelPlacement &pl = c.ownLevelPlacement();
  if (pl.pointBar.size() != points.size()) return;
  std::optional<double> crossY;
  if (c.crosshairVisible()) {
    if (auto price = c.yToPrice(c.crosshairY())) crossY = f.y(*price);
  }
  _alertPrices.clear();
  for (const PriceAlert &a : c.alerts())
    if (a.enabled) _alertPrices.push_back(f.y(a.price));  // their lines' y
  const double mainBottom = f.layout.mainBottom;
  // White on the faint blue box, as designed for the dark theme; on the
  // light theme's white that is unreadable, so there the text takes the
  // theme's main line colour.
  const QColor labelText = f.isLight ? QColor::fromRgba(f.colors->mainLine) : QColor(Qt::white);
  chartdraw::RectFiller fill(p);
  for (std::size_t k = 0; k < points.size(); ++k) {
    const int bar = pl.pointBar[k];
    const BiPoint &pt = points[k];
    if (bar < 0 || !f.inWindow(bar) || pt.structureFlag.isEmpty()) continue;
    const int d = pt.isTop ? -1 : 1;
    const double x = f.x(bar), y = f.y(pt.price);
    const bool divergenceBefore = k > 0 && points[k - 1].macdDivergence;
    const auto &e = _texts.get(
        (divergenceBefore ? QStringLiteral("█ ") : QStringLiteral("✖ ")) + pt.structureFlag,
        ChartFont::small9);
    bool highlight = false;
    for (double ay : _alertPrices) highlight = highlight || std::abs(ay - y) < 6;
    if (!highlight && crossY) highlight = std::abs(*crossY - y) < 6;
    const QRectF label = placeKLineLabelRect(
        keptInPlot(centredRect({x, y + d * 14}, e.size + QSizeF(6, 2)), f.layout.chartWidth),
        _placed, d, mainBottom);
    _placed.push_back(label);
    ChartHitTarget t;
    t.kind = ChartHitTargetKind::fractal;
    t.id = pl.fractalIds[k];
    t.rect = inflated(label, 7);
    t.priority = chartHitTargetPriority(t.kind);
    t.barIndex = bar;
    t.point = pt;
    _targets.push_back(t);
    chartdraw::fillLabelBox(
        fill, label, QColor::fromRgba(highlight ? kFractalHighlight : ChartColors::fractalBack));
    _drawText(p, e, ChartFont::small9, label.topLeft() + QPointF(3, 1), labelText);

    const QString shortLabel =
        pt.reasonCode.isEmpty() ? QString() : reasonShortLabel(pt.reasonCode);
    if (shortLabel.isEmpty()) continue;
    const auto &r =
        _texts.get((pt.isTop ? QStringLiteral("▼ ") : QStringLiteral("▲ ")) + shortLabel,
                   ChartFont::reason14Bold);
    const double cy =
        d > 0 ? label.bottom() + 4 + r.size.height() / 2 : label.top() - 4 - r.size.height() / 2;
    const QRectF reason = placeKLineLabelRect(
        keptInPlot(centredRect({x, cy}, r.size + QSizeF(2, 2)), f.layout.chartWidth), _placed, d,
        mainBottom);
    _placed.push_back(reason);
    t.kind = ChartHitTargetKind::fractalReason;
    t.id = pl.reasonIds[k];
    t.rect = inflated(reason, 7);
    t.priority = chartHitTargetPriority(t.kind);
    _targets.push_back(std::move(t));
    _drawText(p, r, ChartFont::reason14Bold, reason.topLeft() + QPointF(1, 1),
              QColor::fromRgba(ChartColors::reasonText));
  }
  p.setRenderHint(QPainter::Antialiasing, false);
}

void KLinePainter::_drawSignalMarkers(QPainter &p, PaintFrame &f) {
  const KLineController &c = *_controller;
  const auto &signals = c.alignedSignals();
  const OwnLevelPlacement &pl = c.ownLevelPlacement();
  const QColor labelBack = QColor::fromRgba(f.colors->labelBackground);
  p.setRenderHint(QPainter::Antialiasing, true);
  for (std::size_t k = 0; k < signals.size() && k < pl.signalIds.size(); ++k) {
    const AlignedChanSignalOpportunity &s = signals[k];
    if (!f.inWindow(s.barIndex)) continue;
    const ChanSignalOpportunity &o = s.opportunity;
    const QString shortLabel = o.shortLabel();
    if (!(o.triggerPrice > 0) || shortLabel.isEmpty()) continue;
    const QColor color = QColor::fromRgba(o.isBuy() ? kBuy : kSell);
    const int d = o.isBuy() ? 1 : -1;
    const bool confirmed = o.isConfirmed();
    const auto &e = _texts.get(shortLabel + QStringLiteral("·") +
                                   (confirmed ? QStringLiteral("确") : QStringLiteral("候")),
                               ChartFont::small9Bold);
    const double x = f.x(s.barIndex), y = f.y(o.triggerPrice);
    const QRectF box = placeKLineLabelRect(
        keptInPlot(centredRect({x, y + d * 18}, e.size + QSizeF(8, 4)), f.layout.chartWidth),
        _placed, d, f.layout.mainBottom);
    _placed.push_back(box);
    ChartHitTarget t;
    t.kind = ChartHitTargetKind::structureSignal;
    t.id = pl.signalIds[k];
    t.rect = inflated(box, 7);
    t.priority = chartHitTargetPriority(t.kind);
    t.barIndex = s.barIndex;
    t.opportunity = o;
    _targets.push_back(std::move(t));
    if (confirmed) {
      p.setPen(Qt::NoPen);
      p.setBrush(color);
    } else {
      p.setPen(QPen(color, 1));
      p.setBrush(labelBack);
    }
    p.drawRoundedRect(box, 3, 3);
    const double edge = box.center().y() > y ? box.top() : box.bottom();
    p.setPen(QPen(color, 1));
    p.drawLine(QLineF(x, y, box.center().x(), edge));
    _drawText(p, e, ChartFont::small9Bold, box.topLeft() + QPointF(4, 2),
              confirmed ? QColor::fromRgba(ChartColors::crosshairLabelText) : color);
  }
  p.setRenderHint(QPainter::Antialiasing, false);
}

void KLinePainter::_drawAlertLines(QPainter &p, const PaintFrame &f) {
  const KLineChartLayout &l = f.layout;
  chartdraw::RectFiller fill(p);
  p.setRenderHint(QPainter::Antialiasing, true);
  for (const PriceAlert &a : _controller->alerts()) {
    if (!a.enabled) continue;
    const double y = f.y(a.price);
    if (y < l.plotTop - 20 || y > l.plotBottom + 20) continue;
    QColor color = QColor::fromRgba(a.isUp() ? kAlertUp : kAlertDown);
    QColor line = color;
    line.setAlpha(204);
    chartdraw::fillAxisDashes(fill, QPointF(0, y), QPointF(l.chartWidth, y), 6, 4, 1.5, line);
    const auto &e = _texts.get((a.isUp() ? QStringLiteral("↑最大 ") : QStringLiteral("↓最小 ")) +
                                   QString::number(a.price, 'f', 2),
                               ChartFont::tag11Medium);
    QColor fill = color;
    fill.setAlpha(38);
    p.setPen(QPen(color, 1));
    p.setBrush(fill);
    // The tag is wider than the price axis; rather than run off the canvas
    // it slides left over the plot's edge so the price stays readable.
    const double w = e.size.width() + 8;
    const double left = std::min(l.chartWidth + 2, l.width - w - 1.5);
    p.drawRoundedRect(QRectF(left, y - 8, w, 16), 2, 2);
    _drawText(p, e, ChartFont::tag11Medium, QPointF(left + 4, y - e.size.height() / 2), color);
  }
  p.setRenderHint(QPainter::Antialiasing, false);
}

}  // namespace pq
